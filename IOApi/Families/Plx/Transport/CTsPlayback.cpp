#include "IOApi/Families/Plx/Transport/CTsPlayback.h"

#include <algorithm>
#include <cstring>

#include "IOApi/Families/Plx/Transport/CTsCapture.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {
// The source file and lines the mux thread's assertions report.
char kMuxSourceFile[] = "..\\Source\\IOApi\\Transport\\TsMultiplexer.cpp";
char kCarryAssertion[] = "adject<=1&&adject>=-1";
char kSyncAssertion[] = "*(pchar)==0x47";
constexpr ULONG kCarryAssertionLine = 518;
constexpr ULONG kSyncAssertionLine = 527;
// The element header before the packet.
constexpr uint32_t kHeaderBytes = 4;
static_assert(kHeaderBytes + 204 <= kTsElementBytes, "an element holds the header and the longest packet");
// The prefill threshold's packet size and the elements the element ring holds at most.
constexpr uint32_t kThresholdPacketSize = 188;
constexpr uint32_t kThresholdMax = 3239;
}  // namespace

CTsPlayback::CTsPlayback(CPlxBoardSupport* boardSupport, uint32_t /*unused*/, uint32_t cardNumber, SdkLogger* logger)
    : m_pBoardSupport(boardSupport), m_uiCardNumber(cardNumber), m_pLogger(logger) {}

CTsPlayback::~CTsPlayback() { Uninit(); }

uint32_t CTsPlayback::Init(uint32_t packetSize, uint32_t firstWord, uint32_t endWord, uint32_t channel) {
  if (packetSize != 188 && packetSize != 204) return 0;
  m_uiPacketSize = packetSize;
  if (m_pPacketRing == nullptr) {
    m_pPacketRing = new CTsRingBuffer;
    if (m_pPacketRing) {
      m_pPacketRing->SetGeometry(kRingElements, packetSize);
      m_pPacketRing->Allocate();
    }
  }
  if (m_pElementRing == nullptr) {
    m_pElementRing = new CTsRingBuffer;
    if (m_pElementRing) {
      m_pElementRing->SetGeometry(kRingElements, kTsElementBytes);
      m_pElementRing->Allocate();
    }
  }
  m_uiFirstWord = firstWord;
  m_uiChannel = channel;
  m_uiEndWord = endWord;
  if (m_pPort == nullptr) m_pPort = new CAsiPlaybackDmaPort(m_pBoardSupport);
  if (m_pPort) m_pPort->Setup(firstWord, endWord, channel);
  return 1;
}

uint32_t CTsPlayback::Uninit() {
  if (m_pPacketRing) {
    m_pPacketRing->Free();
    delete m_pPacketRing;
    m_pPacketRing = nullptr;
  }
  if (m_pElementRing) {
    m_pElementRing->Free();
    delete m_pElementRing;
    m_pElementRing = nullptr;
  }
  delete m_pPort;
  m_pPort = nullptr;
  return 1;
}

uint32_t CTsPlayback::Enable() {
  if (!m_uiStopped) return 1;
  if (m_pPacketRing) m_pPacketRing->Reset();
  if (m_pElementRing) m_pElementRing->Reset();
  m_uiStopped = 0;
  m_Continuity.Restart();
  m_uiErrorCount = 0;
  m_hFeedThread = CreateThread(nullptr, 0, FeedThreadProc, this, 0, nullptr);
  m_hMuxThread = CreateThread(nullptr, 0, MuxThreadProc, this, 0, nullptr);
  return 1;
}

uint32_t CTsPlayback::Disable() {
  if (m_uiStopped) return 1;
  m_uiStopped = 1;
  JoinTsThreads(&m_hFeedThread, &m_hMuxThread, kJoinWaitMs);
  // Up to two seconds for the card to play out.
  uint32_t free = 0;
  if (m_pPort) m_pPort->GetFreeCount(&free, m_uiChannel);
  const uint32_t start = GetTickCount();
  while (free < kCardFreeWhenEmpty && GetTickCount() - start < kPlayOutMs) {
    Sleep(1);
    if (m_pPort) m_pPort->GetFreeCount(&free, m_uiChannel);
  }
  return 1;
}

uint32_t CTsPlayback::SetBitRate(uint32_t rate) {
  if (rate == 0) {
    AfxTrace(u"uiTsMuxRate <= 0!");
    return 0;
  }
  GapWords gap;
  if (!GapFor(rate, m_uiPacketSize, &gap)) return 0;
  m_uiTsMuxRate = rate;
  return 1;
}

uint32_t CTsPlayback::SetMuxHold(uint32_t hold) {
  m_uiMuxHold = hold;
  return 1;
}

uint32_t CTsPlayback::GetMuxHold(uint32_t* hold) {
  *hold = m_uiMuxHold;
  return 1;
}

uint32_t CTsPlayback::GetEmptyBufferNum(uint32_t* count) {
  uint32_t free = 0;
  if (m_pPacketRing) m_pPacketRing->GetFree(&free, nullptr);
  m_uiLastEmpty = free;
  *count = std::min(free, kTsReportedPacketsMax);
  return 1;
}

