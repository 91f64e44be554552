// 512-bit row kernels (AVX-512 BW/VL/VBMI). 32 pixels a step in 16-bit lanes; output bytes are
// assembled by two-source byte permutes. Built for baseline x86-64: only these functions carry
// the target, and they run only when the processor offers it. The full-row loops run two steps
// an iteration, which keeps more loads and stores in flight.
#include <immintrin.h>

// GCC 12 reports the intrinsics' own deliberately undefined operands.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "Platform/Ipp/colour_kernels.h"

#define PV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace pvipp::colour {
namespace {

struct alignas(64) Tables {
  uint8_t shuf_uv[64];    // each pixel's word of its pair's Cb, Cr
  uint8_t bgra[2][64];    // (B|R, G|A) packs -> BGRA, pixels 0..15 and 16..31
  uint8_t bgr0[64];       // (P0, P1) -> bytes 0..63 of 64 BGR24 pixels
  uint8_t bgr1[64];       // (P0, P2) -> B and G of bytes 64..127
  uint8_t bgr1_r[64];     // P1 -> R of bytes 64..127
  uint8_t bgr2[64];       // (P2, P1) -> bytes 128..191
  uint64_t bgr1_r_mask;   // R positions of bytes 64..127
  uint8_t fill[2][3][64]; // [bpp 3, 4][B, G, R]: channel of pixel i into byte 2i + 1
  uint16_t even_words[32];   // (a, b) -> even words of a, then even words of b
  uint16_t interleave[2][32];  // (U, V) -> U0 V0 U1 V1 ... of pairs 0..15 and 16..31
  uint8_t even_bytes[64];      // (a, b) -> even bytes of a, then even bytes of b
  uint8_t odd_bytes[64];       // likewise the odd bytes
};

// Where channel c of pixel p (0..63) lies in the packs P0 = (B|G of 0..31), P1 = (R of 0..31 |
// R of 32..63), P2 = (B|G of 32..63): each pack holds, per 128-bit lane k, 8 bytes of pixels
// 8k..8k+7 of its first operand and then 8 of its second.
struct Place {
  int pack;
  int byte;
};
constexpr Place bgr_place(int p, int c) {
  const int q = p % 32, lane = q / 8, i = q % 8;
  if (c == 2) return {1, 16 * lane + (p < 32 ? 0 : 8) + i};
  return {p < 32 ? 0 : 2, 16 * lane + (c == 1 ? 8 : 0) + i};
}

constexpr Tables make_tables() {
  Tables t{};
  for (int b = 0; b < 64; ++b) {
    const int j = b % 16;
    const bool high = (j % 2) == 1;
    t.shuf_uv[b] = static_cast<uint8_t>(4 * (j / 4) + (high ? 3 : 1));
    t.even_bytes[b] = static_cast<uint8_t>(2 * b);
    t.odd_bytes[b] = static_cast<uint8_t>(2 * b + 1);
  }
  for (int o = 0; o < 128; ++o) {
    const int p = o / 4, c = o % 4, lane = p / 8, i = p % 8;
    const int second = (c == 1 || c == 3) ? 64 : 0;  // G and A come from the second pack
    const int high = (c >= 2) ? 8 : 0;               // R and A are the packs' second halves
    t.bgra[o / 64][o % 64] = static_cast<uint8_t>(second + 16 * lane + high + i);
  }
  for (int o = 0; o < 192; ++o) {
    const Place pl = bgr_place(o / 3, o % 3);
    const int b = o % 64;
    if (o < 64) {
      t.bgr0[b] = static_cast<uint8_t>(pl.byte + (pl.pack == 1 ? 64 : 0));
    } else if (o < 128) {
      if (pl.pack == 1) {
        t.bgr1_r[b] = static_cast<uint8_t>(pl.byte);
        t.bgr1_r_mask |= uint64_t{1} << b;
      } else {
        t.bgr1[b] = static_cast<uint8_t>(pl.byte + (pl.pack == 2 ? 64 : 0));
      }
    } else {
      t.bgr2[b] = static_cast<uint8_t>(pl.byte + (pl.pack == 1 ? 64 : 0));
    }
  }
  for (int bpp = 3; bpp <= 4; ++bpp)
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 32; ++i) t.fill[bpp - 3][c][2 * i + 1] = static_cast<uint8_t>(bpp * i + c);
  for (int j = 0; j < 32; ++j) {
    t.even_words[j] = static_cast<uint16_t>(j < 16 ? 2 * j : 32 + 2 * (j - 16));
    for (int h = 0; h < 2; ++h) t.interleave[h][j] = static_cast<uint16_t>(16 * h + j / 2 + (j % 2 ? 32 : 0));
  }
  return t;
}

