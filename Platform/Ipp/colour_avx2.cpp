// 256-bit row kernels (AVX2). 16 pixels a step in 16-bit lanes; in-lane byte shuffles and
// 64- and 128-bit lane moves assemble the output. Built for baseline x86-64: only these functions
// carry the target, and they run only when the processor offers it. The full-row loops run two
// steps an iteration, which keeps more loads and stores in flight.
#include <immintrin.h>

#include <cstring>

#include "Platform/Ipp/colour_kernels.h"

#define PV_AVX2 __attribute__((target("avx2")))

namespace pvipp::colour {
namespace {

struct alignas(32) Tables {
  uint8_t shuf_uv[32];         // each pixel's word of its pair's Cb, Cr
  uint8_t bgr_bg[3][32];        // [output vector]: its B and G bytes from a B|G pack
  uint8_t bgr_r[3][32];         // [output vector]: its R bytes from the R pack
  uint8_t fill[2][2][3][32];    // [bpp 3, 4][pixels 0..3 low half, high half][B, G, R]
  uint8_t split[2][32];         // [bpp 3, 4]: the lane's 2 pairs as byte pairs of first B G R, second B G R
  uint8_t split_back4[32];      // split[bpp 3] of 32 bytes loaded 4 before the pixels (low lane at byte 4)
};

constexpr Tables make_tables() {
  Tables t{};
  for (int b = 0; b < 32; ++b) {
    const int j = b % 16;
    const bool high = (j % 2) == 1;
    t.shuf_uv[b] = static_cast<uint8_t>(4 * (j / 4) + (high ? 3 : 1));
  }
  // to_bgr24_blocks: the 16-byte output lanes (0..5 of the step) each output vector holds. A pack
  // lane keeps each group of 8 pixels at its own position: B|G packs hold B at byte k, G at
  // byte 8 + k of pixel k of the group; the R pack holds groups 0 | 3 and 1 | 2 at bytes 0 and 8.
  constexpr int kOutLanes[3][2] = {{0, 5}, {1, 4}, {2, 3}};
  for (int m = 0; m < 3; ++m)
    for (int b = 0; b < 32; ++b) {
      const int o = 16 * kOutLanes[m][b / 16] + b % 16, p = o / 3, c = o % 3, group = p / 8, k = p % 8;
      t.bgr_bg[m][b] = c == 2 ? 0x80 : static_cast<uint8_t>(8 * c + k);
      t.bgr_r[m][b] = c == 2 ? static_cast<uint8_t>(k + (group == 1 || group == 2 ? 8 : 0)) : 0x80;
    }
  for (int bpp = 3; bpp <= 4; ++bpp)
    for (int half = 0; half < 2; ++half)
      for (int c = 0; c < 3; ++c)
        for (int b = 0; b < 32; ++b) {
          const int j = b % 16;
          const bool used = (j / 8) == half && (j % 2) == 1;
          t.fill[bpp - 3][half][c][b] = used ? static_cast<uint8_t>(bpp * ((j % 8) / 2) + c) : 0x80;
        }
  for (int bpp = 3; bpp <= 4; ++bpp)
    for (int b = 0; b < 32; ++b) {
      const int j = b % 16, unit = j / 2, c = unit % 3, pixel = 2 * (j % 2) + unit / 3;
      const bool used = unit < 6;
      t.split[bpp - 3][b] = used ? static_cast<uint8_t>(bpp * pixel + c) : 0x80;
      if (bpp == 3) t.split_back4[b] = used ? static_cast<uint8_t>(3 * pixel + c + (b < 16 ? 4 : 0)) : 0x80;
    }
  return t;
}

constexpr Tables kTables = make_tables();

PV_AVX2 inline __m256i table(const uint8_t* t) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t)); }
PV_AVX2 inline __m256i splat(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
PV_AVX2 inline __m256i load(const uint8_t* s) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)); }
PV_AVX2 inline __m256i load2(const uint8_t* hi, const uint8_t* lo) {
  return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(hi), reinterpret_cast<const __m128i*>(lo));
}

