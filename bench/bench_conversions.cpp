// Conversions of one 1920x1080 frame. Every conversion reports `vs_memcpy`: its time over the
// time of memcpy moving the same traffic (bytes read + bytes written), measured in the same
// iterations (each conversion followed by one memcpy) on buffers of the same sizes and in the same
// cache state, so that both see the same load on the machine.
//
// Two cache states (the argument `cold`): 0 converts the same frame again and again, so source
// and destination stay in the caches; 1 walks a ring of frames larger than the last-level cache
// and runs as the capture path does (the card writes each frame by DMA, the pin's buffer is new,
// the conversion inside a capture-destination scope).
//
// The colour conversions and the planar 4:2:0 repacks run on each vector path the processor offers (the argument `path`:
// 0 scalar, 1 256-bit, 2 512-bit); their label names the path and the stores that ran.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <algorithm>
#include <vector>

#include "AVStreamDriver/CardAccess/video_process.h"
#include "Platform/Ipp/pvipp_sim.h"

namespace {

constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;
constexpr size_t kPixels = size_t{kW} * kH;

// Frames in the cold ring: source and destination frames together at least 1.5 times the
// last-level cache (512 MB when the processor does not report it), and no fewer than 24.
int cold_ring(size_t frame_bytes) {
  const size_t reported = pvipp::last_level_cache_bytes();
  const size_t llc = reported != 0 ? reported : size_t{512} << 20;
  return static_cast<int>(std::max<size_t>(24, (llc + llc / 2) / frame_bytes + 1));
}

// A ring of `count` frames of `bytes` bytes each, filled with pseudo-random bytes (pages touched),
// each frame 64-byte aligned.
struct Ring {
  Ring(size_t bytes, int count) : frame((bytes + 63) / 64 * 64), n(count), data(frame * count + 64) {
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i + 8 <= data.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(&data[i], &x, 8);
    }
  }
  uint8_t* at(int i) {
    uint8_t* base = data.data() + (64 - reinterpret_cast<uintptr_t>(data.data()) % 64) % 64;
    return base + frame * static_cast<size_t>(i % n);
  }
  size_t frame;
  int n;
  std::vector<uint8_t> data;
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The rings of the last case, kept for its next run and for cases of the same sizes.
Ring& cached_ring(std::unique_ptr<Ring>& slot, size_t bytes, int n) {
  if (!slot || slot->n != n || slot->frame != (bytes + 63) / 64 * 64) {
    slot.reset();
    slot = std::make_unique<Ring>(bytes, n);
  }
  return *slot;
}

using Op = std::function<void(const uint8_t* src, uint8_t* dst)>;

// Times `op` from a source frame of `read_bytes` into a destination of `write_bytes`, hot or
// cold by the benchmark's argument, and adds the traffic counters. Every conversion is followed
// by a memcpy of the same traffic on rings of their own in the same state, so that `vs_memcpy`
// compares the two under the same load.
void run(benchmark::State& state, size_t read_bytes, size_t write_bytes, const Op& op) {
  const size_t traffic = read_bytes + write_bytes;
  const int n = state.range(0) != 0 ? cold_ring(traffic) : 1;
  static std::unique_ptr<Ring> src_slot, dst_slot, copy_src_slot, copy_dst_slot;
  Ring& src = cached_ring(src_slot, read_bytes, n);
  Ring& dst = cached_ring(dst_slot, write_bytes, n);
  Ring& copy_src = cached_ring(copy_src_slot, traffic / 2, n);
  Ring& copy_dst = cached_ring(copy_dst_slot, traffic / 2, n);
  const bool capture = state.range(0) != 0;
  auto convert = [&](int i) {
    if (capture) {
      const pvipp::CaptureDestinationScope client_buffer;
      op(src.at(i), dst.at(i));
    } else {
      op(src.at(i), dst.at(i));
    }
  };
  convert(0);  // warm-up
  std::memcpy(copy_dst.at(0), copy_src.at(0), traffic / 2);
  int i = 0;
  double convert_seconds = 0, copy_seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    convert(i);
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    std::memcpy(copy_dst.at(i), copy_src.at(i), traffic / 2);
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    const double convert = std::chrono::duration<double>(t1 - t0).count();
    convert_seconds += convert;
    copy_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(convert);
    ++i;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * traffic));
  state.counters["vs_memcpy"] = convert_seconds / copy_seconds;
}

