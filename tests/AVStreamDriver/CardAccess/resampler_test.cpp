// The linear resampler: rate switch at the second boundary, per-second frame counts, accuracy on a
// ramp, and no read or write outside the caller's blocks for any rate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AVStreamDriver/CardAccess/resampler.h"

namespace {

TEST(Resampler, NewOutputRateStartsAfterTheFirstCompleteSecond) {
  resampler r(16, 2);
  r.init();
  r.set_rate(48000.0, 44100.0);
  std::vector<int16_t> in(480 * 2, 7), out(480 * 2);
  for (int b = 0; b < 100; b++) ASSERT_EQ(r.process(in.data(), out.data(), 480), 480u) << "block " << b;
  EXPECT_EQ(r.seconds(), 1u);
  EXPECT_EQ(r.output_rate(), 44100.0);
  uint64_t before = r.total_out();
  for (int s = 0; s < 3; s++) {
    for (int b = 0; b < 100; b++) ASSERT_EQ(r.process(in.data(), out.data(), 480), 441u);
  }
  EXPECT_EQ(r.total_out() - before, 3u * 44100);
  EXPECT_EQ(out[0], 7);
}

TEST(Resampler, RampStaysWithinInterpolationError) {
  resampler r(16, 1);
  r.init();
  r.set_rate(48000.0, 44100.0);
  std::vector<int16_t> in(480), out(480);
  // First second at the old rate, then check a ramp of input frame numbers (mod 20000).
  uint64_t in_frame = 0, out_frame = 0;
  for (int b = 0; b < 100; b++, in_frame += 480) r.process(in.data(), out.data(), 480);
  out_frame = 0;
  uint64_t in_base = in_frame;
  double worst = 0;
  for (int b = 0; b < 200; b++) {
    for (int i = 0; i < 480; i++) in[i] = (int16_t)((in_frame - in_base + i) % 20000);
    uint32_t n = r.process(in.data(), out.data(), 480);
    for (uint32_t j = 0; j < n; j++, out_frame++) {
      double x = std::fmod(out_frame * 48000.0 / 44100.0, 20000.0);
      if (x > 19990 || x < 2) continue;  // wrap of the ramp
      worst = std::max(worst, std::fabs(out[j] - x));
    }
    in_frame += 480;
  }
  EXPECT_LE(worst, 1.0);
}

// Fractions add up at the end of each second; the whole frame goes into the next second.
TEST(Resampler, FractionalOutputRateAddsOneFrameEveryOtherSecond) {
  resampler r(16, 2);
  r.init();
  r.set_rate(48000.0, 44100.5);
  std::vector<int16_t> in(480 * 2), out(600 * 2);
  for (int b = 0; b < 100; b++) r.process(in.data(), out.data(), 480);
  uint64_t before = r.total_out();
  for (int b = 0; b < 600; b++) r.process(in.data(), out.data(), 480, 600);
  EXPECT_EQ(r.total_out() - before, 6u * 44100 + 2);
  EXPECT_EQ(r.seconds(), 7u);
}

TEST(Resampler, NoAccessOutsideTheBlocksForAnyRate) {
  // Exact-size heap blocks: the address sanitizer reports any access past them.
  for (double rate : {8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 47999.0, 48000.0, 48001.0, 96000.0}) {
    for (uint32_t n_in : {1u, 7u, 441u, 480u, 1920u}) {
      resampler r(16, 2);
      r.init();
      r.set_rate(48000.0, rate);
      uint32_t cap = n_in * 2 + 2;
      for (int b = 0; b < 300; b++) {
        std::vector<int16_t> in(n_in * 2, (int16_t)b);
        std::vector<int16_t> out(cap * 2);
        uint32_t n = r.process(in.data(), out.data(), n_in, cap);
        ASSERT_LE(n, cap);
      }
    }
  }
}

TEST(Resampler, SameRateIsAnIdentity) {
  resampler r(16, 2);
  r.init();
  std::vector<int16_t> in(480 * 2), out(480 * 2);
  for (int i = 0; i < 960; i++) in[i] = (int16_t)(i * 37 - 9000);
  for (int b = 0; b < 150; b++) {
    ASSERT_EQ(r.process(in.data(), out.data(), 480), 480u);
    ASSERT_EQ(in, out);
  }
}

}  // namespace
