// A seeded mutation loop over assembled programs: bit flips, truncations and boundary values in
// the header fields, a fixed number of inputs. Every run must end with a known status, within its
// budget, and leave no pool block.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"
#include "tests/IOApi/Firmware/fuzz/jbc_fuzz_entry.h"
#include "tests/IOApi/Firmware/fuzz/jbc_fuzz_seeds.h"
#include "tests/support/kernel_fixture.h"

namespace {

struct Rng {
  uint64_t s = 0x9E3779B97F4A7C15ull;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s);
  }
};

}  // namespace

class JbcFuzzLoop : public KernelTest {};

TEST_F(JbcFuzzLoop, MutatedProgramsEndCleanly) {
  const std::set<int32_t> known = {0, 1, 2, 10, 11, 20, 21, 24, iosdk::kJbcStepLimit, iosdk::kJbcWaitLimit};
  const uint32_t boundary[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 52, 53, 68};
  std::vector<std::vector<uint8_t>> corpus = jbcfuzz::seeds();
  Rng rng;
  const int kInputs = 3000;
  for (int n = 0; n < kInputs; n++) {
    std::vector<uint8_t> input = corpus[rng.next() % corpus.size()];
    uint32_t kind = rng.next() % 4;
    if (kind == 0) {
      for (int k = 1 + rng.next() % 4; k > 0; k--) input[rng.next() % input.size()] ^= 1u << (rng.next() % 8);
    } else if (kind == 1) {
      input.resize(rng.next() % (input.size() + 1));
    } else {
      // A header field (or a table field near it) set to a boundary value or to the file size.
      size_t at = 4 * (rng.next() % 17);
      uint32_t v = kind == 2 ? boundary[rng.next() % 8] : static_cast<uint32_t>(input.size() - rng.next() % 3);
      if (at + 4 <= input.size())
        for (int b = 0; b < 4; b++) input[at + b] = static_cast<uint8_t>(v >> (24 - 8 * b));
    }
    std::vector<uint8_t> framed = {static_cast<uint8_t>(rng.next()), static_cast<uint8_t>(rng.next()),
                                   static_cast<uint8_t>(rng.next())};
    framed.insert(framed.end(), input.begin(), input.end());
    size_t before = kernelsim::live_blocks();
    int32_t status = jbcfuzz::run_one(framed.data(), framed.size());
    ASSERT_TRUE(known.count(status)) << "input " << n << " status " << status;
    ASSERT_EQ(kernelsim::live_blocks(), before) << "input " << n;
    if (status == 0 && n % 7 == 0) corpus.push_back(input);  // keep some that still run
  }
}
