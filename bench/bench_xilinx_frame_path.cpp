// Cost of one captured frame's register sequence on a Xilinx I/O card, as the video capture channel
// makes it through XilinxIoCardBoardSupport (ring empty, request, ready flag, read number, the two
// stamp words, advance), against the same number of raw hooked register reads. Both run through the
// device-I/O object's register hooks onto the simulated 0x6000 card. `vs_raw_accesses` is the
// sequence's time over the raw reads' time (1.0: the board support and the register map add
// nothing; goal: at most 1.2).
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>

#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"
#include "Platform/Kernel/kernel_sim.h"
#include "bench/bench_support.h"

namespace {

constexpr uint32_t k1080p60 = 44;

double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// One frame's sequence; the stamp of the buffer read.
uint64_t frame_sequence(iosdk::XilinxIoCardBoardSupport& board) {
  uint32_t read = 0;
  uint64_t stamp = 0;
  board.IsVideoCaptureBufferEmpty(0);
  board.RequestVideoCaptureBuffer(0);
  board.GetVideoCaptureBufferFlag(0);
  board.GetVideoCaptureBufferReadNo(&read, 0);
  board.GetVideoCaptureBufferTimeStamp(read, &stamp, 0);
  board.AdvanceVideoCaptureBuffer(0);
  return stamp;
}

void BM_XilinxFramePath(benchmark::State& state) {
  kernelsim::reset();
  cardsim::CardOverrides overrides;
  overrides.read_mode = cardsim::ReadMode::Direct;
  std::unique_ptr<cardsim::Card> card = cardsim::BuildCard("px6000", overrides);
  auto ext = benchsupport::map_registers(*card);
  SideDeviceExtension* ext_ptr = ext.get();
  auto* device = new iosdk::CXilinxCardDevice;
  device->SetHardwareContext(&ext_ptr, nullptr);
  auto* locks = new iosdk::CCardLockSet(0);
  auto* fpga = new iosdk::CXilinxIoFpga(device, locks);
  auto* board = new iosdk::XilinxIoCardBoardSupport(0, device, fpga, locks, nullptr, nullptr, nullptr);
  uint32_t version = 0;
  board->GetFpgaVersion(&version);
  card->Rings()->SetMode(0, k1080p60);
  card->Rings()->SetInput(0, true);
  board->StartCaptureChannel(0);
  const int64_t period = card->Rings()->Source(0).FramePeriod();
  kernelsim::advance(3 * period);  // a few buffers filled: the ring is neither full nor empty

  // The accesses of one sequence, counted on the card.
  card->Registers().ClearLog();
  frame_sequence(*board);
  const size_t accesses = card->Registers().Log().size();
  card->Registers().ClearLog();

  double sequence = 0, raw = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    kernelsim::advance(period);
    card->Registers().ClearLog();
    double t0 = now_seconds();
    uint64_t stamp = frame_sequence(*board);
    double t1 = now_seconds();
    for (size_t i = 0; i < accesses; i++) benchmark::DoNotOptimize(read_register_hook(&ext_ptr, 0x5004));
    double t2 = now_seconds();
    benchmark::DoNotOptimize(stamp);
    sequence += t1 - t0;
    raw += t2 - t1;
    frames++;
  }
  state.counters["accesses_per_frame"] = double(accesses);
  state.counters["vs_raw_accesses"] = raw > 0 ? sequence / raw : 0;
  state.counters["ns_per_frame"] = frames ? sequence / frames * 1e9 : 0;

  delete board;
  delete fpga;
  delete locks;
  delete device;
  benchsupport::unmap_registers(ext.get());
  card.reset();
}
BENCHMARK(BM_XilinxFramePath)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
