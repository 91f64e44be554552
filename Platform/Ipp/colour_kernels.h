// Row kernels of the colour conversions between packed 4:2:2 and BGR and of the repack of packed
// 4:2:2 to planar 4:2:0, one set per vector path. Every path computes the same 16-bit fixed-point
// arithmetic (bt601.h), so all paths give the same bytes; the scalar forms below are that
// arithmetic one pixel pair at a time and serve the row tails of the vector paths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Ipp/bt601.h"
#include "Platform/Ipp/pvipp_sim.h"

namespace pvipp::colour {

// Row kernels over `pairs` pixel pairs. `stream` asks for non-temporal stores; a kernel uses
// them only where the row is aligned for them, and the caller fences afterwards.
struct Kernels {
  VectorPath path;
  void (*yuy2_to_bgr24)(const uint8_t* src, uint8_t* dst, int pairs, bool stream);
  void (*yuy2_to_bgra)(const uint8_t* src, uint8_t* dst, int pairs, uint8_t alpha, bool stream);
  void (*bgr24_to_yuy2)(const uint8_t* src, uint8_t* dst, int pairs, bool stream);
  void (*bgra_to_yuy2)(const uint8_t* src, uint8_t* dst, int pairs, bool stream);
  // Two 4:2:2 rows to their luma rows and one row each of Cb and Cr, the rounded averages of the
  // two rows' chroma.
  void (*yuy2_to_420_planar)(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                             uint8_t* v, int pairs, bool stream);
};

const Kernels& scalar_kernels();
const Kernels& avx2_kernels();
const Kernels& avx512_kernels();

// Source rows run forward in memory: a vector step asks the caches for the lines it will read
// this far ahead, so that their loads are under way while it computes. The BGR writers ask
// likewise for the destination lines of their ordinary stores.
inline constexpr int kPrefetchAhead = 2048;
template <int kBytes>
inline void prefetch_source(const uint8_t* s) {
  for (int b = 0; b < kBytes; b += 64) __builtin_prefetch(s + kPrefetchAhead + b);
}
template <int kBytes>
inline void prefetch_dest(uint8_t* d) {
  for (int b = 0; b < kBytes; b += 64) __builtin_prefetch(d + kPrefetchAhead + b, 1);
}

// ---------------------------------------------------------------- the arithmetic, per pixel
inline uint8_t clamp_rgb(int v) {
  v >>= bt601::kRgbShift;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The chroma term of a coefficient pair (Cb coefficient in the low byte) on (u - 128, v - 128).
inline int chroma_term(int pair, int uc, int vc) { return (pair & 0xFF) * uc + (pair >> 8) * vc; }

// One pixel (y, u, v) to B, G, R.
inline void yuv_to_bgr(int y, int u, int v, uint8_t* bgr) {
  using namespace bt601;
  const int yt = static_cast<int>((static_cast<unsigned>(y << 8) * kFixY) >> 16) + kFixYBias;
  const int uc = u - 128, vc = v - 128;
  bgr[0] = clamp_rgb(yt + chroma_term(kFixUVtoB8, uc, vc));
  bgr[1] = clamp_rgb(yt - chroma_term(kFixUVtoG8, uc, vc));
  bgr[2] = clamp_rgb(yt + chroma_term(kFixUVtoR8, uc, vc));
}

inline unsigned mulhu(unsigned a, int k) { return (a * static_cast<unsigned>(k)) >> 16; }

inline uint8_t bgr_to_y(const uint8_t* p) {
  using namespace bt601;
  const unsigned y = kFixYOffset + mulhu(p[2] << 8, kFixRtoY) + mulhu(p[1] << 8, kFixGtoY) + mulhu(p[0] << 8, kFixBtoY);
  return static_cast<uint8_t>((y & 0xFFFF) >> 8);
}

// Chroma of a pixel pair from the sums of its channels, as Cb and Cr.
inline void bgr_sums_to_uv(unsigned bs, unsigned gs, unsigned rs, uint8_t* u, uint8_t* v) {
  using namespace bt601;
  const unsigned b = bs << 7, g = gs << 7, r = rs << 7;
  const unsigned cu = kFixCOffset + mulhu(b, kFixBtoU) - mulhu(g, kFixGtoU) - mulhu(r, kFixRtoU);
  const unsigned cv = kFixCOffset + mulhu(r, kFixRtoV) - mulhu(g, kFixGtoV) - mulhu(b, kFixBtoV);
  *u = static_cast<uint8_t>((cu & 0xFFFF) >> 8);
  *v = static_cast<uint8_t>((cv & 0xFFFF) >> 8);
}

// One pair of `bpp`-byte BGR pixels to Y0 Cb Y1 Cr.
inline void bgr_pair_to_yuy2(const uint8_t* p, int bpp, uint8_t* d) {
  const uint8_t* q = p + bpp;
  d[0] = bgr_to_y(p);
  d[2] = bgr_to_y(q);
  bgr_sums_to_uv(p[0] + q[0], p[1] + q[1], p[2] + q[2], &d[1], &d[3]);
}

// One lone pixel (an odd width's last) to Y Cb.
inline void bgr_single_to_yc(const uint8_t* p, uint8_t* d) {
  uint8_t v;
  d[0] = bgr_to_y(p);
  bgr_sums_to_uv(2u * p[0], 2u * p[1], 2u * p[2], &d[1], &v);
}

// Scalar rows, also the tails of the vector kernels.
inline void yuy2_to_bgrx_row_scalar(const uint8_t* s, uint8_t* d, int pairs, int bpp, int alpha) {
  for (int i = 0; i < pairs; ++i, s += 4, d += 2 * bpp) {
    yuv_to_bgr(s[0], s[1], s[3], d);
    yuv_to_bgr(s[2], s[1], s[3], d + bpp);
    if (bpp == 4) d[3] = d[7] = static_cast<uint8_t>(alpha);
  }
}

inline void bgrx_to_yuy2_row_scalar(const uint8_t* s, uint8_t* d, int pairs, int bpp) {
  for (int i = 0; i < pairs; ++i, s += 2 * bpp, d += 4) bgr_pair_to_yuy2(s, bpp, d);
}

inline void yuy2_to_420_row_scalar(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                                   uint8_t* v, int pairs) {
  for (int i = 0; i < pairs; ++i, s0 += 4, s1 += 4) {
    y0[2 * i] = s0[0];
    y0[2 * i + 1] = s0[2];
    y1[2 * i] = s1[0];
    y1[2 * i + 1] = s1[2];
    u[i] = static_cast<uint8_t>((s0[1] + s1[1] + 1) >> 1);
    v[i] = static_cast<uint8_t>((s0[3] + s1[3] + 1) >> 1);
  }
}

}  // namespace pvipp::colour
