// libFuzzer target (clang, -fsanitize=fuzzer,address,undefined).
#include <cstddef>
#include <cstdint>

#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Firmware/fuzz/jbc_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    kernelsim::reset();
    kernelsim::set_clock_mode(kernelsim::ClockMode::Virtual);
    started = true;
  }
  size_t before = kernelsim::live_blocks();
  jbcfuzz::run_one(data, size);
  if (kernelsim::live_blocks() != before) __builtin_trap();  // a run left pool blocks behind
  return 0;
}
