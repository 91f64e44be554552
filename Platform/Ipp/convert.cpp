// Colour conversions and byte reordering. The bulk of every row runs through libyuv's
// CPU-dispatched kernels (BT.601 studio-range matrices); an odd width's last pixel is done here,
// since libyuv's 4:2:2 kernels read and write whole pixel pairs.
#include <libyuv.h>

#include <algorithm>
#include <cstring>

#include "Platform/Ipp/pvipp.h"
#include "Platform/Ipp/pvipp_internal.h"

namespace pvipp {
namespace {

// BT.601 studio range, 8-bit fixed point.
inline uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline void yuv_to_bgr(int y, int u, int v, uint8_t* bgr) {
  const int c = 298 * (y - 16);
  const int d = u - 128;
  const int e = v - 128;
  bgr[0] = clamp255((c + 516 * d + 128) >> 8);
  bgr[1] = clamp255((c - 100 * d - 208 * e + 128) >> 8);
  bgr[2] = clamp255((c + 409 * e + 128) >> 8);
}

inline uint8_t bgr_to_y(const uint8_t* p) { return static_cast<uint8_t>(((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16); }
inline uint8_t bgr_to_u(const uint8_t* p) { return static_cast<uint8_t>(((-38 * p[2] - 74 * p[1] + 112 * p[0] + 128) >> 8) + 128); }

// Chroma for the last pixel of an odd-width 4:2:2 row: that of the pair before it.
inline void tail_chroma(const uint8_t* row, int width, int* u, int* v) {
  if (width >= 3) {
    const uint8_t* pair = row + 2 * (width - 3);
    *u = pair[1];
    *v = pair[3];
  } else {
    *u = 128;
    *v = 128;
  }
}

// Pixels of ARGB scratch per band; rows of the band share it.
constexpr int kScratchPixels = 4096;

// Runs `first` (into the ARGB scratch) then `second` (out of it) over bands of rows, so the
// intermediate image stays in the first-level cache. `width` is even.
template <typename First, typename Second>
void through_argb(int width, int height, First first, Second second) {
  alignas(64) uint8_t scratch[kScratchPixels * 4];
  const int chunk = std::min(width, kScratchPixels);
  const int band = std::max(1, kScratchPixels / chunk);
  for (int y = 0; y < height; y += band) {
    const int rows = std::min(band, height - y);
    for (int x = 0; x < width; x += chunk) {
      const int cw = std::min(chunk, width - x);
      first(x, y, cw, rows, scratch, cw * 4);
      second(x, y, cw, rows, scratch, cw * 4);
    }
  }
}

}  // namespace

Status ycbcr422_to_bgr_c2c3(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi) {
  if (Status s = check_image(src, src_step, roi, 2); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, roi, 3); s != kStsOk) return s;
  const int we = roi.width & ~1;
  if (we > 0) {
    through_argb(
        we, roi.height,
        [&](int x, int y, int cw, int rows, uint8_t* t, int ts) {
          libyuv::YUY2ToARGB(row(src, src_step, y) + 2 * x, src_step, t, ts, cw, rows);
        },
        [&](int x, int y, int cw, int rows, uint8_t* t, int ts) {
          libyuv::ARGBToRGB24(t, ts, row(dst, dst_step, y) + 3 * x, dst_step, cw, rows);
        });
  }
  if (roi.width & 1) {
    for (int y = 0; y < roi.height; ++y) {
      const uint8_t* s = row(src, src_step, y);
      int u, v;
      tail_chroma(s, roi.width, &u, &v);
      yuv_to_bgr(s[2 * (roi.width - 1)], u, v, row(dst, dst_step, y) + 3 * (roi.width - 1));
    }
  }
  return kStsOk;
}

Status ycbcr422_to_bgra_c2c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi,
                             uint8_t alpha) {
  if (Status s = check_image(src, src_step, roi, 2); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, roi, 4); s != kStsOk) return s;
  const int we = roi.width & ~1;
  if (we > 0) libyuv::YUY2ToARGB(src, src_step, dst, dst_step, we, roi.height);
  for (int y = 0; y < roi.height; ++y) {
    uint8_t* d = row(dst, dst_step, y);
    if (roi.width & 1) {
      const uint8_t* s = row(src, src_step, y);
      int u, v;
      tail_chroma(s, roi.width, &u, &v);
      yuv_to_bgr(s[2 * (roi.width - 1)], u, v, d + 4 * (roi.width - 1));
      d[4 * (roi.width - 1) + 3] = 255;
    }
    if (alpha != 255) {
      for (int x = 0; x < roi.width; ++x) d[4 * x + 3] = alpha;
    }
  }
  return kStsOk;
}

namespace {

// Y samples of an odd last column or row that the 4:2:0 kernels leave out.
void luma_tails(const uint8_t* src, int src_step, uint8_t* dst_y, int y_step, Size roi) {
  const int we = roi.width & ~1;
  if ((roi.height & 1) && we > 0) {
    const int y = roi.height - 1;
    libyuv::YUY2ToY(row(src, src_step, y), src_step, row(dst_y, y_step, y), y_step, we, 1);
  }
  if (roi.width & 1) {
    for (int y = 0; y < roi.height; ++y) row(dst_y, y_step, y)[roi.width - 1] = row(src, src_step, y)[2 * (roi.width - 1)];
  }
}

}  // namespace

