// Image routines of the frame path on small frames: colours, plane layout, orientation, odd
// sizes, mirrors, deinterlacers, resizes and the primitives' memory. Buffers are exactly as large
// as the layouts need, so reads or writes past them show under AddressSanitizer (for our own
// loops; the vector kernels underneath are not instrumented and are only handed whole pixel pairs
// and whole chroma rows, which the odd-size cases check through the results).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "AVStreamDriver/CardAccess/video_process.h"
#include "Platform/Ipp/pvipp.h"
#include "tests/support/kernel_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Tests here read kernelsim's block counters as absolute numbers, so they count on no image blocks
// being live when they start and on each test freeing what it takes.
class Conversions : public KernelTest {};

// The same seed gives the same bytes on every run, because the standard fixes the output of
// mt19937; a failing case can be repeated exactly. The cast keeps the low eight bits of each
// number.
Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// A YUY2 frame with every pixel (y, u, v).
Bytes yuy2_fill(uint32_t w, uint32_t h, uint8_t y, uint8_t u, uint8_t v) {
  // Two bytes per pixel. The loop writes whole groups Y U Y V, each covering two pixels, so
  // callers pass even widths.
  Bytes f(2 * w * h);
  for (uint32_t i = 0; i + 1 < f.size(); i += 4) {
    f[i] = y;
    f[i + 1] = u;
    f[i + 2] = y;
    f[i + 3] = v;
  }
  return f;
}

// BT.601 studio range, floating point: the reference for the converters.
void ref_yuv_to_bgr(int y, int u, int v, double bgr[3]) {
  // 1.164 is about 255 / 219 and stretches luma 16..235 to 0..255: y = 235 gives 1.164 * 219 =
  // 254.9. Chroma is centred on 128, so grey pixels get nothing from the terms below.
  const double c = 1.164 * (y - 16);
  // Results are stored blue first, as in memory. The clamp matters for random input: y = 255, u =
  // 255 gives 278.2 + 256.3, far above a byte.
  bgr[0] = std::clamp(c + 2.018 * (u - 128), 0.0, 255.0);
  bgr[1] = std::clamp(c - 0.813 * (v - 128) - 0.391 * (u - 128), 0.0, 255.0);
  bgr[2] = std::clamp(c + 1.596 * (v - 128), 0.0, 255.0);
}

// One colour in both spaces; b, g, r stand in the order in which the converters store them.
struct Colour {
  const char* name;
  uint8_t y, u, v;
  uint8_t b, g, r;
};
// Rounded values that agree with the reference formula. Red: c = 1.164 * 65 = 75.7, so r = 75.7 +
// 1.596 * 112 = 254.4, while g = -0.5 and b = -1.0 clamp to 0.
const Colour kColours[] = {
    {"white", 235, 128, 128, 255, 255, 255}, {"black", 16, 128, 128, 0, 0, 0},
    {"red", 81, 90, 240, 0, 0, 255},         {"green", 145, 54, 34, 0, 255, 0},
    {"blue", 41, 240, 110, 255, 0, 0},       {"grey", 126, 128, 128, 128, 128, 128},
};

TEST_F(Conversions, KnownColoursToBgrAndBack) {
  const uint32_t w = 8, h = 2;
  for (const Colour& c : kColours) {
    SCOPED_TRACE(c.name);
    Bytes src = yuy2_fill(w, h, c.y, c.u, c.v);
    Bytes bgr(3 * w * h), bgra(4 * w * h);
    yuy2_to_bgr24(src.data(), w, h, bgr.data());
    yuy2_to_bgr32(src.data(), w, h, bgra.data());
    for (uint32_t p = 0; p < w * h; ++p) {
      // The margin of 2 takes up the rounding of the table as well as that of the converter.
      EXPECT_NEAR(bgr[3 * p + 0], c.b, 2);
      EXPECT_NEAR(bgr[3 * p + 1], c.g, 2);
      EXPECT_NEAR(bgr[3 * p + 2], c.r, 2);
      // The 24-bit and 32-bit writers must agree exactly on the colour bytes, with no margin; only
      // the fourth byte is extra, and it is written as opaque 255.
      EXPECT_EQ(0, std::memcmp(&bgr[3 * p], &bgra[4 * p], 3));
      EXPECT_EQ(bgra[4 * p + 3], 255);
    }
    Bytes back(2 * w * h), back4(2 * w * h);
    // The converted pictures feed the way back, so errors of both directions add up and must still
    // stay within 2. The last argument false turns off the vertical flip.
    yuy2_fill_from_bgr24(back.data(), w, h, bgr.data(), false);
    yuy2_fill_from_bgra(back4.data(), w, h, bgra.data());
    for (uint32_t i = 0; i < back.size(); i += 4) {
      EXPECT_NEAR(back[i], c.y, 2);
      EXPECT_NEAR(back[i + 1], c.u, 2);
      EXPECT_NEAR(back[i + 2], c.y, 2);
      EXPECT_NEAR(back[i + 3], c.v, 2);
    }
    EXPECT_EQ(back, back4);  // uniform picture: the flip does not show
  }
}

