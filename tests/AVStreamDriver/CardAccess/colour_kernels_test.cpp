// The 4:2:2 <-> BGR colour kernels and the planar 4:2:0 repack on every vector path this machine
// runs: every 8-bit input against the floating-point BT.601 studio-range reference, the paths
// against each other, the one-pass bottom-up writers against convert-then-flip, the repack against
// its definition, and odd widths, row tails, padded and negative steps with both store kinds.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "AVStreamDriver/CardAccess/video_process.h"
#include "Platform/Ipp/bt601.h"
#include "Platform/Ipp/pvipp.h"
#include "Platform/Ipp/pvipp_sim.h"

namespace {

using pvipp::StorePolicy;
using pvipp::VectorPath;
namespace bt = pvipp::bt601;

std::vector<VectorPath> runnable_paths() {
  std::vector<VectorPath> paths;
  for (VectorPath p : {VectorPath::Scalar, VectorPath::Avx2, VectorPath::Avx512}) {
    if (pvipp::vector_path_available(p)) paths.push_back(p);
  }
  return paths;
}

// Runs the conversions on one path and store policy while in scope.
class OnPath {
 public:
  OnPath(VectorPath path, StorePolicy policy = StorePolicy::Auto) {
    EXPECT_TRUE(pvipp::force_vector_path(path));
    pvipp::force_store_policy(policy);
  }
  ~OnPath() {
    pvipp::reset_vector_path();
    pvipp::force_store_policy(StorePolicy::Auto);
  }
  OnPath(const OnPath&) = delete;
  OnPath& operator=(const OnPath&) = delete;
};

// 64-byte aligned bytes, so that non-temporal stores take their aligned path.
struct Aligned {
  explicit Aligned(size_t n)
      : size(n), p(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64)), &std::free) {}
  uint8_t* data() { return p.get(); }
  bool operator==(const Aligned& o) const { return size == o.size && std::memcmp(p.get(), o.p.get(), size) == 0; }
  size_t size;
  std::unique_ptr<uint8_t, decltype(&std::free)> p;
};