template <bool kStream>
PV_AVX2 inline void store(uint8_t* d, __m256i v) {
  if constexpr (kStream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(d), v);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
  }
}

// 16 pixels of Y0 Cb Y1 Cr (pixels 8k..8k+7 in lane k) to B, G, R words: each pixel's word of
// (Cb - 128, Cr - 128) bytes times the chroma coefficient bytes, added to its luma.
PV_AVX2 inline void yuv_to_bgr_words(__m256i s, __m256i shuf_uv, __m256i& b, __m256i& g, __m256i& r) {
  using namespace bt601;
  const __m256i uv = _mm256_shuffle_epi8(_mm256_xor_si256(s, splat(0x8000)), shuf_uv);
  const __m256i yt = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(s, 8), splat(kFixY)), splat(kFixYBias));
  b = _mm256_srai_epi16(_mm256_adds_epi16(yt, _mm256_maddubs_epi16(splat(kFixUVtoB8), uv)), kRgbShift);
  g = _mm256_srai_epi16(_mm256_subs_epi16(yt, _mm256_maddubs_epi16(splat(kFixUVtoG8), uv)), kRgbShift);
  r = _mm256_srai_epi16(_mm256_adds_epi16(yt, _mm256_maddubs_epi16(splat(kFixUVtoR8), uv)), kRgbShift);
}

template <bool kStream>
PV_AVX2 void to_bgra_blocks(const uint8_t* s, uint8_t* d, int blocks, uint8_t alpha) {
  const __m256i suv = table(kTables.shuf_uv);
  const __m256i a = splat(alpha);
#pragma GCC unroll 2
  for (int i = 0; i < blocks; ++i, s += 32, d += 64) {
    prefetch_source<32>(s);
    if constexpr (!kStream) prefetch_dest<64>(d);
    __m256i b, g, r;
    yuv_to_bgr_words(load(s), suv, b, g, r);
    const __m256i br = _mm256_packus_epi16(b, r);
    const __m256i ga = _mm256_packus_epi16(g, a);
    const __m256i bg = _mm256_unpacklo_epi8(br, ga);
    const __m256i ra = _mm256_unpackhi_epi8(br, ga);
    const __m256i p0 = _mm256_unpacklo_epi16(bg, ra);  // lane k: pixels 8k..8k+3
    const __m256i p1 = _mm256_unpackhi_epi16(bg, ra);  // lane k: pixels 8k+4..8k+7
    store<kStream>(d, _mm256_permute2x128_si256(p0, p1, 0x20));
    store<kStream>(d + 32, _mm256_permute2x128_si256(p0, p1, 0x31));
  }
}

// 32 pixels a step, in groups 0..3 of 8. The computed vectors hold groups 0 | 3 and 1 | 2, so
// that either 128-bit lane of the packs holds all it takes for its own three 16-byte output
// lanes: 0..2 in the low lane, 3..5 in the high one. Output lanes 0 | 5, 2 | 3 come each from one
// B|G pack and the R pack; lanes 1 | 4 straddle two groups, whose B|G bytes one dword blend of
// the two packs brings together. Two lane moves put lanes 1 and 4 in their places.
template <bool kStream>
PV_AVX2 void to_bgr24_blocks(const uint8_t* s, uint8_t* d, int blocks) {
  const __m256i suv = table(kTables.shuf_uv);
#pragma GCC unroll 2
  for (int i = 0; i < blocks; ++i, s += 64, d += 96) {
    prefetch_source<64>(s);
    if constexpr (!kStream) prefetch_dest<96>(d);
    __m256i b0, g0, r0, b1, g1, r1;
    yuv_to_bgr_words(_mm256_blend_epi32(load(s), load(s + 32), 0xF0), suv, b0, g0, r0);  // groups 0 | 3
    yuv_to_bgr_words(load(s + 16), suv, b1, g1, r1);                                     // groups 1 | 2
    const __m256i bg0 = _mm256_packus_epi16(b0, g0);
    const __m256i bg1 = _mm256_packus_epi16(b1, g1);
    const __m256i bgm = _mm256_blend_epi32(bg0, bg1, 0xA5);  // groups 1 | 3 at pixels 0..3, 0 | 2 at 4..7
    const __m256i rp = _mm256_packus_epi16(r0, r1);
    const __m256i o05 = _mm256_or_si256(_mm256_shuffle_epi8(bg0, table(kTables.bgr_bg[0])),
                                        _mm256_shuffle_epi8(rp, table(kTables.bgr_r[0])));
    const __m256i o14 = _mm256_or_si256(_mm256_shuffle_epi8(bgm, table(kTables.bgr_bg[1])),
                                        _mm256_shuffle_epi8(rp, table(kTables.bgr_r[1])));
    const __m256i o23 = _mm256_or_si256(_mm256_shuffle_epi8(bg1, table(kTables.bgr_bg[2])),
                                        _mm256_shuffle_epi8(rp, table(kTables.bgr_r[2])));
    store<kStream>(d, _mm256_permute2x128_si256(o05, o14, 0x20));
    store<kStream>(d + 32, o23);
    store<kStream>(d + 64, _mm256_permute2x128_si256(o14, o05, 0x31));
  }
}