// A colour conversion on the path of argument 1; skipped when the processor lacks it.
void run_on_path(benchmark::State& state, size_t read_bytes, size_t write_bytes, const Op& op) {
  const auto path = static_cast<pvipp::VectorPath>(state.range(1));
  if (!pvipp::force_vector_path(path)) {
    state.SkipWithError("path not offered by this processor");
    return;
  }
  run(state, read_bytes, write_bytes, op);
  state.SetLabel(std::string(pvipp::vector_path_name(pvipp::vector_path())) +
                 (pvipp::last_conversion_streamed() ? " nt" : " ordinary"));
  pvipp::reset_vector_path();
}

void BM_yuy2_to_bgr24(benchmark::State& s) {
  run_on_path(s, 2 * kPixels, 3 * kPixels, [](const uint8_t* a, uint8_t* b) { yuy2_to_bgr24(a, kW, kH, b); });
}
void BM_yuy2_to_bgr32(benchmark::State& s) {
  run_on_path(s, 2 * kPixels, 4 * kPixels, [](const uint8_t* a, uint8_t* b) { yuy2_to_bgr32(a, kW, kH, b); });
}
void BM_yuy2_to_nv12(benchmark::State& s) {
  run(s, 2 * kPixels, kPixels * 3 / 2, [](const uint8_t* a, uint8_t* b) { yuy2_to_nv12(a, kW, kH, b); });
}
void BM_yuy2_to_i420(benchmark::State& s) {
  run_on_path(s, 2 * kPixels, kPixels * 3 / 2, [](const uint8_t* a, uint8_t* b) { yuy2_to_i420(a, kW, kH, b); });
}
void BM_yuy2_to_yv12(benchmark::State& s) {
  run_on_path(s, 2 * kPixels, kPixels * 3 / 2, [](const uint8_t* a, uint8_t* b) { yuy2_to_yv12(a, kW, kH, b); });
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
  run_on_path(s, 4 * kPixels, 2 * kPixels, [](const uint8_t* a, uint8_t* b) { yuy2_fill_from_bgra(b, kW, kH, a); });
}
void BM_yuy2_fill_from_bgr24(benchmark::State& s) {
  run_on_path(s, 3 * kPixels, 2 * kPixels,
              [](const uint8_t* a, uint8_t* b) { yuy2_fill_from_bgr24(b, kW, kH, a, true); });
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
  const int n = state.range(0) != 0 ? cold_ring(2 * bytes) : 1;
  Ring src(bytes, n), dst(bytes, n);
  int i = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(dst.at(i), src.at(i), bytes);
    benchmark::ClobberMemory();
    state.SetIterationTime(seconds_since(t0));
    ++i;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * bytes));
}

#define PLIVEX_BENCH(fn) BENCHMARK(fn)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseManualTime()
// Colour conversions: every cache state on every path.
void path_args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"cold", "path"});
  for (int path = 0; path < 3; ++path) {
    b->Args({0, path});
    b->Args({1, path});
  }
}
#define PLIVEX_BENCH_PATHS(fn) BENCHMARK(fn)->Apply(path_args)->Unit(benchmark::kMicrosecond)->UseManualTime()
PLIVEX_BENCH_PATHS(BM_yuy2_to_bgr24);
PLIVEX_BENCH_PATHS(BM_yuy2_to_bgr32);
PLIVEX_BENCH(BM_yuy2_to_nv12);
PLIVEX_BENCH_PATHS(BM_yuy2_to_i420);
PLIVEX_BENCH_PATHS(BM_yuy2_to_yv12);
PLIVEX_BENCH(BM_mirror_yuy2_lr);
PLIVEX_BENCH(BM_mirror_yuy2_ud);
PLIVEX_BENCH(BM_mirror_bgr24_lr);
PLIVEX_BENCH(BM_mirror_bgr24_ud);
PLIVEX_BENCH(BM_mirror_bgr32);
PLIVEX_BENCH_PATHS(BM_yuy2_fill_from_bgra);
PLIVEX_BENCH_PATHS(BM_yuy2_fill_from_bgr24);
PLIVEX_BENCH(BM_deinterlace_blend);
PLIVEX_BENCH(BM_resize_lanczos);
PLIVEX_BENCH(BM_memcpy);

}  // namespace

BENCHMARK_MAIN();
