// CPU cost of the capture data path on the newest A7 generation (a Grabix HDMI card, 0x7080,
// through its own card class from the factory: board support, command facade and FPGA map),
// 1080p60: per frame the video DMA thread's passes through the register hooks, the stand-in's
// doors and the card's models, the reap, the delivery pipeline with its conversion and the pump's
// copy into a KS frame, with the thread's idle passes in between (10,000 a second). The kernel
// stand-in runs on its virtual clock; of the process CPU time over a stretch of video, the
// stand-in's own machinery (`kernelsim::standin_cpu_seconds`: every call of its primitives with
// their waits and hand-overs, its clock and hardware threads, the pool allocator with its fill),
// the simulated card's work (its hardware events whole, its rendering and copies) and the graph
// client's queuing and taking of frames outside the stand-in are taken out; the simulator's log of
// register accesses is off.
// `core_share` is the driver's CPU time per second of video (goal: under 15 % of one core);
// `sim_share` the simulator's, kept outside the goal; `fps` and `card_drops` show that every card
// frame reached the pin. A row whose card frames the card class does not offer is skipped. No card
// class delivers 12-bit frames (the colour-space setting keeps RGB apart and makes every other
// format 16-bit 4:2:2), so the NV12 rows convert from 16-bit frames.
// In the multi-channel build the four-channel rows run the four channels of a Grabix RURU Roro
// (0x7050) at once, each 1080p60 from its own input, beside the one-channel row in the same run
// (goal: at most 4.4 x its core share, 60 fps and no card drop on every channel).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/config.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "CardSim/Signal/SignalSource.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "bench/bench_support.h"