constexpr Tables kTables = make_tables();

PV_AVX512 inline __m512i table(const void* t) { return _mm512_loadu_si512(t); }
PV_AVX512 inline __m512i splat(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }

template <bool kStream>
PV_AVX512 inline void store(uint8_t* d, __m512i v) {
  if constexpr (kStream) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(d), v);
  } else {
    _mm512_storeu_si512(d, v);
  }
}

// 32 pixels of Y0 Cb Y1 Cr to B, G, R words (1/64 units shifted down, not yet clamped): each
// pixel's word of (Cb - 128, Cr - 128) bytes times the chroma coefficient bytes, added to its luma.
PV_AVX512 inline void yuv_to_bgr_words(__m512i s, __m512i shuf_uv, __m512i& b, __m512i& g, __m512i& r) {
  using namespace bt601;
  const __m512i uv = _mm512_shuffle_epi8(_mm512_xor_si512(s, splat(0x8000)), shuf_uv);
  const __m512i yt = _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_slli_epi16(s, 8), splat(kFixY)), splat(kFixYBias));
  b = _mm512_srai_epi16(_mm512_adds_epi16(yt, _mm512_maddubs_epi16(splat(kFixUVtoB8), uv)), kRgbShift);
  g = _mm512_srai_epi16(_mm512_subs_epi16(yt, _mm512_maddubs_epi16(splat(kFixUVtoG8), uv)), kRgbShift);
  r = _mm512_srai_epi16(_mm512_adds_epi16(yt, _mm512_maddubs_epi16(splat(kFixUVtoR8), uv)), kRgbShift);
}

template <bool kStream>
PV_AVX512 void to_bgra_blocks(const uint8_t* s, uint8_t* d, int blocks, uint8_t alpha) {
  const __m512i suv = table(kTables.shuf_uv);
  const __m512i lo = table(kTables.bgra[0]), hi = table(kTables.bgra[1]);
  const __m512i a = splat(alpha);
#pragma GCC unroll 2
  for (int i = 0; i < blocks; ++i, s += 64, d += 128) {
    prefetch_source<64>(s);
    if constexpr (!kStream) prefetch_dest<128>(d);
    __m512i b, g, r;
    yuv_to_bgr_words(_mm512_loadu_si512(s), suv, b, g, r);
    const __m512i br = _mm512_packus_epi16(b, r);
    const __m512i ga = _mm512_packus_epi16(g, a);
    store<kStream>(d, _mm512_permutex2var_epi8(br, lo, ga));
    store<kStream>(d + 64, _mm512_permutex2var_epi8(br, hi, ga));
  }
}

template <bool kStream>
PV_AVX512 void to_bgr24_blocks(const uint8_t* s, uint8_t* d, int blocks) {
  const __m512i suv = table(kTables.shuf_uv);
  const __m512i i0 = table(kTables.bgr0), i1 = table(kTables.bgr1), i1r = table(kTables.bgr1_r),
                i2 = table(kTables.bgr2);
  const __mmask64 rmask = kTables.bgr1_r_mask;
#pragma GCC unroll 2
  for (int i = 0; i < blocks; ++i, s += 128, d += 192) {
    prefetch_source<128>(s);
    if constexpr (!kStream) prefetch_dest<192>(d);
    __m512i b0, g0, r0, b1, g1, r1;
    yuv_to_bgr_words(_mm512_loadu_si512(s), suv, b0, g0, r0);
    yuv_to_bgr_words(_mm512_loadu_si512(s + 64), suv, b1, g1, r1);
    const __m512i p0 = _mm512_packus_epi16(b0, g0);
    const __m512i p1 = _mm512_packus_epi16(r0, r1);
    const __m512i p2 = _mm512_packus_epi16(b1, g1);
    store<kStream>(d, _mm512_permutex2var_epi8(p0, i0, p1));
    store<kStream>(d + 64, _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(p0, i1, p2), rmask, i1r, p1));
    store<kStream>(d + 128, _mm512_permutex2var_epi8(p2, i2, p1));
  }
}

