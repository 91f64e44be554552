// Streaming engine of the Px5000io: the bridge engine with two video-playback channels, the first
// objects on the DMA channel of the card number's parity, and the overlay path. While the
// dual-channel output is enabled, playback channel 1 is in type 3 and channel 0 in type 0 or 2, every
// overlay picture (720 x 576 BGRA) written to channel 0 is also queued; a writer converts it to 4:2:2,
// shifts its lines sideways by the line shift (0-255, 128 none, read from the board's settings at
// open) and writes it to channel 1. Eight picture buffers travel between a free and a filled queue;
// the writer holds the one it works on outside both, so the producer's recycling never takes it.
// A descriptor without a buffer is never queued, and nothing is written through a missing buffer.
#pragma once

#include <cstdint>

#include "IOApi/Core/CFifo.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Families/Plx/CPlxMainFunc.h"

namespace iosdk {

class CPx5000ioBoardSupport;

// A picture buffer of the overlay path: the buffer (owned while queued), its size and the time stamp
// of the picture it holds (100-ns units).
struct CPx5000ioPictureDesc {
  void* pBuffer = nullptr;
  uint32_t uiLength = 0;
  uint64_t uiTimeStamp = 0;
};

class CPx5000ioMainFunc : public CPlxMainFunc {
 public:
  static constexpr uint32_t kNoShift = 128;
  static constexpr uint32_t kMaxShift = 255;
  static constexpr uint32_t kWidth = 720;
  static constexpr uint32_t kHeight = 576;
  static constexpr uint32_t kPictureBytes = kWidth * kHeight * 4;
  static constexpr uint32_t kPicture422Bytes = kWidth * kHeight * 2;
  static constexpr uint32_t kDescriptors = 8;
  static constexpr uint32_t kFifoTimeoutMs = 10000;
  // Pauses of 1 ms the producer waits for a free descriptor before it drops the backlog.
  static constexpr uint32_t kFreeRetries = 20;
  // The sample a shift moves into a line.
  static constexpr uint16_t kShiftFill = 0x0010;
  // Playback frame types: overlay pictures the channel converts (0, 2), a ready 4:2:2 picture (3).
  static constexpr uint32_t kOverlayTypeA = 0;
  static constexpr uint32_t kOverlayTypeB = 2;
  static constexpr uint32_t kReadyType = 3;
  static constexpr uint32_t kBufferFull = 2;

  CPx5000ioMainFunc(uint32_t cardNumber, CPx5000ioBoardSupport* boardSupport, CDmaRequestQueue* queue);
  ~CPx5000ioMainFunc() override;

  // The base's open, the DMA channel of the first objects, eight picture buffers, the exit event and
  // the line shift.
  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;
  // Ends and joins the writer, releases every picture buffer, then the base's close.
  uint32_t Close(uint32_t lastOverall, uint32_t lastInProcess) override;
  // Channel 1 needs the dual-channel output; its type 3 needs channel 0 in type 0 or 2 and starts
  // the writer once.
  uint32_t SetVideoPlaybackFrameType(uint32_t channel, uint32_t type) override;
  // Channel 0 only: queues a copy for channel 1 while the overlay path is active; channel 0's own
  // write decides the result.
  uint32_t WriteOneVideoFrame(uint32_t channel, uint64_t timeStamp, uint8_t* frame) override;
  // Channel 1 only: its own write.
  uint32_t WriteOneVideoFrameChannel1(uint32_t channel, uint64_t timeStamp, uint8_t* frame);
  // The writer thread's body: passes until the exit event; 1.
  virtual uint32_t VideoChannel1WriteCardHandler();
  // Values above 255 are refused and the shift stays.
  virtual uint32_t SetCgLineShift(uint32_t value);
  // The input-status monitor's body: passes until the exit event; 1.
  virtual uint32_t MonitorInputStatus();

  // The thread entries of the writer and of the monitor (nothing starts the monitor).
  static UINT VideoChannel1WriteThread(LPVOID engine);
  static UINT InputStatusMonitorThread(LPVOID engine);

  // One pass of the writer and of the monitor: 0 once the exit event is set, else 1.
  uint32_t WriterPass();
  uint32_t MonitorPass();

  CPx5000ioBoardSupport* m_pPx5000BoardSupport;
  uint8_t* m_pWorkA = nullptr;
  uint8_t* m_pWorkB = nullptr;
  uint32_t m_uiDescriptorCount = kDescriptors;
  HANDLE m_hExitEvent = nullptr;
  HANDLE m_hWriterThread = nullptr;
  CFifo<CPx5000ioPictureDesc> m_FilledQueue{kFifoTimeoutMs};
  CFifo<CPx5000ioPictureDesc> m_FreeQueue{kFifoTimeoutMs};
  uint32_t m_uiLineShift = kNoShift;
  uint32_t m_uiPx5000CardNumber;
  uint32_t m_uiLastInputStatus = 0;
  // The descriptor the writer converts and writes, out of both queues until written.
  CPx5000ioPictureDesc m_Held;
  bool m_bHolding = false;

 private:
  bool OverlayActive();
  uint32_t FrameType(uint32_t channel);
  bool TakeFreeDescriptor(CPx5000ioPictureDesc* descriptor);
  void ShiftLines(uint8_t* picture) const;
  void ReleaseAll();
};

}  // namespace iosdk
