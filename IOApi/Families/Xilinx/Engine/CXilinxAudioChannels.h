// The Xilinx I/O engine's audio channel objects: one 30,720-byte block a call between host memory
// and the card's eight-block audio rings (capture block n at 82,944,000 + n x 30,720, playback
// block n at 83,189,760 + n x 30,720), through the board support's ring operations and the
// device-I/O object's transfer. No locks: the command facade serialises callers.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"

namespace iosdk {

class CXilinxAudioCaptureChannel : public PoolObject {
 public:
  static constexpr uint32_t kBlockBytes = 30720;
  static constexpr uint32_t kNoBlock = 0xFFFFFFFF;

  explicit CXilinxAudioCaptureChannel(XilinxIoCardBoardSupport* boardSupport);
  CXilinxAudioCaptureChannel(const CXilinxAudioCaptureChannel&) = delete;
  CXilinxAudioCaptureChannel& operator=(const CXilinxAudioCaptureChannel&) = delete;

  // The audio capture enable on (the board support's playback-channel slot drives it on these
  // cards); off, then the ring drained with at most 11 advances. The start or stop result.
  uint32_t Start();
  uint32_t Stop();
  uint32_t IsFull();
  uint32_t IsEmpty();
  // 1 empty, else 2 full, else 0; 1.
  uint32_t GetStatus(uint32_t* status);
  // One block into the caller's, cleared first. 0 when the ring gives nothing, the ready flag stays
  // off for ten polls, the read number is over 7, the stamp cannot be read or the transfer fails;
  // the ring advances after every read that reached the transfer.
  uint32_t ReadOneAudioFrame(uint64_t* timeStamp, uint8_t* block, uint32_t audioOption);
  uint32_t ResampleLinear(const int16_t* in, double inRate, uint32_t inFrames, int16_t* out, double outRate,
                          uint32_t* outFrames, float* position, int32_t* previousLeft, int32_t* previousRight);

  XilinxIoCardBoardSupport* m_pBoardSupport;
  CXilinxCardDevice* m_pIoDevice;
  uint32_t m_uiBoardChannel = 0;
  // Buffer number of the last block read.
  uint32_t m_uiLastBlock = kNoBlock;
};

class CXilinxAudioPlaybackChannel : public PoolObject {
 public:
  static constexpr uint32_t kBlockBytes = 30720;

  explicit CXilinxAudioPlaybackChannel(XilinxIoCardBoardSupport* boardSupport);
  CXilinxAudioPlaybackChannel(const CXilinxAudioPlaybackChannel&) = delete;
  CXilinxAudioPlaybackChannel& operator=(const CXilinxAudioPlaybackChannel&) = delete;

  uint32_t Flush();
  uint32_t IsFull();
  uint32_t IsEmpty();
  // 2 full, else 0; 1.
  uint32_t GetStatus(uint32_t* status);
  // One block into the next playback buffer, played at `timeStamp`. 0 when the ring is full, the
  // write number cannot be read or is over 7, or the transfer fails; an empty ring is logged and the
  // write goes on; the ring advances on success only.
  uint32_t WriteOneAudioFrame(uint64_t timeStamp, uint8_t* block, uint32_t audioOption);
  uint32_t ResampleLinear(const int16_t* in, double inRate, uint32_t inFrames, int16_t* out, double outRate,
                          uint32_t* outFrames, float* position, int32_t* previousLeft, int32_t* previousRight);

  XilinxIoCardBoardSupport* m_pBoardSupport;
  CXilinxCardDevice* m_pIoDevice;
  uint32_t m_uiBoardChannel = 0;
};

}  // namespace iosdk
