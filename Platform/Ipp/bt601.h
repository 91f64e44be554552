// ITU-R BT.601 studio range: the one set of colour coefficients of the primitives. The exact
// values are derived here from the luma weights; the fixed-point constants of every kernel path
// (and the floating-point reference of the tests) come from them.
//
// Y in 16..235, Cb/Cr in 16..240 centred on 128, B/G/R in full 0..255:
//   R = kY * (Y - 16)                 + kVtoR * (Cr - 128)
//   G = kY * (Y - 16) + kUtoG * (Cb - 128) + kVtoG * (Cr - 128)
//   B = kY * (Y - 16) + kUtoB * (Cb - 128)
//   Y  = 16  + kRtoY * R + kGtoY * G + kBtoY * B
//   Cb = 128 + kRtoU * R + kGtoU * G + kBtoU * B
//   Cr = 128 + kRtoV * R + kGtoV * G + kBtoV * B
#pragma once

#include <cstdint>

namespace pvipp::bt601 {

inline constexpr double kKr = 0.299;
inline constexpr double kKb = 0.114;
inline constexpr double kKg = 1.0 - kKr - kKb;
inline constexpr double kLumaRange = 219.0;    // 16..235
inline constexpr double kChromaRange = 224.0;  // 16..240

// YCbCr -> RGB
inline constexpr double kY = 255.0 / kLumaRange;
inline constexpr double kVtoR = 2.0 * (1.0 - kKr) * 255.0 / kChromaRange;
inline constexpr double kUtoB = 2.0 * (1.0 - kKb) * 255.0 / kChromaRange;
inline constexpr double kUtoG = -2.0 * (1.0 - kKb) * kKb / kKg * 255.0 / kChromaRange;
inline constexpr double kVtoG = -2.0 * (1.0 - kKr) * kKr / kKg * 255.0 / kChromaRange;

// RGB -> YCbCr
inline constexpr double kRtoY = kKr * kLumaRange / 255.0;
inline constexpr double kGtoY = kKg * kLumaRange / 255.0;
inline constexpr double kBtoY = kKb * kLumaRange / 255.0;
inline constexpr double kRtoU = -kKr / (2.0 * (1.0 - kKb)) * kChromaRange / 255.0;
inline constexpr double kGtoU = -kKg / (2.0 * (1.0 - kKb)) * kChromaRange / 255.0;
inline constexpr double kBtoU = 0.5 * kChromaRange / 255.0;
inline constexpr double kRtoV = 0.5 * kChromaRange / 255.0;
inline constexpr double kGtoV = -kKg / (2.0 * (1.0 - kKr)) * kChromaRange / 255.0;
inline constexpr double kBtoV = -kKb / (2.0 * (1.0 - kKr)) * kChromaRange / 255.0;

constexpr int fixed(double k, double scale) {
  const double v = k * scale;
  return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
}

// 16-bit fixed point of the kernels.
//
// YCbCr -> RGB, results in 1/64 units. Luma: the word Y << 8 times kFixY, high half (unsigned),
// plus kFixYBias (offset of Y = 16 and the rounding half). Chroma: the bytes Cb - 128 and
// Cr - 128 (signed) times unsigned coefficient bytes, as pairs (Cb's in the low byte); G's pair
// is subtracted; sums saturate (only B's can leave the 16-bit range, where it clamps to 255).
inline constexpr int kFixY = fixed(kY, 64.0 * 256.0);
inline constexpr int kFixYBias = 32 - fixed(16.0 * kY, 64.0);
inline constexpr int kFixUVtoB8 = fixed(kUtoB, 64.0);
inline constexpr int kFixUVtoG8 = fixed(-kUtoG, 64.0) | fixed(-kVtoG, 64.0) << 8;
inline constexpr int kFixUVtoR8 = fixed(kVtoR, 64.0) << 8;
inline constexpr int kRgbShift = 6;

// RGB -> YCbCr, results in 1/256 units, all unsigned high halves of 16-bit products. Luma: each
// channel as X << 8 times its coefficient. Chroma of a pixel pair: each channel as
// (X0 + X1) << 7 (the rounded average of the two X << 8 words) times its coefficient magnitude.
// The offsets hold 16 or 128 and the rounding half.
inline constexpr int kFixRtoY = fixed(kRtoY, 65536.0);
inline constexpr int kFixGtoY = fixed(kGtoY, 65536.0);
inline constexpr int kFixBtoY = fixed(kBtoY, 65536.0);
inline constexpr int kFixRtoU = fixed(-kRtoU, 65536.0);  // subtracted
inline constexpr int kFixGtoU = fixed(-kGtoU, 65536.0);  // subtracted
inline constexpr int kFixBtoU = fixed(kBtoU, 65536.0);
inline constexpr int kFixRtoV = fixed(kRtoV, 65536.0);
inline constexpr int kFixGtoV = fixed(-kGtoV, 65536.0);  // subtracted
inline constexpr int kFixBtoV = fixed(-kBtoV, 65536.0);  // subtracted
inline constexpr int kFixYOffset = 16 * 256 + 128;
inline constexpr int kFixCOffset = 128 * 256 + 128;

static_assert(kFixY < 65536 && kFixUVtoB8 < 256 && (kFixUVtoR8 >> 8) < 256 && (kFixUVtoG8 >> 8) < 256);
static_assert(kFixGtoY < 65536 && kFixBtoU < 65536 && kFixRtoV < 65536);

}  // namespace pvipp::bt601