void fill_random(uint8_t* p, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

// ---------------------------------------------------------------- reference
double clamp255(double v) { return std::clamp(v, 0.0, 255.0); }

void ref_bgr(int y, int u, int v, double out[3]) {
  const double l = bt::kY * (y - 16);
  out[0] = clamp255(l + bt::kUtoB * (u - 128));
  out[1] = clamp255(l + bt::kUtoG * (u - 128) + bt::kVtoG * (v - 128));
  out[2] = clamp255(l + bt::kVtoR * (v - 128));
}

double ref_y(double b, double g, double r) { return 16 + bt::kRtoY * r + bt::kGtoY * g + bt::kBtoY * b; }
double ref_u(double b, double g, double r) { return 128 + bt::kRtoU * r + bt::kGtoU * g + bt::kBtoU * b; }
double ref_v(double b, double g, double r) { return 128 + bt::kRtoV * r + bt::kGtoV * g + bt::kBtoV * b; }

// Largest distance seen, with the first input that showed it.
struct Worst {
  double error = 0;
  uint32_t input = 0;
  void see(double out, double ref, uint32_t in) {
    const double e = std::fabs(out - ref);
    if (e > error) {
      error = e;
      input = in;
    }
  }
};

// ---------------------------------------------------------------- every input
// Every (Y, Cb, Cr): one row of 128 pairs per (Cb, Cr), the pairs holding Y = 0..255. The
// reference is computed once per input and each path's 24-bit and 32-bit results are held to it.
TEST(ColourKernels, EveryYuvInputWithinOneOfTheReferenceOnEveryPath) {
  const int w = 256, h = 65536;
  const size_t pixels = size_t{w} * h;
  std::vector<uint8_t> src(2 * pixels);
  for (uint32_t row = 0; row < uint32_t(h); ++row) {
    uint8_t* s = &src[2 * w * size_t{row}];
    for (int x = 0; x < w; x += 2) {
      s[2 * x] = static_cast<uint8_t>(x);
      s[2 * x + 1] = static_cast<uint8_t>(row >> 8);
      s[2 * x + 2] = static_cast<uint8_t>(x + 1);
      s[2 * x + 3] = static_cast<uint8_t>(row & 0xFF);
    }
  }
  const auto paths = runnable_paths();
  std::vector<std::vector<uint8_t>> bgr(paths.size()), bgra(paths.size());
  for (size_t k = 0; k < paths.size(); ++k) {
    OnPath on(paths[k]);
    bgr[k].resize(3 * pixels);
    bgra[k].resize(4 * pixels);
    ASSERT_EQ(pvipp::ycbcr422_to_bgr_c2c3(src.data(), 2 * w, bgr[k].data(), 3 * w, {w, h}), pvipp::kStsOk);
    ASSERT_EQ(pvipp::ycbcr422_to_bgra_c2c4(src.data(), 2 * w, bgra[k].data(), 4 * w, {w, h}, 0x7F), pvipp::kStsOk);
  }
  std::vector<Worst> worst(paths.size());
  bool alpha_ok = true;
  for (size_t i = 0; i < pixels; ++i) {
    const int row = static_cast<int>(i / w);
    const int y = static_cast<int>(i % w), u = row >> 8, v = row & 0xFF;
    double ref[3];
    ref_bgr(y, u, v, ref);
    const uint32_t in = uint32_t(y) << 16 | uint32_t(u) << 8 | uint32_t(v);
    for (size_t k = 0; k < paths.size(); ++k) {
      for (int c = 0; c < 3; ++c) {
        worst[k].see(bgr[k][3 * i + c], ref[c], in);
        worst[k].see(bgra[k][4 * i + c], ref[c], in);
      }
      alpha_ok &= bgra[k][4 * i + 3] == 0x7F;
    }
  }
  for (size_t k = 0; k < paths.size(); ++k) {
    SCOPED_TRACE(pvipp::vector_path_name(paths[k]));
    EXPECT_LE(worst[k].error, 1.0) << "Y Cb Cr 0x" << std::hex << worst[k].input;
    EXPECT_TRUE(bgr[k] == bgr[0]) << "differs from the scalar path";
  }
  EXPECT_TRUE(alpha_ok);
}

// Every (B, G, R), as 24-bit and as 32-bit pixels (alpha random), in three images of 2^24
// pixels: one where pixel i is colour i, so each pair holds two neighbouring colours, and two
// where each pair holds one colour twice. Y of each pixel and the pair's chroma (of the pair's
// mean colour) are held to the reference.
TEST(ColourKernels, EveryBgrInputWithinOneOfTheReferenceOnEveryPath) {
  const int w = 4096, h = 4096;
  const size_t pixels = size_t{w} * h;
  const auto paths = runnable_paths();
  std::vector<Worst> worst(paths.size());
  std::vector<uint8_t> bgr(3 * pixels), bgra(4 * pixels);
  std::vector<std::vector<uint8_t>> out3(paths.size()), out4(paths.size());
  std::mt19937 rng(5);
  for (int image = 0; image < 3; ++image) {
    SCOPED_TRACE(image);
    auto colour = [image](uint32_t i) { return image == 0 ? i : ((uint32_t(image) - 1) << 23) + i / 2; };
    for (uint32_t i = 0; i < pixels; ++i) {
      const uint32_t c = colour(i);
      for (int k = 0; k < 3; ++k) bgr[3 * i + k] = bgra[4 * i + k] = static_cast<uint8_t>(c >> (8 * k));
      bgra[4 * i + 3] = static_cast<uint8_t>(rng());
    }
    for (size_t k = 0; k < paths.size(); ++k) {
      OnPath on(paths[k]);
      out3[k].resize(2 * pixels);
      out4[k].resize(2 * pixels);
      ASSERT_EQ(pvipp::bgr_to_ycbcr422_c3c2(bgr.data(), 3 * w, out3[k].data(), 2 * w, {w, h}), pvipp::kStsOk);
      ASSERT_EQ(pvipp::bgra_to_ycbcr422_c4c2(bgra.data(), 4 * w, out4[k].data(), 2 * w, {w, h}), pvipp::kStsOk);
    }
    for (uint32_t i = 0; i < pixels; i += 2) {
      const uint32_t c0 = colour(i), c1 = colour(i + 1);
      const double b0 = c0 & 0xFF, g0 = (c0 >> 8) & 0xFF, r0 = c0 >> 16;
      const double b1 = c1 & 0xFF, g1 = (c1 >> 8) & 0xFF, r1 = c1 >> 16;
      const double b = (b0 + b1) / 2, g = (g0 + g1) / 2, r = (r0 + r1) / 2;
      const double ref[4] = {ref_y(b0, g0, r0), ref_u(b, g, r), ref_y(b1, g1, r1), ref_v(b, g, r)};
      for (size_t k = 0; k < paths.size(); ++k) {
        for (int c = 0; c < 4; ++c) {
          worst[k].see(out3[k][2 * size_t{i} + c], ref[c], c0);
          worst[k].see(out4[k][2 * size_t{i} + c], ref[c], c0);
        }
      }
    }
    for (size_t k = 0; k < paths.size(); ++k) {
      SCOPED_TRACE(pvipp::vector_path_name(paths[k]));
      EXPECT_TRUE(out3[k] == out3[0]) << "differs from the scalar path";
      EXPECT_TRUE(out4[k] == out3[0]) << "32-bit source differs from the 24-bit one";
    }
  }
  for (size_t k = 0; k < paths.size(); ++k) {
    SCOPED_TRACE(pvipp::vector_path_name(paths[k]));
    EXPECT_LE(worst[k].error, 1.0) << "pair from BGR 0x" << std::hex << worst[k].input;
  }
}

// ---------------------------------------------------------------- orientation
// The driver's one-pass bottom-up writers give the bytes of a top-down conversion followed by a
// flip, on every path and with either store kind (frames 64-byte aligned, as capture buffers are).
TEST(ColourKernels, FullHdBottomUpEqualsConvertThenFlip) {
  const uint32_t w = 1920, h = 1080;
  const int iw = int(w), ih = int(h);
  const pvipp::Size size{iw, ih};
  Aligned yuy2(2 * w * h), bgr(3 * w * h), bgra(4 * w * h);
  fill_random(yuy2.data(), yuy2.size, 1);
  fill_random(bgr.data(), bgr.size, 2);
  fill_random(bgra.data(), bgra.size, 3);
  for (VectorPath path : runnable_paths()) {
    for (StorePolicy policy : {StorePolicy::Ordinary, StorePolicy::NonTemporal}) {
      SCOPED_TRACE(testing::Message() << pvipp::vector_path_name(path) << (policy == StorePolicy::Ordinary ? " ordinary" : " streaming"));
      OnPath on(path, policy);
      Aligned ref3(3 * w * h), out3(3 * w * h);
      ASSERT_EQ(pvipp::ycbcr422_to_bgr_c2c3(yuy2.data(), 2 * iw, ref3.data(), 3 * iw, size), pvipp::kStsOk);
      ASSERT_EQ(pvipp::mirror_inplace(ref3.data(), 3 * iw, size, 3, pvipp::Axis::Horizontal), pvipp::kStsOk);
      yuy2_to_bgr24(yuy2.data(), w, h, out3.data());
      EXPECT_TRUE(out3 == ref3) << "BGR24";

      Aligned ref4(4 * w * h), out4(4 * w * h);
      ASSERT_EQ(pvipp::ycbcr422_to_bgra_c2c4(yuy2.data(), 2 * iw, ref4.data(), 4 * iw, size, 255), pvipp::kStsOk);
      ASSERT_EQ(pvipp::mirror_inplace(ref4.data(), 4 * iw, size, 4, pvipp::Axis::Horizontal), pvipp::kStsOk);
      yuy2_to_bgr32(yuy2.data(), w, h, out4.data());
      EXPECT_TRUE(out4 == ref4) << "BGR32";

      Aligned ref2(2 * w * h), out2(2 * w * h);
      ASSERT_EQ(pvipp::bgra_to_ycbcr422_c4c2(bgra.data(), 4 * iw, ref2.data(), 2 * iw, size), pvipp::kStsOk);
      ASSERT_EQ(pvipp::mirror_inplace(ref2.data(), 2 * iw, size, 2, pvipp::Axis::Horizontal), pvipp::kStsOk);
      yuy2_fill_from_bgra(out2.data(), w, h, bgra.data());
      EXPECT_TRUE(out2 == ref2) << "fill from BGRA";

      ASSERT_EQ(pvipp::bgr_to_ycbcr422_c3c2(bgr.data(), 3 * iw, ref2.data(), 2 * iw, size), pvipp::kStsOk);
      ASSERT_EQ(pvipp::mirror_inplace(ref2.data(), 2 * iw, size, 2, pvipp::Axis::Horizontal), pvipp::kStsOk);
      yuy2_fill_from_bgr24(out2.data(), w, h, bgr.data(), true);
      EXPECT_TRUE(out2 == ref2) << "fill from BGR24";
    }
  }
}

// ---------------------------------------------------------------- sizes and steps
// Source and destination rows of a case: `width` pixels, steps padded by `pad` bytes, addressed
// from the last row when `bottom_up`, the source starting `offset` bytes into its buffer.
struct Layout {
  int width, height, pad, offset;
  bool bottom_up;
};

// A destination whose padding and surroundings hold a pattern that must survive.
struct Guarded {
  Guarded(const Layout& l, int bpp) : step(l.width * bpp + l.pad), bytes(size_t(step) * l.height + 128, 0xA5) {}
  uint8_t* first_row(const Layout& l) { return bytes.data() + 64 + (l.bottom_up ? size_t(step) * (l.height - 1) : 0); }
  int signed_step(const Layout& l) const { return l.bottom_up ? -step : step; }
  int step;
  std::vector<uint8_t> bytes;
};

// Widths around every vector step (16, 32 and 64 pixels) and its tails; pads that misalign rows.
std::vector<Layout> layouts() {
  std::vector<Layout> out;
  const int widths[] = {1, 2, 3, 5, 15, 16, 17, 18, 31, 32, 33, 34, 63, 64, 65, 66, 127, 129, 130, 200};
  for (int w : widths) {
    out.push_back({w, 3, 0, 0, false});
    out.push_back({w, 2, 7, 1, true});
    out.push_back({w, 3, 64, 3, false});
    out.push_back({w, 1, 0, 0, true});
  }
  return out;
}

// Converts `src` by layout on the given path; returns the whole guarded destination.
template <typename Convert>
std::vector<uint8_t> run_case(const Layout& l, int src_bpp, int dst_bpp, const std::vector<uint8_t>& src_bytes,
                              Convert convert) {
  const int src_step = l.width * src_bpp + l.pad;
  const uint8_t* s = src_bytes.data() + l.offset;
  Guarded d(l, dst_bpp);
  EXPECT_EQ(convert(s, src_step, d.first_row(l), d.signed_step(l), pvipp::Size{l.width, l.height}), pvipp::kStsOk);
  // Every byte outside the rows' pixels keeps the pattern.
  for (int y = 0; y < l.height; ++y) {
    const uint8_t* r = d.bytes.data() + 64 + size_t(d.step) * y;
    for (int b = l.width * dst_bpp; b < d.step; ++b) EXPECT_EQ(r[b], 0xA5) << "row " << y << " pad byte " << b;
  }
  for (int b = 0; b < 64; ++b) EXPECT_EQ(d.bytes[b], 0xA5);
  for (size_t b = d.bytes.size() - 64; b < d.bytes.size(); ++b) EXPECT_EQ(d.bytes[b], 0xA5);
  return d.bytes;
}

TEST(ColourKernels, OddWidthsTailsAndStepsGiveTheScalarBytesOnEveryPath) {
  for (const Layout& l : layouts()) {
    SCOPED_TRACE(testing::Message() << l.width << "x" << l.height << " pad " << l.pad
                                    << (l.bottom_up ? " bottom-up" : ""));
    const size_t rows = size_t(l.height);
    std::vector<uint8_t> yuy2(l.offset + (2 * l.width + l.pad) * rows), bgr(l.offset + (3 * l.width + l.pad) * rows),
        bgra(l.offset + (4 * l.width + l.pad) * rows);
    fill_random(yuy2.data(), yuy2.size(), l.width);
    fill_random(bgr.data(), bgr.size(), l.width + 1);
    fill_random(bgra.data(), bgra.size(), l.width + 2);
    auto all = [&] {
      std::vector<std::vector<uint8_t>> r;
      r.push_back(run_case(l, 2, 3, yuy2, [](const uint8_t* s, int ss, uint8_t* d, int ds, pvipp::Size z) {
        return pvipp::ycbcr422_to_bgr_c2c3(s, ss, d, ds, z);
      }));
      r.push_back(run_case(l, 2, 4, yuy2, [](const uint8_t* s, int ss, uint8_t* d, int ds, pvipp::Size z) {
        return pvipp::ycbcr422_to_bgra_c2c4(s, ss, d, ds, z, 200);
      }));
      r.push_back(run_case(l, 3, 2, bgr, [](const uint8_t* s, int ss, uint8_t* d, int ds, pvipp::Size z) {
        return pvipp::bgr_to_ycbcr422_c3c2(s, ss, d, ds, z);
      }));
      r.push_back(run_case(l, 4, 2, bgra, [](const uint8_t* s, int ss, uint8_t* d, int ds, pvipp::Size z) {
        return pvipp::bgra_to_ycbcr422_c4c2(s, ss, d, ds, z);
      }));
      return r;
    };
    std::vector<std::vector<uint8_t>> scalar;
    {
      OnPath on(VectorPath::Scalar);
      scalar = all();
    }
    for (VectorPath path : runnable_paths()) {
      for (StorePolicy policy : {StorePolicy::Ordinary, StorePolicy::NonTemporal}) {
        SCOPED_TRACE(pvipp::vector_path_name(path));
        OnPath on(path, policy);
        const auto got = all();
        for (size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(got[k] == scalar[k]) << "conversion " << k;
      }
    }
  }
}

// ---------------------------------------------------------------- planar 4:2:0
// Y, Cb and Cr planes of a case, each row padded by `pad` bytes, in one buffer with guard bytes
// before, between and after the planes.
struct Planes {
  Planes(int w, int h, int pad, size_t align = 1)
      : step{w + pad, w / 2 + pad, w / 2 + pad},
        rows{h, h / 2, h / 2},
        buffer(64 + plane_bytes(0) + 64 + plane_bytes(1) + 64 + plane_bytes(2) + 64 + 3 * align) {
    size_t at = 64;
    for (int p = 0; p < 3; ++p) {
      at = (at + align - 1) / align * align;
      offset[p] = at;
      at += plane_bytes(p) + 64;
    }
    std::fill(buffer.begin(), buffer.end(), uint8_t{0xA5});
  }
  size_t plane_bytes(int p) const { return size_t(step[p]) * rows[p]; }
  uint8_t* plane(int p) { return buffer.data() + offset[p]; }
  uint8_t* at(int p, int x, int y) { return plane(p) + size_t(step[p]) * y + x; }
  int step[3];
  int rows[3];
  size_t offset[3] = {};
  std::vector<uint8_t> buffer;
};

// The repack on the current path of a source of `w` x `h` with rows `src_step` apart.
std::vector<uint8_t> repack_420(const uint8_t* src, int src_step, int w, int h, int pad, size_t align) {
  Planes out(w, h, pad, align);
  uint8_t* dst[3] = {out.plane(0), out.plane(1), out.plane(2)};
  EXPECT_EQ(pvipp::ycbcr422_to_420_p3(src, src_step, dst, out.step, {w, h}), pvipp::kStsOk);
  return out.buffer;
}

// Its definition: luma copied, chroma the rounded mean of each row pair's, padding untouched.
std::vector<uint8_t> expected_420(const uint8_t* src, int src_step, int w, int h, int pad, size_t align) {
  Planes out(w, h, pad, align);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) *out.at(0, x, y) = src[size_t(src_step) * y + 2 * x];
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x)
      for (int c = 0; c < 2; ++c) {
        const uint8_t* s0 = src + size_t(src_step) * 2 * y + 4 * x + 1 + 2 * c;
        *out.at(1 + c, x, y) = static_cast<uint8_t>((s0[0] + s0[src_step] + 1) / 2);
      }
  return out.buffer;
}