TEST_F(Conversions, RgbResultsAreBottomUpWithEachPixelTakingItsPairsChroma) {
  // With five rows the middle one maps to itself and the others trade places; random content makes
  // a wrong row or a wrong pair show.
  const uint32_t w = 10, h = 5;
  Bytes src = random_bytes(2 * w * h, 1);
  Bytes bgr(3 * w * h);
  yuy2_to_bgr24(src.data(), w, h, bgr.data());
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // The integer division finds the pair: pixels 4 and 5 both give 2, so both read U and V from
      // the group at byte 8 of the row.
      const uint8_t* pair = &src[2 * w * y + 4 * (x / 2)];
      double ref[3];
      ref_yuv_to_bgr(src[2 * w * y + 2 * x], pair[1], pair[3], ref);
      const uint8_t* out = &bgr[3 * w * (h - 1 - y) + 3 * x];  // source row y is row h-1-y in memory
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], ref[k], 3.0) << x << "," << y << " ch " << k;
    }
  }
}

TEST_F(Conversions, WhiteTopRowComesOutAsTheLastRowInMemory) {
  // A direct check of the direction with exact values: luma 16 must give 0 and luma 235 must give
  // 255, with no tolerance.
  const uint32_t w = 4, h = 2;
  Bytes src = yuy2_fill(w, h, 16, 128, 128);
  Bytes white = yuy2_fill(w, 1, 235, 128, 128);
  std::copy(white.begin(), white.end(), src.begin());
  Bytes bgr(3 * w * h);
  yuy2_to_bgr24(src.data(), w, h, bgr.data());
  // i walks the bytes of one row. The first row in memory is the black bottom row of the source,
  // the second is its white top row.
  for (uint32_t i = 0; i < 3 * w; ++i) {
    EXPECT_EQ(bgr[i], 0) << i;
    EXPECT_EQ(bgr[3 * w + i], 255) << i;
  }
}

// The one-pass bottom-up writers give the bytes of converting and then flipping.
TEST_F(Conversions, OnePassFlipEqualsConvertThenFlip) {
  // The sizes run from a single pair to rows of 20000 bytes in BGRA, and include an odd width, odd
  // heights and a single row, where the flip changes nothing.
  const struct {
    uint32_t w, h;
  } sizes[] = {{2, 1}, {6, 4}, {33, 7}, {64, 9}, {320, 3}, {5000, 2}};
  for (auto s : sizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    const int w = static_cast<int>(s.w), h = static_cast<int>(s.h);
    const pvipp::Size size{w, h};
    Bytes yuy2 = random_bytes(2 * s.w * s.h, s.w);

    Bytes ref(3 * s.w * s.h), out(ref.size());
    // The reference takes two steps: convert top-down, then turn the rows upside down in place.
    // ASSERT stops the test if a step fails, since comparing with a half-made reference would say
    // nothing.
    ASSERT_EQ(pvipp::ycbcr422_to_bgr_c2c3(yuy2.data(), 2 * w, ref.data(), 3 * w, size), pvipp::kStsOk);
    ASSERT_EQ(pvipp::mirror_inplace(ref.data(), 3 * w, size, 3, pvipp::Axis::Horizontal), pvipp::kStsOk);
    yuy2_to_bgr24(yuy2.data(), s.w, s.h, out.data());
    EXPECT_EQ(out, ref);

    Bytes ref4(4 * s.w * s.h), out4(ref4.size());
    ASSERT_EQ(pvipp::ycbcr422_to_bgra_c2c4(yuy2.data(), 2 * w, ref4.data(), 4 * w, size, 255), pvipp::kStsOk);
    ASSERT_EQ(pvipp::mirror_inplace(ref4.data(), 4 * w, size, 4, pvipp::Axis::Horizontal), pvipp::kStsOk);
    yuy2_to_bgr32(yuy2.data(), s.w, s.h, out4.data());
    EXPECT_EQ(out4, ref4);

    Bytes bgr = random_bytes(3 * s.w * s.h, s.h);
    Bytes ref2(2 * s.w * s.h), out2(ref2.size());
    ASSERT_EQ(pvipp::bgr_to_ycbcr422_c3c2(bgr.data(), 3 * w, ref2.data(), 2 * w, size), pvipp::kStsOk);
    ASSERT_EQ(pvipp::mirror_inplace(ref2.data(), 2 * w, size, 2, pvipp::Axis::Horizontal), pvipp::kStsOk);
    // Here true asks for the flip, so the output has to match the mirrored reference; the colour
    // test above passes false.
    yuy2_fill_from_bgr24(out2.data(), s.w, s.h, bgr.data(), true);
    EXPECT_EQ(out2, ref2);

    // The fourth bytes are random as well, so both routes have to treat them alike.
    Bytes bgra = random_bytes(4 * s.w * s.h, s.h + 7);
    ASSERT_EQ(pvipp::bgra_to_ycbcr422_c4c2(bgra.data(), 4 * w, ref2.data(), 2 * w, size), pvipp::kStsOk);
    ASSERT_EQ(pvipp::mirror_inplace(ref2.data(), 2 * w, size, 2, pvipp::Axis::Horizontal), pvipp::kStsOk);
    yuy2_fill_from_bgra(out2.data(), s.w, s.h, bgra.data());
    EXPECT_EQ(out2, ref2);
  }
}