// 32 pixels of `kBpp`-byte BGR to 64 bytes of Y0 Cb Y1 Cr.
template <int kBpp, bool kStream>
PV_AVX512 void to_yuy2_blocks(const uint8_t* s, uint8_t* d, int blocks) {
  using namespace bt601;
  const auto& ft = kTables.fill[kBpp - 3];
  const __m512i ib = table(ft[0]), ig = table(ft[1]), ir = table(ft[2]);
  const __mmask64 odd = 0xAAAAAAAAAAAAAAAAull;
  const __m512i low_byte_mask = splat(0xFF00);
  for (int i = 0; i < blocks; ++i, s += 32 * kBpp, d += 64) {
    prefetch_source<32 * kBpp>(s);
    const __m512i z0 = _mm512_loadu_si512(s);
    const __m512i z1 = kBpp == 4 ? _mm512_loadu_si512(s + 64) : _mm512_maskz_loadu_epi8(0xFFFFFFFFull, s + 64);
    // X << 8 per pixel
    const __m512i bw = _mm512_maskz_permutex2var_epi8(odd, z0, ib, z1);
    const __m512i gw = _mm512_maskz_permutex2var_epi8(odd, z0, ig, z1);
    const __m512i rw = _mm512_maskz_permutex2var_epi8(odd, z0, ir, z1);
    const __m512i y = _mm512_add_epi16(
        _mm512_add_epi16(_mm512_mulhi_epu16(rw, splat(kFixRtoY)), _mm512_mulhi_epu16(gw, splat(kFixGtoY))),
        _mm512_add_epi16(_mm512_mulhi_epu16(bw, splat(kFixBtoY)), splat(kFixYOffset)));
    // (X0 + X1) << 7 in the even word of each pair
    const __m512i bs = _mm512_avg_epu16(bw, _mm512_srli_epi32(bw, 16));
    const __m512i gs = _mm512_avg_epu16(gw, _mm512_srli_epi32(gw, 16));
    const __m512i rs = _mm512_avg_epu16(rw, _mm512_srli_epi32(rw, 16));
    const __m512i u = _mm512_add_epi16(
        _mm512_sub_epi16(_mm512_mulhi_epu16(bs, splat(kFixBtoU)), _mm512_mulhi_epu16(gs, splat(kFixGtoU))),
        _mm512_sub_epi16(splat(kFixCOffset), _mm512_mulhi_epu16(rs, splat(kFixRtoU))));
    const __m512i v = _mm512_add_epi16(
        _mm512_sub_epi16(_mm512_mulhi_epu16(rs, splat(kFixRtoV)), _mm512_mulhi_epu16(gs, splat(kFixGtoV))),
        _mm512_sub_epi16(splat(kFixCOffset), _mm512_mulhi_epu16(bs, splat(kFixBtoV))));
    const __m512i c = _mm512_mask_blend_epi16(0xAAAAAAAAu, u, _mm512_slli_epi32(v, 16));
    // Y >> 8 | (C & 0xFF00)
    store<kStream>(d, _mm512_ternarylogic_epi32(_mm512_srli_epi16(y, 8), c, low_byte_mask, 0xF8));
  }
}