// Channel words (X << 8) of 16 pixels of `kBpp`-byte BGR in pixel order: lane k holds pixels
// 8k..8k+7, four from each of two 128-bit loads.
template <int kBpp>
PV_AVX2 inline void bgr_words(const uint8_t* s, __m256i w[3]) {
  const auto& ft = kTables.fill[kBpp - 3];
  const __m256i a = load2(s + 8 * kBpp, s);
  const __m256i b = load2(s + 12 * kBpp, s + 4 * kBpp);
  for (int c = 0; c < 3; ++c) {
    w[c] = _mm256_or_si256(_mm256_shuffle_epi8(a, table(ft[0][c])), _mm256_shuffle_epi8(b, table(ft[1][c])));
  }
}

// Y << 8 of each pixel's words (the luma in the high byte).
PV_AVX2 inline __m256i luma(const __m256i w[3]) {
  using namespace bt601;
  return _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mulhi_epu16(w[2], splat(kFixRtoY)), _mm256_mulhi_epu16(w[1], splat(kFixGtoY))),
      _mm256_add_epi16(_mm256_mulhi_epu16(w[0], splat(kFixBtoY)), splat(kFixYOffset)));
}

// The luma shifted down to the low byte.
PV_AVX2 inline __m256i luma_low_bytes(const __m256i w[3]) { return _mm256_srli_epi16(luma(w), 8); }

// Y0 Cb Y1 Cr dwords from the high words of the interleaved bytes of (Y0, Cb) and (Y1, Cr) words.
PV_AVX2 inline __m256i yuy2_dwords(__m256i yu, __m256i yv) {
  return _mm256_blend_epi16(_mm256_srli_epi32(yu, 16), yv, 0xAA);
}

// (X0 + X1) << 7 of each pair in its even word.
PV_AVX2 inline __m256i pair_sums(__m256i w) { return _mm256_avg_epu16(w, _mm256_srli_epi32(w, 16)); }

// Cb and Cr words (result in the high byte) of the pair sums.
PV_AVX2 inline void chroma(__m256i bs, __m256i gs, __m256i rs, __m256i& u, __m256i& v) {
  using namespace bt601;
  u = _mm256_add_epi16(
      _mm256_sub_epi16(_mm256_mulhi_epu16(bs, splat(kFixBtoU)), _mm256_mulhi_epu16(gs, splat(kFixGtoU))),
      _mm256_sub_epi16(splat(kFixCOffset), _mm256_mulhi_epu16(rs, splat(kFixRtoU))));
  v = _mm256_add_epi16(
      _mm256_sub_epi16(_mm256_mulhi_epu16(rs, splat(kFixRtoV)), _mm256_mulhi_epu16(gs, splat(kFixGtoV))),
      _mm256_sub_epi16(splat(kFixCOffset), _mm256_mulhi_epu16(bs, splat(kFixBtoV))));
}

