// CPU cost of the capture data path on the newest A7 generation (a Grabix HDMI card, 0x7080),
// 1080p60: per frame the video DMA thread's passes through the register hooks, the stand-in's
// doors and the card's models, the reap, the delivery pipeline with its conversion and the pump's
// copy into a KS frame, with the thread's idle passes in between (10,000 a second). The kernel
// stand-in runs on its virtual clock; of the process CPU time over a stretch of video, the
// stand-in's own waits and clock (`kernelsim::standin_cpu_seconds`), the simulator's rendering
// and transfer copies and the graph client's queuing and taking of frames are taken out.
// `core_share` is the driver's CPU time per second of video (goal: under 15 % of one core);
// `sim_share` the simulator's, kept outside the goal; `fps` and `card_drops` show that every card
// frame reached the pin.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "CardSim/Fpga/SignalSource.h"
#include "IOApi/BoardSupport/CBoardSupport.h"
#include "IOApi/Engines/CCardCommands.h"
#include "IOApi/Facade/CardFactory.h"
#include "IOApi/Foundation/BaseCard.h"
#include "IOApi/Foundation/CA7CardDevice.h"
#include "IOApi/Foundation/CCardLockSet.h"
#include "IOApi/Foundation/CardDescription.h"
#include "IOApi/Fpga/CA7Fpga.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"

namespace {

double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double thread_cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

cardsim::Card* g_card = nullptr;
uint32_t g_formats[4] = {0, 0, 0, 0};
uint32_t g_format_count = 1;

// The card's input as its board support reports it: HDMI, locked and in the mode of the card's
// signal source, its pixel formats the variant's, setting one switching what the source renders.
class BenchBoard : public iosdk::CBoardSupport {
 public:
  static constexpr uint32_t kNoMode = 121;
  cardsim::A7FpgaModel* model() const { return g_card->A7(); }
  uint32_t GetVideoSource(uint32_t, uint32_t* source) override {
    *source = m_source_code;
    return 1;
  }
  uint32_t SetVideoSource(uint32_t, uint32_t source) override {
    m_source_code = source;
    return 1;
  }
  uint32_t SetAudioSource(uint32_t, uint32_t) override { return 1; }
  uint32_t GetVideoInputStatus(uint32_t, uint32_t* status) override {
    *status = model()->Locked(0) ? 1 : 0;
    return 1;
  }
  using iosdk::CBoardSupport::GetCapVideoMode;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel) override {
    *mode = model()->Locked(channel) ? model()->Mode(channel).mode : kNoMode;
    return 1;
  }
  uint32_t IsVideoCaptureReady(uint32_t channel, uint32_t* ready) override {
    *ready = model()->Locked(channel) ? 1 : 0;
    return iosdk::IOAPI_OK;
  }
  uint32_t GetInputCapability(uint32_t* list, uint32_t maxCount, uint32_t* count) override {
    uint32_t n = 0;
    for (uint32_t i = 0; i < g_format_count && n < maxCount; i++) list[n++] = g_formats[i];
    *count = n;
    return 0;
  }
  uint32_t GetHwColorSpace(uint32_t channel, uint32_t* format, uint32_t, uint32_t) override {
    const uint32_t bits = model()->Bits(channel);
    *format = bits == 12 ? 8 : bits == 24 ? 7 : bits == 32 ? 2 : 0;
    return 0;
  }
  uint32_t SetHwColorSpace(uint32_t channel, uint32_t format) override {
    model()->SetBits(channel, format == 8 ? 12 : format == 7 ? 24 : format == 2 ? 32 : 16);
    return 0;
  }
  uint32_t GetVideoModeInfo(uint32_t mode, uint32_t channel, iosdk::VideoModeInfo* out) override {
    cardsim::SignalMode m;
    if (mode == 120)
      m = model()->Mode(channel);
    else if (!cardsim::SignalSource::ModeOf(mode, &m))
      return iosdk::CBoardSupport::GetVideoModeInfo(mode, channel, out);
    cardsim::SignalSource source;
    source.SetMode(m);
    *out = {m.width, m.height, float(m.rate_num) / float(m.rate_den), uint32_t(source.FramePeriod()),
            m.interlaced ? 1u : 0u, m.rate_den == 1001 ? 1u : 0u, 1};
    return 1;
  }
  uint32_t GetCardType(uint32_t* type) override {
    *type = m_uiCardType;
    return 1;
  }
  uint32_t GetFpgaVersion(uint32_t* version) override {
    if (!m_context) return 0;
    *version = read_register_hook(m_context, kRegFpgaVersion);
    return 1;
  }
  uint32_t SetHardwareContext(void* context, void* area) override {
    m_context = context;
    m_area = area;
    return 1;
  }
  uint32_t m_source_code = 5;  // decoder 0, input 5: HDMI
  void* m_context = nullptr;
  void* m_area = nullptr;
};

