// The picture shown in the middle of the no-signal frame: a 32-bit width, a 32-bit height, then
// width x height BGRA pixels row by row, in the row order of the pins' bottom-up RGB frames
// (bottom row first). Read-only data of the driver.
#pragma once

#include <cstdint>

constexpr uint32_t kNoSignalPictureWidth = 430;
constexpr uint32_t kNoSignalPictureHeight = 300;
constexpr uint32_t kNoSignalPictureBytes = 8 + kNoSignalPictureWidth * kNoSignalPictureHeight * 4;

extern const uint8_t g_no_signal_picture[kNoSignalPictureBytes];
