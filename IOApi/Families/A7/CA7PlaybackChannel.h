// Playback channels of the A7 streaming engine: each write copies one block or frame straight into
// the card's playback ring, gives the FPGA its time and advances the ring. They keep no queue.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CA7AudioPlaybackChannel : public PoolObject {
 public:
  CA7AudioPlaybackChannel(CA7AioBoardSupport* boardSupport, uint32_t channel);
  ~CA7AudioPlaybackChannel();
  CA7AudioPlaybackChannel(const CA7AudioPlaybackChannel&) = delete;
  CA7AudioPlaybackChannel& operator=(const CA7AudioPlaybackChannel&) = delete;

  uint32_t Write(uint64_t stamp, uint8_t* block);
  uint32_t ResampleLinear(const int16_t* in, double inRate, uint32_t inFrames, int16_t* out, double outRate,
                          uint32_t* outFrames, float* position, int32_t* previousLeft, int32_t* previousRight);

  CA7AioBoardSupport* m_pBoardSupport;
  CA7CardDevice* m_pCardDevice;
  uint32_t m_uiChannel;
  HANDLE m_hHandle = INVALID_HANDLE_VALUE;
  uint32_t m_uiReserved = 0;
  uint64_t m_ullReserved = 0;
};

class CA7VideoPlaybackChannel : public PoolObject {
 public:
  static constexpr uint32_t kPlaybackFrames = 8;

  CA7VideoPlaybackChannel(CA7AioBoardSupport* boardSupport, uint32_t channel);
  ~CA7VideoPlaybackChannel() {}
  CA7VideoPlaybackChannel(const CA7VideoPlaybackChannel&) = delete;
  CA7VideoPlaybackChannel& operator=(const CA7VideoPlaybackChannel&) = delete;

  uint32_t Write(uint64_t stamp, uint8_t* frame);
  uint32_t GetFrameType() const { return m_uiFrameType; }
  // Widens 720-pixel 4:2:2 lines from one pitch (pixels) into a buffer of a larger pitch.
  void WidenLines(const uint8_t* source, uint8_t* destination, uint32_t lines, uint32_t sourcePitch,
                  uint32_t destinationPitch);

  uint32_t m_uiFrameType = 1;
  CA7AioBoardSupport* m_pBoardSupport;
  CA7CardDevice* m_pCardDevice;
  uint32_t m_uiChannel;
  uint32_t m_uiReserved = 0;
};

}  // namespace iosdk
