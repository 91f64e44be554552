// Helpers shared by the primitives' sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Platform/Ipp/pvipp.h"

namespace pvipp {

inline const uint8_t* row(const uint8_t* base, int step, int y) { return base + static_cast<ptrdiff_t>(y) * step; }
inline uint8_t* row(uint8_t* base, int step, int y) { return base + static_cast<ptrdiff_t>(y) * step; }

// An image of at least one pixel whose rows of width x pixel_bytes fit in the step.
inline Status check_image(const void* p, int step, Size roi, int pixel_bytes) {
  if (p == nullptr) return kStsNullPtrErr;
  if (roi.width <= 0 || roi.height <= 0) return kStsSizeErr;
  if (static_cast<int64_t>(std::llabs(step)) < static_cast<int64_t>(roi.width) * pixel_bytes) return kStsStepErr;
  return kStsOk;
}

// A plane that may be empty (chroma planes of one-row or one-column images).
inline Status check_plane(const void* p, int step, Size roi, int pixel_bytes) {
  if (p == nullptr) return kStsNullPtrErr;
  if (roi.width < 0 || roi.height < 0) return kStsSizeErr;
  if (roi.width > 0 && roi.height > 0 &&
      static_cast<int64_t>(std::llabs(step)) < static_cast<int64_t>(roi.width) * pixel_bytes)
    return kStsStepErr;
  return kStsOk;
}

// Row pairs of packed 4:2:2 to planar 4:2:0 (Y, Cb, Cr planes) on the colour kernels' vector path
// and store policy: `chroma` pixel pairs by row pairs; odd last columns and rows are the caller's.
void ycbcr422_to_420_planar_pairs(const uint8_t* src, int src_step, uint8_t* const dst[3], const int dst_step[3],
                                  Size chroma);

}  // namespace pvipp
