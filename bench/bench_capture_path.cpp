// CPU cost of the capture data path on the newest A7 generation (a Grabix HDMI card, 0x7080,
// through its own card class from the factory: board support, command facade and FPGA map),
// 1080p60: per frame the video DMA thread's passes through the register hooks, the stand-in's
// doors and the card's models, the reap, the delivery pipeline with its conversion and the pump's
// copy into a KS frame, with the thread's idle passes in between (10,000 a second). The kernel
// stand-in runs on its virtual clock; of the process CPU time over a stretch of video, the
// stand-in's own machinery (`kernelsim::standin_cpu_seconds`: its waits, clock and pool
// allocator with its fill), the simulator's rendering and transfer copies and the graph client's
// queuing and taking of frames are taken out.
// `core_share` is the driver's CPU time per second of video (goal: under 15 % of one core);
// `sim_share` the simulator's, kept outside the goal; `fps` and `card_drops` show that every card
// frame reached the pin. A row whose card frames the card class does not offer is skipped.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AVStreamDriver/Ks/mix_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "CardSim/Signal/SignalSource.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "bench/bench_support.h"

namespace {

using benchsupport::cpu_seconds;

double thread_cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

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

void BM_CapturePath(benchmark::State& state, Variant v) {
  constexpr uint32_t kW = 1920, kH = 1080;
  constexpr int kSeconds = 2;
  double driver = 0, sim = 0, video = 0, stamped = 0;
  uint64_t frames = 0, drops = 0;
  uint32_t card_bits = 0;
  for (auto _ : state) {
    kernelsim::reset();
    kernelsim::set_clock_mode(kernelsim::ClockMode::Virtual);
    // The card's own class from the factory, as the driver finds it: its board support and
    // command facade over the simulated Grabix HDMI, source 1080p60 on its HDMI input.
    PDRIVER_OBJECT driver_object = kssim::create_driver(u"\\Driver\\plivexcap");
    DriverEntry(driver_object, kssim::registry_path());
    std::unique_ptr<cardsim::Card> card = cardsim::BuildCard("0x7080");
    g_card = card.get();
    card->A7()->SetInput(0, true);
    card->A7()->SetMode(0, 44);
    PKSDEVICE d = nullptr;
    kssim::add_device(driver_object, &d, &card->Pci());
    kssim::start_device(d);
    {
      ksgraph::Filter f;
      f.open(ksgraph::find_channel_factory(d, "VUZI_VIDEO"));
      std::vector<ksgraph::DataRange> ranges;
      f.pin_data_ranges(0, &ranges);
      std::vector<uint8_t> format = pin_format(ranges, v);
      ksgraph::Pin pin;
      pin.open(f, 0, format.data(), (ULONG)format.size());
      pin.set_state(KSSTATE_PAUSE);
      const ULONG bytes = kW * kH * v.bits / 8;
      for (int i = 0; i < 8; i++) pin.queue_frame(bytes);
      pin.set_state(KSSTATE_RUN);
      pin.wait_frames(4, 100000000);  // settled
      pin.take_frames();
      card_bits = g_card->A7()->Bits(0);
      if (card_bits == v.card_bits) {
        const double sim0 = cardsim::SignalSource::SimulatorSeconds();
        const double standin0 = kernelsim::standin_cpu_seconds();
        const uint32_t dropped0 = g_card->A7()->Dropped(0, true);
        const int64_t now0 = kernelsim::now();
        double client = 0;  // the graph client queuing and taking its frames
        int64_t first = -1, last = -1;
        const double t0 = cpu_seconds();
        for (int frame = 0; frame < 60 * kSeconds; frame++) {
          double c0 = thread_cpu_seconds();
          pin.queue_frame(bytes);
          client += thread_cpu_seconds() - c0;
          pin.wait_frames(1, 100000000);
          c0 = thread_cpu_seconds();
          for (const ksgraph::Frame& fr : pin.take_frames()) {
            if (first < 0) first = fr.header().PresentationTime.Time;
            last = fr.header().PresentationTime.Time;
            frames++;
          }
          client += thread_cpu_seconds() - c0;
        }
        const double t1 = cpu_seconds();
        const double standin = kernelsim::standin_cpu_seconds() - standin0;
        const double simulator = cardsim::SignalSource::SimulatorSeconds() - sim0;
        sim += simulator;
        driver += (t1 - t0) - simulator - standin - client;
        video += (kernelsim::now() - now0) / 1e7;
        stamped += (last - first) / 1e7;
        drops += g_card->A7()->Dropped(0, true) - dropped0;
      }
      pin.set_state(KSSTATE_STOP);
      pin.close();
    }
    kssim::remove_device(d);
    kssim::delete_driver(driver_object);
    g_card = nullptr;
    card.reset();
  }
  if (card_bits != v.card_bits) {
    // The card class chooses the card's pixel format; without this one the row has nothing to measure.
    state.SkipWithError(("the card delivers " + std::to_string(card_bits) + "-bit frames").c_str());
    return;
  }
  state.counters["core_share"] = video > 0 ? driver / video : 0;
  state.counters["sim_share"] = video > 0 ? sim / video : 0;
  // Every card frame reaches the pin: 60 a second of video, none dropped by the card.
  state.counters["fps"] = stamped > 0 ? (frames - 1) / stamped : 0;
  state.counters["card_drops"] = (double)drops;
}

BENCHMARK_CAPTURE(BM_CapturePath, nv12_from_16bit, Variant{PV_FOURCC("NV12"), 12, 16})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CapturePath, yuy2, Variant{PV_FOURCC("YUY2"), 16, 16})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CapturePath, nv12_from_12bit, Variant{PV_FOURCC("NV12"), 12, 12})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
