// CPU cost of the playback data path on a studio board with an output (the PlivexSDIII, 0x7130,
// through its own card class from the factory), 1080p60: per frame the video render pin's pass
// (RGB32 with its conversion to YUY2), `write_video_to_card` with its playout and the A7
// `dma_video_to_card` through engine 0x1800, with the worker's idle passes in between (one a
// millisecond). The kernel stand-in runs on its virtual clock; of the process CPU time over a
// stretch of video, the stand-in's own machinery (`kernelsim::standin_cpu_seconds`), the
// simulated card's work (its hardware events whole, its transfer copies) and the graph client's
// queuing and taking of frames outside the stand-in are taken out.
// The card's bus is set fast enough for 1080p60 (800 MB/s), so every frame can reach the output.
// `core_share` is the driver's CPU time per second of video (goal: under 15 % of one core);
// `sim_share` the simulator's, kept outside the goal; `shown_fps` the frames the card's output
// showed per second of video and `dropped` the frames the driver gave up.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "CardSim/Cards/Card.h"
#include "CardSim/Cards/Catalogue.h"
#include "CardSim/Signal/SignalSource.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "bench/bench_support.h"

namespace {

using benchsupport::cpu_seconds;

constexpr uint32_t kW = 1920, kH = 1080;
constexpr LONGLONG kPeriod = 166667;  // 1080p60
constexpr uint32_t kMode1080p60 = 44;
constexpr uint64_t kFastBus = 800000000;

void BM_PlaybackPath(benchmark::State& state, bool rgb) {
  constexpr int kSeconds = 2;
  if (!render_enabled()) {
    state.SkipWithError("the playback switch is off");
    return;
  }
  double driver = 0, sim = 0, video = 0;
  uint64_t shown = 0, dropped = 0, handed = 0;
  for (auto _ : state) {
    kernelsim::reset();
    kernelsim::set_clock_mode(kernelsim::ClockMode::Virtual);
    PDRIVER_OBJECT driver_object = kssim::create_driver(u"\\Driver\\plivexcap");
    DriverEntry(driver_object, kssim::registry_path());
    cardsim::CardConfig config = cardsim::RowConfig(*cardsim::FindRow("sdiii"));
    config.bus_rate = kFastBus;
    auto card = std::make_unique<cardsim::Card>(config);
    card->A7()->SetMode(0, kMode1080p60);  // the output runs at the channel's timing
    PKSDEVICE d = nullptr;
    kssim::add_device(driver_object, &d, &card->Pci());
    kssim::start_device(d);
    {
      ksgraph::Filter f;
      f.open(ksgraph::find_factory(d, "VUZI2_VIDEO"));
      ksgraph::Pin pin;
      pin.open(f, 0, ksgraph::video_format(kW, kH, rgb, kPeriod));
      for (KSSTATE s : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) pin.set_state(s);
      CTolvaneAPI* t = get_device_context(d)->m_tolvane;
      const uint32_t channel = t->playback_hw_channel();
      std::vector<uint8_t> frame(size_t(kW) * kH * (rgb ? 4 : 2));
      for (size_t i = 0; i < frame.size(); i++) frame[i] = uint8_t(i / 7680);
      LONGLONG time = 0;
      auto play = [&](int frames, double* client) {
        for (int i = 0; i < frames; i++, time += kPeriod) {
          const double c0 = benchsupport::client_cpu_seconds();
          pin.queue_input(frame.data(), ULONG(frame.size()), time, kPeriod);
          pin.take_frames();
          *client += benchsupport::client_cpu_seconds() - c0;
          kernelsim::advance(kPeriod);
        }
      };
      double settle = 0;
      play(30, &settle);  // past the pin's start window
      const double sim0 = benchsupport::simulator_seconds();
      const double standin0 = kernelsim::standin_cpu_seconds();
      const uint32_t shown0 = card->Rings()->Output(channel, true).shown;
      const uint32_t dropped0 = t->video_stats.dropped, handed0 = t->video_stats.out;
      const int64_t now0 = kernelsim::now();
      double client = 0;
      const double t0 = cpu_seconds();
      play(60 * kSeconds, &client);
      const double t1 = cpu_seconds();
      const double simulator = benchsupport::simulator_seconds() - sim0;
      sim += simulator;
      driver += (t1 - t0) - simulator - (kernelsim::standin_cpu_seconds() - standin0) - client;
      video += (kernelsim::now() - now0) / 1e7;
      shown += card->Rings()->Output(channel, true).shown - shown0;
      dropped += t->video_stats.dropped - dropped0;
      handed += t->video_stats.out - handed0;
      pin.set_state(KSSTATE_STOP);
      pin.close();
    }
    kssim::remove_device(d);
    kssim::delete_driver(driver_object);
    card.reset();
  }
  state.counters["core_share"] = video > 0 ? driver / video : 0;
  state.counters["sim_share"] = video > 0 ? sim / video : 0;
  state.counters["shown_fps"] = video > 0 ? shown / video : 0;
  state.counters["handed_fps"] = video > 0 ? handed / video : 0;
  state.counters["dropped"] = double(dropped);
}

BENCHMARK_CAPTURE(BM_PlaybackPath, yuy2, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlaybackPath, rgb32_converted, true)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
