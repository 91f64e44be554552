// The facade's record of a video mode (seven 32-bit words).
#pragma once

#include <cstdint>

namespace iosdk {

struct VideoModeInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  float frame_rate = 0.0f;
  uint32_t frame_period = 400000;  // 100-ns units
  uint32_t interlaced = 1;
  uint32_t is_1001 = 0;            // frame rate scaled by 1000/1001
  // 0 only for the two interlaced standard-definition television standards (480 and 576 lines), 1
  // for every other mode; the capture-mode programming reads it.
  uint32_t not_sd_television = 0;
};
static_assert(sizeof(VideoModeInfo) == 28);

// The frame size the graphics-overlay engines assume for a video mode.
void GetModeFrameSize(uint32_t mode, uint32_t* width, uint32_t* height);
// 1 for an interlaced video mode, else 0.
uint32_t IsInterlacedMode(uint32_t mode);

}  // namespace iosdk
