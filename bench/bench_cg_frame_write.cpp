// Cost of one CG frame written by the Px6050Cg board support (full test, write number, the
// transfers by the output mode, the advance) through a device whose transfers copy into the
// simulated card's memory, against copying the same bytes into the card's memory in the same run.
// `vs_copy` is the write's time over the copy's (goal: at most 1.2), for a 1080i50 frame (one
// transfer) and a 720p frame (two parts); the two sides take turns at going first.
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <vector>

#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Families/Xilinx/Models/Px6050Cg/CPx6050CgBoardSupport.h"
#include "Platform/Kernel/kernel_sim.h"
#include "bench/bench_support.h"

namespace {

constexpr uint32_t kSlotBytes = 6220800;
constexpr uint32_t kKeyPlane = 4147200;

// The calling thread's CPU time: both sides run on it, and other load on the machine is left out.
double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The CG device whose host-to-card transfers copy into the card's memory.
class CopyingCgDevice : public iosdk::CXilinxModelCardDevice {
 public:
  CopyingCgDevice(cardsim::CardMemory* memory, const iosdk::XilinxModelRow& row)
      : CXilinxModelCardDevice(row), memory_(memory) {}
  bool DmaRead(void* buffer, uint32_t length, uint32_t cardAddress) override {
    return memory_->Write(cardAddress, buffer, length);
  }

 private:
  cardsim::CardMemory* memory_;
};

void BM_CgFrameWrite(benchmark::State& state) {
  const uint32_t mode = static_cast<uint32_t>(state.range(0));
  const uint32_t size = mode == 31 ? kSlotBytes : 1280 * 720 * 3;
  kernelsim::reset();
  cardsim::CardOverrides overrides;
  overrides.read_mode = cardsim::ReadMode::Direct;
  std::unique_ptr<cardsim::Card> card = cardsim::BuildCard("px6050cg", overrides);
  auto ext = benchsupport::map_registers(*card);
  SideDeviceExtension* ext_ptr = ext.get();
  auto* device = new CopyingCgDevice(&card->Memory(), iosdk::XilinxModel<0x6050>());
  device->SetHardwareContext(&ext_ptr, nullptr);
  auto* locks = new iosdk::CCardLockSet(0);
  auto* fpga = new iosdk::CPx6050CgFpga(device, locks);
  auto* iic = new iosdk::CPx6050CgIic(fpga, locks);
  auto* board = new iosdk::CPx6050CgBoardSupport(0, device, fpga, iic, locks, nullptr, nullptr, nullptr, nullptr);
  uint32_t version = 0;
  board->GetFpgaVersion(&version);
  board->m_uiOutputMode = mode;
  // The ring is never full; the card expects slot 2.
  card->Registers().OnRead(0x3008, [](uint32_t, uint32_t) { return 2u; });
  std::vector<uint8_t> frame(size, 0x5A);
  const uint32_t first = size / 3 * 2;

  auto copy_frame = [&] {
    if (mode == 31) {
      card->Memory().Write(2ull * kSlotBytes, frame.data(), size);
    } else {
      card->Memory().Write(2ull * kSlotBytes, frame.data(), first);
      card->Memory().Write(2ull * kSlotBytes + kKeyPlane, frame.data() + first, size / 3);
    }
  };
  // The two sides take turns at going first: whichever runs first meets colder caches.
  double write = 0, copy = 0;
  uint64_t frames = 0, failed = 0;
  for (auto _ : state) {
    const bool write_first = frames % 2 == 0;
    double t0 = now_seconds();
    if (!write_first) copy_frame();
    double t1 = now_seconds();
    failed += board->WriteOneVideoFrame(frame.data(), size, 0) ? 0 : 1;
    double t2 = now_seconds();
    if (write_first) copy_frame();
    double t3 = now_seconds();
    write += t2 - t1;
    copy += write_first ? t3 - t2 : t1 - t0;
    frames++;
  }
  state.counters["failed_writes"] = double(failed);
  state.counters["vs_copy"] = copy > 0 ? write / copy : 0;
  state.counters["us_per_frame"] = frames ? write / frames * 1e6 : 0;

  delete board;
  delete iic;
  delete fpga;
  delete locks;
  delete device;
  benchsupport::unmap_registers(ext.get());
  card.reset();
}
BENCHMARK(BM_CgFrameWrite)->Arg(31)->Arg(14)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