TEST_F(Conversions, BgraAlphaIsIgnored) {
  const uint32_t w = 6, h = 3;
  Bytes a = random_bytes(4 * w * h, 3);
  Bytes b = a;
  // Starting at 3 and stepping by 4 hits just the alpha bytes. Inverting makes each of them differ
  // from its partner in a, while the colours stay equal.
  for (size_t i = 3; i < b.size(); i += 4) b[i] = static_cast<uint8_t>(~b[i]);
  Bytes ya(2 * w * h), yb(2 * w * h);
  yuy2_fill_from_bgra(ya.data(), w, h, a.data());
  yuy2_fill_from_bgra(yb.data(), w, h, b.data());
  EXPECT_EQ(ya, yb);
}

TEST_F(Conversions, PlanarLayoutsOfAFullHdFrame) {
  const uint32_t w = 1920, h = 1080;
  Bytes src = yuy2_fill(w, h, 100, 90, 200);
  // Each chroma plane holds a quarter of the luma samples: 960 * 540 = 518400 bytes, so the second
  // one starts at 2073600 + 518400 = 2592000. The two asserts tie the literal offsets used below
  // to this sum.
  const size_t luma = size_t{w} * h;
  ASSERT_EQ(luma, 2073600u);
  ASSERT_EQ(luma + luma / 4, 2592000u);
  Bytes i420(luma * 3 / 2), yv12(luma * 3 / 2), nv12(luma * 3 / 2);
  yuy2_to_i420(src.data(), w, h, i420.data());
  yuy2_to_yv12(src.data(), w, h, yv12.data());
  yuy2_to_nv12(src.data(), w, h, nv12.data());
  // Checks the half-open range from..to, so the end of one plane can serve as the start of the
  // next.
  auto all = [](const Bytes& b, size_t from, size_t to, uint8_t v) {
    return std::all_of(b.begin() + static_cast<ptrdiff_t>(from), b.begin() + static_cast<ptrdiff_t>(to),
                       [v](uint8_t x) { return x == v; });
  };
  EXPECT_TRUE(all(i420, 0, luma, 100));
  EXPECT_TRUE(all(i420, 2073600, 2592000, 90));
  EXPECT_TRUE(all(i420, 2592000, i420.size(), 200));
  // YV12 has the same plane sizes as I420 but stores V (200) before U (90).
  EXPECT_TRUE(all(yv12, 0, luma, 100));
  EXPECT_TRUE(all(yv12, 2073600, 2592000, 200));
  EXPECT_TRUE(all(yv12, 2592000, yv12.size(), 90));
  EXPECT_TRUE(all(nv12, 0, luma, 100));
  // NV12 has a single chroma plane with U and V in turn. ASSERT ends the test at the first wrong
  // byte instead of reporting up to a million of them.
  for (size_t i = luma; i < nv12.size(); i += 2) {
    ASSERT_EQ(nv12[i], 90) << i;
    ASSERT_EQ(nv12[i + 1], 200) << i;
  }
}

TEST_F(Conversions, PlanarChromaAveragesRowPairsAndKeepsColumns) {
  const uint32_t w = 4, h = 2;
  // Row 0: pairs (U,V) = (10,20), (30,40); row 1: (50,60), (70,80); Y = x + 10 y.
  const uint8_t src[] = {0, 10, 1, 20, 2, 30, 3, 40, 10, 50, 11, 60, 12, 70, 13, 80};
  // Eight luma bytes and four chroma bytes: two rows share one chroma row, and two columns already
  // share one sample in the source.
  Bytes i420(w * h * 3 / 2), nv12(w * h * 3 / 2);
  yuy2_to_i420(src, w, h, i420.data());
  yuy2_to_nv12(src, w, h, nv12.data());
  const Bytes luma = {0, 1, 2, 3, 10, 11, 12, 13};
  EXPECT_EQ(Bytes(i420.begin(), i420.begin() + 8), luma);
  // U is (10+50)/2 = 30 and (30+70)/2 = 50, V is (20+60)/2 = 40 and (40+80)/2 = 60. Averaging
  // across columns instead would give other numbers.
  EXPECT_EQ(Bytes(i420.begin() + 8, i420.end()), (Bytes{30, 50, 40, 60}));
  EXPECT_EQ(Bytes(nv12.begin() + 8, nv12.end()), (Bytes{30, 40, 50, 60}));
}

