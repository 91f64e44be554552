// Colour conversions between packed 4:2:2 and BGR: fused single-pass kernels (one row of source
// to one row of destination, either row order), the vector path chosen once from the processor,
// and the store policy: non-temporal stores, followed by a fence, for destinations not expected
// in this core's cache (pvipp.h), ordinary stores otherwise.
#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "Platform/Ipp/colour_kernels.h"
#include "Platform/Ipp/pvipp.h"
#include "Platform/Ipp/pvipp_internal.h"
#include "Platform/Ipp/pvipp_sim.h"

namespace pvipp {
namespace colour {
namespace {

void scalar_to_bgr24(const uint8_t* s, uint8_t* d, int pairs, bool /*stream*/) {
  yuy2_to_bgrx_row_scalar(s, d, pairs, 3, 0);
}
void scalar_to_bgra(const uint8_t* s, uint8_t* d, int pairs, uint8_t alpha, bool /*stream*/) {
  yuy2_to_bgrx_row_scalar(s, d, pairs, 4, alpha);
}
void scalar_from_bgr24(const uint8_t* s, uint8_t* d, int pairs, bool /*stream*/) {
  bgrx_to_yuy2_row_scalar(s, d, pairs, 3);
}
void scalar_from_bgra(const uint8_t* s, uint8_t* d, int pairs, bool /*stream*/) {
  bgrx_to_yuy2_row_scalar(s, d, pairs, 4);
}

void scalar_to_420_planar(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                          int pairs, bool /*stream*/) {
  yuy2_to_420_row_scalar(s0, s1, y0, y1, u, v, pairs);
}

constexpr Kernels kScalar = {VectorPath::Scalar, scalar_to_bgr24,   scalar_to_bgra,
                             scalar_from_bgr24,  scalar_from_bgra, scalar_to_420_planar};

}  // namespace

const Kernels& scalar_kernels() { return kScalar; }

}  // namespace colour

namespace {

bool runs(VectorPath path) {
  __builtin_cpu_init();
  switch (path) {
    case VectorPath::Scalar:
      return true;
    case VectorPath::Avx2:
      return __builtin_cpu_supports("avx2");
    case VectorPath::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
  }
  return false;
}

const colour::Kernels& kernels_of(VectorPath path) {
  switch (path) {
    case VectorPath::Avx512:
      return colour::avx512_kernels();
    case VectorPath::Avx2:
      return colour::avx2_kernels();
    case VectorPath::Scalar:
      break;
  }
  return colour::scalar_kernels();
}

const colour::Kernels* best_kernels() {
  for (VectorPath p : {VectorPath::Avx512, VectorPath::Avx2}) {
    if (runs(p)) return &kernels_of(p);
  }
  return &colour::scalar_kernels();
}

const colour::Kernels* best() {
  static const colour::Kernels* const k = best_kernels();
  return k;
}

std::atomic<const colour::Kernels*> g_forced{nullptr};
std::atomic<StorePolicy> g_store_policy{StorePolicy::Auto};

const colour::Kernels& kernels() {
  const colour::Kernels* f = g_forced.load(std::memory_order_relaxed);
  return f != nullptr ? *f : *best();
}

thread_local int t_capture_scopes = 0;
std::atomic<bool> g_last_streamed{false};

size_t cache_size(unsigned b, unsigned c) {
  return size_t{(b >> 22) + 1} * (((b >> 12) & 0x3FF) + 1) * ((b & 0xFFF) + 1) * (size_t{c} + 1);
}

// Largest data or unified cache of the deterministic cache leaves (Intel 4; AMD 0x8000001D, which
// exists only with the topology extensions), else that of AMD's legacy leaf 0x80000006, else 0.
size_t detect_last_level_cache() {
  size_t largest = 0;
  unsigned a, b, c, d;
  const unsigned max_basic = __get_cpuid_max(0, nullptr);
  const unsigned max_ext = __get_cpuid_max(0x80000000, nullptr);
  bool topology_ext = false;
  if (max_ext >= 0x80000001u) {
    __cpuid(0x80000001u, a, b, c, d);
    topology_ext = (c >> 22) & 1;
  }
  for (unsigned leaf : {4u, 0x8000001Du}) {
    if (leaf < 0x80000000u ? max_basic < leaf : (max_ext < leaf || !topology_ext)) continue;
    for (unsigned i = 0; i < 16; ++i) {
      __cpuid_count(leaf, i, a, b, c, d);
      const unsigned type = a & 0x1F;
      if (type == 0) break;
      if (type != 2) largest = std::max(largest, cache_size(b, c));
    }
  }
  if (largest == 0 && max_ext >= 0x80000006u) {
    __cpuid(0x80000006u, a, b, c, d);
    largest = legacy_leaf_cache_bytes(c, d);
  }
  return largest;
}

bool stream_stores(size_t dst_bytes) {
  switch (g_store_policy.load(std::memory_order_relaxed)) {
    case StorePolicy::Ordinary:
      return false;
    case StorePolicy::NonTemporal:
      return true;
    case StorePolicy::Auto:
      break;
  }
  if (t_capture_scopes > 0) return true;
  const size_t llc = last_level_cache_bytes();
  return llc != 0 && dst_bytes > llc;
}

size_t image_bytes(int step, int height) { return static_cast<size_t>(std::abs(step)) * static_cast<size_t>(height); }

// The first bytes of the next BGR row, asked for while this one converts: the kernels ask for the
// rest of a row ahead of their ordinary stores, and rows written bottom-up run backwards in
// memory, where no stream of the hardware prefetcher carries over from one row to the next.
void prefetch_row_start(uint8_t* d, int bytes) {
  for (int b = 0; b < bytes && b < colour::kPrefetchAhead; b += 64) __builtin_prefetch(d + b, 1);
}

// Chroma for the last pixel of an odd-width 4:2:2 row: that of the pair before it.
void tail_chroma(const uint8_t* row, int width, int* u, int* v) {
  if (width >= 3) {
    const uint8_t* pair = row + 2 * (width - 3);
    *u = pair[1];
    *v = pair[3];
  } else {
    *u = 128;
    *v = 128;
  }
}

// Packed 4:2:2 rows to `bpp`-byte BGR rows.
void from_422(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi, int bpp, uint8_t alpha) {
  const colour::Kernels& k = kernels();
  const bool stream = stream_stores(image_bytes(dst_step, roi.height));
  g_last_streamed.store(stream, std::memory_order_relaxed);
  const int pairs = roi.width / 2;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* s = row(src, src_step, y);
    uint8_t* d = row(dst, dst_step, y);
    if (!stream && y + 1 < roi.height) prefetch_row_start(row(dst, dst_step, y + 1), bpp * roi.width);
    if (pairs > 0) {
      if (bpp == 3) {
        k.yuy2_to_bgr24(s, d, pairs, stream);
      } else {
        k.yuy2_to_bgra(s, d, pairs, alpha, stream);
      }
    }
    if (roi.width & 1) {
      int u, v;
      tail_chroma(s, roi.width, &u, &v);
      uint8_t* p = d + bpp * (roi.width - 1);
      colour::yuv_to_bgr(s[2 * (roi.width - 1)], u, v, p);
      if (bpp == 4) p[3] = alpha;
    }
  }
  if (stream) _mm_sfence();
}

// `bpp`-byte BGR rows to packed 4:2:2 rows.
void to_422(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi, int bpp) {
  const colour::Kernels& k = kernels();
  const bool stream = stream_stores(image_bytes(dst_step, roi.height));
  g_last_streamed.store(stream, std::memory_order_relaxed);
  const int pairs = roi.width / 2;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* s = row(src, src_step, y);
    uint8_t* d = row(dst, dst_step, y);
    if (pairs > 0) {
      if (bpp == 3) {
        k.bgr24_to_yuy2(s, d, pairs, stream);
      } else {
        k.bgra_to_yuy2(s, d, pairs, stream);
      }
    }
    if (roi.width & 1) colour::bgr_single_to_yc(s + bpp * (roi.width - 1), d + 2 * (roi.width - 1));
  }
  if (stream) _mm_sfence();
}

}  // namespace