Status ycbcr422_to_420_p2(const uint8_t* src, int src_step, uint8_t* dst_y, int y_step, uint8_t* dst_cbcr,
                          int cbcr_step, Size roi) {
  if (Status s = check_image(src, src_step, roi, 2); s != kStsOk) return s;
  if (Status s = check_image(dst_y, y_step, roi, 1); s != kStsOk) return s;
  const Size chroma{roi.width / 2, roi.height / 2};
  if (Status s = check_plane(dst_cbcr, cbcr_step, chroma, 2); s != kStsOk) return s;
  if (chroma.width > 0 && chroma.height > 0) {
    libyuv::YUY2ToNV12(src, src_step, dst_y, y_step, dst_cbcr, cbcr_step, chroma.width * 2, chroma.height * 2);
  }
  luma_tails(src, src_step, dst_y, y_step, roi);
  return kStsOk;
}

Status ycbcr422_to_420_p3(const uint8_t* src, int src_step, uint8_t* const dst[3], const int dst_step[3],
                          Size roi) {
  if (dst == nullptr || dst_step == nullptr) return kStsNullPtrErr;
  if (Status s = check_image(src, src_step, roi, 2); s != kStsOk) return s;
  if (Status s = check_image(dst[0], dst_step[0], roi, 1); s != kStsOk) return s;
  const Size chroma{roi.width / 2, roi.height / 2};
  if (Status s = check_plane(dst[1], dst_step[1], chroma, 1); s != kStsOk) return s;
  if (Status s = check_plane(dst[2], dst_step[2], chroma, 1); s != kStsOk) return s;
  if (chroma.width > 0 && chroma.height > 0) {
    // Row pairs through an interleaved chroma row in the cache, then split into the two planes:
    // on a cold frame this is faster than libyuv's direct three-plane kernel.
    alignas(64) uint8_t cbcr[kScratchPixels * 2];
    const int chunk = std::min(chroma.width, kScratchPixels);
    for (int y = 0; y < chroma.height; ++y) {
      for (int x = 0; x < chroma.width; x += chunk) {
        const int cw = std::min(chunk, chroma.width - x);
        libyuv::YUY2ToNV12(row(src, src_step, 2 * y) + 4 * x, src_step, row(dst[0], dst_step[0], 2 * y) + 2 * x,
                           dst_step[0], cbcr, 2 * cw, 2 * cw, 2);
        libyuv::SplitUVPlane(cbcr, 2 * cw, row(dst[1], dst_step[1], y) + x, dst_step[1],
                             row(dst[2], dst_step[2], y) + x, dst_step[2], cw, 1);
      }
    }
  }
  luma_tails(src, src_step, dst[0], dst_step[0], roi);
  return kStsOk;
}

Status bgr_to_ycbcr422_c3c2(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi) {
  if (Status s = check_image(src, src_step, roi, 3); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, roi, 2); s != kStsOk) return s;
  const int we = roi.width & ~1;
  if (we > 0) {
    through_argb(
        we, roi.height,
        [&](int x, int y, int cw, int rows, uint8_t* t, int ts) {
          libyuv::RGB24ToARGB(row(src, src_step, y) + 3 * x, src_step, t, ts, cw, rows);
        },
        [&](int x, int y, int cw, int rows, uint8_t* t, int ts) {
          libyuv::ARGBToYUY2(t, ts, row(dst, dst_step, y) + 2 * x, dst_step, cw, rows);
        });
  }
  if (roi.width & 1) {
    for (int y = 0; y < roi.height; ++y) {
      const uint8_t* p = row(src, src_step, y) + 3 * (roi.width - 1);
      uint8_t* d = row(dst, dst_step, y) + 2 * (roi.width - 1);
      d[0] = bgr_to_y(p);
      d[1] = bgr_to_u(p);
    }
  }
  return kStsOk;
}

Status bgra_to_ycbcr422_c4c2(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi) {
  if (Status s = check_image(src, src_step, roi, 4); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, roi, 2); s != kStsOk) return s;
  const int we = roi.width & ~1;
  if (we > 0) libyuv::ARGBToYUY2(src, src_step, dst, dst_step, we, roi.height);
  if (roi.width & 1) {
    for (int y = 0; y < roi.height; ++y) {
      const uint8_t* p = row(src, src_step, y) + 4 * (roi.width - 1);
      uint8_t* d = row(dst, dst_step, y) + 2 * (roi.width - 1);
      d[0] = bgr_to_y(p);
      d[1] = bgr_to_u(p);
    }
  }
  return kStsOk;
}

Status ycbcr422_to_cbycr422(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi) {
  if (Status s = check_image(src, src_step, roi, 2); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, roi, 2); s != kStsOk) return s;
  static const uint8_t kSwapPairs[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
  const int pairs = roi.width / 2;
  if (pairs > 0) libyuv::ARGBShuffle(src, src_step, dst, dst_step, kSwapPairs, pairs, roi.height);
  if (roi.width & 1) {
    for (int y = 0; y < roi.height; ++y) {
      const uint8_t* s = row(src, src_step, y) + 4 * pairs;
      uint8_t* d = row(dst, dst_step, y) + 4 * pairs;
      d[0] = s[1];
      d[1] = s[0];
    }
  }
  return kStsOk;
}

Status copy_c3c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi) {
  if (Status s = check_image(src, src_step, roi, 3); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, roi, 4); s != kStsOk) return s;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* s = row(src, src_step, y);
    uint8_t* d = row(dst, dst_step, y);
    for (int x = 0; x < roi.width; ++x) {
      d[4 * x + 0] = s[3 * x + 0];
      d[4 * x + 1] = s[3 * x + 1];
      d[4 * x + 2] = s[3 * x + 2];
    }
  }
  return kStsOk;
}

}  // namespace pvipp
