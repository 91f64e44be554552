// Capture channel objects of the bridge cards' streaming engine: one standard-definition video
// channel and one audio channel, each reading the card's ring of eight buffers synchronously over
// the bridge DMA, with the FPGA's buffer handshake reached through the board support's forwarders.
//
// A read takes the oldest waiting buffer: it locks the object's DMA channel, requests the buffer,
// polls the ready flag (at most kFlagPolls looks), reads the buffer's number and time stamp,
// transfers the buffer and waits, advances the ring only after a good transfer, releases the
// request and unlocks on every path. The card samples audio at 52734.375 Hz; the audio channel
// hands 48000-Hz blocks over with the linear resampler.
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"
#include "IOApi/Families/Plx/CPlxBoardSupport.h"

namespace iosdk {

// Frame geometry shared by the video channel objects: 720 x 576, 4:2:2 on the card, 4-byte pixels
// on the caller's side of a converted frame.
struct PlxFrame {
  static constexpr uint32_t kWidth = 720;
  static constexpr uint32_t kHeight = 576;
  static constexpr uint32_t kCardStride = 1440;
  static constexpr uint32_t kHostStride = 2880;
  static constexpr uint32_t kBytes = 829440;  // one card frame, and one conversion buffer
  static constexpr uint8_t kAlpha = 255;
};

// Looks of a capture buffer's ready flag before a read gives up.
inline constexpr uint32_t kFlagPolls = 1000;

class CPlxVideoCaptureChannel : public PoolObject {
 public:
  explicit CPlxVideoCaptureChannel(CPlxBoardSupport* boardSupport);
  virtual ~CPlxVideoCaptureChannel();
  CPlxVideoCaptureChannel(const CPlxVideoCaptureChannel&) = delete;
  CPlxVideoCaptureChannel& operator=(const CPlxVideoCaptureChannel&) = delete;

  uint32_t Start();
  uint32_t Stop();
  // Type 2 converts through buffer 1, type 0 through buffers 1 and 2, others move the card's
  // 4:2:2 frame unconverted (and free both buffers).
  uint32_t SetFrameType(uint32_t type);
  uint32_t IsFull();
  uint32_t IsEmpty();
  // 1 empty, else 2 full, else 0; returns 1.
  uint32_t GetStatus(uint32_t* status);
  // The oldest waiting frame and its card time (100-ns units); 0 when none waits or the read fails.
  uint32_t ReadOneVideoFrame(uint64_t* timeStamp, void* frame);
  // The same with the buffer's 32-bit stamp register as its number.
  uint32_t ReadOneVideoFrameByNumber(uint32_t* number, void* frame);

  uint32_t m_uiFrameType = 1;
  uint8_t* m_pConvertBuffer1 = nullptr;
  uint8_t* m_pConvertBuffer2 = nullptr;
  CPlxBoardSupport* m_pBoardSupport;
  CPlxCardDevice* m_pDevice;
  uint32_t m_uiDmaChannel = 0;
  uint32_t m_uiChannel = 0;
  uint32_t m_uiBase = 414720;
  uint32_t m_uiBufferSize = 207360;

 private:
  // The common read; `byNumber` picks the number register over the time stamp.
  uint32_t read_frame(uint64_t* timeStamp, uint32_t* number, void* frame);
};

class CPlxAudioCaptureChannel : public PoolObject {
 public:
  static constexpr uint32_t kTransferBytes = 32768;
  static constexpr uint32_t kBlockFrames = 1920;
  static constexpr double kCardRate = 52734.375;
  static constexpr double kHostRate = 48000.0;

  explicit CPlxAudioCaptureChannel(CPlxBoardSupport* boardSupport);
  virtual ~CPlxAudioCaptureChannel();
  CPlxAudioCaptureChannel(const CPlxAudioCaptureChannel&) = delete;
  CPlxAudioCaptureChannel& operator=(const CPlxAudioCaptureChannel&) = delete;

  uint32_t Start();
  uint32_t Stop();
  uint32_t IsFull();
  uint32_t IsEmpty();
  uint32_t GetStatus(uint32_t* status);
  // The oldest waiting block: wide layout as 1920 words, resampled to 1920 frames at 48000 Hz when
  // `resample` is set, else block size words as the card holds them. Hands nothing over when the
  // read fails.
  uint32_t ReadOneAudioFrame(uint64_t* timeStamp, void* block, uint32_t resample);
  // The same with the buffer's 32-bit stamp register as its number; no wide layout.
  uint32_t ReadOneAudioFrameByNumber(uint32_t* number, void* block, uint32_t resample);
  static uint32_t ResampleLinear(const int16_t* in, double inRate, uint32_t inFrames, int16_t* out, double outRate,
                                 uint32_t* outFrames, float* position, int32_t* previousLeft, int32_t* previousRight);

  CPlxBoardSupport* m_pBoardSupport;
  CPlxCardDevice* m_pDevice;
  uint32_t m_uiDmaChannel = 0;
  uint32_t m_uiChannel = 0;
  uint32_t m_uiWide = 0;
  uint32_t m_uiBase = 0x38F400;
  uint32_t m_uiBufferSize = 4096;
  uint32_t m_uiBlockSize = 1920;
  uint32_t* m_pTransfer = nullptr;
  uint32_t* m_pHandOver = nullptr;
  float m_fPosition = 0.0f;
  int32_t m_iPreviousLeft = 0;
  int32_t m_iPreviousRight = 0;

 private:
  uint32_t read_block(uint64_t* timeStamp, uint32_t* number, void* block, uint32_t resample);
};

}  // namespace iosdk