void ycbcr422_to_420_planar_pairs(const uint8_t* src, int src_step, uint8_t* const dst[3], const int dst_step[3],
                                  Size chroma) {
  const colour::Kernels& k = kernels();
  const bool stream = stream_stores(image_bytes(dst_step[0], 2 * chroma.height) +
                                    image_bytes(dst_step[1], chroma.height) + image_bytes(dst_step[2], chroma.height));
  g_last_streamed.store(stream, std::memory_order_relaxed);
  for (int y = 0; y < chroma.height; ++y) {
    k.yuy2_to_420_planar(row(src, src_step, 2 * y), row(src, src_step, 2 * y + 1), row(dst[0], dst_step[0], 2 * y),
                         row(dst[0], dst_step[0], 2 * y + 1), row(dst[1], dst_step[1], y), row(dst[2], dst_step[2], y),
                         chroma.width, stream);
  }
  if (stream) _mm_sfence();
}

bool vector_path_available(VectorPath path) { return runs(path); }

VectorPath vector_path() { return kernels().path; }

const char* vector_path_name(VectorPath path) {
  switch (path) {
    case VectorPath::Avx512:
      return "avx512";
    case VectorPath::Avx2:
      return "avx2";
    case VectorPath::Scalar:
      break;
  }
  return "scalar";
}

