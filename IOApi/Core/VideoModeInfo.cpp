// The frame size and scan type the graphics-overlay engines assume for a video mode.
#include "IOApi/Core/VideoModeInfo.h"

namespace iosdk {

void GetModeFrameSize(uint32_t mode, uint32_t* width, uint32_t* height) {
  uint32_t w = 1920;
  uint32_t h = 1080;
  if (mode == 0) {
    w = 720;
    h = 480;
  } else if (mode == 1) {
    w = 720;
    h = 576;
  } else if (mode >= 10 && mode <= 16) {
    w = 1280;
    h = 720;
  }
  if (width) *width = w;
  if (height) *height = h;
}

uint32_t IsInterlacedMode(uint32_t mode) {
  return (mode == 0 || mode == 1 || mode == 31 || mode == 32 || mode == 33) ? 1 : 0;
}

}  // namespace iosdk