TEST(ColourKernels, PlanarRepackIsLumaAndTheRoundedMeanOfEachRowPairsChromaOnEveryPath) {
  struct Case {
    int width, height, pad, offset;
    size_t align;
  };
  std::vector<Case> cases = {{1920, 1080, 0, 0, 64}, {1920, 6, 64, 0, 64}};
  for (const Layout& l : layouts()) cases.push_back({l.width, l.height, l.pad, l.offset, 1});
  for (int w : {255, 256, 258, 383}) cases.push_back({w, 5, 3, 1, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pad " << c.pad);
    const int src_step = 2 * c.width + c.pad;
    std::vector<uint8_t> yuy2(c.offset + size_t(src_step) * c.height);
    fill_random(yuy2.data(), yuy2.size(), c.width * 7 + c.height);
    const uint8_t* src = yuy2.data() + c.offset;
    const auto want = expected_420(src, src_step, c.width, c.height, c.pad, c.align);
    for (VectorPath path : runnable_paths()) {
      for (StorePolicy policy : {StorePolicy::Ordinary, StorePolicy::NonTemporal}) {
        SCOPED_TRACE(testing::Message() << pvipp::vector_path_name(path) << (policy == StorePolicy::Ordinary ? " ordinary" : " streaming"));
        OnPath on(path, policy);
        EXPECT_TRUE(repack_420(src, src_step, c.width, c.height, c.pad, c.align) == want);
      }
    }
  }
}

// Sources that end at the last byte before an unmapped page: no path reads past its rows.
TEST(ColourKernels, SourcesEndingAtAnUnmappedPageAreNotReadPast) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t span = 16 * page;
  void* m = mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  uint8_t* base = static_cast<uint8_t*>(m);
  ASSERT_EQ(mprotect(base + span, page, PROT_NONE), 0);
  fill_random(base, span, 9);
  for (VectorPath path : runnable_paths()) {
    OnPath on(path, StorePolicy::Ordinary);
    for (int w : {2, 17, 18, 34, 35, 64, 66, 98, 130, 257}) {
      SCOPED_TRACE(testing::Message() << pvipp::vector_path_name(path) << " width " << w);
      const int h = 3;
      std::vector<uint8_t> dst(4 * size_t(w) * h);
      for (int bpp : {2, 3, 4}) {
        const uint8_t* src = base + span - size_t(bpp) * w * h;
        const pvipp::Size size{w, h};
        if (bpp == 2) {
          EXPECT_EQ(pvipp::ycbcr422_to_bgr_c2c3(src, 2 * w, dst.data(), 3 * w, size), pvipp::kStsOk);
          EXPECT_EQ(pvipp::ycbcr422_to_bgra_c2c4(src, 2 * w, dst.data(), 4 * w, size, 255), pvipp::kStsOk);
          repack_420(src, 2 * w, w, h, 0, 1);
        } else if (bpp == 3) {
          EXPECT_EQ(pvipp::bgr_to_ycbcr422_c3c2(src, 3 * w, dst.data(), 2 * w, size), pvipp::kStsOk);
        } else {
          EXPECT_EQ(pvipp::bgra_to_ycbcr422_c4c2(src, 4 * w, dst.data(), 2 * w, size), pvipp::kStsOk);
        }
      }
    }
  }
  munmap(m, span + page);
}

TEST(ColourKernels, TheBestPathOfTheProcessorRunsByDefault) {
  const auto paths = runnable_paths();
  EXPECT_EQ(pvipp::vector_path(), paths.back());
}

}  // namespace