uint32_t CTsPlayback::GetActualEmptyBufferNum(uint32_t* count) {
  uint32_t free = 0;
  if (m_pPacketRing) m_pPacketRing->GetFree(&free, nullptr);
  m_uiLastEmpty = free;
  *count = free;
  return 1;
}

uint32_t CTsPlayback::GetCardTime(uint64_t* time) {
  uint64_t card = 0;
  if (m_pPort == nullptr || m_pPort->GetCardTime(&card) == 0) return 0;
  *time = card * 100;
  return 1;
}

uint32_t CTsPlayback::WritePacketsToBuffer(const uint8_t* source, uint32_t count) {
  // The count is checked before it is turned into bytes, so no product wraps past the check.
  if (count == 0 || count > m_uiLastEmpty || m_pPacketRing == nullptr) return 0;
  if (m_pPacketRing->WriteBlock(source, count * m_uiPacketSize) == 0) return 0;
  m_uiLastEmpty -= count;
  return 1;
}

uint32_t CTsPlayback::SetDmaChannel(uint32_t n) {
  if (n > kMaxDmaChannel || m_pPort == nullptr) return 0;
  m_pPort->SetDmaChannel(n);
  return 1;
}

uint32_t CTsPlayback::SetAsiCodeRateTrackStart(uint32_t mode) {
  m_uiCodeRateTracking = mode;
  return 1;
}

uint32_t CTsPlayback::CheckContinuity(const uint8_t* packet) {
  uint32_t pid = 0, last = 0, cc = 0;
  if (m_Continuity.Check(packet, &pid, &last, &cc) == 0) return 0;
  ++m_uiErrorCount;
  return 1;
}

bool CTsPlayback::GapFor(uint32_t rate, uint32_t size, GapWords* gap) {
  *gap = GapWords{};
  if (rate == 0 || size == 0) return false;
  const float d = 2.16e8f - static_cast<float>(rate);
  const double p = static_cast<double>(d * static_cast<float>(size));
  const double g = p / static_cast<double>(rate);
  const int64_t whole = static_cast<int64_t>(g);
  const int64_t s = static_cast<int64_t>(size);
  int64_t a = static_cast<int64_t>(g / size);
  int64_t b = whole % s + a - 2;
  // A whole gap that is a multiple of the packet size leaves B at -1: one A less carries the same
  // gap, (S - 1) x A + B staying whole - 2.
  if (b < 0 && a > 0) {
    a -= 1;
    b += s - 1;
  }
  gap->a = static_cast<uint16_t>(a);
  gap->b = static_cast<uint16_t>(b);
  gap->fraction = g - static_cast<double>(whole);
  return a >= 0 && a <= 0xFFFF && b >= 0 && b < 0xFFFF;
}

void CTsPlayback::ComputeGap() {
  GapWords gap;
  GapFor(m_uiMuxRate, m_uiPacketSize, &gap);
  m_usGapA = gap.a;
  m_usGapB = gap.b;
  m_dFraction = gap.fraction;
  if (m_pPort) m_pPort->SetPacingGap(static_cast<uint8_t>(m_usGapA & 0xFF), 0, m_uiChannel);
}

void CTsPlayback::MuxBegin() {
  m_usGapA = 0;
  m_usGapB = 0;
  m_dFraction = 0;
  m_dAdject = 0;
  m_uiSyncErrors = 0;
  m_uiLoggedSyncErrors = 0;
  m_uiLoggedErrors = 0;
  m_uiLastLogTick = 0;
  // The packet ring is not reset here: Enable emptied it before this thread started, and what the
  // application wrote since Enable returned is the stream's start.
}

void CTsPlayback::MuxTakeRate() {
  m_uiMuxRate = m_uiTsMuxRate;
  if (m_uiMuxRate != 0) ComputeGap();
}