// Luma bytes and chroma words (Cb in even, Cr in odd words) to 32 bytes in pixel order.
template <bool kStream>
PV_AVX2 inline void store_yuy2(uint8_t* d, __m256i ylow, __m256i c) {
  store<kStream>(d, _mm256_or_si256(ylow, _mm256_and_si256(c, splat(0xFF00))));
}

// 16 pixels of `kBpp`-byte BGR to 32 bytes of Y0 Cb Y1 Cr; `kAhead` asks for the source ahead.
template <int kBpp, bool kStream, bool kAhead = true>
PV_AVX2 void to_yuy2_blocks(const uint8_t* s, uint8_t* d, int blocks) {
  for (int i = 0; i < blocks; ++i, s += 16 * kBpp, d += 32) {
    if constexpr (kAhead) prefetch_source<16 * kBpp>(s);
    __m256i w[3], u, v;
    bgr_words<kBpp>(s, w);
    chroma(pair_sums(w[0]), pair_sums(w[1]), pair_sums(w[2]), u, v);
    store_yuy2<kStream>(d, luma_low_bytes(w), _mm256_blend_epi16(u, _mm256_slli_epi32(v, 16), 0xAA));
  }
}

// Channel bytes of the pairs of 32 pixels of `kBpp`-byte BGR, in groups of 8 pairs: first pixels'
// B | G, first R | second B, second G | R. Each 128-bit lane of a source vector holds 4 pixels
// (24-bit: the first vector from two 128-bit loads, the others from one load 4 bytes before their
// pixels, so that their high lane starts at its pixels); one in-lane gather per vector sorts its 2
// pairs' bytes into byte pairs by pixel of the pair and channel, then a transpose of 16- and 32-bit
// units. Lane k of the results holds pairs 2k, 2k+1, 4+2k, 5+2k, 8+2k, 9+2k, 12+2k, 13+2k.
template <int kBpp>
PV_AVX2 inline void pair_bytes(const uint8_t* s, __m256i x[3]) {
  __m256i p[4];
  for (int k = 0; k < 4; ++k) {
    const uint8_t* q = s + 8 * kBpp * k;
    if constexpr (kBpp == 4) {
      p[k] = _mm256_shuffle_epi8(load(q), table(kTables.split[1]));
    } else {
      p[k] = k == 0 ? _mm256_shuffle_epi8(load2(q + 12, q), table(kTables.split[0]))
                    : _mm256_shuffle_epi8(load(q - 4), table(kTables.split_back4));
    }
  }
  const __m256i lo01 = _mm256_unpacklo_epi16(p[0], p[1]), hi01 = _mm256_unpackhi_epi16(p[0], p[1]);
  const __m256i lo23 = _mm256_unpacklo_epi16(p[2], p[3]), hi23 = _mm256_unpackhi_epi16(p[2], p[3]);
  x[0] = _mm256_unpacklo_epi32(lo01, lo23);  // first B | first G
  x[1] = _mm256_unpackhi_epi32(lo01, lo23);  // first R | second B
  x[2] = _mm256_unpacklo_epi32(hi01, hi23);  // second G | second R
}

// Channel words (X << 8) of the pairs' first pixels (`first`) and second pixels (`second`), B, G, R,
// from their bytes.
PV_AVX2 inline void pair_words(const __m256i x[3], __m256i first[3], __m256i second[3]) {
  const __m256i z = _mm256_setzero_si256();
  first[0] = _mm256_unpacklo_epi8(z, x[0]);
  first[1] = _mm256_unpackhi_epi8(z, x[0]);
  first[2] = _mm256_unpacklo_epi8(z, x[1]);
  second[0] = _mm256_unpackhi_epi8(z, x[1]);
  second[1] = _mm256_unpacklo_epi8(z, x[2]);
  second[2] = _mm256_unpackhi_epi8(z, x[2]);
}

