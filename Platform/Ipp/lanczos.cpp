// Separable Lanczos-3 resize of 8-bit 3-channel images.
//
// The resize descriptor holds, per destination column and per destination row, the first of six
// source taps and six 14-bit weights that sum to exactly 1.0. A destination row is made in two
// passes: the vertical pass blends six source rows into a work row (whole rows, so it vectorises),
// the horizontal pass blends six neighbouring pixels of the work row. The work row carries three
// replicated pixels on either side, so the horizontal taps never leave it.
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Platform/Ipp/pvipp.h"
#include "Platform/Ipp/pvipp_internal.h"

namespace pvipp {

struct Taps {
  int32_t start;
  int16_t weight[6];
};
static_assert(sizeof(Taps) == 16);

// Horizontal weights laid out for a multiply-add of tap pairs: per pair (0,1), (2,3), (4,5) the
// 16-bit lanes (wa, wb, wa, wb, wa, wb, 0, 0), matching B, G, R of the two taps.
struct PairWeights {
  int16_t w[3][8];
};
static_assert(sizeof(PairWeights) == 48);

struct ResizeSpec {
  uint32_t magic;
  Size src;
  Size dst;
  Taps* x_taps;          // dst.width entries, start relative to the padded work row
  Taps* y_taps;          // dst.height entries, start may lie outside the source (clamped when used)
  PairWeights* x_pairs;  // dst.width entries, the x_taps weights for the vector path
};

namespace {

constexpr uint32_t kLanczosMagic = 0x334E434Cu;  // "LCN3"
constexpr int kTaps = 6;
constexpr int kPad = 3;
constexpr int kShift = 14;
constexpr int kOne = 1 << kShift;
constexpr size_t kHeader = (sizeof(ResizeSpec) + 63) & ~size_t{63};

bool valid_size(Size s) { return s.width > 0 && s.height > 0 && s.width <= (1 << 24) && s.height <= (1 << 24); }

double lanczos3(double d) {
  if (d == 0.0) return 1.0;
  if (d <= -3.0 || d >= 3.0) return 0.0;
  const double pd = M_PI * d;
  return 3.0 * std::sin(pd) * std::sin(pd / 3.0) / (pd * pd);
}

// Taps of destination index i when n_src source samples map onto n_dst (pixel centres aligned).
void make_taps(int i, int n_src, int n_dst, double* scratch, Taps* out) {
  const double s = (i + 0.5) * n_src / n_dst - 0.5;
  const int base = static_cast<int>(std::floor(s));
  const int start = base - 2;
  double sum = 0.0;
  for (int k = 0; k < kTaps; ++k) {
    scratch[k] = lanczos3(s - (start + k));
    sum += scratch[k];
  }
  int total = 0;
  int largest = 0;
  for (int k = 0; k < kTaps; ++k) {
    out->weight[k] = static_cast<int16_t>(std::lround(scratch[k] / sum * kOne));
    total += out->weight[k];
    if (out->weight[k] > out->weight[largest]) largest = k;
  }
  out->weight[largest] = static_cast<int16_t>(out->weight[largest] + (kOne - total));
  out->start = start;
}

inline uint8_t clamp_round(int acc) {
  acc = (acc + (kOne / 2)) >> kShift;
  return static_cast<uint8_t>(acc < 0 ? 0 : (acc > 255 ? 255 : acc));
}

// Clone resolvers run before ThreadSanitizer starts, so its builds take the plain form.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define PVIPP_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PVIPP_CLONES
#endif

PVIPP_CLONES
void vertical_pass(const uint8_t* const* r, const int16_t* w, uint8_t* out, int n) {
  const uint8_t* r0 = r[0];
  const uint8_t* r1 = r[1];
  const uint8_t* r2 = r[2];
  const uint8_t* r3 = r[3];
  const uint8_t* r4 = r[4];
  const uint8_t* r5 = r[5];
  const int w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
  for (int i = 0; i < n; ++i) {
    const int acc = w0 * r0[i] + w1 * r1[i] + w2 * r2[i] + w3 * r3[i] + w4 * r4[i] + w5 * r5[i];
    out[i] = clamp_round(acc);
  }
}

void horizontal_pass_c(const uint8_t* work, const Taps* taps, uint8_t* out, int n) {
  for (int x = 0; x < n; ++x) {
    const uint8_t* p = work + 3 * taps[x].start;
    const int16_t* w = taps[x].weight;
    int b = 0, g = 0, r = 0;
    for (int k = 0; k < kTaps; ++k) {
      b += w[k] * p[3 * k + 0];
      g += w[k] * p[3 * k + 1];
      r += w[k] * p[3 * k + 2];
    }
    out[3 * x + 0] = clamp_round(b);
    out[3 * x + 1] = clamp_round(g);
    out[3 * x + 2] = clamp_round(r);
  }
}

#if defined(__x86_64__)
// One destination pixel per step: the 18 bytes of its six taps are loaded as 16 bytes at the first
// tap and 16 bytes at the fifth (the work row has slack behind it), shuffled into (tap a, tap b)
// 16-bit pairs per channel, and multiply-added with the pair weights.
__attribute__((target("ssse3"))) void horizontal_pass_ssse3(const uint8_t* work, const Taps* taps,
                                                             const PairWeights* pairs, uint8_t* out, int n) {
  const __m128i pair01 = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
  const __m128i pair23 = _mm_setr_epi8(6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1);
  const __m128i round = _mm_set1_epi32(kOne / 2);
  for (int x = 0; x < n; ++x) {
    const uint8_t* p = work + 3 * taps[x].start;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    const __m128i* w = reinterpret_cast<const __m128i*>(pairs[x].w);
    __m128i acc = _mm_madd_epi16(_mm_shuffle_epi8(a, pair01), _mm_loadu_si128(w));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(a, pair23), _mm_loadu_si128(w + 1)));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(b, pair01), _mm_loadu_si128(w + 2)));
    acc = _mm_srai_epi32(_mm_add_epi32(acc, round), kShift);
    const __m128i px = _mm_packus_epi16(_mm_packs_epi32(acc, acc), acc);
    const uint32_t bgr0 = static_cast<uint32_t>(_mm_cvtsi128_si32(px));
    if (x + 1 < n) {
      std::memcpy(out + 3 * x, &bgr0, 4);  // the fourth byte is overwritten by the next pixel
    } else {
      std::memcpy(out + 3 * x, &bgr0, 3);
    }
  }
}
#endif

