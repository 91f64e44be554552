// What the benchmarks share: the process's CPU clock, the simulator's and the graph client's
// times, and the card's register window mapped for the SDK's register hooks.
#pragma once

#include <time.h>

#include <memory>

#include "AVStreamDriver/CardAccess/side_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "CardSim/Signal/SignalSource.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Kernel/ntddk.h"

namespace benchsupport {

inline double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The calling thread's CPU seconds outside the kernel stand-in (whose time standin_cpu_seconds
// counts), for the graph client's share.
inline double client_cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9 - kernelsim::thread_standin_cpu_seconds();
}

// CPU seconds of the simulated card's work: its hardware events whole, wherever they ran, and its
// rendering and copies outside them.
inline double simulator_seconds() {
  return cardsim::SignalSource::SimulatorSeconds() + kernelsim::hw_event_cpu_seconds();
}

// A side-device extension whose register window is the card's BAR 2, read directly; unmapped
// with `unmap_registers`.
inline std::unique_ptr<SideDeviceExtension> map_registers(cardsim::Card& card) {
  auto ext = std::make_unique<SideDeviceExtension>();
  ext->read_reg_direct = 1;
  PHYSICAL_ADDRESS bar;
  bar.QuadPart = (LONGLONG)card.Config().bar_address[2];
  ext->register_length = card.Config().bar_length[2];
  ext->register_mapping = MmMapIoSpace(bar, ext->register_length, MmNonCached);
  return ext;
}

inline void unmap_registers(SideDeviceExtension* ext) { MmUnmapIoSpace(ext->register_mapping, ext->register_length); }

}  // namespace benchsupport
