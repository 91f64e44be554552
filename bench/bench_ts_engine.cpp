// The transport-stream engine's two per-packet passes over 3,239 188-byte packets: the mux pass
// (packet ring to paced elements) and the demux pass (elements to the packet ring, continuity
// checked). Each reports `vs_memcpy`, its time over one copy of the packet bytes in the same run,
// and `packets_per_s`, both on the thread's CPU time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Plx/CPlxBoardSupport.h"
#include "IOApi/Families/Plx/Transport/CTsCapture.h"
#include "IOApi/Families/Plx/Transport/CTsPlayback.h"

namespace {

constexpr uint32_t kPackets = 3239;
constexpr uint32_t kSize = 188;

std::vector<uint8_t> Stream() {
  std::vector<uint8_t> out(static_cast<size_t>(kPackets) * kSize);
  for (uint32_t n = 0; n < kPackets; ++n) {
    uint8_t* p = &out[static_cast<size_t>(n) * kSize];
    for (uint32_t b = 4; b < kSize; ++b) p[b] = static_cast<uint8_t>(n + b);
    p[0] = 0x47;
    p[1] = 0x01;
    p[2] = static_cast<uint8_t>(n % 4);
    p[3] = static_cast<uint8_t>(0x10 | ((n / 4) & 0x0F));
  }
  return out;
}

// The thread's own CPU time, so that a loaded machine's preemptions count in neither the pass nor
// the copy.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Since(double t0) { return Now() - t0; }

void Report(benchmark::State& state, double pass, double copy) {
  state.counters["vs_memcpy"] = pass / copy;
  state.counters["packets_per_s"] = static_cast<double>(state.iterations()) * kPackets / pass;
}

void mux_vs_memcpy(benchmark::State& state) {
  iosdk::shimsim::RunningScope running;  // ring storage from the pool
  iosdk::CPlxBoardSupport board(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  iosdk::CTsPlayback playback(&board, 0, 0, nullptr);
  playback.Init(kSize, iosdk::kTsPlaybackRing1First, iosdk::kTsPlaybackRing1End, 0);
  playback.SetBitRate(10000000);
  playback.MuxBegin();
  playback.MuxTakeRate();
  const std::vector<uint8_t> stream = Stream();
  std::vector<uint8_t> copy(stream.size());
  double pass = 0, copied = 0;
  for (auto _ : state) {
    uint32_t empty = 0;
    playback.GetEmptyBufferNum(&empty);
    playback.WritePacketsToBuffer(stream.data(), kPackets);
    playback.m_pElementRing->Reset();
    const double t0 = Now();
    playback.MuxPass();
    benchmark::ClobberMemory();
    const double seconds = Since(t0);
    const double t1 = Now();
    memcpy(copy.data(), stream.data(), stream.size());
    benchmark::ClobberMemory();
    copied += Since(t1);
    pass += seconds;
    state.SetIterationTime(seconds);
  }
  Report(state, pass, copied);
  playback.Uninit();
}

void demux_vs_memcpy(benchmark::State& state) {
  iosdk::shimsim::RunningScope running;
  iosdk::CPlxBoardSupport board(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  iosdk::CTsCapture capture(&board, 0, 0, nullptr);
  capture.Init(kSize, iosdk::kTsCaptureRing1First, iosdk::kTsCaptureRing1End, 0);
  const std::vector<uint8_t> stream = Stream();
  std::vector<uint8_t> elements(static_cast<size_t>(kPackets) * iosdk::kTsElementBytes);
  for (uint32_t n = 0; n < kPackets; ++n)
    memcpy(&elements[static_cast<size_t>(n) * iosdk::kTsElementBytes + 4], &stream[static_cast<size_t>(n) * kSize],
           kSize);
  std::vector<uint8_t> copy(stream.size());
  capture.DemuxBegin();
  double pass = 0, copied = 0;
  for (auto _ : state) {
    capture.m_pDmaRing->Reset();
    capture.m_pPacketRing->Reset();
    capture.m_pDmaRing->GetFree(nullptr, nullptr);
    capture.m_pDmaRing->WriteBlock(elements.data(), static_cast<uint32_t>(elements.size()));
    const double t0 = Now();
    capture.DemuxPass();
    benchmark::ClobberMemory();
    const double seconds = Since(t0);
    const double t1 = Now();
    memcpy(copy.data(), stream.data(), stream.size());
    benchmark::ClobberMemory();
    copied += Since(t1);
    pass += seconds;
    state.SetIterationTime(seconds);
  }
  Report(state, pass, copied);
  capture.Uninit();
}

BENCHMARK(mux_vs_memcpy)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(demux_vs_memcpy)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
