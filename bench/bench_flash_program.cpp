// ProgramAndVerify of a 1 MB image on a simulated Grabix HDMI card (0x7080) through the register
// hooks, on the virtual clock: card seconds and CPU seconds per MB, the flash engine's register
// accesses per programmed and per verified byte, and `vs_raw`: the run's CPU time over that of as
// many raw hooked register reads and 100-us flash delays in the same run (1.0: the programmer adds
// nothing to the accesses and pauses it cannot avoid).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Families/A7/CSpiFlashProgrammer.h"
#include "IOApi/Bus/SpiFlashSequences.h"
#include "IOApi/Families/A7/CA7CardDevice.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "Platform/Kernel/kernel_sim.h"
#include "bench/bench_support.h"

namespace {

using benchsupport::cpu_seconds;

constexpr uint32_t kImageBytes = 1u << 20;
constexpr double kMegabytes = kImageBytes / double(1u << 20);
// Flash delays per word: four for a write, three for a read.
constexpr uint64_t kWriteDelays = 4, kReadDelays = 3;

// The device I/O of the simulated card: a handle for every index.
class BenchDevice : public iosdk::CA7CardDevice {
 public:
  HANDLE CreateDeviceHandle(uint32_t /*index*/, uint32_t /*nameParameter*/) override {
    return iosdk::PseudoHandle();
  }
};

void BM_FlashProgramAndVerify(benchmark::State& state) {
  kernelsim::reset();
  std::unique_ptr<cardsim::Card> card = cardsim::BuildCard("grabix");
  auto ext = benchsupport::map_registers(*card);
  SideDeviceExtension* ext_ptr = ext.get();
  auto* device = new BenchDevice;
  device->SetHardwareObject(&ext_ptr, nullptr);
  auto* locks = new iosdk::CCardLockSet(0);
  auto* fpga = new iosdk::CAioFpga(device, locks);
  auto* programmer = new iosdk::CSpiFlashProgrammer(0, device, fpga);

  std::vector<uint8_t> image(kImageBytes);
  for (uint32_t i = 0; i < kImageBytes; i++) image[i] = static_cast<uint8_t>(i * 13 + (i >> 10));
  const uint64_t words = kImageBytes / 4;

  double card_s = 0, cpu_s = 0, raw_s = 0, program_accesses = 0, verify_accesses = 0;
  uint64_t runs = 0;
  bool ok = true;
  for (auto _ : state) {
    cardsim::SpiFlashEngine* engine = card->FlashEngine();
    engine->ResetCounts();
    programmer->LoadImageFromBuffer(image.data(), kImageBytes);
    programmer->SetStartOffset(0);
    const int64_t v0 = kernelsim::now();
    const double c0 = cpu_seconds();
    ok = programmer->ProgramAndVerify() == 1 && ok;
    const double c1 = cpu_seconds();
    const int64_t v1 = kernelsim::now();
    const uint64_t total = engine->Accesses();

    // The verify pass alone, to split the accesses between the two passes.
    state.PauseTiming();
    engine->ResetCounts();
    programmer->LoadImageFromBuffer(image.data(), kImageBytes);
    ok = programmer->VerifyOnly(0) == 1 && ok;
    const uint64_t verify = engine->Accesses();
    state.ResumeTiming();

    // As many raw hooked accesses and flash delays.
    const double r0 = cpu_seconds();
    for (uint64_t i = 0; i < total; i++) benchmark::DoNotOptimize(read_register_hook(&ext_ptr, 0x600C));
    for (uint64_t i = 0; i < words * (kWriteDelays + kReadDelays); i++) iosdk::SpiFlashDelay(10);
    const double r1 = cpu_seconds();

    card_s += static_cast<double>(v1 - v0) / 1e7;
    cpu_s += c1 - c0;
    raw_s += r1 - r0;
    program_accesses += static_cast<double>(total - verify);
    verify_accesses += static_cast<double>(verify);
    runs++;
  }
  if (!ok) state.SkipWithError("ProgramAndVerify failed");
  if (runs) {
    state.counters["card_s_per_MB"] = card_s / runs / kMegabytes;
    state.counters["cpu_s_per_MB"] = cpu_s / runs / kMegabytes;
    state.counters["accesses_per_programmed_byte"] = program_accesses / runs / kImageBytes;
    state.counters["accesses_per_verified_byte"] = verify_accesses / runs / kImageBytes;
    state.counters["vs_raw"] = raw_s > 0 ? cpu_s / raw_s : 0;
  }

  delete programmer;
  delete fpga;
  delete locks;
  delete device;
  benchsupport::unmap_registers(ext.get());
  card.reset();
}
BENCHMARK(BM_FlashProgramAndVerify)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
