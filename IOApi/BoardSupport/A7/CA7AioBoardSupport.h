// Board support of the A7-FPGA cards' streaming side: the card's interrupt event and the FPGA's
// per-channel ring operations (full, empty, read and write numbers, time stamps, advance, flush).
//
// The bodies here answer 0 (failure) and write nothing until the A7 board support supplies them.
#pragma once

#include <cstdint>

#include "IOApi/BoardSupport/A7/CA7BoardSupport.h"

namespace iosdk {

class CA7AioBoardSupport : public CA7BoardSupport {
 public:
  explicit CA7AioBoardSupport(uint32_t cardIndex = 0, CA7CardDevice* cardDevice = nullptr)
      : CA7BoardSupport(cardIndex, cardDevice) {}
  ~CA7AioBoardSupport() override {}

  virtual uint32_t FlushAudioPlaybackBuffer(uint32_t /*channel*/) { return 0; }
  virtual uint32_t FlushVideoPlaybackBuffer(uint32_t /*channel*/) { return 0; }
  virtual uint32_t IsAudioCaptureBufferFull(uint32_t /*channel*/) { return 0; }
  virtual uint32_t IsAudioCaptureBufferEmpty(uint32_t /*channel*/) { return 0; }
  virtual uint32_t IsAudioPlaybackBufferFull(uint32_t /*channel*/) { return 0; }
  virtual uint32_t IsAudioPlaybackBufferEmpty(uint32_t /*channel*/) { return 0; }
  virtual uint32_t IsVideoCaptureBufferFull(uint32_t /*channel*/) { return 0; }
  virtual uint32_t IsVideoCaptureBufferEmpty(uint32_t /*channel*/) { return 0; }
  virtual uint32_t IsVideoPlaybackBufferFull(uint32_t /*channel*/) { return 0; }
  virtual uint32_t IsVideoPlaybackBufferEmpty(uint32_t /*channel*/) { return 0; }
  virtual uint32_t GetVideoCaptureBufferReadNo(uint32_t* /*number*/, uint32_t /*channel*/) { return 0; }
  virtual uint32_t GetVideoCaptureBufferWriteNo(uint32_t* /*number*/, uint32_t /*channel*/) { return 0; }
  // Time stamp (100-ns units) of capture buffer 0 to 7.
  virtual uint32_t GetVideoCaptureFrameTimeStamp(uint32_t /*buffer*/, uint64_t* /*stamp*/, uint32_t /*channel*/) {
    return 0;
  }
  virtual uint32_t AdvanceVideoCaptureBuffer(uint32_t /*channel*/) { return 0; }
  virtual uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint64_t* /*stamp*/, uint32_t /*channel*/) { return 0; }
  virtual uint32_t GetVideoPlaybackBufferWriteNo(uint32_t* /*number*/, uint32_t /*channel*/) { return 0; }
  virtual uint32_t SetVideoPlaybackFrameTime(uint64_t /*time*/, uint32_t /*channel*/) { return 0; }
  virtual uint32_t AdvanceVideoPlaybackBuffer(uint32_t /*channel*/) { return 0; }
  virtual uint32_t GetAudioCaptureBufferReadNo(uint32_t* /*number*/, uint32_t /*channel*/) { return 0; }
  virtual uint32_t GetAudioCaptureFrameTimeStamp(uint32_t /*block*/, uint64_t* /*stamp*/, uint32_t /*channel*/) {
    return 0;
  }
  virtual uint32_t AdvanceAudioCaptureBuffer(uint32_t /*channel*/) { return 0; }
  virtual uint32_t GetAudioPlaybackBufferWriteNo(uint32_t* /*number*/, uint32_t /*channel*/) { return 0; }
  virtual uint32_t SetAudioPlaybackFrameTime(uint64_t /*time*/, uint32_t /*channel*/) { return 0; }
  virtual uint32_t AdvanceAudioPlaybackBuffer(uint32_t /*channel*/) { return 0; }

  // The card's interrupt event, created on the first request and kept.
  virtual uint32_t CreateInterruptEvent(HANDLE* /*event*/) { return 0; }
};

}  // namespace iosdk