TEST_F(Conversions, OddAndTinySizesStayInsideTheirBuffers) {
  const struct {
    uint32_t w, h;
  } sizes[] = {{1, 1}, {3, 3}, {5, 2}, {2, 5}, {7, 7}, {1, 4}};
  for (auto s : sizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    const uint32_t w = s.w, h = s.h;
    Bytes yuy2 = random_bytes(2 * w * h, w * 31 + h);
    Bytes bgr(3 * w * h), bgra(4 * w * h), yuy2_out(2 * w * h), uyvy(2 * w * h);
    const size_t luma = size_t{w} * h;
    // The second chroma plane starts a full luma / 4 after the first, but only whole pairs and row
    // pairs are stored in it. For 7x7 that is 49 + 12 + 9 = 70 bytes.
    Bytes planar(luma + luma / 4 + (w / 2) * (h / 2));
    // Interleaved chroma takes a full row of w bytes for each row pair: 49 + 7 * 3 = 70 bytes for
    // 7x7.
    Bytes nv12(luma + w * (h / 2));
    yuy2_to_bgr24(yuy2.data(), w, h, bgr.data());
    yuy2_to_bgr32(yuy2.data(), w, h, bgra.data());
    yuy2_to_i420(yuy2.data(), w, h, planar.data());
    // Overwrites the I420 result, so the luma check at the end of the loop reads the YV12 output.
    yuy2_to_yv12(yuy2.data(), w, h, planar.data());
    yuy2_to_nv12(yuy2.data(), w, h, nv12.data());
    yuy2_to_uyvy(yuy2.data(), w, h, uyvy.data());
    // From here to the mirrors only the memory accesses matter; the results are not compared, and
    // earlier outputs serve as inputs.
    yuy2_fill_from_bgr24(yuy2_out.data(), w, h, bgr.data(), true);
    yuy2_fill_from_bgra(yuy2_out.data(), w, h, bgra.data());
    bgr24_to_bgr32(bgr.data(), w, h, bgra.data());
    for (uint32_t mode = 0; mode < 3; ++mode) {
      Bytes m2(yuy2.size()), m3(bgr.size());
      mirror_yuy2(yuy2.data(), m2.data(), w, h, mode);
      mirror_bgr24(bgr.data(), m3.data(), w, h, mode);
    }
    // Source and destination are the same buffer, and an odd height leaves a middle row with no
    // partner.
    mirror_bgr32(bgra.data(), bgra.data(), w, h);
    // The Y plane of an odd-sized frame is complete.
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) EXPECT_EQ(planar[w * y + x], yuy2[2 * w * y + 2 * x]);
  }
}

TEST_F(Conversions, UyvyReordersEveryPair) {
  const uint8_t src[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  uint8_t dst[12];
  // Each two-byte unit swaps its bytes, which puts chroma before luma; the order of the pixels
  // does not change.
  yuy2_to_uyvy(src, 6, 1, dst);
  const uint8_t want[] = {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11};
  EXPECT_EQ(0, std::memcmp(dst, want, sizeof want));
}

TEST_F(Conversions, Bgr24ToBgr32LeavesTheFourthByte) {
  const uint32_t w = 5, h = 3;
  Bytes src = random_bytes(3 * w * h, 9);
  // The marker 0x5A shows whether the fourth byte is written. Unlike yuy2_to_bgr32, which sets it
  // to 255, this routine leaves it to the caller.
  Bytes dst(4 * w * h, 0x5A);
  bgr24_to_bgr32(src.data(), w, h, dst.data());
  for (uint32_t p = 0; p < w * h; ++p) {
    EXPECT_EQ(0, std::memcmp(&dst[4 * p], &src[3 * p], 3));
    EXPECT_EQ(dst[4 * p + 3], 0x5A);
  }
}

// ---------------------------------------------------------------- mirrors
TEST_F(Conversions, MirrorYuy2KeepsPairsInYuyvOrder) {
  const uint32_t w = 6, h = 2;
  Bytes src(2 * w * h);
  // The bytes are 1..24 with no repeats, so any byte that lands in the wrong place is seen.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i + 1);
  Bytes lr(src.size()), ud(src.size()), copy(src.size());
  mirror_yuy2(src.data(), lr.data(), w, h, 1);
  mirror_yuy2(src.data(), ud.data(), w, h, 2);
  // Mode 7 is neither 1 (left-right) nor 2 (upside down) and has to give a plain copy.
  mirror_yuy2(src.data(), copy.data(), w, h, 7);
  // Left edge (Y0 U Y1 V) = (1 2 3 4) of row 0 ends at the right edge as (Y1 U Y0 V).
  EXPECT_EQ(Bytes(lr.begin() + 8, lr.begin() + 12), (Bytes{3, 2, 1, 4}));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t p = 0; p < w / 2; ++p) {
      const uint8_t* s = &src[2 * w * y + 4 * p];
      // Pair p moves to pair w / 2 - 1 - p. Inside it the two lumas change places but U and V
      // stay, since a plain reversal of the bytes would swap the chroma samples.
      const uint8_t* d = &lr[2 * w * y + 4 * (w / 2 - 1 - p)];
      EXPECT_EQ(d[0], s[2]);
      EXPECT_EQ(d[1], s[1]);
      EXPECT_EQ(d[2], s[0]);
      EXPECT_EQ(d[3], s[3]);
    }
    EXPECT_EQ(0, std::memcmp(&ud[2 * w * y], &src[2 * w * (h - 1 - y)], 2 * w));
  }
  EXPECT_EQ(copy, src);

  // In place, a routine that simply copied rows or pairs across would overwrite data it has yet to
  // read, so both directions are checked against the two-buffer results.
  Bytes in_place = src;
  mirror_yuy2(in_place.data(), in_place.data(), w, h, 1);
  EXPECT_EQ(in_place, lr);
  in_place = src;
  mirror_yuy2(in_place.data(), in_place.data(), w, h, 2);
  EXPECT_EQ(in_place, ud);
}

