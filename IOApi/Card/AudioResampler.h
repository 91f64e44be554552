// Stereo linear resampler of interleaved 16-bit samples, shared by the audio channel classes.
#pragma once

#include <cstdint>

namespace iosdk {

// Resamples inFrames stereo frames from inRate to outRate. The state (position, previous left and
// right sample) carries over from block to block; the output lags the input by one frame. Writes
// the frame count to outFrames and returns 1; 0 (nothing written) for no input or rates whose ratio is not a
// positive finite number.
uint32_t ResampleLinear(const int16_t* in, double inRate, uint32_t inFrames, int16_t* out, double outRate,
                        uint32_t* outFrames, float* position, int32_t* previousLeft, int32_t* previousRight);

}  // namespace iosdk