class BenchCommands : public iosdk::CCardCommands {
 public:
  BenchCommands(BenchBoard* board, iosdk::CA7Fpga* fpga) : CCardCommands(nullptr, board), m_fpga(fpga) {}
  uint32_t VideoCaptureStart(uint32_t c) override { return m_fpga->StartVideoCapture(c); }
  uint32_t VideoCaptureStop(uint32_t c) override { return m_fpga->StopVideoCapture(c); }
  uint32_t AudioCaptureStart(uint32_t c) override { return m_fpga->StartAudioCapture(c); }
  uint32_t AudioCaptureStop(uint32_t c) override { return m_fpga->StopAudioCapture(c); }
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t, uint64_t* time) override {
    *time = g_card->A7()->CardClock() * 100;
    return 1;
  }
  iosdk::CA7Fpga* m_fpga;
};

class BenchCard : public iosdk::BaseCard {
 public:
  explicit BenchCard(uint32_t number)
      : BaseCard(number),
        m_device(new iosdk::CA7CardDevice),
        m_locks(new iosdk::CCardLockSet(number)),
        m_fpga(new iosdk::CAioFpga(m_device, m_locks)),
        m_commands(&m_board, m_fpga) {
    m_board.m_uiCardType = 0x7080;
    std::memset(&m_aio, 0, sizeof m_aio);
    m_aio.channelCount = 2;
    m_aio.channels[0].kind = iosdk::kChannelKindAudio;
    m_aio.channels[1].channelId = 1;
    m_aio.channels[1].kind = iosdk::kChannelKindVideo;
    iosdk::FillChannelMemoryLayouts(m_device->m_ChannelLayout, 1, 0, 6912000);
  }
  ~BenchCard() override {
    delete m_fpga;
    delete m_locks;
    delete m_device;
  }
  uint32_t OpenCard(uint32_t) override {
    m_uiOpen = 1;
    if (!m_board.m_context) return 1;
    // Channel 0's capture rings from the one-channel layout, as the card's model loads them.
    m_device->SetHardwareObject(m_board.m_context, m_board.m_area);
    // The map places its registers by the FPGA version it has read.
    uint32_t version = 0;
    m_fpga->GetFpgaVersion(&version);
    const iosdk::ChannelCardMemoryLayout& l = m_device->m_ChannelLayout[0];
    m_fpga->SetVideoCaptureBufferAddresses(l.words[l.kVideoCaptureBase], l.words[l.kVideoCaptureStride], 0);
    m_fpga->SetVideoCaptureRingSize(8, 0);
    m_fpga->LoadVideoCaptureRing(0);
    m_fpga->SetAudioCaptureBufferAddresses(l.words[l.kAudioCaptureBase], l.words[l.kAudioCaptureStride], 0);
    m_fpga->SetAudioCaptureRingSize(8, 0);
    m_fpga->LoadAudioCaptureRing(0);
    return 1;
  }
  uint32_t Close() override { return 1; }
  uint32_t GetCardDescription(uint32_t, iosdk::CardDescription*) override { return 1; }
  BenchBoard m_board;
  iosdk::CA7CardDevice* m_device;
  iosdk::CCardLockSet* m_locks;
  iosdk::CA7Fpga* m_fpga;
  BenchCommands m_commands;
  iosdk::AioCardDescription m_aio;
};

