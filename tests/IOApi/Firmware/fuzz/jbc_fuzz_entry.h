// One fuzz input: its first three bytes pick the action, the initialisation list and the
// workspace; the rest is the program. Runs the inspection calls, the uncompressor and a run on a
// two-device chain with no delays and a budget of 10^5 instructions plus clocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jbcfuzz {

constexpr uint64_t kBudget = 100000;

// The player's status of the run.
int32_t run_one(const uint8_t* data, size_t size);

}  // namespace jbcfuzz
