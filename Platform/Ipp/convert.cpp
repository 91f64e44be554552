// 4:2:2 to 4:2:0 repacks and byte reordering: the semi-planar repack and the reordering on
// libyuv's CPU-dispatched kernels, the planar repack on the colour kernels (colour.cpp). Odd
// widths' and heights' last samples are done here, since the row kernels take whole pixel pairs.
#include <libyuv.h>

#include "Platform/Ipp/pvipp.h"
#include "Platform/Ipp/pvipp_internal.h"

namespace pvipp {
namespace {

// Y samples of an odd last column or row that the 4:2:0 kernels leave out.
void luma_tails(const uint8_t* src, int src_step, uint8_t* dst_y, int y_step, Size roi) {
  // Rounds the width down to even, because the row kernels take whole pairs: width 5 gives 4,
  // width 1 gives 0 and leaves the row copy below with nothing to do.
  const int we = roi.width & ~1;
  if ((roi.height & 1) && we > 0) {
    const int y = roi.height - 1;
    libyuv::YUY2ToY(row(src, src_step, y), src_step, row(dst_y, y_step, y), y_step, we, 1);
  }
  if (roi.width & 1) {
    // Runs over every row, so it also fills the bottom right corner that the even-width copy above
    // stops short of. Luma sits at every second source byte: for width 5 the last sample is byte
    // 8.
    for (int y = 0; y < roi.height; ++y) row(dst_y, y_step, y)[roi.width - 1] = row(src, src_step, y)[2 * (roi.width - 1)];
  }
}

}  // namespace

// Chroma sizes round down, so an odd last column or row gives luma but no chroma: a 5x5 image
// yields 2x2 CbCr pairs. The kernel covers the even 4x4 area and luma_tails adds the rest.
Status ycbcr422_to_420_p2(const uint8_t* src, int src_step, uint8_t* dst_y, int y_step, uint8_t* dst_cbcr,
                          int cbcr_step, Size roi) {
  if (Status s = check_image(src, src_step, roi, 2); s != kStsOk) return s;
  if (Status s = check_image(dst_y, y_step, roi, 1); s != kStsOk) return s;
  const Size chroma{roi.width / 2, roi.height / 2};
  if (Status s = check_plane(dst_cbcr, cbcr_step, chroma, 2); s != kStsOk) return s;
  // A roi one pixel wide or high has no chroma block; luma_tails then writes all of its luma.
  if (chroma.width > 0 && chroma.height > 0) {
    libyuv::YUY2ToNV12(src, src_step, dst_y, y_step, dst_cbcr, cbcr_step, chroma.width * 2, chroma.height * 2);
  }
  luma_tails(src, src_step, dst_y, y_step, roi);
  return kStsOk;
}

Status ycbcr422_to_420_p3(const uint8_t* src, int src_step, uint8_t* const dst[3], const int dst_step[3],
                          Size roi) {
  // The arrays themselves are tested first, since the checks below read their elements.
  if (dst == nullptr || dst_step == nullptr) return kStsNullPtrErr;
  if (Status s = check_image(src, src_step, roi, 2); s != kStsOk) return s;
  if (Status s = check_image(dst[0], dst_step[0], roi, 1); s != kStsOk) return s;
  const Size chroma{roi.width / 2, roi.height / 2};
  if (Status s = check_plane(dst[1], dst_step[1], chroma, 1); s != kStsOk) return s;
  if (Status s = check_plane(dst[2], dst_step[2], chroma, 1); s != kStsOk) return s;
  // Here chroma counts pixel pairs and row pairs, not pixels.
  if (chroma.width > 0 && chroma.height > 0) ycbcr422_to_420_planar_pairs(src, src_step, dst, dst_step, chroma);
  luma_tails(src, src_step, dst[0], dst_step[0], roi);
  return kStsOk;
}

Status ycbcr422_to_cbycr422(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi) {
  if (Status s = check_image(src, src_step, roi, 2); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, roi, 2); s != kStsOk) return s;
  // ARGBShuffle moves four-byte units, so each unit is one Y0 Cb Y1 Cr pair and becomes Cb Y0 Cr
  // Y1.
  static const uint8_t kSwapPairs[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
  const int pairs = roi.width / 2;
  if (pairs > 0) libyuv::ARGBShuffle(src, src_step, dst, dst_step, kSwapPairs, pairs, roi.height);
  // An odd last pixel has just two bytes, Y and Cb, which are swapped alone; for width 5 they
  // start at byte 8.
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
      // Byte 4 * x + 3 is never written, so the destination keeps whatever fourth channel it
      // already held.
      d[4 * x + 0] = s[3 * x + 0];
      d[4 * x + 1] = s[3 * x + 1];
      d[4 * x + 2] = s[3 * x + 2];
    }
  }
  return kStsOk;
}

}  // namespace pvipp