bool force_vector_path(VectorPath path) {
  if (!runs(path)) return false;
  g_forced.store(&kernels_of(path), std::memory_order_relaxed);
  return true;
}

void reset_vector_path() { g_forced.store(nullptr, std::memory_order_relaxed); }

void force_store_policy(StorePolicy policy) { g_store_policy.store(policy, std::memory_order_relaxed); }

bool last_conversion_streamed() { return g_last_streamed.load(std::memory_order_relaxed); }

// AMD64 Architecture Programmer's Manual vol. 3, CPUID Fn8000_0006: ECX[31:16] L2 size in KB,
// EDX[31:18] L3 size in 512 KB units, ECX/EDX[15:12] associativity (0: disabled; 9: the values of
// all fields are to be determined from Fn8000_001D).
size_t legacy_leaf_cache_bytes(unsigned ecx, unsigned edx) {
  const unsigned l2_assoc = (ecx >> 12) & 0xF, l3_assoc = (edx >> 12) & 0xF;
  if (l3_assoc == 9) return 0;  // an L3 whose size this leaf does not give
  const size_t l2 = l2_assoc == 0 || l2_assoc == 9 ? 0 : size_t{ecx >> 16} * 1024;
  const size_t l3 = l3_assoc == 0 ? 0 : size_t{edx >> 18} * 512 * 1024;
  return std::max(l2, l3);
}

CaptureDestinationScope::CaptureDestinationScope() { ++t_capture_scopes; }
CaptureDestinationScope::~CaptureDestinationScope() { --t_capture_scopes; }
bool in_capture_destination_scope() { return t_capture_scopes > 0; }

size_t last_level_cache_bytes() {
  static const size_t bytes = detect_last_level_cache();
  return bytes;
}

Status ycbcr422_to_bgr_c2c3(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi) {
  if (Status s = check_image(src, src_step, roi, 2); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, roi, 3); s != kStsOk) return s;
  from_422(src, src_step, dst, dst_step, roi, 3, 0);
  return kStsOk;
}

Status ycbcr422_to_bgra_c2c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi,
                             uint8_t alpha) {
  if (Status s = check_image(src, src_step, roi, 2); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, roi, 4); s != kStsOk) return s;
  from_422(src, src_step, dst, dst_step, roi, 4, alpha);
  return kStsOk;
}

Status bgr_to_ycbcr422_c3c2(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi) {
  if (Status s = check_image(src, src_step, roi, 3); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, roi, 2); s != kStsOk) return s;
  to_422(src, src_step, dst, dst_step, roi, 3);
  return kStsOk;
}

Status bgra_to_ycbcr422_c4c2(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Size roi) {
  if (Status s = check_image(src, src_step, roi, 4); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, roi, 2); s != kStsOk) return s;
  to_422(src, src_step, dst, dst_step, roi, 4);
  return kStsOk;
}

}  // namespace pvipp
