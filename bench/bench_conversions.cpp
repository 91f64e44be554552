// Conversions of one 1920x1080 frame. Every conversion reports `vs_memcpy`: its time over the
// time of memcpy moving the same traffic (bytes read + bytes written), measured in the same run
// on buffers of the same sizes and in the same cache state.
//
// Two cache states (the argument `cold`): 0 converts the same frame again and again, so source
// and destination stay in the caches; 1 walks a ring of frames much larger than the last-level
// cache, as the capture path does (the card writes each frame by DMA, the pin's buffer is new).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <algorithm>
#include <vector>

#include "AVStreamDriver/CardAccess/video_process.h"

namespace {

constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;
constexpr size_t kPixels = size_t{kW} * kH;
constexpr int kRing = 24;  // frames in the cold ring: several hundred MB per benchmark

// A ring of `count` frames of `bytes` bytes each, filled with pseudo-random bytes (pages touched).
struct Ring {
  Ring(size_t bytes, int count) : frame(bytes), n(count), data(bytes * count) {
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i + 8 <= data.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(&data[i], &x, 8);
    }
  }
  uint8_t* at(int i) { return data.data() + frame * static_cast<size_t>(i % n); }
  size_t frame;
  int n;
  std::vector<uint8_t> data;
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Mean seconds of one memcpy of `bytes` bytes, source and destination walking rings of `n` frames.
double memcpy_seconds(size_t bytes, int n) {
  Ring src(bytes, n), dst(bytes, n);
  const int reps = std::max(40, 2 * n);
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) {
      std::memcpy(dst.at(i), src.at(i), bytes);
      benchmark::ClobberMemory();
    }
    best = std::min(best, seconds_since(t0) / reps);
  }
  return best;
}

using Op = std::function<void(const uint8_t* src, uint8_t* dst)>;

// Times `op` from a source frame of `read_bytes` into a destination of `write_bytes`, hot or
// cold by the benchmark's argument, and adds the traffic counters.
void run(benchmark::State& state, size_t read_bytes, size_t write_bytes, const Op& op) {
  const int n = state.range(0) != 0 ? kRing : 1;
  Ring src(read_bytes, n), dst(write_bytes, n);
  op(src.at(0), dst.at(0));  // warm-up
  int i = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    op(src.at(i), dst.at(i));
    ++i;
    benchmark::ClobberMemory();
  }
  const double per_iter = seconds_since(t0) / state.iterations();
  const size_t traffic = read_bytes + write_bytes;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * traffic));
  state.counters["vs_memcpy"] = per_iter / memcpy_seconds(traffic / 2, n);
}

void BM_yuy2_to_bgr24(benchmark::State& s) {
  run(s, 2 * kPixels, 3 * kPixels, [](const uint8_t* a, uint8_t* b) { yuy2_to_bgr24(a, kW, kH, b); });
}
void BM_yuy2_to_bgr32(benchmark::State& s) {
  run(s, 2 * kPixels, 4 * kPixels, [](const uint8_t* a, uint8_t* b) { yuy2_to_bgr32(a, kW, kH, b); });
}
void BM_yuy2_to_nv12(benchmark::State& s) {
  run(s, 2 * kPixels, kPixels * 3 / 2, [](const uint8_t* a, uint8_t* b) { yuy2_to_nv12(a, kW, kH, b); });
}
void BM_yuy2_to_i420(benchmark::State& s) {
  run(s, 2 * kPixels, kPixels * 3 / 2, [](const uint8_t* a, uint8_t* b) { yuy2_to_i420(a, kW, kH, b); });
}
void BM_yuy2_to_yv12(benchmark::State& s) {
  run(s, 2 * kPixels, kPixels * 3 / 2, [](const uint8_t* a, uint8_t* b) { yuy2_to_yv12(a, kW, kH, b); });
}
void BM_mirror_yuy2_lr(benchmark::State& s) {
  run(s, 2 * kPixels, 2 * kPixels, [](const uint8_t* a, uint8_t* b) { mirror_yuy2(a, b, kW, kH, 1); });
}
void BM_mirror_yuy2_ud(benchmark::State& s) {
  run(s, 2 * kPixels, 2 * kPixels, [](const uint8_t* a, uint8_t* b) { mirror_yuy2(a, b, kW, kH, 2); });
}
void BM_mirror_bgr24_lr(benchmark::State& s) {
  run(s, 3 * kPixels, 3 * kPixels, [](const uint8_t* a, uint8_t* b) { mirror_bgr24(a, b, kW, kH, 1); });
}
void BM_mirror_bgr24_ud(benchmark::State& s) {
  run(s, 3 * kPixels, 3 * kPixels, [](const uint8_t* a, uint8_t* b) { mirror_bgr24(a, b, kW, kH, 2); });
}
void BM_mirror_bgr32(benchmark::State& s) {
  run(s, 4 * kPixels, 4 * kPixels, [](const uint8_t* a, uint8_t* b) { mirror_bgr32(a, b, kW, kH); });
}
void BM_yuy2_fill_from_bgra(benchmark::State& s) {
  run(s, 4 * kPixels, 2 * kPixels, [](const uint8_t* a, uint8_t* b) { yuy2_fill_from_bgra(b, kW, kH, a); });
}
void BM_deinterlace_blend(benchmark::State& s) {
  run(s, 2 * kPixels, 2 * kPixels,
      [](const uint8_t* a, uint8_t* b) { deinterlace_blend(b, a, 2 * kW, 2 * kW, 2 * kW, kH); });
}
void BM_resize_lanczos(benchmark::State& s) {
  const pvipp::Size src{static_cast<int>(kW), static_cast<int>(kH)};
  const pvipp::Size dst{1280, 720};
  run(s, 3 * kPixels, 3 * 1280 * 720,
      [&](const uint8_t* a, uint8_t* b) { resize_lanczos(a, src, 3 * kW, b, dst, 3 * 1280); });
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * kPixels));  // source pixels
}

// memcpy of the traffic of the BGR24 conversion, for the table.
void BM_memcpy(benchmark::State& state) {
  const size_t bytes = 5 * kPixels / 2;
  const int n = state.range(0) != 0 ? kRing : 1;
  Ring src(bytes, n), dst(bytes, n);
  int i = 0;
  for (auto _ : state) {
    std::memcpy(dst.at(i), src.at(i), bytes);
    ++i;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * bytes));
}

#define PLIVEX_BENCH(fn) BENCHMARK(fn)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()
PLIVEX_BENCH(BM_yuy2_to_bgr24);
PLIVEX_BENCH(BM_yuy2_to_bgr32);
PLIVEX_BENCH(BM_yuy2_to_nv12);
PLIVEX_BENCH(BM_yuy2_to_i420);
PLIVEX_BENCH(BM_yuy2_to_yv12);
PLIVEX_BENCH(BM_mirror_yuy2_lr);
PLIVEX_BENCH(BM_mirror_yuy2_ud);
PLIVEX_BENCH(BM_mirror_bgr24_lr);
PLIVEX_BENCH(BM_mirror_bgr24_ud);
PLIVEX_BENCH(BM_mirror_bgr32);
PLIVEX_BENCH(BM_yuy2_fill_from_bgra);
PLIVEX_BENCH(BM_deinterlace_blend);
PLIVEX_BENCH(BM_resize_lanczos);
PLIVEX_BENCH(BM_memcpy);

}  // namespace

BENCHMARK_MAIN();
