// How the colour conversions store: the capture-destination scope and the last-level cache figure
// decide between ordinary and non-temporal stores, and the bytes are the same either way.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Ipp/pvipp.h"
#include "Platform/Ipp/pvipp_sim.h"

namespace {

using pvipp::VectorPath;

std::vector<VectorPath> runnable_paths() {
  std::vector<VectorPath> paths;
  for (VectorPath p : {VectorPath::Scalar, VectorPath::Avx2, VectorPath::Avx512}) {
    if (pvipp::vector_path_available(p)) paths.push_back(p);
  }
  return paths;
}

struct ResetPath {
  ~ResetPath() { pvipp::reset_vector_path(); }
};

// One conversion of each kind over a small image (odd width, so the scalar tail runs as well),
// its destination 64-byte aligned and written bottom-up.
struct Conversion {
  const char* name;
  int src_bpp, dst_bpp;
  pvipp::Status (*run)(const uint8_t* s, int ss, uint8_t* d, int ds, pvipp::Size z);
};
const Conversion kConversions[] = {
    {"4:2:2 to BGR24", 2, 3,
     [](const uint8_t* s, int ss, uint8_t* d, int ds, pvipp::Size z) { return pvipp::ycbcr422_to_bgr_c2c3(s, ss, d, ds, z); }},
    {"4:2:2 to BGRA", 2, 4,
     [](const uint8_t* s, int ss, uint8_t* d, int ds, pvipp::Size z) {
       return pvipp::ycbcr422_to_bgra_c2c4(s, ss, d, ds, z, 0x40);
     }},
    {"BGR24 to 4:2:2", 3, 2,
     [](const uint8_t* s, int ss, uint8_t* d, int ds, pvipp::Size z) { return pvipp::bgr_to_ycbcr422_c3c2(s, ss, d, ds, z); }},
    {"BGRA to 4:2:2", 4, 2,
     [](const uint8_t* s, int ss, uint8_t* d, int ds, pvipp::Size z) { return pvipp::bgra_to_ycbcr422_c4c2(s, ss, d, ds, z); }},
};

constexpr int kW = 259, kH = 6, kStepPad = 61;  // steps rounded up to 64 bytes

std::vector<uint8_t> convert(const Conversion& c, const std::vector<uint8_t>& src, bool* streamed) {
  const int src_step = kW * c.src_bpp, dst_step = (kW * c.dst_bpp + kStepPad) / 64 * 64;
  const size_t bytes = size_t(dst_step) * kH;
  std::unique_ptr<uint8_t, decltype(&std::free)> dst(static_cast<uint8_t*>(std::aligned_alloc(64, bytes)), &std::free);
  std::memset(dst.get(), 0xA5, bytes);
  EXPECT_EQ(c.run(src.data(), src_step, dst.get() + size_t(dst_step) * (kH - 1), -dst_step, {kW, kH}), pvipp::kStsOk);
  *streamed = pvipp::last_conversion_streamed();
  return std::vector<uint8_t>(dst.get(), dst.get() + bytes);
}

// The destination is small, so the size rule alone keeps ordinary stores; inside the scope every
// conversion streams on every path, and its bytes equal the ordinary ones.
TEST(StorePolicy, CaptureScopeStreamsEveryConversionOnEveryPathWithTheSameBytes) {
  const size_t small = size_t(kW) * kH * 4;
  ASSERT_TRUE(pvipp::last_level_cache_bytes() == 0 || pvipp::last_level_cache_bytes() > small);
  std::vector<uint8_t> src(size_t(kW) * kH * 4);
  std::mt19937 rng(7);
  for (auto& b : src) b = static_cast<uint8_t>(rng());
  ResetPath reset;
  for (VectorPath path : runnable_paths()) {
    ASSERT_TRUE(pvipp::force_vector_path(path));
    for (const Conversion& c : kConversions) {
      SCOPED_TRACE(testing::Message() << pvipp::vector_path_name(path) << " " << c.name);
      bool streamed = true;
      const auto ordinary = convert(c, src, &streamed);
      EXPECT_FALSE(streamed);
      {
        const pvipp::CaptureDestinationScope capture;
        const auto streaming = convert(c, src, &streamed);
        EXPECT_TRUE(streamed);
        EXPECT_TRUE(streaming == ordinary);
      }
      convert(c, src, &streamed);
      EXPECT_FALSE(streamed) << "after the scope";
    }
  }
}

TEST(StorePolicy, ScopesNestAndBelongToTheirThread) {
  EXPECT_FALSE(pvipp::in_capture_destination_scope());
  {
    const pvipp::CaptureDestinationScope outer;
    {
      const pvipp::CaptureDestinationScope inner;
      EXPECT_TRUE(pvipp::in_capture_destination_scope());
    }
    EXPECT_TRUE(pvipp::in_capture_destination_scope()) << "the outer scope still holds";
    bool other = true;
    std::thread([&] { other = pvipp::in_capture_destination_scope(); }).join();
    EXPECT_FALSE(other);
  }
  EXPECT_FALSE(pvipp::in_capture_destination_scope());
}

// Forced policies of the test controls win over the scope.
TEST(StorePolicy, ForcedOrdinaryStoresHoldInsideTheScope) {
  std::vector<uint8_t> src(size_t(kW) * kH * 4, 0x80);
  const pvipp::CaptureDestinationScope capture;
  pvipp::force_store_policy(pvipp::StorePolicy::Ordinary);
  bool streamed = true;
  convert(kConversions[0], src, &streamed);
  pvipp::force_store_policy(pvipp::StorePolicy::Auto);
  EXPECT_FALSE(streamed);
}

// AMD's legacy L2/L3 leaf: sizes by its fields, none where the associativity says disabled, and
// no figure at all for an L3 whose fields are to be read from the deterministic leaf.
TEST(StorePolicy, LegacyCacheLeafSizes) {
  struct Case {
    const char* name;
    unsigned ecx, edx;
    size_t bytes;
  } cases[] = {
      {"L2 512 KB 8-way, L3 32 MB 32-way", 0x02006140u, (64u << 18) | 0xA040u, size_t{32} << 20},
      {"L2 1 MB, L3 disabled", 0x04006140u, 0x00000040u, size_t{1} << 20},
      {"L2 1 MB, L3 fields in 0x8000001D", 0x04006140u, 0x0FE09140u, 0},
      {"L2 fields in 0x8000001D, L3 16 MB", 0x04009140u, (32u << 18) | 0x6040u, size_t{16} << 20},
      {"no L2, no L3", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pvipp::legacy_leaf_cache_bytes(c.ecx, c.edx), c.bytes);
  }
}

}  // namespace
