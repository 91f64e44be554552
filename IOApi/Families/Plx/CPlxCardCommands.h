// Command facade of the bridge I/O cards (types 0x2000, 0x5000, 0x5100, 0x5500, 0x5510, 0x5610):
// the root's settings commands unlocked, the streaming commands sent to the bridge engine's
// channel operations, and nine appended operations. Status, start, stop, frame-type and flush
// commands, the loopback switches and the genlock adjustment hold the command lock; the frame
// reads and writes of both forms hold none; the two card-time reads hold a lock of their own, so
// they never wait for a streaming command or a running genlock adjustment. No operation takes two.
#pragma once

#include <cstdint>

#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Families/Plx/CPlxBoardSupport.h"
#include "IOApi/Families/Plx/CPlxMainFunc.h"

namespace iosdk {

class CPlxCardCommands : public CCardCommands {
 public:
  CPlxCardCommands(CPlxMainFunc* mainFunc, CPlxBoardSupport* boardSupport);
  ~CPlxCardCommands() override {}

  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* time) override;
  uint32_t VideoCaptureStart(uint32_t channel) override;
  uint32_t VideoCaptureStop(uint32_t channel) override;
  uint32_t AudioCaptureStart(uint32_t channel) override;
  uint32_t AudioCaptureStop(uint32_t channel) override;
  uint32_t SetVideoCaptureFrameType(uint32_t type, uint32_t channel) override;
  uint32_t SetVideoPlaybackFrameType(uint32_t type, uint32_t channel) override;
  uint32_t GetAudioCaptureBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t ReadOneAudioFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* buffer) override;
  uint32_t WriteOneAudioFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) override;
  uint32_t ReadOneVideoFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* buffer) override;
  uint32_t WriteOneVideoFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) override;
  uint32_t FlushVideoPlaybackBuffer(uint32_t channel) override;
  uint32_t FlushAudioPlaybackBuffer(uint32_t channel) override;

  // ---- appended operations
  virtual uint32_t EnableVideoLoopback(uint32_t channel);
  virtual uint32_t DisableVideoLoopback(uint32_t channel);
  virtual uint32_t ReadOneVideoFrameByNumber(uint32_t channel, uint32_t* number, uint8_t* buffer);
  virtual uint32_t WriteOneVideoFrameByNumber(uint32_t channel, uint32_t number, uint8_t* buffer);
  virtual uint32_t ReadOneAudioFrameByNumber(uint32_t channel, uint32_t* number, uint8_t* buffer);
  virtual uint32_t WriteOneAudioFrameByNumber(uint32_t channel, uint32_t number, uint8_t* buffer);
  virtual uint32_t GetCardTime(uint64_t* time);
  virtual uint32_t GetCardTimeLow(uint32_t* time);
  virtual uint32_t GenlockPhaseAdjust();

  CPlxMainFunc* m_pPlxMainFunc;
  CPlxBoardSupport* m_pPlxBoardSupport;
  CCriticalSection m_csCardTimeLock;
};

}  // namespace iosdk
