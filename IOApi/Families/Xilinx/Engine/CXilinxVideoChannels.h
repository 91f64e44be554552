// The Xilinx I/O engine's video channel objects: each moves frames between host memory and one of
// the card's eight-buffer rings. It asks the board support which buffer to use, moves the frame with
// the device-I/O object's transfer (capture buffer n at n x 5,184,000, playback buffer n at
// 41,472,000 + n x 5,184,000) and tells the FPGA the buffer is done. Frame types 0 and 2 convert
// through the objects' conversion buffers (4 bytes a pixel on the caller's side, 4:2:2 on the card's);
// any other type moves the caller's 4:2:2 frame as it is. Standard-definition frames (modes 0 and 1)
// lie on the card at an 800-pixel pitch. No locks: the command facade serialises callers.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"

namespace iosdk {

// Shared geometry of the video channels.
struct XilinxFrameGeometry {
  static constexpr uint32_t kConversionBytes = 1920 * 1080 * 2;
  static constexpr uint32_t kSdPitch = 800;
  static constexpr uint32_t kSdWidth = 720;
  static constexpr uint32_t kMaxSdLines = 576;
  static constexpr uint32_t kBlackLines = 8;
  static constexpr uint32_t kAlignment = 16;
  // Moves `width` pixels of `pixelBytes` a line from a pitch of `fromPitch` pixels to one of
  // `toPitch` pixels, in place, for 1 to 576 lines; nothing for another count, a null frame, a source
  // pitch over 800 or a destination pitch over 720.
  static void CompactLines(uint8_t* frame, uint32_t lines, uint32_t fromPitch, uint32_t toPitch,
                           uint32_t pixelBytes);
  // Copies 720-pixel 4:2:2 lines from a 720-pixel pitch to an 800-pixel one; after a 480-line
  // frame the 8 lines that follow are black. Nothing for another count, a null side, a source pitch
  // over 720 or a destination pitch over 800.
  static void ExpandLines(const uint8_t* source, uint8_t* destination, uint32_t lines, uint32_t fromPitch,
                          uint32_t toPitch);
};

class CXilinxVideoCaptureChannel : public PoolObject {
 public:
  explicit CXilinxVideoCaptureChannel(XilinxIoCardBoardSupport* boardSupport);
  ~CXilinxVideoCaptureChannel();
  CXilinxVideoCaptureChannel(const CXilinxVideoCaptureChannel&) = delete;
  CXilinxVideoCaptureChannel& operator=(const CXilinxVideoCaptureChannel&) = delete;

  // Capture on; off, then the ring drained with at most 11 advances. The start or stop result.
  uint32_t Start();
  uint32_t Stop();
  // Type 2 keeps conversion buffer 1, type 0 buffers 1 and 2, any other frees both; 1.
  uint32_t SetFrameType(uint32_t type);
  uint32_t IsFull();
  uint32_t IsEmpty();
  // 1 empty, else 2 full, else 0; 1.
  uint32_t GetStatus(uint32_t* status);
  // One frame of the input mode, converted by the frame type, SD lines compacted to 720 pixels.
  // 0 when the ring gives nothing, the FPGA's ready flag stays off for ten polls, the read number
  // is over 7 (the ring then not advanced), the stamp cannot be read or the transfer fails; the
  // ring advances after every read that reached the transfer.
  uint32_t ReadOneVideoFrame(uint64_t* timeStamp, uint8_t* frame);
  // The frame of the input mode's descriptor, straight into the caller's frame.
  uint32_t ReadOneVideoFrameDirect(uint64_t* timeStamp, uint8_t* frame);

  uint32_t m_uiFrameType = 1;
  uint8_t* m_pConvertBuffer1 = nullptr;
  uint8_t* m_pConvertBuffer2 = nullptr;
  XilinxIoCardBoardSupport* m_pBoardSupport;
  CXilinxCardDevice* m_pIoDevice;
  uint32_t m_uiBoardChannel = 0;

 private:
  // Steps 1-5 of a read: the read number n, the stamp in the caller's time stamp.
  bool take_buffer(uint64_t* timeStamp, uint32_t* number);
  void free_buffers();
};

class CXilinxVideoPlaybackChannel : public PoolObject {
 public:
  explicit CXilinxVideoPlaybackChannel(XilinxIoCardBoardSupport* boardSupport);
  ~CXilinxVideoPlaybackChannel();
  CXilinxVideoPlaybackChannel(const CXilinxVideoPlaybackChannel&) = delete;
  CXilinxVideoPlaybackChannel& operator=(const CXilinxVideoPlaybackChannel&) = delete;

  uint32_t Flush();
  uint32_t SetFrameType(uint32_t type);
  uint32_t GetFrameType(uint32_t* type);
  uint32_t IsFull();
  uint32_t IsEmpty();
  // 2 full, else 0 (empty is never reported); 1.
  uint32_t GetStatus(uint32_t* status);
  uint32_t GetFrameBeginTimeStamp(uint64_t* timeStamp);
  // One frame of the output mode into the next playback buffer, shown at `timeStamp`: converted by
  // the frame type, SD lines widened to the card's 800-pixel pitch. 0 when the ring is full, the
  // write number cannot be read or is over 7, or the transfer fails; the ring advances on success
  // only; the stamp is kept as the last one either way.
  uint32_t WriteOneVideoFrame(uint64_t timeStamp, uint8_t* frame);
  // The caller's frame unchanged, sized by the output mode's descriptor.
  uint32_t WriteOneVideoFrameDirect(uint64_t timeStamp, uint8_t* frame);

  uint32_t m_uiFrameType = 1;
  uint8_t* m_pConvertBuffer1 = nullptr;
  uint8_t* m_pConvertBuffer2 = nullptr;
  uint8_t* m_pConvertBuffer3 = nullptr;
  uint64_t m_rtLastFrameTimeStamp = 0;
  XilinxIoCardBoardSupport* m_pBoardSupport;
  CXilinxCardDevice* m_pIoDevice;
  CString m_strMessage;
  uint32_t m_uiBoardChannel = 0;

 private:
  // Steps 1-3 of a write: the write number w; the frame time set.
  bool take_buffer(uint64_t timeStamp, uint32_t* number);
};

}  // namespace iosdk
