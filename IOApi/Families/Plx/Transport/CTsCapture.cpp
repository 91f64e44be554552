#include "IOApi/Families/Plx/Transport/CTsCapture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/runtime.h"

namespace iosdk {

namespace {
// Elements of the DMA ring and packets of the packet ring.
constexpr uint32_t kCaptureRingElements = 25920;
}  // namespace

void JoinTsThreads(HANDLE* first, HANDLE* second, DWORD waitMs) {
  HANDLE threads[2];
  DWORD count = 0;
  if (*first) threads[count++] = *first;
  if (*second) threads[count++] = *second;
  if (count > 0) {
    while (WaitForMultipleObjects(count, threads, TRUE, waitMs) == WAIT_TIMEOUT) {
    }
  }
  if (*first) CloseHandle(*first);
  if (*second) CloseHandle(*second);
  *first = nullptr;
  *second = nullptr;
}

CTsCapture::CTsCapture(CPlxBoardSupport* boardSupport, uint32_t noHardware, uint32_t cardNumber, SdkLogger* logger)
    : m_uiNoHardware(noHardware), m_pLogger(logger), m_uiCardNumber(cardNumber), m_pBoardSupport(boardSupport) {}

CTsCapture::~CTsCapture() { Uninit(); }

uint32_t CTsCapture::Init(uint32_t packetSize, uint32_t firstWord, uint32_t endWord, uint32_t channel) {
  if (packetSize != 188 && packetSize != 204) return 0;
  m_uiPacketSize = packetSize;
  if (m_pDmaRing == nullptr && !m_uiNoHardware) {
    m_pDmaRing = new CTsRingBuffer;
    if (m_pDmaRing) {
      m_pDmaRing->SetGeometry(kCaptureRingElements, kTsElementBytes);
      m_pDmaRing->Allocate();
    }
  }
  if (m_pPacketRing == nullptr) {
    m_pPacketRing = new CTsRingBuffer;
    if (m_pPacketRing) {
      m_pPacketRing->SetGeometry(kCaptureRingElements, packetSize);
      m_pPacketRing->Allocate();
    }
  }
  m_uiFirstWord = firstWord;
  m_uiEndWord = endWord;
  if (!m_uiNoHardware) {
    if (m_pPort == nullptr) m_pPort = new CAsiCaptureDmaPort(m_pBoardSupport);
    if (m_pPort == nullptr || m_pPort->Setup(firstWord, endWord, channel) == 0) return 0;
  }
  return 1;
}

uint32_t CTsCapture::Uninit() {
  if (m_pDmaRing && !m_uiNoHardware) {
    m_pDmaRing->Free();
    delete m_pDmaRing;
    m_pDmaRing = nullptr;
  }
  if (m_pPacketRing) {
    m_pPacketRing->Free();
    delete m_pPacketRing;
    m_pPacketRing = nullptr;
  }
  delete m_pPort;
  m_pPort = nullptr;
  return 1;
}

uint32_t CTsCapture::Enable() {
  if (!m_uiStopped) return 1;
  StartCardCapture();
  m_uiStopped = 0;
  if (m_pDmaRing) m_pDmaRing->Reset();
  if (m_pPacketRing) m_pPacketRing->Reset();
  if (m_uiNoHardware) return 1;
  m_hDmaThread = CreateThread(nullptr, 0, DmaThreadProc, this, 0, nullptr);
  m_hDemuxThread = CreateThread(nullptr, 0, DemuxThreadProc, this, 0, nullptr);
  return 1;
}

uint32_t CTsCapture::Disable() {
  if (m_uiStopped) return 1;
  m_uiStopped = 1;
  StopCardCapture();
  JoinTsThreads(&m_hDmaThread, &m_hDemuxThread, kJoinWaitMs);
  if (m_pDmaRing) m_pDmaRing->Reset();
  if (m_pPacketRing) m_pPacketRing->Reset();
  return 1;
}

uint32_t CTsCapture::GetFillBufferNum(uint32_t* count) {
  uint32_t used = 0;
  if (m_pPacketRing) m_pPacketRing->GetUsed(&used, nullptr);
  m_uiLastFill = used;
  *count = std::min(used, kTsReportedPacketsMax);
  return 1;
}

uint32_t CTsCapture::ReadPacketsFromBuffer(uint8_t* destination, uint32_t count) {
  // The count is checked before it is turned into bytes, so no product wraps past the check.
  if (count == 0 || count > m_uiLastFill || m_pPacketRing == nullptr) return 0;
  if (m_pPacketRing->ReadBlock(destination, count * m_uiPacketSize) == 0) return 0;
  m_uiLastFill -= count;
  return 1;
}

uint32_t CTsCapture::StartCardCapture() { return m_pPort ? m_pPort->StartCapture(m_uiChannel) : 0; }
uint32_t CTsCapture::StopCardCapture() { return m_pPort ? m_pPort->StopCapture(m_uiChannel) : 0; }

uint32_t CTsCapture::SetDmaChannel(uint32_t n) {
  if (n > kMaxDmaChannel || m_pPort == nullptr) return 0;
  m_pPort->SetDmaChannel(n);
  return 1;
}

uint32_t CTsCapture::FlushPacketBuffer() {
  if (m_pPacketRing) m_pPacketRing->Reset();
  return 1;
}

uint32_t CTsCapture::CheckContinuity(const uint8_t* packet) {
  uint32_t pid = 0, last = 0, cc = 0;
  if (m_Continuity.Check(packet, &pid, &last, &cc) == 0) return 0;
  CString text;
  text.Format("CC error pid=%d last=%d cc=%d \n", pid, last, cc);
  OutputDebugStringW(text);
  ++m_uiErrorCount;
  return 1;
}

CTsCapture::Pass CTsCapture::DmaPass() {
  uint32_t waiting = 0, free = 0, contiguous = 0;
  if (m_pPort) m_pPort->GetWaitingCount(&waiting, m_uiChannel);
  if (m_pDmaRing) m_pDmaRing->GetFree(&free, &contiguous);
  if (waiting <= kMinWaiting || free == 0 || m_pPort == nullptr) return kPause;
  const uint32_t n = std::min(waiting, contiguous > 0 ? contiguous : free);
  uint8_t* destination = nullptr;
  uint32_t moved = 0;
  if (m_pDmaRing->GetWritePosition(&destination)) m_pPort->Transfer(destination, n, m_uiChannel, &moved);
  // Only what arrived is handed on.
  m_pDmaRing->AdvanceWrite(moved);
  return contiguous > 0 && moved == n ? kGoOn : kPause;
}

void CTsCapture::DmaDrain() {
  if (m_pDmaRing == nullptr || m_pPort == nullptr) return;
  m_pDmaRing->Reset();
  while (!m_pPort->IsCardEmpty(m_uiChannel)) {
    uint32_t waiting = 0, free = 0, contiguous = 0;
    m_pPort->GetWaitingCount(&waiting, m_uiChannel);
    m_pDmaRing->GetFree(&free, &contiguous);
    const uint32_t n = std::min(waiting, contiguous);
    uint8_t* destination = nullptr;
    if (n == 0 || !m_pDmaRing->GetWritePosition(&destination)) return;
    // The first failing transfer ends the drain.
    if (m_pPort->Transfer(destination, n, m_uiChannel) == 0) return;
  }
}

uint32_t CTsCapture::DmaThread() {
  while (!m_uiStopped) {
    if (DmaPass() == kPause) Sleep(1);
  }
  DmaDrain();
  return 0;
}

void CTsCapture::DemuxBegin() {
  m_Continuity.Restart();
  m_uiErrorCount = 0;
  m_uiLoggedErrors = 0;
  m_uiLastLogTick = GetTickCount();
}

CTsCapture::Pass CTsCapture::DemuxPass() {
  uint32_t used = 0, free = 0;
  if (m_pDmaRing) m_pDmaRing->GetUsed(&used, nullptr);
  if (m_pPacketRing) m_pPacketRing->GetFree(&free, nullptr);
  const uint32_t n = std::min(used, free);
  // Packet by packet, in runs that reach neither ring's end; both rings move once a run.
  for (uint32_t done = 0; done < n;) {
    uint8_t* element = nullptr;
    uint8_t* slot = nullptr;
    if (!m_pDmaRing->GetReadPosition(&element) || !m_pPacketRing->GetWritePosition(&slot)) break;
    const uint32_t run = std::min({n - done, m_pDmaRing->ReadRun(), m_pPacketRing->WriteRun()});
    if (run == 0) break;
    const uint32_t from = m_pDmaRing->ElementSize();
    const uint32_t to = m_pPacketRing->ElementSize();
    const uint32_t size = std::min(m_uiPacketSize, to);
    for (uint32_t i = 0; i < run; ++i, element += from, slot += to) {
      const uint8_t* packet = element + 4;
      if (packet[0] != kTsSyncByte) {
        CString text;
        text.Format("%d \n", packet[0]);
        OutputDebugStringW(text);
      } else if ((((packet[1] & 0x1Fu) << 8) | packet[2]) != kTsNullPid) {
        CheckContinuity(packet);
      }
      memcpy(slot, packet, size);
    }
    m_pPacketRing->AdvanceWrite(run);
    m_pDmaRing->AdvanceRead(run);
    done += run;
  }
  const uint32_t now = GetTickCount();
  if (m_uiErrorCount != m_uiLoggedErrors && now - m_uiLastLogTick > kLogIntervalMs) {
    if (m_pLogger)
      m_pLogger->WriteFormat("Ts Capture Card %d  Channal %d   CC_Err  %d", static_cast<int>(m_uiCardNumber),
                             static_cast<int>(m_uiChannel), static_cast<int>(m_uiErrorCount));
    m_uiLoggedErrors = m_uiErrorCount;
    m_uiLastLogTick = now;
  }
  return n == 0 ? kPause : kGoOn;
}

uint32_t CTsCapture::DemuxThread() {
  DemuxBegin();
  while (!m_uiStopped) {
    if (DemuxPass() == kPause) Sleep(1);
  }
  return 0;
}

DWORD CTsCapture::DmaThreadProc(LPVOID self) { return static_cast<CTsCapture*>(self)->DmaThread(); }
DWORD CTsCapture::DemuxThreadProc(LPVOID self) { return static_cast<CTsCapture*>(self)->DemuxThread(); }

}  // namespace iosdk