TEST_F(Conversions, MirrorBgrImages) {
  // Odd in both directions, so the middle column and the middle row must stay where they are.
  const uint32_t w = 5, h = 3;
  Bytes src = random_bytes(3 * w * h, 5);
  Bytes ud(src.size()), lr(src.size());
  mirror_bgr24(src.data(), ud.data(), w, h, 2);
  mirror_bgr24(src.data(), lr.data(), w, h, 1);
  for (uint32_t y = 0; y < h; ++y) {
    EXPECT_EQ(0, std::memcmp(&ud[3 * w * y], &src[3 * w * (h - 1 - y)], 3 * w));
    // Whole pixels trade places, x with w - 1 - x; the three bytes inside a pixel keep their
    // order.
    for (uint32_t x = 0; x < w; ++x) EXPECT_EQ(0, std::memcmp(&lr[3 * (w * y + x)], &src[3 * (w * y + w - 1 - x)], 3));
  }
  Bytes src4 = random_bytes(4 * w * h, 6);
  Bytes ud4(src4.size()), in_place = src4;
  mirror_bgr32(src4.data(), ud4.data(), w, h);
  mirror_bgr32(in_place.data(), in_place.data(), w, h);  // the 24-bit capture path flips in place
  for (uint32_t y = 0; y < h; ++y) EXPECT_EQ(0, std::memcmp(&ud4[4 * w * y], &src4[4 * w * (h - 1 - y)], 4 * w));
  EXPECT_EQ(in_place, ud4);
}

// ---------------------------------------------------------------- deinterlacers
Bytes rows_of(uint32_t row_len, std::initializer_list<uint8_t> values) {
  Bytes b;
  // Each value becomes one full row of row_len bytes, so the length of the list is the height of
  // the picture.
  for (uint8_t v : values) b.insert(b.end(), row_len, v);
  return b;
}

TEST_F(Conversions, BlendNeedsFourRowsAndSixteenByteMultiples) {
  const uint32_t rl = 3840;
  Bytes src3 = rows_of(rl, {1, 2, 3});
  Bytes dst3(src3.size(), 0xEE);
  EXPECT_FALSE(deinterlace_blend(dst3.data(), src3.data(), rl, rl, rl, 3));
  // A refused call must leave the destination as it was; the 0xEE filling shows any write.
  EXPECT_TRUE(std::all_of(dst3.begin(), dst3.end(), [](uint8_t v) { return v == 0xEE; }));

  Bytes src = rows_of(rl, {10, 21, 40, 99});
  Bytes dst(src.size(), 0xEE);
  // 3840 is 240 * 16, while 3848 and 3832 are no multiples of 16, so a step or a row length like
  // these is refused.
  EXPECT_FALSE(deinterlace_blend(dst.data(), src.data(), rl + 8, rl, rl, 4));
  EXPECT_FALSE(deinterlace_blend(dst.data(), src.data(), rl, rl, rl - 8, 4));
  EXPECT_TRUE(deinterlace_blend(dst.data(), src.data(), rl, rl, rl, 4));
  // Each middle row becomes the rounded mean of itself and the row above. The first and last rows
  // are copied: 99 stays, where a mean with 40 would give 70.
  EXPECT_EQ(dst, rows_of(rl, {10, 16, 31, 99}));  // (10+21+1)/2, (21+40+1)/2
}

TEST_F(Conversions, SwapFieldsExchangesRowPairs) {
  const uint32_t rl = 8;
  Bytes src = rows_of(rl, {1, 2, 3, 4});
  Bytes dst(src.size(), 0);
  EXPECT_FALSE(deinterlace_swap_fields(dst.data(), src.data(), rl, rl, rl, 3));
  // Unequal steps are refused too. Two rows at steps of 8 and 16 would still fit these buffers, so
  // a call that went ahead would show as changed bytes in dst.
  EXPECT_FALSE(deinterlace_swap_fields(dst.data(), src.data(), rl, 2 * rl, rl, 2));
  EXPECT_EQ(dst, Bytes(src.size(), 0));
  EXPECT_TRUE(deinterlace_swap_fields(dst.data(), src.data(), rl, rl, rl, 4));
  EXPECT_EQ(dst, rows_of(rl, {2, 1, 4, 3}));
}

TEST_F(Conversions, ShiftLineMovesRowsUpAndKeepsTheLast) {
  const uint32_t rl = 6;
  Bytes src = rows_of(rl, {1, 2, 3, 4});
  Bytes dst(src.size(), 0);
  // A single row has no row below it to move up, so the call is refused; so are the unequal steps
  // of 6 and 8 on the next line.
  EXPECT_FALSE(deinterlace_shift_line(dst.data(), src.data(), rl, rl, rl, 1));
  EXPECT_FALSE(deinterlace_shift_line(dst.data(), src.data(), rl, rl + 2, rl, 4));
  EXPECT_EQ(dst, Bytes(src.size(), 0));
  EXPECT_TRUE(deinterlace_shift_line(dst.data(), src.data(), rl, rl, rl, 4));
  // Nothing lies below the last row, so it repeats: 4 appears twice and 1 is gone.
  EXPECT_EQ(dst, rows_of(rl, {2, 3, 4, 4}));

  // Rows with padding between them move row by row; the padding is not touched.
  const uint32_t step = 10;
  Bytes padded(step * 3, 0), out(step * 3, 0xEE);
  // Only the first 6 of every 10 bytes belong to the picture; the other 4 are padding.
  for (uint32_t r = 0; r < 3; ++r) std::fill_n(&padded[step * r], rl, static_cast<uint8_t>(r + 1));
  EXPECT_TRUE(deinterlace_shift_line(out.data(), padded.data(), step, step, rl, 3));
  for (uint32_t r = 0; r < 3; ++r) {
    // Rows 0 and 1 take the value of the row below, 2 and 3; the last row keeps its own 3. The
    // first and last picture bytes are checked, then the first padding byte.
    EXPECT_EQ(out[step * r], r < 2 ? r + 2 : 3) << r;
    EXPECT_EQ(out[step * r + rl - 1], r < 2 ? r + 2 : 3) << r;
    EXPECT_EQ(out[step * r + rl], 0xEE) << r;
  }
}

