// One more door for simulated hardware, kept out of hw_sim.h: how long a polled state stays as it
// reads.
//
// A driver polls a register with zero-length waits between looks (the SDK's Sleep(0)). A device
// whose state changes at a known time says so while the calling thread accesses it; that
// thread's next zero-length wait then lasts until that time, so a poll lets exactly the device's
// time pass and nothing else decides where the clock lands.
#pragma once

#include <cstdint>

namespace hwsim {

// The state the calling thread has just accessed may read differently `delay` (100-ns units, > 0)
// from now: the thread's next zero-length timer (no DPC) is due then instead of at once. A later
// call replaces an earlier one; calls from hardware events are ignored.
void state_changes_in(int64_t delay);

}  // namespace hwsim
