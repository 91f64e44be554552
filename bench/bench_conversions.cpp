// Conversions of one 1920x1080 frame. Every conversion reports `vs_memcpy`: its time over the
// time of memcpy moving the same traffic (bytes read + bytes written), measured in the same run
// on buffers of the same sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "AVStreamDriver/video_process.h"

namespace {

constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;
constexpr size_t kPixels = size_t{kW} * kH;

std::vector<uint8_t> random_frame(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  std::mt19937 rng(7);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Mean seconds of one memcpy of `bytes` bytes between two buffers, after a warm-up.
double memcpy_seconds(size_t bytes) {
  std::vector<uint8_t> a = random_frame(bytes), b(bytes);
  for (int i = 0; i < 3; ++i) std::memcpy(b.data(), a.data(), bytes);
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    constexpr int kReps = 20;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kReps; ++i) {
      std::memcpy(b.data(), a.data(), bytes);
      benchmark::DoNotOptimize(b.data());
      benchmark::ClobberMemory();
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kReps;
    best = std::min(best, s);
  }
  return best;
}

// Runs `op` in the timed loop and adds the traffic counters.
void run(benchmark::State& state, size_t read_bytes, size_t write_bytes, const std::function<void()>& op) {
  op();  // warm-up: pages touched, buffers in place
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    op();
    benchmark::ClobberMemory();
  }
  const double per_iter =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / state.iterations();
  const size_t traffic = read_bytes + write_bytes;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * traffic));
  state.counters["vs_memcpy"] = per_iter / memcpy_seconds(traffic / 2);
}

struct Frames {
  std::vector<uint8_t> yuy2 = random_frame(2 * kPixels);
  std::vector<uint8_t> bgr24 = random_frame(3 * kPixels);
  std::vector<uint8_t> bgra = random_frame(4 * kPixels);
  std::vector<uint8_t> out = std::vector<uint8_t>(4 * kPixels);
};
Frames& frames() {
  static Frames f;
  return f;
}

void BM_yuy2_to_bgr24(benchmark::State& s) {
  auto& f = frames();
  run(s, 2 * kPixels, 3 * kPixels, [&] { yuy2_to_bgr24(f.yuy2.data(), kW, kH, f.out.data()); });
}
void BM_yuy2_to_bgr32(benchmark::State& s) {
  auto& f = frames();
  run(s, 2 * kPixels, 4 * kPixels, [&] { yuy2_to_bgr32(f.yuy2.data(), kW, kH, f.out.data()); });
}
void BM_yuy2_to_nv12(benchmark::State& s) {
  auto& f = frames();
  run(s, 2 * kPixels, kPixels * 3 / 2, [&] { yuy2_to_nv12(f.yuy2.data(), kW, kH, f.out.data()); });
}
void BM_yuy2_to_i420(benchmark::State& s) {
  auto& f = frames();
  run(s, 2 * kPixels, kPixels * 3 / 2, [&] { yuy2_to_i420(f.yuy2.data(), kW, kH, f.out.data()); });
}
void BM_yuy2_to_yv12(benchmark::State& s) {
  auto& f = frames();
  run(s, 2 * kPixels, kPixels * 3 / 2, [&] { yuy2_to_yv12(f.yuy2.data(), kW, kH, f.out.data()); });
}
void BM_mirror_yuy2(benchmark::State& s) {
  auto& f = frames();
  const auto mode = static_cast<uint32_t>(s.range(0));
  run(s, 2 * kPixels, 2 * kPixels, [&] { mirror_yuy2(f.yuy2.data(), f.out.data(), kW, kH, mode); });
}
void BM_mirror_bgr24(benchmark::State& s) {
  auto& f = frames();
  const auto mode = static_cast<uint32_t>(s.range(0));
  run(s, 3 * kPixels, 3 * kPixels, [&] { mirror_bgr24(f.bgr24.data(), f.out.data(), kW, kH, mode); });
}
void BM_mirror_bgr32(benchmark::State& s) {
  auto& f = frames();
  run(s, 4 * kPixels, 4 * kPixels, [&] { mirror_bgr32(f.bgra.data(), f.out.data(), kW, kH); });
}
void BM_yuy2_fill_from_bgra(benchmark::State& s) {
  auto& f = frames();
  run(s, 4 * kPixels, 2 * kPixels, [&] { yuy2_fill_from_bgra(f.out.data(), kW, kH, f.bgra.data()); });
}
void BM_deinterlace_blend(benchmark::State& s) {
  auto& f = frames();
  run(s, 2 * kPixels, 2 * kPixels,
      [&] { deinterlace_blend(f.out.data(), f.yuy2.data(), 2 * kW, 2 * kW, 2 * kW, kH); });
}
void BM_resize_lanczos(benchmark::State& s) {
  auto& f = frames();
  const pvipp::Size src{static_cast<int>(kW), static_cast<int>(kH)};
  const pvipp::Size dst{1280, 720};
  run(s, 3 * kPixels, 3 * 1280 * 720,
      [&] { resize_lanczos(f.bgr24.data(), src, 3 * kW, f.out.data(), dst, 3 * 1280); });
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * kPixels));  // source pixels
}

// The physical reference: memcpy of the traffic of a BGR24 conversion, for the table.
void BM_memcpy(benchmark::State& s) {
  const auto bytes = static_cast<size_t>(s.range(0));
  std::vector<uint8_t> a = random_frame(bytes), b(bytes);
  for (auto _ : s) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * 2 * bytes));
}

BENCHMARK(BM_yuy2_to_bgr24)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_yuy2_to_bgr32)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_yuy2_to_nv12)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_yuy2_to_i420)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_yuy2_to_yv12)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_mirror_yuy2)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_mirror_bgr24)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_mirror_bgr32)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_yuy2_fill_from_bgra)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_deinterlace_blend)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_resize_lanczos)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_memcpy)->Arg(5 * kPixels / 2)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