namespace {

using benchsupport::cpu_seconds;

cardsim::Card* g_card = nullptr;

struct Variant {
  DWORD compression;
  WORD bits;
  uint32_t card_bits;  // bits per pixel of the card's frames the driver is to choose
};

// The pin's format of `ranges` at 1920x1080 with the variant's compression and bit count.
std::vector<uint8_t> pin_format(const std::vector<ksgraph::DataRange>& ranges, const Variant& v) {
  for (auto& r : ranges) {
    const KS_DATARANGE_VIDEO* rv = r.video();
    if (!rv || rv->VideoInfoHeader.bmiHeader.biWidth != 1920 || rv->VideoInfoHeader.bmiHeader.biHeight != 1080 ||
        rv->VideoInfoHeader.bmiHeader.biCompression != v.compression || rv->VideoInfoHeader.bmiHeader.biBitCount != v.bits)
      continue;
    KS_DATAFORMAT_VIDEOINFOHEADER fmt;
    std::memcpy(&fmt.DataFormat, &rv->DataRange, sizeof(KSDATAFORMAT));
    fmt.DataFormat.FormatSize = sizeof fmt;
    fmt.VideoInfoHeader = rv->VideoInfoHeader;
    fmt.VideoInfoHeader.AvgTimePerFrame = 166667;
    auto* p = reinterpret_cast<const uint8_t*>(&fmt);
    return std::vector<uint8_t>(p, p + sizeof fmt);
  }
  return {};
}

// What one run of a card's video pins measured over kSeconds of video after they settled.
struct Measured {
  double driver = 0, sim = 0, video = 0;
  std::vector<double> fps;        // per channel
  std::vector<uint64_t> drops;    // per channel: frames the card dropped
  uint32_t card_bits = 0;         // bits per pixel of the card's frames (any channel's unlike the variant's)
};

// Runs the video pins of channels 0..channels-1 of the card built from `row` at once, each
// capturing 1080p60 of its own input with the variant's format, through the card's own class from
// the factory as the driver finds it.
Measured run_channels(const char* row, uint32_t channels, const Variant& v) {
  constexpr uint32_t kW = 1920, kH = 1080;
  constexpr int kSeconds = 2;
  Measured m;
  m.fps.assign(channels, 0);
  m.drops.assign(channels, 0);
  kernelsim::reset();
  kernelsim::set_clock_mode(kernelsim::ClockMode::Virtual);
  PDRIVER_OBJECT driver_object = kssim::create_driver(u"\\Driver\\plivexcap");
  DriverEntry(driver_object, kssim::registry_path());
  std::unique_ptr<cardsim::Card> card = cardsim::BuildCard(row);
  card->Registers().SetLogging(false);  // the simulator's probe of the register accesses, not the card
  g_card = card.get();
  for (uint32_t c = 0; c < channels; c++) {
    card->A7()->SetInput(c, true);
    card->A7()->SetMode(c, 44);
  }
  PKSDEVICE d = nullptr;
  kssim::add_device(driver_object, &d, &card->Pci());
  kssim::start_device(d);
  {
    std::vector<std::unique_ptr<ksgraph::Filter>> filters;
    std::vector<std::unique_ptr<ksgraph::Pin>> pins;
    const ULONG bytes = kW * kH * v.bits / 8;
    for (uint32_t c = 0; c < channels; c++) {
      filters.push_back(std::make_unique<ksgraph::Filter>());
      ksgraph::Filter& f = *filters.back();
      f.open(ksgraph::find_channel_factory(d, "VUZI_VIDEO", c));
      std::vector<ksgraph::DataRange> ranges;
      f.pin_data_ranges(0, &ranges);
      std::vector<uint8_t> format = pin_format(ranges, v);
      pins.push_back(std::make_unique<ksgraph::Pin>());
      ksgraph::Pin& pin = *pins.back();
      pin.open(f, 0, format.data(), (ULONG)format.size());
      pin.set_state(KSSTATE_PAUSE);
      for (int i = 0; i < 8; i++) pin.queue_frame(bytes);
    }
    for (auto& pin : pins) pin->set_state(KSSTATE_RUN);
    for (auto& pin : pins) {
      pin->wait_frames(4, 100000000);  // settled
      pin->take_frames();
    }
    m.card_bits = v.card_bits;
    for (uint32_t c = 0; c < channels; c++)
      if (g_card->A7()->Bits(c) != v.card_bits) m.card_bits = g_card->A7()->Bits(c);
    if (m.card_bits == v.card_bits) {
      const double sim0 = benchsupport::simulator_seconds();
      const double standin0 = kernelsim::standin_cpu_seconds();
      std::vector<uint32_t> dropped0(channels);
      for (uint32_t c = 0; c < channels; c++) dropped0[c] = g_card->A7()->Dropped(c, true);
      const int64_t now0 = kernelsim::now();
      double client = 0;  // the graph client queuing and taking its frames
      std::vector<int64_t> first(channels, -1), last(channels, -1);
      std::vector<uint64_t> frames(channels, 0);
      const double t0 = cpu_seconds();
      for (int frame = 0; frame < 60 * kSeconds; frame++) {
        double c0 = benchsupport::client_cpu_seconds();
        for (auto& pin : pins) pin->queue_frame(bytes);
        client += benchsupport::client_cpu_seconds() - c0;
        for (uint32_t c = 0; c < channels; c++) {
          pins[c]->wait_frames(1, 100000000);
          c0 = benchsupport::client_cpu_seconds();
          for (const ksgraph::Frame& fr : pins[c]->take_frames()) {
            if (first[c] < 0) first[c] = fr.header().PresentationTime.Time;
            last[c] = fr.header().PresentationTime.Time;
            frames[c]++;
          }
          client += benchsupport::client_cpu_seconds() - c0;
        }
      }
      const double t1 = cpu_seconds();
      const double standin = kernelsim::standin_cpu_seconds() - standin0;
      const double simulator = benchsupport::simulator_seconds() - sim0;
      m.sim = simulator;
      m.driver = (t1 - t0) - simulator - standin - client;
      m.video = (kernelsim::now() - now0) / 1e7;
      for (uint32_t c = 0; c < channels; c++) {
        const double stamped = (last[c] - first[c]) / 1e7;
        m.fps[c] = stamped > 0 ? (frames[c] - 1) / stamped : 0;
        m.drops[c] = g_card->A7()->Dropped(c, true) - dropped0[c];
      }
    }
    for (auto& pin : pins) pin->set_state(KSSTATE_STOP);
    for (auto& pin : pins) pin->close();
  }
  kssim::remove_device(d);
  kssim::delete_driver(driver_object);
  g_card = nullptr;
  card.reset();
  return m;
}

// The one-channel row: the Grabix HDMI.
void BM_CapturePath(benchmark::State& state, Variant v) {
  Measured m;
  for (auto _ : state) m = run_channels("0x7080", 1, v);
  if (m.card_bits != v.card_bits) {
    // The card class chooses the card's pixel format; without this one the row has nothing to measure.
    state.SkipWithError(("the card delivers " + std::to_string(m.card_bits) + "-bit frames").c_str());
    return;
  }
  state.counters["core_share"] = m.video > 0 ? m.driver / m.video : 0;
  state.counters["sim_share"] = m.video > 0 ? m.sim / m.video : 0;
  // Every card frame reaches the pin: 60 a second of video, none dropped by the card.
  state.counters["fps"] = m.fps[0];
  state.counters["card_drops"] = (double)m.drops[0];
}

// Four channels of the Grabix RURU Roro (0x7050) at once, each 1080p60 from its own input
// (multi-channel build only), against the one-channel row measured in the same run:
// `share_ratio` is the four channels' core share over the one-channel row's (goal: at most 4.4),
// `fps_cN` and `card_drops_cN` each channel's (goal: 60 and none).
void BM_CapturePathFourChannels(benchmark::State& state, Variant v) {
  constexpr uint32_t kChannels = 4;
  if (get_channel_count() == 1) {
    state.SkipWithError("the multi-channel build is off");
    return;
  }
  Measured one, four;
  for (auto _ : state) {
    one = run_channels("0x7080", 1, v);
    four = run_channels("0x7050", kChannels, v);
  }
  for (const Measured* m : {&one, &four})
    if (m->card_bits != v.card_bits) {
      state.SkipWithError(("the card delivers " + std::to_string(m->card_bits) + "-bit frames").c_str());
      return;
    }
  const double one_share = one.video > 0 ? one.driver / one.video : 0;
  const double four_share = four.video > 0 ? four.driver / four.video : 0;
  state.counters["core_share"] = four_share;
  state.counters["one_channel_share"] = one_share;
  state.counters["share_ratio"] = one_share > 0 ? four_share / one_share : 0;
  state.counters["sim_share"] = four.video > 0 ? four.sim / four.video : 0;
  for (uint32_t c = 0; c < kChannels; c++) {
    state.counters["fps_c" + std::to_string(c)] = four.fps[c];
    state.counters["card_drops_c" + std::to_string(c)] = (double)four.drops[c];
  }
}

BENCHMARK_CAPTURE(BM_CapturePath, nv12_from_16bit, Variant{PV_FOURCC("NV12"), 12, 16})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CapturePath, yuy2, Variant{PV_FOURCC("YUY2"), 16, 16})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CapturePathFourChannels, nv12_from_16bit, Variant{PV_FOURCC("NV12"), 12, 16})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