CTsPlayback::Pass CTsPlayback::MuxPass() {
  // A thread that started without a rate keeps A = B = 0.
  const uint32_t rate = m_uiTsMuxRate;
  if (m_uiMuxRate != 0 && rate != m_uiMuxRate) {
    m_uiMuxRate = rate;
    ComputeGap();
  }
  uint32_t used = 0, free = 0;
  if (m_pPacketRing) m_pPacketRing->GetUsed(&used, nullptr);
  if (m_pElementRing) m_pElementRing->GetFree(&free, nullptr);
  const uint32_t n = std::min(used, free);
  const uint32_t hold = m_uiMuxHold;
  if (hold != 0) return hold == 1 ? kPause : kGoOn;

  // Packet by packet, in runs that reach neither ring's end; both rings move once a run.
  for (uint32_t done = 0; done < n;) {
    uint8_t* e = nullptr;
    uint8_t* source = nullptr;
    if (!m_pElementRing->GetWritePosition(&e) || !m_pPacketRing->GetReadPosition(&source)) break;
    const uint32_t run = std::min({n - done, m_pElementRing->WriteRun(), m_pPacketRing->ReadRun()});
    if (run == 0) break;
    const uint32_t to = m_pElementRing->ElementSize();
    const uint32_t from = m_pPacketRing->ElementSize();
    const uint32_t size = std::min(m_uiPacketSize, from);
    for (uint32_t i = 0; i < run; ++i, e += to, source += from) {
      // The packet lands 4 bytes up, under its header, in one copy.
      memcpy(e + kHeaderBytes, source, size);
      if (m_dAdject > 1 || m_dAdject < -1) RtlAssert(kCarryAssertion, kMuxSourceFile, kCarryAssertionLine, nullptr);
      uint16_t b = m_usGapB;
      if (m_dAdject > 0) {
        b = static_cast<uint16_t>(b + 1);
        m_dAdject -= 1;
      }
      const uint8_t* packet = e + kHeaderBytes;
      if (packet[0] != kTsSyncByte) RtlAssert(kSyncAssertion, kMuxSourceFile, kSyncAssertionLine, nullptr);
      e[0] = static_cast<uint8_t>(m_usGapA >> 8);
      e[1] = static_cast<uint8_t>(m_usGapA & 0xFF);
      e[2] = static_cast<uint8_t>(b >> 8);
      e[3] = static_cast<uint8_t>(b & 0xFF);
      if (packet[0] == kTsSyncByte) {
        if ((((packet[1] & 0x1Fu) << 8) + packet[2]) != kTsNullPid) CheckContinuity(packet);
      } else {
        ++m_uiSyncErrors;
      }
      m_dAdject += m_dFraction;
    }
    m_pPacketRing->AdvanceRead(run);
    m_pElementRing->AdvanceWrite(run);
    done += run;
  }

  const uint32_t now = GetTickCount();
  if ((m_uiSyncErrors != m_uiLoggedSyncErrors || m_uiErrorCount != m_uiLoggedErrors) &&
      now - m_uiLastLogTick > kLogIntervalMs) {
    if (m_pLogger)
      m_pLogger->WriteFormat("Ts Playback iomix  Card %d Channal %d Sync_Err %d CC_Err %d",
                             static_cast<int>(m_uiCardNumber), static_cast<int>(m_uiChannel),
                             static_cast<int>(m_uiSyncErrors), static_cast<int>(m_uiErrorCount));
    m_uiLoggedSyncErrors = m_uiSyncErrors;
    m_uiLoggedErrors = m_uiErrorCount;
    m_uiLastLogTick = now;
  }
  return n == 0 ? kPause : kGoOn;
}

uint32_t CTsPlayback::MuxThread() {
  MuxBegin();
  while (!HasRateOrTracking()) Sleep(1);
  MuxTakeRate();
  while (!m_uiStopped) {
    if (MuxPass() == kPause) Sleep(1);
  }
  return 0;
}

uint32_t CTsPlayback::FeedThreshold() const {
  const uint32_t threshold = m_uiTsMuxRate / kThresholdPacketSize / 8 / 2;
  return threshold >= kRingElements ? kThresholdMax : threshold;
}

bool CTsPlayback::Prefilled(uint32_t threshold) {
  uint32_t used = 0;
  if (m_pElementRing) m_pElementRing->GetUsed(&used, nullptr);
  return used >= threshold || m_uiStopped;
}

CTsPlayback::Pass CTsPlayback::FeedPass() {
  uint32_t cardFree = 0, used = 0, contiguous = 0;
  if (m_pPort) m_pPort->GetFreeCount(&cardFree, m_uiChannel);
  if (m_pElementRing) m_pElementRing->GetUsed(&used, &contiguous);
  if (cardFree == 0 && used == 0 && m_pLogger) m_pLogger->WriteFormat("Ts playback buffer empty!");
  const uint32_t n = std::min(cardFree, used);
  if (n == 0 || cardFree < kCardMinFree || m_pPort == nullptr) return kPause;
  // Each piece from the read position; the ring moves only past what reached the card.
  const uint32_t first = contiguous >= n ? n : contiguous;
  uint32_t pieces[2] = {first, n - first};
  for (uint32_t piece : pieces) {
    if (piece == 0) continue;
    uint8_t* source = nullptr;
    uint32_t moved = 0;
    if (!m_pElementRing->GetReadPosition(&source)) break;
    m_pPort->Transfer(source, piece, m_uiChannel, &moved);
    m_pElementRing->AdvanceRead(moved);
    if (moved < piece) break;
  }
  return kPause;
}

uint32_t CTsPlayback::FeedThread() {
  while (!HasRateOrTracking()) Sleep(1);
  const uint32_t threshold = FeedThreshold();
  while (!Prefilled(threshold)) Sleep(1);
  while (!m_uiStopped) {
    if (FeedPass() == kPause) Sleep(1);
  }
  return 0;
}

DWORD CTsPlayback::MuxThreadProc(LPVOID self) { return static_cast<CTsPlayback*>(self)->MuxThread(); }
DWORD CTsPlayback::FeedThreadProc(LPVOID self) { return static_cast<CTsPlayback*>(self)->FeedThread(); }

}  // namespace iosdk
