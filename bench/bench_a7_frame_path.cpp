// Cost of one captured frame's register sequence on an A7 card, as the video DMA thread makes it
// through the facade's forwarding object (filled count with ring size 8, read number, buffer time
// stamp, advance), against the same number of raw hooked register reads. Both run through the
// device-I/O object's register hooks onto a simulated A7 card. `vs_raw_accesses` is the sequence's
// time over the raw reads' time (1.0: the forwarding and the register map add nothing).
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>

#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Facade/CA7FpgaProxy.h"
#include "Platform/Kernel/kernel_sim.h"
#include "bench/bench_support.h"

namespace {

constexpr int64_t kPeriod = 400000;   // the simulated card's frame period
constexpr uint32_t kAccessesPerFrame = 13;

double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void BM_A7FramePath(benchmark::State& state) {
  kernelsim::reset();
  std::unique_ptr<cardsim::Card> card = cardsim::BuildCard("grabix");
  auto ext = benchsupport::map_registers(*card);
  SideDeviceExtension* ext_ptr = ext.get();
  auto* device = new iosdk::CA7CardDevice;
  device->SetHardwareObject(&ext_ptr, nullptr);
  auto* locks = new iosdk::CCardLockSet(0);
  auto* fpga = new iosdk::CAioFpga(device, locks);
  uint32_t version = 0;
  fpga->GetFpgaVersion(&version);
  iosdk::CA7FpgaProxy proxy;
  proxy.m_pFpga = fpga;
  fpga->SetVideoCaptureBufferAddresses(0, 0x100000, 0);
  fpga->SetVideoCaptureRingSize(8, 0);
  fpga->LoadVideoCaptureRing(0);
  card->A7()->SetInput(0, true);
  fpga->StartVideoCapture(0);
  kernelsim::advance(3 * kPeriod);  // a few buffers filled: the ring is neither full nor empty

  double sequence = 0, raw = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    kernelsim::advance(kPeriod);
    double t0 = now_seconds();
    uint32_t count = 0, read = 0;
    uint64_t stamp = 0;
    proxy.CountFilledVideoCaptureBuffers(0, 8, &count);
    proxy.GetVideoCaptureBufferReadNo(&read, 0);
    proxy.GetVideoCaptureBufferTimeStamp(read, &stamp, 0);
    proxy.AdvanceVideoCaptureBuffer(0);
    double t1 = now_seconds();
    for (uint32_t i = 0; i < kAccessesPerFrame; i++) benchmark::DoNotOptimize(read_register_hook(&ext_ptr, 0x5004));
    double t2 = now_seconds();
    benchmark::DoNotOptimize(stamp);
    sequence += t1 - t0;
    raw += t2 - t1;
    frames++;
  }
  state.counters["vs_raw_accesses"] = raw > 0 ? sequence / raw : 0;
  state.counters["ns_per_frame"] = frames ? sequence / frames * 1e9 : 0;

  delete fpga;
  delete locks;
  delete device;
  benchsupport::unmap_registers(ext.get());
  card.reset();
}
BENCHMARK(BM_A7FramePath)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
