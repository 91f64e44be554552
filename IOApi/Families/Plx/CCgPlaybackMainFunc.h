// Engine of the CG playback card: a queue of full 720 x 576 CG frames that a writer copies by DMA
// into the card's two frame buffers in turn, naming the buffer it writes; the card's field event
// and the DMA read of the on-card frame.
#pragma once

#include <cstdint>

#include "IOApi/Core/CBufferDesc.h"
#include "IOApi/Core/CFifo.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Families/Plx/CCgBoardSupport.h"
#include "IOApi/Families/Plx/CPlxMainFuncBase.h"

namespace iosdk {

class CDmaRequestQueue;

class CCgPlaybackMainFunc : public CPlxMainFuncBase {
 public:
  // Bytes of one CG frame and of each card frame buffer.
  static constexpr uint32_t kFrameBytes = 0x195000;
  static constexpr uint32_t kFrameBuffers = 4;
  static constexpr uint32_t kFifoTimeoutMs = 10000;
  // Byte address of the on-card frame.
  static constexpr uint32_t kCardFrameAddress = 0x654000;
  static constexpr uint32_t kRowBytes = 2880;

  // The DMA request queue is not kept.
  CCgPlaybackMainFunc(uint32_t cardNumber, CCgBoardSupport* boardSupport, CDmaRequestQueue* queue);
  ~CCgPlaybackMainFunc() override;

  // The base's open, the field event, the four frame buffers and (unless disabled) the writer.
  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;
  // Stops the writer, releases the frame buffers, then the base's close.
  uint32_t Close(uint32_t lastOverall, uint32_t lastInProcess) override;
  // Clears layer 0 while the writer runs; 1.
  uint32_t ClearCurrentScreen() override;
  // 576 (PAL) or 488 rows of the on-card frame by DMA; 1 when the transfer and its wait succeeded.
  uint32_t ReadCardFrame(uint32_t* frame) override;
  // One read of the status word.
  uint32_t WaitField(uint32_t* state) override;

  using CPlxMainFuncBase::GetFieldInterruptEvent;
  // The field event Open registered; 0 when there is none.
  uint32_t GetFieldInterruptEvent(HANDLE* event, uint32_t unused);
  // Copies one frame (at most kFrameBytes) into a free buffer and queues it; 0 when none is free,
  // the frame is too large or the buffer is missing.
  uint32_t QueueFrame(const uint8_t* frame, uint32_t size, uint32_t unused);
  // 1 when no frame buffer is free.
  uint32_t IsQueueFull(uint32_t unused);

  // One round of the writer: 0 once the stop event is set; else writes the front frame (when there
  // is one and the writer is enabled), pauses 1 ms and returns 1.
  uint32_t WriterPass();
  // The writer thread's body: passes until the stop event, then waits for a pending transfer.
  uint32_t WriterLoop();

  uint32_t m_uiWriterDisabled = 0;
  CCgBoardSupport* m_pCgBoardSupport;
  CString m_strName;
  uint32_t m_uiStop = 1;
  uint32_t m_uiWriterRunning = 0;
  uint32_t m_uiCardNumber;
  HANDLE m_hStopEvent = nullptr;
  HANDLE m_hFieldEvent = nullptr;
  HANDLE m_hWriterThread = nullptr;
  CFifo<CBufferDesc> m_QueuedFrames{kFifoTimeoutMs};
  CFifo<CBufferDesc> m_FreeFrames{kFifoTimeoutMs};
  CString m_strFieldEventName;
  uint32_t m_uiDmaChannel = 0;
  // Frames written; the first goes to buffer 1.
  uint32_t m_uiFrameCounter = 1;
  // A transfer was accepted and its completion not yet waited for.
  uint32_t m_uiTransferPending = 0;

 private:
  static UINT WriterRoutine(LPVOID parameter);
  // Writes the descriptor's frame to buffer counter mod 2; on acceptance the frame is recycled.
  void WriteFrame(const CBufferDesc& frame);
  void StopWriter();
  CCardDeviceBase* Device() const { return m_pCgBoardSupport->m_pDevice; }
};

}  // namespace iosdk