// 64 pixels of `kBpp`-byte BGR to 128 bytes of Y0 Cb Y1 Cr: luma per pixel as above, chroma once
// per pair on the 32 pair sums of both halves gathered into one vector.
template <int kBpp, bool kStream>
PV_AVX512 void to_yuy2_blocks64(const uint8_t* s, uint8_t* d, int blocks) {
  using namespace bt601;
  const auto& ft = kTables.fill[kBpp - 3];
  const __m512i ix[3] = {table(ft[0]), table(ft[1]), table(ft[2])};
  const __m512i even = table(kTables.even_words);
  const __m512i il0 = table(kTables.interleave[0]), il1 = table(kTables.interleave[1]);
  const __mmask64 odd = 0xAAAAAAAAAAAAAAAAull;
  const __m512i low_byte_mask = splat(0xFF00);
#pragma GCC unroll 2
  for (int i = 0; i < blocks; ++i, s += 64 * kBpp, d += 128) {
    prefetch_source<64 * kBpp>(s);
    __m512i ysh[2], sums[2][3];
    for (int h = 0; h < 2; ++h) {
      const uint8_t* sh = s + 32 * kBpp * h;
      const __m512i z0 = _mm512_loadu_si512(sh);
      const __m512i z1 = kBpp == 4 ? _mm512_loadu_si512(sh + 64) : _mm512_maskz_loadu_epi8(0xFFFFFFFFull, sh + 64);
      __m512i w[3];
      for (int c = 0; c < 3; ++c) {
        w[c] = _mm512_maskz_permutex2var_epi8(odd, z0, ix[c], z1);
        sums[h][c] = _mm512_avg_epu16(w[c], _mm512_srli_epi32(w[c], 16));
      }
      const __m512i y = _mm512_add_epi16(
          _mm512_add_epi16(_mm512_mulhi_epu16(w[2], splat(kFixRtoY)), _mm512_mulhi_epu16(w[1], splat(kFixGtoY))),
          _mm512_add_epi16(_mm512_mulhi_epu16(w[0], splat(kFixBtoY)), splat(kFixYOffset)));
      ysh[h] = _mm512_srli_epi16(y, 8);
    }
    const __m512i bs = _mm512_permutex2var_epi16(sums[0][0], even, sums[1][0]);
    const __m512i gs = _mm512_permutex2var_epi16(sums[0][1], even, sums[1][1]);
    const __m512i rs = _mm512_permutex2var_epi16(sums[0][2], even, sums[1][2]);
    const __m512i u = _mm512_add_epi16(
        _mm512_sub_epi16(_mm512_mulhi_epu16(bs, splat(kFixBtoU)), _mm512_mulhi_epu16(gs, splat(kFixGtoU))),
        _mm512_sub_epi16(splat(kFixCOffset), _mm512_mulhi_epu16(rs, splat(kFixRtoU))));
    const __m512i v = _mm512_add_epi16(
        _mm512_sub_epi16(_mm512_mulhi_epu16(rs, splat(kFixRtoV)), _mm512_mulhi_epu16(gs, splat(kFixGtoV))),
        _mm512_sub_epi16(splat(kFixCOffset), _mm512_mulhi_epu16(bs, splat(kFixBtoV))));
    const __m512i c0 = _mm512_permutex2var_epi16(u, il0, v);
    const __m512i c1 = _mm512_permutex2var_epi16(u, il1, v);
    store<kStream>(d, _mm512_ternarylogic_epi32(ysh[0], c0, low_byte_mask, 0xF8));
    store<kStream>(d + 64, _mm512_ternarylogic_epi32(ysh[1], c1, low_byte_mask, 0xF8));
  }
}

bool aligned(const uint8_t* p) { return (reinterpret_cast<uintptr_t>(p) & 63) == 0; }

PV_AVX512 void yuy2_to_bgra_row(const uint8_t* s, uint8_t* d, int pairs, uint8_t alpha, bool stream) {
  const int blocks = pairs / 16;
  if (stream && aligned(d)) {
    to_bgra_blocks<true>(s, d, blocks, alpha);
  } else {
    to_bgra_blocks<false>(s, d, blocks, alpha);
  }
  yuy2_to_bgrx_row_scalar(s + 64 * blocks, d + 128 * blocks, pairs - 16 * blocks, 4, alpha);
}

PV_AVX512 void yuy2_to_bgr24_row(const uint8_t* s, uint8_t* d, int pairs, bool stream) {
  const int blocks = pairs / 32;
  if (stream && aligned(d)) {
    to_bgr24_blocks<true>(s, d, blocks);
  } else {
    to_bgr24_blocks<false>(s, d, blocks);
  }
  yuy2_to_bgrx_row_scalar(s + 128 * blocks, d + 192 * blocks, pairs - 32 * blocks, 3, 0);
}

