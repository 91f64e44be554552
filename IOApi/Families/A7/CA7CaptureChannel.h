// Capture channels of the A7 streaming engine: a ring of host buffers filled by a capture thread.
//
// The thread polls the card for a finished block or frame, checks its time stamp, starts a transfer
// from card memory into the driver's DMA area and, once that engine is idle, copies the data into a
// free host buffer; Read hands full buffers out in order. The DMA tokens of the engine bound how many
// transfers are in flight for all channels of a kind. The thread is a loop over ThreadPass.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"
#include "IOApi/Core/CFifo.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CA7CaptureChannel : public PoolObject {
 public:
  static constexpr uint32_t kMaxBuffers = 8;
  static constexpr uint32_t kMaxTokens = 3;
  static constexpr uint32_t kReadNumbers = 8;

  struct PendingTransfer {
    uint32_t uiNumber;
    uint32_t uiLength;
    uint32_t uiDmaNumber;
    uint64_t ullTimeStamp;
  };

  virtual ~CA7CaptureChannel();
  CA7CaptureChannel(const CA7CaptureChannel&) = delete;
  CA7CaptureChannel& operator=(const CA7CaptureChannel&) = delete;

  // Starts the capture thread unless one is still active, then the channel on the card.
  uint32_t Start();
  // Ends the capture thread, stops the channel on the card, drains the card's ring and gives the
  // pending tokens back; the result of the card stop.
  uint32_t Stop();
  // Copies the oldest full buffer into `buffer` and its time stamp into `stamp`; 0 when none.
  uint32_t Read(uint64_t* stamp, uint8_t* buffer);

  // The capture thread: ThreadBegin once, then ThreadPass until it returns 0.
  void ThreadBegin();
  uint32_t ThreadPass();
  static UINT ThreadProc(LPVOID parameter);

  HANDLE m_hStopEvent;
  HANDLE m_hThread = nullptr;
  CA7AioBoardSupport* m_pBoardSupport;
  CA7CardDevice* m_pCardDevice;
  uint32_t m_uiChannel;
  PendingTransfer m_aPending[kMaxTokens] = {};
  CFifo<uint32_t>* m_pTokens;
  CFifo<uint32_t> m_PendingFifo;
  CFifo<uint32_t> m_FreeFifo;
  CFifo<uint32_t> m_FullFifo;
  uint8_t* m_apBuffers[kMaxBuffers] = {};
  uint32_t m_auiBufferNumber[kMaxBuffers] = {};
  uint32_t m_auiBufferLength[kMaxBuffers] = {};
  uint64_t m_aullBufferTimeStamp[kMaxBuffers] = {};
  uint32_t m_uiFirst = 0;
  uint64_t m_ullLastTimeStamp = 0;
  uint32_t m_uiLastNumber = 0;
  // The engine's two capture locks of this kind; the channel takes neither.
  CCriticalSection* m_pLock = nullptr;
  CCriticalSection* m_pSecondLock = nullptr;
  uint32_t m_uiCreateTick;

 protected:
  CA7CaptureChannel(CA7AioBoardSupport* boardSupport, uint32_t channel, CFifo<uint32_t>* tokens, uint32_t tokenCount,
                    uint32_t bufferCount, uint32_t bufferBytes);

  // The channel's ring layout in card memory: base and stride of its buffers.
  bool Layout(uint32_t baseWord, uint32_t* base, uint32_t* stride) const;
  // Gives a token back to the engine.
  void ReturnToken(uint32_t token) { m_pTokens->Push(token); }
  // Stops from the capture thread itself: ends the loop without waiting for the thread.
  uint32_t StopFromThread();
  uint32_t StopOnCard();

  // Kind-specific steps.
  virtual uint32_t CardStart() = 0;
  virtual uint32_t CardStop() = 0;
  virtual uint32_t RingEmpty() = 0;
  virtual uint32_t AdvanceRing() = 0;
  // Driver buffer and offset of token t's transfer.
  virtual void DriverSlot(uint32_t token, uint32_t* driverBuffer, uint32_t* offset) = 0;
  // Called once the data of a transfer is in a host buffer.
  virtual void AfterCopy() {}
  virtual uint32_t Poll() = 0;
  virtual void QueueFullMessage(uint32_t count) = 0;

  uint32_t m_uiBufferCount;
  uint32_t m_uiBufferBytes;
};

class CA7AudioCaptureChannel : public CA7CaptureChannel {
 public:
  static constexpr uint32_t kBlockBytes = 30720;

  CA7AudioCaptureChannel(CA7AioBoardSupport* boardSupport, uint32_t channel, CFifo<uint32_t>* tokens);
  ~CA7AudioCaptureChannel() override {}

  uint32_t ResampleLinear(const int16_t* in, double inRate, uint32_t inFrames, int16_t* out, double outRate,
                          uint32_t* outFrames, float* position, int32_t* previousLeft, int32_t* previousRight);

 protected:
  uint32_t CardStart() override { return m_pBoardSupport->StartPlaybackChannel(m_uiChannel); }
  uint32_t CardStop() override { return m_pBoardSupport->StopPlaybackChannel(m_uiChannel); }
  uint32_t RingEmpty() override { return m_pBoardSupport->IsAudioCaptureBufferEmpty(m_uiChannel); }
  uint32_t AdvanceRing() override { return m_pBoardSupport->AdvanceAudioCaptureBuffer(m_uiChannel); }
  void DriverSlot(uint32_t token, uint32_t* driverBuffer, uint32_t* offset) override;
  void AfterCopy() override { m_pBoardSupport->AdvanceAudioCaptureBuffer(m_uiChannel); }
  uint32_t Poll() override;
  void QueueFullMessage(uint32_t count) override;
};

class CA7VideoCaptureChannel : public CA7CaptureChannel {
 public:
  static constexpr uint32_t kFrameBytes = 1920 * 1080 * 4;
  static constexpr uint64_t kFrameGap = 1200000;

  CA7VideoCaptureChannel(CA7AioBoardSupport* boardSupport, uint32_t channel, CFifo<uint32_t>* tokens);
  ~CA7VideoCaptureChannel() override {}

  // Bytes of one frame of the channel's capture mode and colour space, rounded up to 1,024.
  uint32_t GetTransferSize();
  // Narrows 720-pixel 4:2:2 lines in place from one pitch (pixels) to a smaller one.
  void NarrowLines(uint8_t* buffer, uint32_t lines, uint32_t sourcePitch, uint32_t destinationPitch);

  uint32_t m_uiFrameType = 1;
  uint64_t m_ullPreviousStartedTimeStamp = 0;
  uint32_t m_uiReserved = 0;

 protected:
  uint32_t CardStart() override { return m_pBoardSupport->StartCaptureChannel(m_uiChannel); }
  uint32_t CardStop() override { return m_pBoardSupport->StopCaptureChannel(m_uiChannel); }
  uint32_t RingEmpty() override { return m_pBoardSupport->IsVideoCaptureBufferEmpty(m_uiChannel); }
  uint32_t AdvanceRing() override { return m_pBoardSupport->AdvanceVideoCaptureBuffer(m_uiChannel); }
  void DriverSlot(uint32_t token, uint32_t* driverBuffer, uint32_t* offset) override;
  uint32_t Poll() override;
  void QueueFullMessage(uint32_t count) override;
};

}  // namespace iosdk
