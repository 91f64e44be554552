// The driver's register hooks: after the hardware-access hand-over every register access of the
// device-I/O classes goes through them. `context` is the address of the driver's extension
// pointer; values written are in card order, values read in host order.
#pragma once

#include <cstdint>

uint32_t read_register_hook(void* context, uint32_t offset);
void write_register_hook(void* context, uint32_t offset, uint32_t value);

namespace iosdk {

// The register window the SDK may reach.
constexpr bool in_register_window(uint32_t offset) { return offset >= 0x1000 && offset < 0x8000; }

// A card whose registers answer nothing (failed reads, or all ones) for this long, in 100-ns units,
// is wedged and let go; a shorter stall of the card costs the accesses of its time only.
constexpr int64_t kCardWedgedAfter = 7000000;  // 700 ms

}  // namespace iosdk