TEST_F(Conversions, CavtKeepsStillPicturesAndInterpolatesMotion) {
  const uint32_t rl = 32, h = 6;
  // Combing: the two fields differ strongly.
  Bytes comb = rows_of(rl, {0, 200, 0, 200, 0, 200});
  Bytes still = rows_of(rl, {50, 60, 70, 80, 90, 100});  // smooth: no motion
  Bytes dst(comb.size());

  EXPECT_TRUE(deinterlace_cavt(dst.data(), still.data(), rl, rl, rl, h, 10));
  // Only the first five rows are compared; the last one has no row below it.
  EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 5 * rl), Bytes(still.begin(), still.begin() + 5 * rl));

  // The comb measure of 1600 is far above the threshold of 10, so rows 1, 3 and 5 are replaced.
  // dst still holds the still picture, so a row left unwritten would show.
  EXPECT_TRUE(deinterlace_cavt(dst.data(), comb.data(), rl, rl, rl, h, 10));
  EXPECT_EQ(dst, rows_of(rl, {0, 0, 0, 0, 0, 0}));  // second field rebuilt from the first

  EXPECT_TRUE(deinterlace_cavt(dst.data(), comb.data(), rl, rl, rl, h, 5000));  // clamped to 2040
  EXPECT_EQ(dst, comb);  // measure 1600 <= 2040: woven

  // For a bottom-up picture the last row in memory is the top line. With six rows that is row 5,
  // so rows 1, 3 and 5 (200) are kept and the others rebuilt.
  EXPECT_TRUE(deinterlace_cavt_flipped(dst.data(), comb.data(), rl, rl, rl, h, 10));
  EXPECT_EQ(dst, rows_of(rl, {200, 200, 200, 200, 200, 200}));  // kept field is the one of the last row

  EXPECT_FALSE(deinterlace_cavt(nullptr, comb.data(), rl, rl, rl, h, 10));
  EXPECT_FALSE(deinterlace_cavt_flipped(dst.data(), nullptr, rl, rl, rl, h, 10));
}

// ---------------------------------------------------------------- resizes
// A YUY2 frame whose Y is the column (x) plus 100 x (row parity), chroma from the pair index.
Bytes coded_yuy2(uint32_t w, uint32_t h) {
  Bytes f(2 * w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // With the width of 16 used here the largest value is 15 + 100 = 115, so nothing wraps.
      f[2 * (w * y + x)] = static_cast<uint8_t>(x + 100 * (y & 1));
      // The second byte of each pixel is its row number, so the two bytes together tell column and
      // row, and a shifted crop cannot pass as the right one.
      f[2 * (w * y + x) + 1] = static_cast<uint8_t>(y);
    }
  return f;
}

TEST_F(Conversions, ResizeYuy2OneToOneIsACopyOfTheEvenedRectangle) {
  const uint32_t w = 16, h = 12;
  Bytes src = coded_yuy2(w, h);
  const uint32_t dw = 8, dh = 6;
  // The 16 extra bytes are a guard behind the picture, checked at the end.
  Bytes dst(2 * dw * dh + 16, 0xEE);
  // Position and size are rounded down to even numbers, which keeps whole pairs. The result is
  // exactly the 8x6 of the target, so no scaling takes place.
  ASSERT_TRUE(resize_yuy2(false, src.data(), w, h, 5, 3, 9, 7, dst.data(), dw, dh));  // -> (4, 2, 8, 6)
  for (uint32_t y = 0; y < dh; ++y)
    EXPECT_EQ(0, std::memcmp(&dst[2 * dw * y], &src[2 * (w * (y + 2) + 4)], 2 * dw)) << y;
  EXPECT_TRUE(std::all_of(dst.end() - 16, dst.end(), [](uint8_t v) { return v == 0xEE; }));
}

TEST_F(Conversions, ResizeYuy2RefusesRectanglesOutsideTheFrame) {
  const uint32_t w = 16, h = 8;
  Bytes src = coded_yuy2(w, h);
  Bytes dst(2 * 8 * 4, 0xEE);
  const struct {
    // Some rectangles overrun the frame only before rounding: 4 + 13 = 17 is too wide although the
    // evened 4 + 12 = 16 would fit, and likewise 2 + 7 rows of 8. The rest are empty or lie inside
    // but round down to a width or height of 0.
    uint32_t x, y, rw, rh;
  } bad[] = {{15, 0, 1, 1}, {0, 7, 2, 1}, {4, 0, 13, 4}, {0, 2, 4, 7}, {0, 0, 0, 4}, {0, 0, 1, 4}};
  for (auto b : bad) {
    EXPECT_FALSE(resize_yuy2(false, src.data(), w, h, b.x, b.y, b.rw, b.rh, dst.data(), 8, 4));
    EXPECT_FALSE(resize_yuy2(true, src.data(), w, h, b.x, b.y, b.rw, b.rh, dst.data(), 8, 4));
  }
  EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 0xEE; }));
}

