// Cost of one captured frame (frame type 1, 720 x 576 4:2:2) on a simulated Px5000 card read
// through the bridge command facade CPlxCardCommands (engine, capture channel, board support,
// register map, bridge device), against the same frame made raw in the same run: as many direct
// reads of the mapped register window as the read made, then the bridge transfer of the same bytes
// and its completion wait, the two sides taking turns at going first. `vs_raw` is the facade's
// time over the raw time (goal: at most 1.2).
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <vector>

#include "CardSim/Cards/Catalogue.h"
#include "CardSim/Families/Plx/PlxBridgeDriver.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Plx/CPlxCardCommands.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Plx/plx_api.h"

namespace {

constexpr uint32_t kPal = 1;
constexpr uint32_t kFrameBytes = 720 * 576 * 2;
// Channel 0's first capture frame in card memory, and its DMA channel.
constexpr uint32_t kFrameAddress = 1658880;
constexpr uint8_t kDmaChannel = 0;

// The calling thread's CPU time: both sides run on it, and other load on the machine is left out.
double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The device of a 0x5000 card: one id-table entry (card type, the card maker's vendor, device).
class Px5000Device : public iosdk::CPlx8311CardDevice {
 public:
  Px5000Device() {
    m_uiIdentityCount = 1;
    m_auiIdentityType[0] = 0x5000;
    m_auiIdentityVendor[0] = 0x5456;
    m_auiIdentityThird[0] = 0x5000;
  }
};

void BM_PlxFramePath(benchmark::State& state) {
  kernelsim::reset();
  iosdk::shimsim::enable(true);
  cardsim::PlxBridgeDriver driver;
  driver.Install();
  std::unique_ptr<cardsim::Card> card = cardsim::BuildCard("px5000");
  driver.Add(card->BridgeChip());
  auto* device = new Px5000Device;
  auto* locks = new iosdk::CCardLockSet(0);
  auto* fpga = new iosdk::CPlxFpga(device, locks);
  auto* board = new iosdk::CPlxBoardSupport(0, device, fpga, locks, nullptr, nullptr, nullptr);
  board->OpenCardDevice(1);
  board->MapPciBar();
  cardsim::RingModel& rings = *card->BridgeRings();
  rings.SetMode(0, kPal);
  rings.SetInput(0, true);
  auto* engine = new iosdk::CPlxMainFunc(0, board, nullptr);
  engine->Open(1, 1);
  auto* facade = new iosdk::CPlxCardCommands(engine, board);
  facade->SetVideoCaptureFrameType(1, 0);
  const int64_t period = rings.Source(0).FramePeriod();
  kernelsim::advance(3 * period);

  std::vector<uint8_t> frame(kFrameBytes);
  uint64_t stamp = 0;
  // The register accesses of one read, counted on the card.
  card->BridgeFpga()->ClearLog();
  const uint32_t first = facade->ReadOneVideoFrame(0, &stamp, frame.data());
  const size_t accesses = card->BridgeFpga()->Log().size();

  PlxDmaParams params = {};
  params.user_address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(frame.data()));
  params.local_address = kFrameAddress;
  params.byte_count = kFrameBytes;
  params.direction = 1;
  auto raw_frame = [&] {
    for (size_t i = 0; i < accesses; i++) benchmark::DoNotOptimize(READ_REGISTER_ULONG(fpga->m_register_base + 0x94 / 4));
    PlxPci_DmaTransferUserBuffer(device->DeviceObject(), kDmaChannel, &params, 1000);
    device->WaitDmaNotification(kDmaChannel);
  };
  // The two sides take turns at going first: whichever runs first meets colder caches.
  double facade_time = 0, raw = 0;
  uint64_t frames = 0, failed = first ? 0 : 1;
  for (auto _ : state) {
    kernelsim::advance(period);
    const bool facade_first = frames % 2 == 0;
    const double t0 = now_seconds();
    if (!facade_first) raw_frame();
    const double t1 = now_seconds();
    failed += facade->ReadOneVideoFrame(0, &stamp, frame.data()) ? 0 : 1;
    const double t2 = now_seconds();
    if (facade_first) raw_frame();
    const double t3 = now_seconds();
    benchmark::DoNotOptimize(stamp);
    facade_time += t2 - t1;
    raw += facade_first ? t3 - t2 : t1 - t0;
    frames++;
  }
  state.counters["accesses_per_frame"] = double(accesses);
  state.counters["failed_reads"] = double(failed);
  state.counters["vs_raw"] = raw > 0 ? facade_time / raw : 0;
  state.counters["us_per_frame"] = frames ? facade_time / frames * 1e6 : 0;
  state.counters["raw_us_per_frame"] = frames ? raw / frames * 1e6 : 0;

  delete facade;
  engine->Close(1, 1);
  delete engine;
  board->CloseCardDevice(1);
  delete board;
  delete fpga;
  delete locks;
  delete device;
  driver.Remove(card->BridgeChip());
  driver.Uninstall();
  iosdk::shimsim::enable(false);
}
BENCHMARK(BM_PlxFramePath)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
