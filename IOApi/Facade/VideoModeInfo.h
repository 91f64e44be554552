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
  uint32_t reserved = 0;
};
static_assert(sizeof(VideoModeInfo) == 28);

}  // namespace iosdk
