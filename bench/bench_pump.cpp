// CPU cost of the frame pump for 1080p60 NV12: the producer converts the card's YUY2 frame into
// the pin's format (straight into the KS frame, the pump's direct mode) and the DPC delivers it.
// The kernel stand-in runs on its virtual clock, so waits cost nothing and the process CPU time
// per frame is the pump's whole per-frame cost. `core_share` is that cost over the 16.7 ms frame
// period: the share of one core the pin needs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "AVStreamDriver/CardAccess/video_process.h"
#include "AVStreamDriver/Ks/frame_pump.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Runtime/pool_object.h"
#include "Runtime/pool_tags.h"
#include "bench/bench_support.h"

namespace {

using benchsupport::cpu_seconds;

constexpr uint32_t kW = 1920, kH = 1080;
constexpr uint32_t kNv12Bytes = kW * kH * 3 / 2;
constexpr LONGLONG kInterval = 166666;
constexpr int kKsFrames = 8;

struct Nv12Pin : ICaptureSink {
  CHardwareSimulation* pump = nullptr;
  std::vector<uint8_t> card_frame = std::vector<uint8_t>(size_t{kW} * kH * 2, 0x80);
  std::vector<std::vector<uint8_t>> ks = std::vector<std::vector<uint8_t>>(kKsFrames, std::vector<uint8_t>(kNv12Bytes));
  CloneContext ctx[kKsFrames]{};
  int next = 0;
  LONG seen = 0;
  LONGLONG t = 0;

  void queue_one() {
    int i = next++ % kKsFrames;
    ctx[i] = CloneContext{ks[i].data(), 0, 0, nullptr, 0, 0, 0};
    pump->ProgramScatterGatherMappings(&ctx[i].buffer_cursor, ks[i].data(), kNv12Bytes, 16, &ctx[i], kNv12Bytes);
  }
  void Interrupt() override {  // complete and give the KS frames straight back
    LONG done = pump->completed_count();
    for (; seen < done; seen++) queue_one();
  }
  void SetSynthesisBuffer(uint8_t*) override {}
  bool DataReady(CaptureRequest* r) override {
    yuy2_to_nv12(card_frame.data(), kW, kH, r->destination);
    r->time_stamp = t += kInterval;
    r->duration = kInterval;
    r->show = 1;
    return true;
  }
  CaptureRequest* GetRequest() override { return nullptr; }
  bool GetCardTime(LONGLONG*) override { return false; }
  uint32_t GetKsFrameLength() override { return 0; }
};

void BM_Pump1080p60Nv12(benchmark::State& state) {
  kernelsim::reset();
  kernelsim::set_clock_mode(kernelsim::ClockMode::Virtual);
  {
    fifo scratch, store;
    scratch.init(6912000, 8);
    store.init(9216000, 8);
    auto* pump = new (NonPagedPool, kTagVideoPin) CHardwareSimulation;
    Nv12Pin pin;
    pin.pump = pump;
    pump->set_stores(&store, &scratch);
    pump->init(&pin, CHardwareSimulation::kVideoMaxFrame);
    CImageSynthesizer synth(CImageSynthesizer::kYuv, false);
    synth.SetBitCount(12);
    pump->set_format_code(kFourccNv12);
    pump->Start(&synth, kInterval, kW, kH, kNv12Bytes);
    for (int i = 0; i < kKsFrames; i++) pin.queue_one();
    kernelsim::advance(10 * kInterval);  // past start-up
    double cpu = 0;
    LONG frames = 0;
    for (auto _ : state) {
      LONG f0 = pump->completed_count();
      double c0 = cpu_seconds();
      kernelsim::advance(60 * kInterval);  // one second of video
      kernelsim::settle();
      cpu += cpu_seconds() - c0;
      frames += pump->completed_count() - f0;
    }
    pump->Pause(true);
    pump->Stop();
    delete pump;
    state.counters["frames"] = frames;
    state.counters["cpu_ms_per_frame"] = frames ? cpu * 1e3 / frames : 0;
    state.counters["core_share"] = frames ? (cpu / frames) / (kInterval * 1e-7) : 0;
  }
}
BENCHMARK(BM_Pump1080p60Nv12)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