void horizontal_pass(const uint8_t* work, const ResizeSpec* resize_spec, uint8_t* out) {
#if defined(__x86_64__)
  static const bool have_ssse3 = __builtin_cpu_supports("ssse3");
  if (have_ssse3) {
    horizontal_pass_ssse3(work, resize_spec->x_taps, resize_spec->x_pairs, out, resize_spec->dst.width);
    return;
  }
#endif
  horizontal_pass_c(work, resize_spec->x_taps, out, resize_spec->dst.width);
}

}  // namespace

Status resize_get_size(Size src_size, Size dst_size, Interpolation interpolation, int antialiasing,
                       int* spec_size, int* init_buf_size) {
  if (spec_size == nullptr || init_buf_size == nullptr) return kStsNullPtrErr;
  if (!valid_size(src_size) || !valid_size(dst_size)) return kStsSizeErr;
  if (interpolation != Interpolation::Lanczos || antialiasing != 0) return kStsNotSupportedErr;
  const size_t bytes = kHeader + sizeof(Taps) * (static_cast<size_t>(dst_size.width) + dst_size.height) +
                       sizeof(PairWeights) * static_cast<size_t>(dst_size.width);
  if (bytes > 0x7FFFFFFF) return kStsSizeErr;
  *spec_size = static_cast<int>(bytes);
  *init_buf_size = static_cast<int>(kTaps * sizeof(double));
  return kStsOk;
}

