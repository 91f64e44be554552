// Shared base of the engine families that stream through channels: the default channel operations
// (channel first). The base has no channels, so every operation fails with 0 until a family
// overrides it.
#pragma once

#include <cstdint>

#include "IOApi/Card/CardMainFunc.h"

namespace iosdk {

class ChannelMainFunc : public CardMainFunc {
 public:
  using CardMainFunc::CardMainFunc;
  ~ChannelMainFunc() override {}

  virtual uint32_t AudioCaptureStart(uint32_t /*channel*/) { return 0; }
  virtual uint32_t AudioCaptureStop(uint32_t /*channel*/) { return 0; }
  virtual uint32_t VideoCaptureStop(uint32_t /*channel*/) { return 0; }
  virtual uint32_t VideoCaptureStart(uint32_t /*channel*/) { return 0; }
  virtual uint32_t FlushAudioPlaybackBuffer(uint32_t /*channel*/) { return 0; }
  virtual uint32_t FlushVideoPlaybackBuffer(uint32_t /*channel*/) { return 0; }
  virtual uint32_t SetVideoCaptureFrameType(uint32_t /*channel*/, uint32_t /*type*/) { return 0; }
  virtual uint32_t SetVideoPlaybackFrameType(uint32_t /*channel*/, uint32_t /*type*/) { return 0; }
  virtual uint32_t GetAudioCaptureBufferStatus(uint32_t /*channel*/, uint32_t* /*status*/) { return 0; }
  virtual uint32_t GetAudioPlaybackBufferStatus(uint32_t /*channel*/, uint32_t* /*status*/) { return 0; }
  virtual uint32_t GetVideoCaptureBufferStatus(uint32_t /*channel*/, uint32_t* /*status*/) { return 0; }
  virtual uint32_t GetVideoPlaybackBufferStatus(uint32_t /*channel*/, uint32_t* /*status*/) { return 0; }
  virtual uint32_t ReadOneVideoFrame(uint32_t /*channel*/, uint64_t* /*stamp*/, uint8_t* /*frame*/) { return 0; }
  virtual uint32_t WriteOneVideoFrame(uint32_t /*channel*/, uint64_t /*stamp*/, uint8_t* /*frame*/) { return 0; }
  virtual uint32_t ReadOneAudioFrame(uint32_t /*channel*/, uint64_t* /*stamp*/, uint8_t* /*block*/) { return 0; }
  virtual uint32_t WriteOneAudioFrame(uint32_t /*channel*/, uint64_t /*stamp*/, uint8_t* /*block*/) { return 0; }
  virtual uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t /*channel*/, uint64_t* /*stamp*/) { return 0; }
};

}  // namespace iosdk
