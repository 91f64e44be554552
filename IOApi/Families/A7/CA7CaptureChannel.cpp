/*
 * Moves captured audio blocks and video frames from card memory into host buffers on a worker
 * thread. A token names the driver slot and the pending record of one transfer. Each pass first
 * completes an earlier transfer, copying its driver slot into a free host buffer and returning the
 * token, then polls the card and may start the next DMA. Host buffers circle between a free and a
 * full FIFO, and Read hands out the oldest full one. Stop joins the thread before it drains the
 * card's ring and the pending transfers.
 */
#include "IOApi/Families/A7/CA7CaptureChannel.h"

#include <cstring>

#include "Runtime/runtime.h"
#include "IOApi/Card/AudioResampler.h"

namespace iosdk {

namespace {

constexpr uint32_t kFifoTimeoutMs = 10000;
// Bounds the drain in StopOnCard, so a ring that does not report empty cannot hold up the stop for
// ever.
constexpr uint32_t kDrainLimit = 11;
constexpr uint32_t kMinimumTransfer = 4000;
// Video uses its token as both driver buffer and DMA number, so the audio number 3 must stay out
// of the video tokens.
constexpr uint32_t kAudioDriverBuffer = 3;
constexpr uint32_t kAudioDmaNumber = 3;
constexpr size_t kMessageChars = 256;

void DebugMessage(const WCHAR* format) {
  WCHAR text[kMessageChars] = {0};
  swprintf(text, kMessageChars, format);
  OutputDebugStringW(text);
}

}  // namespace

// Each host buffer starts in the free FIFO. The stop event is manual-reset, so once set it is seen
// by every test until Start clears it. bufferCount must not exceed kMaxBuffers, the size the
// destructor assumes, and boardSupport must not be null, since it is read here.
CA7CaptureChannel::CA7CaptureChannel(CA7AioBoardSupport* boardSupport, uint32_t channel, CFifo<uint32_t>* tokens,
                                     uint32_t tokenCount, uint32_t bufferCount, uint32_t bufferBytes)
    : m_hStopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_pBoardSupport(boardSupport),
      m_pCardDevice(boardSupport->m_pCardDevice),
      m_uiChannel(channel),
      m_pTokens(tokens),
      m_PendingFifo(kFifoTimeoutMs),
      m_FreeFifo(kFifoTimeoutMs),
      m_FullFifo(kFifoTimeoutMs),
      m_uiCreateTick(GetTickCount()),
      m_uiBufferCount(bufferCount),
      m_uiBufferBytes(bufferBytes) {
  m_PendingFifo.Resize(tokenCount);
  m_FreeFifo.Resize(bufferCount);
  m_FullFifo.Resize(bufferCount);
  for (uint32_t b = 0; b < bufferCount; ++b) {
    m_FreeFifo.Push(b);
    m_apBuffers[b] = static_cast<uint8_t*>(_aligned_malloc(bufferBytes, 16));
  }
}

// Stop must have run first, because the worker thread uses these buffers and the event. Unused
// entries have to be null, for which _aligned_free does nothing.
CA7CaptureChannel::~CA7CaptureChannel() {
  for (uint32_t b = 0; b < kMaxBuffers; ++b) _aligned_free(m_apBuffers[b]);
  CloseHandle(m_hStopEvent);
}

// baseWord picks the base and the word after it the stride. On failure the outputs are untouched,
// so callers preset them to 0.
bool CA7CaptureChannel::Layout(uint32_t baseWord, uint32_t* base, uint32_t* stride) const {
  if (m_pCardDevice == nullptr || m_uiChannel >= kChannelLayouts) return false;
  *base = m_pCardDevice->m_ChannelLayout[m_uiChannel].words[baseWord];
  *stride = m_pCardDevice->m_ChannelLayout[m_uiChannel].words[baseWord + 1];
  return true;
}

// The event is cleared before the thread starts, or the first pass would end it. After Stop the
// handle is null, the exit code stays 0 and a new thread is made; a thread still active is kept.
uint32_t CA7CaptureChannel::Start() {
  ResetEvent(m_hStopEvent);
  DWORD code = 0;
  GetExitCodeThread(m_hThread, &code);
  if (code != STILL_ACTIVE) m_hThread = reinterpret_cast<HANDLE>(AfxBeginThread(&CA7CaptureChannel::ThreadProc, this));
  return CardStart();
}

// The ring is drained only if the card did stop. Pending transfers are dropped without a copy, but
// their tokens go back for later use.
uint32_t CA7CaptureChannel::StopOnCard() {
  const uint32_t result = CardStop();
  if (result) {
    for (uint32_t i = 0; i < kDrainLimit && !RingEmpty(); ++i) AdvanceRing();
  }
  uint32_t token = 0;
  while (m_PendingFifo.PopFront(&token, 0)) ReturnToken(token);
  return result;
}

// The thread is joined before StopOnCard touches the pending FIFO, so the two do not work on it
// together. The worker itself must call StopFromThread instead.
uint32_t CA7CaptureChannel::Stop() {
  if (m_hThread != nullptr) {
    SetEvent(m_hStopEvent);
    WaitForSingleObject(m_hThread, INFINITE);
    m_hThread = nullptr;
  }
  return StopOnCard();
}

// m_hThread is kept, so a later Stop can still join the thread.
uint32_t CA7CaptureChannel::StopFromThread() {
  // Signalling the stop event ends the loop at its next test; the thread cannot wait for itself.
  SetEvent(m_hStopEvent);
  return StopOnCard();
}

uint32_t CA7CaptureChannel::Read(uint64_t* stamp, uint8_t* buffer) {
  uint32_t b = 0;
  // The entry is just looked at here and popped after the copy, so the thread cannot refill this
  // buffer while it is being read. The caller's buffer must hold the recorded length, up to
  // m_uiBufferBytes.
  if (!m_FullFifo.GetFront(&b, 0)) {
    Sleep(1);
    return 0;
  }
  // Without host buffers (inside the driver) there is nothing to copy.
  if (b >= m_uiBufferCount || m_apBuffers[b] == nullptr) return 0;
  memcpy(buffer, m_apBuffers[b], m_auiBufferLength[b]);
  *stamp = m_aullBufferTimeStamp[b];
  // Tested before the pop: with four audio buffers, four entries mean that none is free for the
  // thread.
  if (m_FullFifo.m_nSize >= m_uiBufferCount) QueueFullMessage(m_FullFifo.m_nSize);
  m_FullFifo.Pop();
  m_FreeFifo.Push(b);
  return 1;
}

void CA7CaptureChannel::ThreadBegin() {
  // Keeps the first timestamp of a new run from being compared with the last one of the previous
  // run.
  m_uiFirst = 1;
  Sleep(1);
}

uint32_t CA7CaptureChannel::ThreadPass() {
  if (WaitForSingleObject(m_hStopEvent, 0) != WAIT_TIMEOUT) return 0;
  uint32_t t = 0;
  uint32_t b = 0;
  // Both FIFOs are only peeked at, so a transfer keeps its place while its engine is busy or no
  // host buffer is free. The token's range is tested before it indexes m_aPending.
  if (m_PendingFifo.GetFront(&t, 0) && t < kMaxTokens && m_pBoardSupport->IsDmaToHostIdle(m_aPending[t].uiDmaNumber) &&
      m_FreeFifo.GetFront(&b, 0) && b < m_uiBufferCount) {
    const PendingTransfer& record = m_aPending[t];
    m_auiBufferNumber[b] = record.uiNumber;
    m_auiBufferLength[b] = record.uiLength;
    m_aullBufferTimeStamp[b] = record.ullTimeStamp;
    uint32_t driverBuffer = 0;
    uint32_t offset = 0;
    DriverSlot(t, &driverBuffer, &offset);
    if (m_apBuffers[b] != nullptr) m_pBoardSupport->DmaWrite(m_apBuffers[b], driverBuffer, offset, record.uiLength);
    // The token is returned after the copy, because from then on its driver slot may be filled by
    // another transfer.
    m_FreeFifo.Pop();
    m_FullFifo.Push(b);
    m_PendingFifo.Pop();
    ReturnToken(t);
    AfterCopy();
  }
  Poll();
  Sleep(1);
  return 1;
}

UINT CA7CaptureChannel::ThreadProc(LPVOID parameter) {
  CA7CaptureChannel* channel = static_cast<CA7CaptureChannel*>(parameter);
  channel->ThreadBegin();
  while (channel->ThreadPass()) {
  }
  return 0;
}

// ---------------------------------------------------------------- audio

CA7AudioCaptureChannel::CA7AudioCaptureChannel(CA7AioBoardSupport* boardSupport, uint32_t channel,
                                               CFifo<uint32_t>* tokens)
    : CA7CaptureChannel(boardSupport, channel, tokens, 1, 4, kBlockBytes) {}

uint32_t CA7AudioCaptureChannel::ResampleLinear(const int16_t* in, double inRate, uint32_t inFrames, int16_t* out,
                                                double outRate, uint32_t* outFrames, float* position,
                                                int32_t* previousLeft, int32_t* previousRight) {
  // The iosdk:: prefix is needed: the bare name would find this method and call itself.
  return iosdk::ResampleLinear(in, inRate, inFrames, out, outRate, outFrames, position, previousLeft, previousRight);
}

void CA7AudioCaptureChannel::DriverSlot(uint32_t token, uint32_t* driverBuffer, uint32_t* offset) {
  uint32_t base = 0;
  uint32_t stride = 0;
  Layout(ChannelCardMemoryLayout::kAudioCaptureBase, &base, &stride);
  *driverBuffer = kAudioDriverBuffer;
  *offset = token * stride;
}

uint32_t CA7AudioCaptureChannel::Poll() {
  if (m_pBoardSupport->IsAudioCaptureBufferEmpty(m_uiChannel)) return 0;
  uint32_t n = 0;
  m_pBoardSupport->GetAudioCaptureBufferReadNo(&n, m_uiChannel);
  if (n >= kReadNumbers) {
    Sleep(1);
    return 0;
  }
  uint32_t t = 0;
  // Without a token the block stays in the card's ring and a later pass tries again.
  if (!m_pTokens->PopFront(&t, 0)) return 1;
  uint64_t stamp = 0;
  m_pBoardSupport->GetAudioCaptureFrameTimeStamp(n, &stamp, m_uiChannel);
  if (m_uiFirst) {
    m_uiFirst = 0;
  } else if (stamp <= m_ullLastTimeStamp) {
    DebugMessage(u"Audio Frame channel %d Timestamp ERROR! cur:%I64d,last:%I64d,LastNo:%d,CurNo:%d,cur-last:%I64d!!!!!!!!!!");
  }
  m_ullLastTimeStamp = stamp;
  m_uiLastNumber = n;
  uint32_t base = 0;
  uint32_t stride = 0;
  Layout(ChannelCardMemoryLayout::kAudioCaptureBase, &base, &stride);
  const uint32_t length = stride;
  // A block larger than a host buffer could never be copied in: the card's block is released.
  if (t >= kMaxTokens || length > m_uiBufferBytes) {
    m_pBoardSupport->AdvanceAudioCaptureBuffer(m_uiChannel);
    ReturnToken(t);
    return 1;
  }
  const uint32_t cardAddress = base + stride * n;
  // Tokens share one driver buffer, at token * stride. Unlike video, a started transfer does not
  // advance the ring here, and a failed start returns the token.
  if (m_pBoardSupport->StartDmaWrite(kAudioDmaNumber, kAudioDriverBuffer, t * stride, cardAddress, length)) {
    m_aPending[t] = PendingTransfer{n, length, kAudioDmaNumber, stamp};
    m_PendingFifo.Push(t);
  } else {
    ReturnToken(t);
  }
  return 1;
}

void CA7AudioCaptureChannel::QueueFullMessage(uint32_t /*count*/) {
  DebugMessage(u"Audio Frame channel %d   AudioQueue is Full:%d");
}

// ---------------------------------------------------------------- video

CA7VideoCaptureChannel::CA7VideoCaptureChannel(CA7AioBoardSupport* boardSupport, uint32_t channel,
                                               CFifo<uint32_t>* tokens)
    : CA7CaptureChannel(boardSupport, channel, tokens, 3, 8, kFrameBytes) {}

void CA7VideoCaptureChannel::DriverSlot(uint32_t token, uint32_t* driverBuffer, uint32_t* offset) {
  *driverBuffer = token;
  *offset = 0;
}

uint32_t CA7VideoCaptureChannel::GetTransferSize() {
  const uint32_t index = m_uiChannel < CA7BoardSupport::kChannels ? m_uiChannel : 0;
  const uint32_t mode = m_uiChannel < CA7BoardSupport::kChannels ? m_pBoardSupport->m_aCaptureModes[index] : 255;
  VideoModeInfo info;
  m_pBoardSupport->GetVideoModeInfo(mode, m_uiChannel, &info);
  const uint32_t space =
      m_uiChannel < CA7BoardSupport::kChannels ? m_pBoardSupport->m_aChannelFormats[index].uiColorSpace : 0;
  const uint64_t bytesPerPixel = space == 2 ? 4 : (space == 7 ? 3 : 2);
  // The product is formed in 64 bits so that it cannot wrap before the limit test. At 2 bytes per
  // pixel 720 x 486 gives 699840, which rounds up to 700416.
  const uint64_t size = static_cast<uint64_t>(info.width) * info.height * bytesPerPixel;
  if (size < kMinimumTransfer)
    DebugMessage(u"Video Frame channel %d  GetTransferSize error  lTransferSize=%d < 4000   ulWidth=%d,ulHeight=%d\n");
  // Sizes past 32 bits saturate; such a frame is refused as larger than a host buffer.
  if (size > 0xFFFFFC00ull) return 0xFFFFFC00u;
  return CA7CardDevice::RoundUp1024(static_cast<uint32_t>(size));
}

uint32_t CA7VideoCaptureChannel::Poll() {
  if (m_pBoardSupport->IsVideoCaptureBufferEmpty(m_uiChannel)) return 0;
  uint32_t n = 0;
  m_pBoardSupport->GetVideoCaptureBufferReadNo(&n, m_uiChannel);
  if (n >= kReadNumbers) {
    Sleep(1);
    return 0;
  }
  uint32_t t = 0;
  if (!m_pTokens->PopFront(&t, 0)) return 1;
  uint64_t stamp = 0;
  m_pBoardSupport->GetVideoCaptureFrameTimeStamp(n, &stamp, m_uiChannel);
  if (m_uiFirst) {
    m_uiFirst = 0;
  } else if (stamp <= m_ullLastTimeStamp) {
    DebugMessage(u"Video Frame channel %d Timestamp ERROR! cur:%I64d,last:%I64d,LastNo:%d,CurNo:%d,cur-last:%I64d!!!!!!!!!!");
    DebugMessage(
        u"rtFrameTimeStamp <= m_LastTimeStamp  CaptureVideo m_TimeStamp[nNo] 0=%I64d 1=%I64d 2=%I64d 3=%I64d 4=%I64d 5=%I64d 6=%I64d 7=%I64d\n");
  }
  m_ullLastTimeStamp = stamp;
  m_uiLastNumber = n;
  const uint32_t length = GetTransferSize();
  // Poll runs on the worker, so Stop would wait for itself here. The length is already rounded:
  // 3000 bytes become 3072 and stop the channel, while 3500 become 4096 and pass.
  if (length < kMinimumTransfer) StopFromThread();
  uint32_t base = 0;
  uint32_t stride = 0;
  Layout(ChannelCardMemoryLayout::kVideoCaptureBase, &base, &stride);
  // A frame larger than a host buffer could never be copied in: the card's frame is released.
  if (t >= kMaxTokens || length > m_uiBufferBytes) {
    m_pBoardSupport->AdvanceVideoCaptureBuffer(m_uiChannel);
    ReturnToken(t);
    return 1;
  }
  const uint32_t cardAddress = base + stride * n;
  if (!m_pBoardSupport->StartDmaWrite(t, t, 0, cardAddress, length)) {
    ReturnToken(t);
    return 1;
  }
  // The ring advances once the transfer is started, so the next pass can take another frame with
  // another token.
  m_pBoardSupport->AdvanceVideoCaptureBuffer(m_uiChannel);
  m_aPending[t] = PendingTransfer{n, length, t, stamp};
  // The signed difference lets a stamp that runs backwards count as negative: 400 after 500 gives
  // -100, not a huge gap. A gap is reported and the frame is still queued.
  if (static_cast<int64_t>(stamp - m_ullPreviousStartedTimeStamp) > static_cast<int64_t>(kFrameGap)) {
    DebugMessage(
        u"CaptureVideo FrameTimeStamp errrrrrrrrrrrrrrrorm_uiCaptureChannel=%d  FrameNo=%d  DMANo=%d  FrameTime=%I64d  LastFrameTime=%I64d diff=%I64d\n");
    DebugMessage(u"CaptureVideo m_TimeStamp[nNo] 0=%I64d 1=%I64d 2=%I64d 3=%I64d 4=%I64d 5=%I64d 6=%I64d 7=%I64d\n");
  }
  m_ullPreviousStartedTimeStamp = stamp;
  m_PendingFifo.Push(t);
  return 1;
}

void CA7VideoCaptureChannel::QueueFullMessage(uint32_t /*count*/) {
  DebugMessage(u"Video Frame channel %d   VideoQueue is Full:%d");
}

void CA7VideoCaptureChannel::NarrowLines(uint8_t* buffer, uint32_t lines, uint32_t sourcePitch,
                                         uint32_t destinationPitch) {
  if (buffer == nullptr || lines > 576 || sourcePitch >= 801 || destinationPitch >= 721) return;
  for (uint32_t line = 0; line < lines; ++line)
    memmove(buffer + static_cast<size_t>(line) * destinationPitch * 2, buffer + static_cast<size_t>(line) * sourcePitch * 2,
            1440);
}

}  // namespace iosdk
