// Motion-adaptive (content-adaptive vertical-temporal) deinterlace filter.
#include <cstring>

#include "Platform/Ipp/pvipp.h"
#include "Platform/Ipp/pvipp_internal.h"

namespace pvipp {
namespace {

// One row of the second field: b from the frame, a and c from the first field above and below.
// Clone resolvers run before ThreadSanitizer starts, so its builds take the plain form.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void cavt_row(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* d, int n, int threshold) {
  for (int i = 0; i < n; ++i) {
    const int diff = 2 * b[i] - a[i] - c[i];
    const int motion = 4 * (diff < 0 ? -diff : diff);
    d[i] = motion > threshold ? static_cast<uint8_t>((a[i] + c[i] + 1) >> 1) : b[i];
  }
}

}  // namespace

Status deinterlace_cavt_c1(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, uint16_t threshold,
                           Size roi) {
  if (Status s = check_image(src, src_step, roi, 1); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, roi, 1); s != kStsOk) return s;
  if (threshold > 2040) return kStsBadArgErr;
  const size_t n = static_cast<size_t>(roi.width);
  for (int y = 0; y < roi.height; y += 2) std::memcpy(row(dst, dst_step, y), row(src, src_step, y), n);
  for (int y = 1; y < roi.height; y += 2) {
    const uint8_t* a = row(src, src_step, y - 1);
    const uint8_t* c = y + 1 < roi.height ? row(src, src_step, y + 1) : a;
    cavt_row(a, row(src, src_step, y), c, row(dst, dst_step, y), roi.width, threshold);
  }
  return kStsOk;
}

}  // namespace pvipp
