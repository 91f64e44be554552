// Linear resize of packed 4:2:2 images.
#include <cmath>

#include "Platform/Ipp/pvipp.h"
#include "Platform/Ipp/pvipp_internal.h"

namespace pvipp {
namespace {

// Source sample for destination index i: the pixel-centre mapping, clamped to [0, n - 1], as a
// first index and an 8-bit fraction towards the next one.
struct Tap {
  int i0;
  int i1;
  int frac;
};

// `step` is 1 / factor in 16.16 fixed point.
Tap linear_tap(int i, int64_t step, int n) {
  const int64_t s = ((2 * static_cast<int64_t>(i) + 1) * step) / 2 - 32768;
  if (s <= 0 || n == 1) return {0, 0, 0};
  const int64_t k = s >> 16;
  if (k >= n - 1) return {n - 1, n - 1, 0};
  return {static_cast<int>(k), static_cast<int>(k) + 1, static_cast<int>((s >> 8) & 255)};
}

int64_t fixed_step(double factor) { return static_cast<int64_t>(std::llround(65536.0 / factor)); }

inline uint8_t blend(const uint8_t* r0, const uint8_t* r1, int a, int b, int fx, int fy) {
  const int top = r0[a] * (256 - fx) + r0[b] * fx;
  const int bottom = r1[a] * (256 - fx) + r1[b] * fx;
  return static_cast<uint8_t>((top * (256 - fy) + bottom * fy + 32768) >> 16);
}

}  // namespace

Status resize_ycbcr422_linear(const uint8_t* src, Size src_size, int src_step, Rect roi, uint8_t* dst,
                              int dst_step, Size dst_size, double x_factor, double y_factor) {
  if (Status s = check_image(src, src_step, src_size, 2); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, dst_size, 2); s != kStsOk) return s;
  if (roi.x < 0 || roi.y < 0 || roi.width < 2 || roi.height < 1 || roi.x > src_size.width - roi.width ||
      roi.y > src_size.height - roi.height)
    return kStsSizeErr;
  if ((roi.x & 1) || (roi.width & 1)) return kStsBadArgErr;
  if (!(x_factor > 0.0) || !(y_factor > 0.0) || !std::isfinite(x_factor) || !std::isfinite(y_factor) ||
      x_factor < 1.0 / 65536 || y_factor < 1.0 / 65536)
    return kStsBadArgErr;

  const int pairs = roi.width / 2;
  const int64_t xs = fixed_step(x_factor);
  const int64_t ys = fixed_step(y_factor);
  for (int y = 0; y < dst_size.height; ++y) {
    const Tap ty = linear_tap(y, ys, roi.height);
    const uint8_t* r0 = row(src, src_step, roi.y + ty.i0) + 2 * roi.x;
    const uint8_t* r1 = row(src, src_step, roi.y + ty.i1) + 2 * roi.x;
    uint8_t* d = row(dst, dst_step, y);
    for (int x = 0; x < dst_size.width; ++x) {
      const Tap tx = linear_tap(x, xs, roi.width);
      d[2 * x] = blend(r0, r1, 2 * tx.i0, 2 * tx.i1, tx.frac, ty.frac);
    }
    // Chroma sits at half the horizontal resolution on both sides.
    for (int j = 0; 2 * j < dst_size.width; ++j) {
      const Tap tc = linear_tap(j, xs, pairs);
      d[4 * j + 1] = blend(r0, r1, 4 * tc.i0 + 1, 4 * tc.i1 + 1, tc.frac, ty.frac);
      if (2 * j + 1 < dst_size.width) d[4 * j + 3] = blend(r0, r1, 4 * tc.i0 + 3, 4 * tc.i1 + 3, tc.frac, ty.frac);
    }
  }
  return kStsOk;
}

}  // namespace pvipp