// Luma of the pairs' first and second pixels apart, chroma once per pair on the average of the
// two, and the bytes (Y0, Cb) and (Y1, Cr) interleaved back into pixel order: 64 bytes of a step.
template <bool kStream>
PV_AVX2 inline void yuy2_from_pair_words(const __m256i w0[3], const __m256i w1[3], uint8_t* d) {
  __m256i u, v;
  chroma(_mm256_avg_epu16(w0[0], w1[0]), _mm256_avg_epu16(w0[1], w1[1]), _mm256_avg_epu16(w0[2], w1[2]), u, v);
  const __m256i y0 = luma(w0), y1 = luma(w1);
  store<kStream>(d, _mm256_permute4x64_epi64(yuy2_dwords(_mm256_unpacklo_epi8(y0, u), _mm256_unpacklo_epi8(y1, v)), 0xD8));
  store<kStream>(d + 32, _mm256_permute4x64_epi64(yuy2_dwords(_mm256_unpackhi_epi8(y0, u), _mm256_unpackhi_epi8(y1, v)), 0xD8));
}

// 32 pixels a step; the bytes of the next step are gathered before this step's arithmetic.
template <int kBpp, bool kStream>
PV_AVX2 void to_yuy2_blocks32(const uint8_t* s, uint8_t* d, int blocks) {
  if (blocks <= 0) return;
  prefetch_source<32 * kBpp>(s);
  __m256i x[3], w0[3], w1[3];
  pair_bytes<kBpp>(s, x);
  for (int i = 1; i < blocks; ++i, d += 64) {
    s += 32 * kBpp;
    prefetch_source<32 * kBpp>(s);
    pair_words(x, w0, w1);
    pair_bytes<kBpp>(s, x);
    yuy2_from_pair_words<kStream>(w0, w1, d);
  }
  pair_words(x, w0, w1);
  yuy2_from_pair_words<kStream>(w0, w1, d);
}

bool aligned(const uint8_t* p) { return (reinterpret_cast<uintptr_t>(p) & 31) == 0; }

PV_AVX2 void yuy2_to_bgra_row(const uint8_t* s, uint8_t* d, int pairs, uint8_t alpha, bool stream) {
  const int blocks = pairs / 8;
  if (stream && aligned(d)) {
    to_bgra_blocks<true>(s, d, blocks, alpha);
  } else {
    to_bgra_blocks<false>(s, d, blocks, alpha);
  }
  yuy2_to_bgrx_row_scalar(s + 32 * blocks, d + 64 * blocks, pairs - 8 * blocks, 4, alpha);
}

PV_AVX2 void yuy2_to_bgr24_row(const uint8_t* s, uint8_t* d, int pairs, bool stream) {
  const int blocks = pairs / 16;
  if (stream && aligned(d)) {
    to_bgr24_blocks<true>(s, d, blocks);
  } else {
    to_bgr24_blocks<false>(s, d, blocks);
  }
  yuy2_to_bgrx_row_scalar(s + 64 * blocks, d + 96 * blocks, pairs - 16 * blocks, 3, 0);
}

template <int kBpp>
PV_AVX2 void to_yuy2_row(const uint8_t* s, uint8_t* d, int pairs, bool stream) {
  // 24-bit loads reach 4 bytes past their 16 pixels: keep at least one pair after the last step.
  const int usable = kBpp == 4 ? pairs : (pairs > 0 ? pairs - 1 : 0);
  const int wide = usable / 16;
  const int blocks = (usable - 16 * wide) / 8;
  const uint8_t* s1 = s + 32 * kBpp * wide;
  uint8_t* d1 = d + 64 * wide;
  if (stream && aligned(d)) {
    to_yuy2_blocks32<kBpp, true>(s, d, wide);
    to_yuy2_blocks<kBpp, true>(s1, d1, blocks);
  } else {
    to_yuy2_blocks32<kBpp, false>(s, d, wide);
    to_yuy2_blocks<kBpp, false>(s1, d1, blocks);
  }
  int done = 16 * wide + 8 * blocks;
  if (kBpp == 3 && pairs - done >= 8) {
    // That step held back: it runs on a copy of its 16 pixels, which the loads may read past.
    uint8_t copy[64] = {};
    std::memcpy(copy, s + 2 * kBpp * done, 16 * kBpp);
    if (stream && aligned(d)) {
      to_yuy2_blocks<kBpp, true, false>(copy, d + 4 * done, 1);
    } else {
      to_yuy2_blocks<kBpp, false, false>(copy, d + 4 * done, 1);
    }
    done += 8;
  }
  bgrx_to_yuy2_row_scalar(s + 2 * kBpp * done, d + 4 * done, pairs - done, kBpp);
}

