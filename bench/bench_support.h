// What the benchmarks share: the process's CPU clock and the card's register window mapped for
// the SDK's register hooks.
#pragma once

#include <time.h>

#include <memory>

#include "AVStreamDriver/CardAccess/side_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "Platform/Kernel/ntddk.h"

namespace benchsupport {

inline double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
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