template <int kBpp>
PV_AVX512 void to_yuy2_row(const uint8_t* s, uint8_t* d, int pairs, bool stream) {
  const int wide = pairs / 32;
  const int blocks = (pairs - 32 * wide) / 16;
  const uint8_t* s1 = s + 64 * kBpp * wide;
  uint8_t* d1 = d + 128 * wide;
  if (stream && aligned(d)) {
    to_yuy2_blocks64<kBpp, true>(s, d, wide);
    to_yuy2_blocks<kBpp, true>(s1, d1, blocks);
  } else {
    to_yuy2_blocks64<kBpp, false>(s, d, wide);
    to_yuy2_blocks<kBpp, false>(s1, d1, blocks);
  }
  const int done = 32 * wide + 16 * blocks;
  bgrx_to_yuy2_row_scalar(s + 2 * kBpp * done, d + 4 * done, pairs - done, kBpp);
}

PV_AVX512 void bgr24_to_yuy2_row(const uint8_t* s, uint8_t* d, int pairs, bool stream) {
  to_yuy2_row<3>(s, d, pairs, stream);
}
PV_AVX512 void bgra_to_yuy2_row(const uint8_t* s, uint8_t* d, int pairs, bool stream) {
  to_yuy2_row<4>(s, d, pairs, stream);
}

// A row pair in three passes, each over one source stream and to one or two destination streams
// (the luma of either row by gathering even bytes, then both rows' chroma from the caches by
// averaging the rows and gathering the odd bytes, Cb Cr of 64 pairs, then their even and odd
// bytes), 128 pixels a step.
template <bool kStream>
PV_AVX512 void to_420_luma_blocks(const uint8_t* s, uint8_t* y, int blocks) {
  const __m512i even = table(kTables.even_bytes);
  for (int i = 0; i < blocks; ++i, s += 256, y += 128) {
    prefetch_source<256>(s);
    for (int h = 0; h < 2; ++h)
      store<kStream>(y + 64 * h, _mm512_permutex2var_epi8(_mm512_loadu_si512(s + 128 * h), even,
                                                          _mm512_loadu_si512(s + 128 * h + 64)));
  }
}

template <bool kStream>
PV_AVX512 void to_420_planar_blocks(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                                    uint8_t* v, int blocks) {
  const __m512i even = table(kTables.even_bytes), odd = table(kTables.odd_bytes);
  to_420_luma_blocks<kStream>(s0, y0, blocks);
  to_420_luma_blocks<kStream>(s1, y1, blocks);
  for (int i = 0; i < blocks; ++i, s0 += 256, s1 += 256, u += 64, v += 64) {
    __m512i c[2];
    for (int h = 0; h < 2; ++h) {
      c[h] = _mm512_permutex2var_epi8(
          _mm512_avg_epu8(_mm512_loadu_si512(s0 + 128 * h), _mm512_loadu_si512(s1 + 128 * h)), odd,
          _mm512_avg_epu8(_mm512_loadu_si512(s0 + 128 * h + 64), _mm512_loadu_si512(s1 + 128 * h + 64)));
    }
    store<kStream>(u, _mm512_permutex2var_epi8(c[0], even, c[1]));
    store<kStream>(v, _mm512_permutex2var_epi8(c[0], odd, c[1]));
  }
}

PV_AVX512 void yuy2_to_420_planar_row(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                                      uint8_t* v, int pairs, bool stream) {
  const int blocks = pairs / 64;
  if (stream && aligned(y0) && aligned(y1) && aligned(u) && aligned(v)) {
    to_420_planar_blocks<true>(s0, s1, y0, y1, u, v, blocks);
  } else {
    to_420_planar_blocks<false>(s0, s1, y0, y1, u, v, blocks);
  }
  const int done = 64 * blocks;
  yuy2_to_420_row_scalar(s0 + 4 * done, s1 + 4 * done, y0 + 2 * done, y1 + 2 * done, u + done, v + done,
                         pairs - done);
}

constexpr Kernels kAvx512 = {VectorPath::Avx512,    yuy2_to_bgr24_row, yuy2_to_bgra_row,
                             bgr24_to_yuy2_row,     bgra_to_yuy2_row,  yuy2_to_420_planar_row};

}  // namespace

const Kernels& avx512_kernels() { return kAvx512; }

}  // namespace pvipp::colour