PV_AVX2 void bgr24_to_yuy2_row(const uint8_t* s, uint8_t* d, int pairs, bool stream) {
  to_yuy2_row<3>(s, d, pairs, stream);
}
PV_AVX2 void bgra_to_yuy2_row(const uint8_t* s, uint8_t* d, int pairs, bool stream) {
  to_yuy2_row<4>(s, d, pairs, stream);
}

// Bytes of 32-byte units in order from the in-lane packs of four of them.
PV_AVX2 inline __m256i pack_order(__m256i p) { return _mm256_permutevar8x32_epi32(p, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)); }

// A row pair in three passes, each over one source stream and to one or two destination streams
// (the luma of either row, then both rows' chroma from the caches), 64 pixels a step.
template <bool kStream>
PV_AVX2 void to_420_luma_blocks(const uint8_t* s, uint8_t* y, int blocks) {
  const __m256i low = splat(0x00FF);
  for (int i = 0; i < blocks; ++i, s += 128, y += 64) {
    prefetch_source<128>(s);
    for (int h = 0; h < 2; ++h) {
      const __m256i a0 = _mm256_and_si256(load(s + 64 * h), low), a1 = _mm256_and_si256(load(s + 64 * h + 32), low);
      store<kStream>(y + 32 * h, _mm256_permute4x64_epi64(_mm256_packus_epi16(a0, a1), 0xD8));
    }
  }
}

// Chroma from the high bytes of the rows' averages (Cb Cr of 32 pairs), then their low and high
// bytes.
template <bool kStream>
PV_AVX2 void to_420_planar_blocks(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                                  uint8_t* v, int blocks) {
  to_420_luma_blocks<kStream>(s0, y0, blocks);
  to_420_luma_blocks<kStream>(s1, y1, blocks);
  const __m256i low = splat(0x00FF);
  for (int i = 0; i < blocks; ++i, s0 += 128, s1 += 128, u += 32, v += 32) {
    __m256i c[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i c0 = _mm256_avg_epu8(load(s0 + 64 * h), load(s1 + 64 * h));
      const __m256i c1 = _mm256_avg_epu8(load(s0 + 64 * h + 32), load(s1 + 64 * h + 32));
      c[h] = _mm256_packus_epi16(_mm256_srli_epi16(c0, 8), _mm256_srli_epi16(c1, 8));
    }
    store<kStream>(u, pack_order(_mm256_packus_epi16(_mm256_and_si256(c[0], low), _mm256_and_si256(c[1], low))));
    store<kStream>(v, pack_order(_mm256_packus_epi16(_mm256_srli_epi16(c[0], 8), _mm256_srli_epi16(c[1], 8))));
  }
}

PV_AVX2 void yuy2_to_420_planar_row(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                                    uint8_t* v, int pairs, bool stream) {
  const int blocks = pairs / 32;
  if (stream && aligned(y0) && aligned(y1) && aligned(u) && aligned(v)) {
    to_420_planar_blocks<true>(s0, s1, y0, y1, u, v, blocks);
  } else {
    to_420_planar_blocks<false>(s0, s1, y0, y1, u, v, blocks);
  }
  const int done = 32 * blocks;
  yuy2_to_420_row_scalar(s0 + 4 * done, s1 + 4 * done, y0 + 2 * done, y1 + 2 * done, u + done, v + done,
                         pairs - done);
}

constexpr Kernels kAvx2 = {VectorPath::Avx2,  yuy2_to_bgr24_row, yuy2_to_bgra_row,
                           bgr24_to_yuy2_row, bgra_to_yuy2_row,  yuy2_to_420_planar_row};

}  // namespace

const Kernels& avx2_kernels() { return kAvx2; }

}  // namespace pvipp::colour
