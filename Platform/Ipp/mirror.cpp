// Mirrors and channel swaps.
#include <libyuv.h>

#include <algorithm>
#include <cstring>

#include "Platform/Ipp/pvipp.h"
#include "Platform/Ipp/pvipp_internal.h"

namespace pvipp {
namespace {

bool valid_pixel_bytes(int n) { return n >= 1 && n <= 4; }

void swap_bytes(uint8_t* a, uint8_t* b, size_t n) {
  alignas(64) uint8_t tmp[4096];
  while (n > 0) {
    const size_t c = std::min(n, sizeof tmp);
    std::memcpy(tmp, a, c);
    std::memcpy(a, b, c);
    std::memcpy(b, tmp, c);
    a += c;
    b += c;
    n -= c;
  }
}

}  // namespace

Status mirror(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi, int pixel_bytes,
              Axis axis) {
  if (!valid_pixel_bytes(pixel_bytes)) return kStsBadArgErr;
  if (Status s = check_image(src, src_step, roi, pixel_bytes); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, roi, pixel_bytes); s != kStsOk) return s;
  if (axis == Axis::Horizontal) {
    const size_t bytes = static_cast<size_t>(roi.width) * pixel_bytes;
    for (int y = 0; y < roi.height; ++y) std::memcpy(row(dst, dst_step, y), row(src, src_step, roi.height - 1 - y), bytes);
    return kStsOk;
  }
  switch (pixel_bytes) {
    case 1:
      libyuv::MirrorPlane(src, src_step, dst, dst_step, roi.width, roi.height);
      break;
    case 2:
      libyuv::MirrorUVPlane(src, src_step, dst, dst_step, roi.width, roi.height);
      break;
    case 3:
      libyuv::RGB24Mirror(src, src_step, dst, dst_step, roi.width, roi.height);
      break;
    default:
      libyuv::ARGBMirror(src, src_step, dst, dst_step, roi.width, roi.height);
      break;
  }
  return kStsOk;
}

Status mirror_inplace(uint8_t* img, int step, Size roi, int pixel_bytes, Axis axis) {
  if (!valid_pixel_bytes(pixel_bytes)) return kStsBadArgErr;
  if (Status s = check_image(img, step, roi, pixel_bytes); s != kStsOk) return s;
  const size_t bytes = static_cast<size_t>(roi.width) * pixel_bytes;
  if (axis == Axis::Horizontal) {
    for (int y = 0; y < roi.height / 2; ++y) swap_bytes(row(img, step, y), row(img, step, roi.height - 1 - y), bytes);
    return kStsOk;
  }
  for (int y = 0; y < roi.height; ++y) {
    uint8_t* r = row(img, step, y);
    for (int a = 0, b = roi.width - 1; a < b; ++a, --b) {
      for (int k = 0; k < pixel_bytes; ++k) std::swap(r[a * pixel_bytes + k], r[b * pixel_bytes + k]);
    }
  }
  return kStsOk;
}

Status swap_channels_c4_inplace(uint8_t* img, int step, Size roi, const int order[4]) {
  if (order == nullptr) return kStsNullPtrErr;
  if (Status s = check_image(img, step, roi, 4); s != kStsOk) return s;
  uint8_t shuffler[16];
  for (int k = 0; k < 4; ++k) {
    if (order[k] < 0 || order[k] > 3) return kStsBadArgErr;
    for (int p = 0; p < 4; ++p) shuffler[4 * p + k] = static_cast<uint8_t>(4 * p + order[k]);
  }
  libyuv::ARGBShuffle(img, step, img, step, shuffler, roi.width, roi.height);
  return kStsOk;
}

}  // namespace pvipp