Status resize_lanczos_init(Size src_size, Size dst_size, unsigned lobes, ResizeSpec* resize_spec, uint8_t* init_buf) {
  if (resize_spec == nullptr || init_buf == nullptr) return kStsNullPtrErr;
  if (!valid_size(src_size) || !valid_size(dst_size)) return kStsSizeErr;
  if (lobes != 3) return kStsBadArgErr;
  double scratch[kTaps];
  resize_spec->magic = kLanczosMagic;
  resize_spec->src = src_size;
  resize_spec->dst = dst_size;
  resize_spec->x_taps = reinterpret_cast<Taps*>(reinterpret_cast<uint8_t*>(resize_spec) + kHeader);
  resize_spec->y_taps = resize_spec->x_taps + dst_size.width;
  resize_spec->x_pairs = reinterpret_cast<PairWeights*>(resize_spec->y_taps + dst_size.height);
  for (int x = 0; x < dst_size.width; ++x) {
    Taps& t = resize_spec->x_taps[x];
    make_taps(x, src_size.width, dst_size.width, scratch, &t);
    t.start += kPad;
    PairWeights& pw = resize_spec->x_pairs[x];
    for (int pair = 0; pair < 3; ++pair) {
      for (int c = 0; c < 3; ++c) {
        pw.w[pair][2 * c] = t.weight[2 * pair];
        pw.w[pair][2 * c + 1] = t.weight[2 * pair + 1];
      }
      pw.w[pair][6] = 0;
      pw.w[pair][7] = 0;
    }
  }
  for (int y = 0; y < dst_size.height; ++y) make_taps(y, src_size.height, dst_size.height, scratch, &resize_spec->y_taps[y]);
  std::memcpy(init_buf, scratch, sizeof scratch);
  return kStsOk;
}

Status resize_get_buffer_size(const ResizeSpec* resize_spec, Size dst_size, int channels, int* buf_size) {
  if (resize_spec == nullptr || buf_size == nullptr) return kStsNullPtrErr;
  if (resize_spec->magic != kLanczosMagic) return kStsBadArgErr;
  if (dst_size.width != resize_spec->dst.width || dst_size.height != resize_spec->dst.height) return kStsSizeErr;
  if (channels != 3) return kStsNotSupportedErr;
  *buf_size = (resize_spec->src.width + 2 * kPad) * channels + 64;
  return kStsOk;
}

Status resize_lanczos_c3(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, Point dst_offset,
                         Size dst_size, BorderType border, const uint8_t* /*border_value*/, const ResizeSpec* resize_spec,
                         uint8_t* buffer) {
  if (resize_spec == nullptr || buffer == nullptr) return kStsNullPtrErr;
  if (resize_spec->magic != kLanczosMagic) return kStsBadArgErr;
  if (Status s = check_image(src, src_step, resize_spec->src, 3); s != kStsOk) return s;
  if (Status s = check_image(dst, dst_step, dst_size, 3); s != kStsOk) return s;
  if (dst_size.width != resize_spec->dst.width || dst_size.height != resize_spec->dst.height) return kStsSizeErr;
  if (dst_offset.x != 0 || dst_offset.y != 0 || border != BorderType::Replicate) return kStsNotSupportedErr;

  const int sw = resize_spec->src.width;
  const int sh = resize_spec->src.height;
  uint8_t* work = buffer;
  for (int y = 0; y < dst_size.height; ++y) {
    const Taps& ty = resize_spec->y_taps[y];
    const uint8_t* rows[kTaps];
    for (int k = 0; k < kTaps; ++k) {
      int r = ty.start + k;
      r = r < 0 ? 0 : (r >= sh ? sh - 1 : r);
      rows[k] = row(src, src_step, r);
    }
    vertical_pass(rows, ty.weight, work + 3 * kPad, 3 * sw);
    for (int k = 0; k < kPad; ++k) {
      std::memcpy(work + 3 * k, work + 3 * kPad, 3);
      std::memcpy(work + 3 * (kPad + sw + k), work + 3 * (kPad + sw - 1), 3);
    }
    horizontal_pass(work, resize_spec, row(dst, dst_step, y));
  }
  return kStsOk;
}

}  // namespace pvipp
