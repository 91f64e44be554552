/*
 * Steps a fractional read position through the input by inRate / outRate and blends each output
 * frame from the input frame there and the one before it. The caller keeps the position and last
 * frame between blocks, one set per stream.
 */
#include "IOApi/Card/AudioResampler.h"

#include <cmath>

namespace iosdk {

namespace {

int16_t Blend(int16_t previous, int16_t current, float weight) {
  const float value = static_cast<float>(previous) * weight + static_cast<float>(current) * (1.0f - weight);
  return static_cast<int16_t>(static_cast<int32_t>(static_cast<double>(value) + 0.5));
}

}  // namespace

uint32_t ResampleLinear(const int16_t* in, double inRate, uint32_t inFrames, int16_t* out, double outRate,
                        uint32_t* outFrames, float* position, int32_t* previousLeft, int32_t* previousRight) {
  if (inFrames == 0) return 0;
  const double step = inRate / outRate;
  // A step that does not move forward would write without end.
  if (!(step > 0.0) || !std::isfinite(step)) return 0;
  double p = *position;
  uint32_t n = 0;
  int64_t i = 0;
  while (p < static_cast<double>(inFrames)) {
    i = static_cast<int64_t>(p);
    if (i < 0) i = 0;
    const int16_t prevLeft = i > 0 ? in[2 * i - 2] : static_cast<int16_t>(*previousLeft);
    const int16_t prevRight = i > 0 ? in[2 * i - 1] : static_cast<int16_t>(*previousRight);
    // The weight is the earlier frame's share. At p = 2.25, i is 2 and the weight 0.75, so the
    // output is 0.75 of frame 1 plus 0.25 of frame 2.
    const float weight = static_cast<float>(static_cast<double>(i + 1) - p);
    out[2 * n] = Blend(prevLeft, in[2 * i], weight);
    out[2 * n + 1] = Blend(prevRight, in[2 * i + 1], weight);
    p += step;
    ++n;
  }
  *position = static_cast<float>(p - static_cast<double>(i) - 1.0);
  *previousLeft = in[2 * static_cast<uint64_t>(inFrames) - 2];
  *previousRight = in[2 * static_cast<uint64_t>(inFrames) - 1];
  *outFrames = n;
  return 1;
}

}  // namespace iosdk