TEST_F(Conversions, FieldModeResizeNeverMixesTheFields) {
  const uint32_t w = 16, h = 12, dw = 24, dh = 18;
  Bytes src(2 * w * h);
  // Even rows are 50 and odd rows 150 in every byte, luma and chroma alike, so any mixing of the
  // fields gives a value in between.
  for (uint32_t y = 0; y < h; ++y) std::fill_n(&src[2 * w * y], 2 * w, static_cast<uint8_t>(y & 1 ? 150 : 50));
  Bytes field(2 * dw * dh), frame(2 * dw * dh);
  ASSERT_TRUE(resize_yuy2(true, src.data(), w, h, 0, 0, w, h, field.data(), dw, dh));
  ASSERT_TRUE(resize_yuy2(false, src.data(), w, h, 0, 0, w, h, frame.data(), dw, dh));
  for (uint32_t y = 0; y < dh; ++y)
    for (uint32_t i = 0; i < 2 * dw; ++i) ASSERT_EQ(field[2 * dw * y + i], y & 1 ? 150 : 50) << y << "," << i;
  // The counter-check: a plain resize of the same picture does blend neighbouring rows, so the
  // test above would notice mixing.
  EXPECT_FALSE(std::all_of(frame.begin(), frame.end(), [](uint8_t v) { return v == 50 || v == 150; }));

  Bytes full(2 * dw * dh), wide(4 * dw * dh, 0xEE);
  // A step of 0 stands for packed rows of 2 * dw bytes, as the comparison with field shows.
  ASSERT_TRUE(resize_yuy2_full(true, src.data(), w, h, full.data(), dw, dh, 0));
  EXPECT_EQ(full, field);
  ASSERT_TRUE(resize_yuy2_full(true, src.data(), w, h, wide.data(), dw, dh, 4 * dw));  // padded rows
  for (uint32_t y = 0; y < dh; ++y) {
    EXPECT_EQ(0, std::memcmp(&wide[4 * dw * y], &field[2 * dw * y], 2 * dw)) << y;
    EXPECT_EQ(wide[4 * dw * y + 2 * dw], 0xEE) << y;
  }
}

TEST_F(Conversions, ResizeYuy2ScalesUniformFramesToUniformFrames) {
  const uint32_t w = 40, h = 30;
  Bytes src = yuy2_fill(w, h, 120, 60, 190);
  // Widths 7 and 1 end each row in half a pair, a luma byte and a U with no V after it.
  const struct {
    uint32_t dw, dh;
  } sizes[] = {{20, 15}, {64, 48}, {7, 5}, {1, 1}};
  for (auto s : sizes) {
    Bytes dst(2 * s.dw * s.dh);
    ASSERT_TRUE(resize_yuy2(false, src.data(), w, h, 2, 2, 30, 20, dst.data(), s.dw, s.dh));
    for (uint32_t i = 0; i < dst.size(); ++i) {
      // Pairs start afresh in each row, so the chroma kind follows from the place in the row. At
      // width 7, byte 15 is place 1 of the second row and holds U, while 15 % 4 = 3 would wrongly
      // expect V.
      const uint32_t j = i % (2 * s.dw);  // position in its row
      const uint8_t want = (j % 2 == 0) ? 120 : ((j % 4 == 1) ? 60 : 190);
      ASSERT_EQ(dst[i], want) << s.dw << "x" << s.dh << " @" << i;
    }
  }
}

Bytes gradient_bgr(uint32_t w, uint32_t h) {
  Bytes f(3 * w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &f[3 * (w * y + x)];
      // Blue climbs from 0 to 255 across the columns and green down the rows; w and h must be at
      // least 2 because of the divisors. Red is constant, so leakage between channels shows.
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      p[2] = 77;
    }
  return f;
}

TEST_F(Conversions, LanczosKeepsFlatAndIdentityImagesExactly) {
  const pvipp::Size s{33, 17};
  Bytes src = random_bytes(3 * 33 * 17, 11);
  Bytes same(src.size());
  // At equal sizes each output pixel falls exactly on a source pixel, where the Lanczos kernel is
  // 1 and its other taps are 0, so even random bytes come back unchanged.
  EXPECT_EQ(resize_lanczos(src.data(), s, 3 * 33, same.data(), s, 3 * 33), 0);
  EXPECT_EQ(same, src);

  Bytes flat(3 * 40 * 30, 93);
  const pvipp::Size d{13, 31};
  Bytes out(3 * 13 * 31);
  // Narrower but taller, so both shrinking and stretching are covered. A flat picture stays flat
  // only if the weights of every output pixel add up to one.
  EXPECT_EQ(resize_lanczos(flat.data(), {40, 30}, 3 * 40, out.data(), d, 3 * 13), 0);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 93; }));
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
  // Two calls with three blocks each make the six.
  EXPECT_GE(kernelsim::allocations(PV_FOURCC("XSVA")), 6u);  // resize_spec, init and work buffer per call
}

