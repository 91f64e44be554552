/*
 * Plays CG frames through four host buffers that circulate between a free FIFO and a queued FIFO.
 * QueueFrame fills a free buffer and queues it; the writer thread started by Open takes the front
 * one, sends it by DMA and returns the buffer to the free FIFO. Close must stop that thread before
 * it releases the buffers. ReadCardFrame uses the same DMA channel as the writer, so both take the
 * channel's lock around their transfers.
 */
#include "IOApi/Families/Plx/CCgPlaybackMainFunc.h"

#include <cstring>

#include "IOApi/Bus/CCardDeviceBase.h"
#include "Runtime/runtime.h"

namespace iosdk {

CCgPlaybackMainFunc::CCgPlaybackMainFunc(uint32_t cardNumber, CCgBoardSupport* boardSupport,
                                         CDmaRequestQueue* /*queue*/)
    : CPlxMainFuncBase(cardNumber, boardSupport), m_pCgBoardSupport(boardSupport), m_uiCardNumber(cardNumber) {}

CCgPlaybackMainFunc::~CCgPlaybackMainFunc() {}

UINT CCgPlaybackMainFunc::WriterRoutine(LPVOID parameter) {
  return static_cast<CCgPlaybackMainFunc*>(parameter)->WriterLoop();
}

uint32_t CCgPlaybackMainFunc::Open(uint32_t firstOverall, uint32_t firstInProcess) {
  if (!CPlxMainFuncBase::Open(firstOverall, firstInProcess)) return 0;
  m_strFieldEventName = m_strNamePrefix;
  m_strFieldEventName.Format(u"MainFuncWriteCardFieldEvent%d", m_uiCardNumber);
  InitialFieldEvent(m_strFieldEventName, &m_hFieldEvent);
  // Manual reset: the event stays signalled, so the writer sees it at its next pass whenever that
  // comes.
  m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (m_hStopEvent == nullptr) return 0;
  // Cards alternate between two DMA channels: cards 0 and 2 use channel 0, cards 1 and 3 use
  // channel 1.
  m_uiDmaChannel = m_uiCardNumber % 2;
  // Either FIFO can hold all four buffers, so one can take every buffer while the other is empty.
  m_QueuedFrames.Resize(kFrameBuffers);
  m_FreeFrames.Resize(kFrameBuffers);
  for (uint32_t i = 0; i < kFrameBuffers; ++i) {
    CBufferDesc frame;
    frame.pBuffer = VirtualAlloc(nullptr, kFrameBytes, MEM_COMMIT, PAGE_READWRITE);
    frame.uiLength = kFrameBytes;
    m_FreeFrames.Push(frame);
  }
  if (!m_uiWriterDisabled) {
    m_uiStop = 0;
    // Only the handle is kept; nothing is read through it.
    m_hWriterThread = reinterpret_cast<HANDLE>(AfxBeginThread(&CCgPlaybackMainFunc::WriterRoutine, this));
  }
  m_uiWriterRunning = 1;
  return 1;
}

// The thread is waited for before the stop event is closed, because WriterPass tests that event on
// every round.
void CCgPlaybackMainFunc::StopWriter() {
  if (m_hStopEvent != nullptr) SetEvent(m_hStopEvent);
  m_uiStop = 1;
  if (m_hWriterThread != nullptr) {
    WaitForSingleObject(m_hWriterThread, INFINITE);
    CloseHandle(m_hWriterThread);
  }
  if (m_hStopEvent != nullptr) CloseHandle(m_hStopEvent);
  m_hStopEvent = nullptr;
  m_hWriterThread = nullptr;
}

uint32_t CCgPlaybackMainFunc::Close(uint32_t lastOverall, uint32_t lastInProcess) {
  if (lastInProcess) {
    CloseFieldEvent(m_hFieldEvent);
    m_hFieldEvent = nullptr;
  }
  // The writer uses the frame buffers released below, so it is stopped first whatever the flags.
  if (lastInProcess || m_hWriterThread != nullptr) StopWriter();
  m_uiWriterRunning = 0;
  // At this point buffers may sit in either FIFO, so both are drained.
  CBufferDesc frame;
  while (m_FreeFrames.PopFront(&frame, 0)) VirtualFree(frame.pBuffer, 0, MEM_RELEASE);
  while (m_QueuedFrames.PopFront(&frame, 0)) VirtualFree(frame.pBuffer, 0, MEM_RELEASE);
  return CPlxMainFuncBase::Close(lastOverall, lastInProcess);
}

uint32_t CCgPlaybackMainFunc::ClearCurrentScreen() {
  void* black = _aligned_malloc(kFrameBytes, 16);
  if (black == nullptr) return 1;
  memset(black, 0, kFrameBytes);
  // The view must hold a whole frame, 0x195000 / 4 = 414,720 words, or nothing is copied.
  if (m_uiWriterRunning && Layers().Fits(0, kFrameBytes / 4)) {
    CFastMemory fast;
    fast.Copy(m_pCgBuffer, black, kFrameBytes);
  }
  _aligned_free(black);
  return 1;
}

uint32_t CCgPlaybackMainFunc::ReadCardFrame(uint32_t* frame) {
  // The board support's PAL flag serves as the starting value in case the query leaves it unset.
  uint32_t standard = m_pBoardSupport->m_uiPalFlag;
  m_pBoardSupport->GetVideoStandard(&standard);
  const uint32_t lines = standard ? kPalLines : kNtscLines;
  CCardDeviceBase* device = Device();
  if (device == nullptr) return 0;
  device->LockDmaChannel(m_uiDmaChannel);
  // The last argument 1 reads from the card; WriteFrame passes 0 to write. The caller's buffer
  // must hold every row: 576 * 2880 = 1,658,880 bytes for PAL.
  uint32_t done = device->DmaTransfer(m_uiDmaChannel, frame, kCardFrameAddress, lines * kRowBytes, 1);
  // The wait is skipped when the transfer was not accepted, but the channel is unlocked either
  // way.
  if (done) done = device->WaitDmaNotification(m_uiDmaChannel);
  device->UnlockDmaChannel(m_uiDmaChannel);
  return done ? 1 : 0;
}

uint32_t CCgPlaybackMainFunc::WaitField(uint32_t* state) { return m_pBoardSupport->GetFpgaStatusWord(state); }

uint32_t CCgPlaybackMainFunc::GetFieldInterruptEvent(HANDLE* event, uint32_t /*unused*/) {
  if (m_hFieldEvent == nullptr) return 0;
  *event = m_hFieldEvent;
  return 1;
}

uint32_t CCgPlaybackMainFunc::QueueFrame(const uint8_t* frame, uint32_t size, uint32_t /*unused*/) {
  CBufferDesc free;
  if (!m_FreeFrames.GetFront(&free, 0)) return 0;
  if (size > kFrameBytes) return 0;
  // Inside the driver the frame buffers are never made: nothing to copy into.
  if (free.pBuffer == nullptr || frame == nullptr) return 0;
  memcpy(free.pBuffer, frame, size);
  free.uiLength = size;
  // The buffer leaves the free FIFO only after the push succeeded, so a failed push leaves it
  // available.
  if (!m_QueuedFrames.Push(free)) return 0;
  m_FreeFrames.Pop();
  return 1;
}

uint32_t CCgPlaybackMainFunc::IsQueueFull(uint32_t /*unused*/) { return m_FreeFrames.IsEmpty(); }

void CCgPlaybackMainFunc::WriteFrame(const CBufferDesc& frame) {
  CCardDeviceBase* device = Device();
  if (frame.pBuffer == nullptr || device == nullptr) {
    // A frame without a buffer is handed back unwritten.
    m_FreeFrames.Push(frame);
    m_QueuedFrames.Pop();
    return;
  }
  // The counter starts at 1, so the first frame goes to buffer 1 at card offset 0x195000, the
  // second to buffer 0 at offset 0, and so on in turn.
  const uint32_t buffer = m_uiFrameCounter % 2;
  m_pCgBoardSupport->LoadCgRegister4C(buffer);
  device->LockDmaChannel(m_uiDmaChannel);
  bool ready = true;
  // The previous transfer is waited for here, not when it was started. The mark is cleared first,
  // so a failed wait is not repeated on the next pass.
  if (m_uiTransferPending) {
    m_uiTransferPending = 0;
    ready = device->WaitDmaNotification(m_uiDmaChannel) != 0;
  }
  // If the wait failed or the transfer is refused, neither counter nor FIFOs move: the frame stays
  // at the front and the next pass tries it again for the same card buffer.
  if (ready && device->DmaTransfer(m_uiDmaChannel, frame.pBuffer, buffer * kFrameBytes, kFrameBytes, 0)) {
    m_uiTransferPending = 1;
    ++m_uiFrameCounter;
    m_FreeFrames.Push(frame);
    m_QueuedFrames.Pop();
  }
  device->UnlockDmaChannel(m_uiDmaChannel);
}

uint32_t CCgPlaybackMainFunc::WriterPass() {
  // Any result but a timeout ends the writer, a failed wait included.
  if (WaitForSingleObject(m_hStopEvent, 0) != WAIT_TIMEOUT) return 0;
  if (!m_uiWriterDisabled) {
    CBufferDesc frame;
    // At most one frame is written per pass, from a local copy of the descriptor that stays valid
    // when WriteFrame pops the queue.
    if (m_QueuedFrames.GetFront(&frame, 0)) WriteFrame(frame);
  }
  Sleep(1);
  return 1;
}

uint32_t CCgPlaybackMainFunc::WriterLoop() {
  while (WriterPass()) {
  }
  // The last transfer is waited for; the channel is not locked here, so nothing is unlocked.
  if (m_uiTransferPending) {
    m_uiTransferPending = 0;
    if (CCardDeviceBase* device = Device()) device->WaitDmaNotification(m_uiDmaChannel);
  }
  return 0;
}

}  // namespace iosdk