iosdk::BaseCard* create(uint32_t number, uint32_t) { return new BenchCard(number); }
iosdk::CBoardSupport* board(iosdk::BaseCard* c) { return &static_cast<BenchCard*>(c)->m_board; }
iosdk::CCardCommands* commands(iosdk::BaseCard* c) { return &static_cast<BenchCard*>(c)->m_commands; }
iosdk::CA7Fpga* fpga(iosdk::BaseCard* c) { return static_cast<BenchCard*>(c)->m_fpga; }
iosdk::AioCardDescription* aio(iosdk::BaseCard* c) { return &static_cast<BenchCard*>(c)->m_aio; }

struct Variant {
  DWORD compression;
  WORD bits;
  uint32_t card_format;  // 0: 16-bit card, 8: 12-bit card
};

void BM_CapturePath(benchmark::State& state, Variant v) {
  constexpr uint32_t kW = 1920, kH = 1080;
  constexpr int kSeconds = 2;
  g_formats[0] = 0;
  g_formats[1] = v.card_format;
  g_format_count = v.card_format ? 2 : 1;
  double driver = 0, sim = 0, video = 0, stamped = 0;
  uint64_t frames = 0, drops = 0;
  for (auto _ : state) {
    kernelsim::reset();
    kernelsim::set_clock_mode(kernelsim::ClockMode::Virtual);
    iosdk::CardClass cls = {};
    cls.Create = create;
    cls.GetBoardSupport = board;
    cls.GetCardCommands = commands;
    cls.GetFpga = fpga;
    cls.GetAioCardDescription = aio;
    const iosdk::CardClass* previous = nullptr;
    iosdk::RegisterCardClass(0x7080, &cls, &previous);
    {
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
        f.open(ksgraph::find_factory(d, "VUZI_VIDEO"));
        std::vector<ksgraph::DataRange> ranges;
        f.pin_data_ranges(0, &ranges);
        std::vector<uint8_t> format;
        for (auto& r : ranges) {
          const KS_DATARANGE_VIDEO* rv = r.video();
          if (!rv || rv->VideoInfoHeader.bmiHeader.biWidth != (LONG)kW || rv->VideoInfoHeader.bmiHeader.biHeight != (LONG)kH ||
              rv->VideoInfoHeader.bmiHeader.biCompression != v.compression || rv->VideoInfoHeader.bmiHeader.biBitCount != v.bits)
            continue;
          KS_DATAFORMAT_VIDEOINFOHEADER fmt;
          std::memcpy(&fmt.DataFormat, &rv->DataRange, sizeof(KSDATAFORMAT));
          fmt.DataFormat.FormatSize = sizeof fmt;
          fmt.VideoInfoHeader = rv->VideoInfoHeader;
          fmt.VideoInfoHeader.AvgTimePerFrame = 166667;
          auto* p = reinterpret_cast<const uint8_t*>(&fmt);
          format.assign(p, p + sizeof fmt);
          break;
        }
        ksgraph::Pin pin;
        pin.open(f, 0, format.data(), (ULONG)format.size());
        pin.set_state(KSSTATE_PAUSE);
        const ULONG bytes = kW * kH * v.bits / 8;
        for (int i = 0; i < 8; i++) pin.queue_frame(bytes);
        pin.set_state(KSSTATE_RUN);
        pin.wait_frames(4, 100000000);  // settled
        pin.take_frames();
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
        pin.set_state(KSSTATE_STOP);
        pin.close();
      }
      kssim::remove_device(d);
      kssim::delete_driver(driver_object);
      g_card = nullptr;
      card.reset();
    }
    iosdk::RegisterCardClass(0x7080, previous);
  }
  state.counters["core_share"] = video > 0 ? driver / video : 0;
  state.counters["sim_share"] = video > 0 ? sim / video : 0;
  // Every card frame reaches the pin: 60 a second of video, none dropped by the card.
  state.counters["fps"] = stamped > 0 ? (frames - 1) / stamped : 0;
  state.counters["card_drops"] = (double)drops;
}

BENCHMARK_CAPTURE(BM_CapturePath, nv12_from_16bit, Variant{PV_FOURCC("NV12"), 12, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CapturePath, yuy2, Variant{PV_FOURCC("YUY2"), 16, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CapturePath, nv12_from_12bit, Variant{PV_FOURCC("NV12"), 12, 8})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