TEST_F(Conversions, LanczosDownscaleFollowsAGradient) {
  const uint32_t w = 192, h = 108, dw = 128, dh = 72;
  Bytes src = gradient_bgr(w, h);
  Bytes dst(3 * dw * dh);
  ASSERT_EQ(resize_lanczos(src.data(), {192, 108}, 3 * 192, dst.data(), {128, 72}, 3 * 128), 0);
  // Three pixels at each edge are left out, since there the filter reaches past the picture.
  // Writing y + 3 < dh avoids an unsigned subtraction that could wrap.
  for (uint32_t y = 3; y + 3 < dh; ++y)
    for (uint32_t x = 3; x + 3 < dw; ++x) {
      const uint8_t* p = &dst[3 * (dw * y + x)];
      // Maps pixel centres, not corners: x = 10 gives 10.5 * 1.5 - 0.5 = 15.25 in the source, so
      // blue should be near 15.25 * 255 / 191 = 20.4.
      const double sx = (x + 0.5) * w / dw - 0.5, sy = (y + 0.5) * h / dh - 0.5;
      EXPECT_NEAR(p[0], sx * 255 / (w - 1), 2.0);
      EXPECT_NEAR(p[1], sy * 255 / (h - 1), 2.0);
      EXPECT_EQ(p[2], 77);
    }
}

TEST_F(Conversions, LanczosAllocationFailureFreesEverything) {
  Bytes src(3 * 16 * 16, 1), dst(3 * 8 * 8, 0xEE);
  for (int skip = 0; skip < 3; ++skip) {
    // Lets skip allocations succeed and fails the next one, so the three rounds hit each of the
    // three blocks in turn. In the last round two blocks are already held and must be given back.
    kernelsim::fail_allocations(PV_FOURCC("XSVA"), 1, skip);
    EXPECT_EQ(resize_lanczos(src.data(), {16, 16}, 48, dst.data(), {8, 8}, 24), -4) << skip;
    EXPECT_EQ(kernelsim::live_blocks(), 0u) << skip;
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 0xEE; }));
  }
  // An empty source is an error as well; only the sign of the code is checked.
  EXPECT_LT(resize_lanczos(src.data(), {0, 16}, 48, dst.data(), {8, 8}, 24), 0);
}

TEST_F(Conversions, ResizeRgb24CropsWholePixelsAndKeepsFields) {
  const uint32_t w = 20, h = 12;
  Bytes src = random_bytes(3 * w * h, 21);
  const uint32_t dw = 8, dh = 6;
  Bytes dst(3 * dw * dh);
  // The corner is rounded down to even numbers and the size already equals the target, so the
  // result is a plain copy whose first pixel is at source byte 3 * (20 * 2 + 4) = 132.
  ASSERT_TRUE(resize_rgb24(false, src.data(), w, h, 5, 3, 8, 6, dst.data(), dw, dh));  // -> (4, 2)
  for (uint32_t y = 0; y < dh; ++y)
    EXPECT_EQ(0, std::memcmp(&dst[3 * dw * y], &src[3 * (w * (y + 2) + 4)], 3 * dw)) << y;

  Bytes fields(3 * w * h);
  for (uint32_t y = 0; y < h; ++y) std::fill_n(&fields[3 * w * y], 3 * w, static_cast<uint8_t>(y & 1 ? 150 : 50));
  Bytes out(3 * 30 * 18);
  ASSERT_TRUE(resize_rgb24(true, fields.data(), w, h, 0, 0, w, h, out.data(), 30, 18));
  for (uint32_t y = 0; y < 18; ++y)
    for (uint32_t i = 0; i < 3 * 30; ++i) ASSERT_EQ(out[3 * 30 * y + i], y & 1 ? 150 : 50) << y;
  // 19 + 2 = 21 passes the width of 20, so the call is refused. The count after it shows that
  // neither the finished resizes nor this one keep a block.
  EXPECT_FALSE(resize_rgb24(false, src.data(), w, h, 19, 0, 2, 2, dst.data(), dw, dh));
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
}

// ---------------------------------------------------------------- primitives' memory
TEST_F(Conversions, AllocationCallbacksUseTaggedPoolBlocks) {
  void* a = image_alloc(100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("XSVA")), 1u);
  void* b = image_alloc_n(10, 10);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(image_alloc_n(SIZE_MAX / 2, 3), nullptr);  // count x size overflows
  // a is no longer valid after this line, so b and c are the two blocks counted below, and a must
  // not be freed again.
  void* c = image_realloc(a, 200);  // the old block is freed
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("XSVA")), 2u);
  // With no old block this acts as a plain allocation.
  void* d = image_realloc(nullptr, 8);
  image_free(b);
  image_free(c);
  image_free(d);
  // Freeing null does nothing, and the total still comes out at zero.
  image_free(nullptr);
  EXPECT_EQ(kernelsim::live_blocks(), 0u);

  // After this the primitives' own malloc and free go through the same callbacks: one
  // pvipp::malloc shows up as one block under the image tag.
  install_image_allocator();
  void* e = pvipp::malloc(16);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("XSVA")), 1u);
  pvipp::free(e);
}

}  // namespace
