// A seeded mutation loop over assembled programs: bit flips, truncations and boundary values in
// the header fields, a fixed number of inputs. Every run must end with a known status, within its
// budget, and leave no pool block.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"
#include "tests/IOApi/Firmware/fuzz/jbc_fuzz_entry.h"
#include "tests/support/jbc_assembler.h"
#include "tests/support/kernel_fixture.h"

namespace {

std::vector<std::vector<uint8_t>> seeds() {
  std::vector<uint8_t> noise(96);
  for (size_t i = 0; i < noise.size(); i++) noise[i] = static_cast<uint8_t>(i * 29 + (i >> 2));
  const std::string texts[] = {
      "format 1\nscalar V 3\nint A[4] = 1 2 3 4\nbool B[16] = 3412\nbool W[40]\npush 1\npush 2\nadd\nstore V\n"
      "push 16\npush 0\npush 16\ncopybits B, W\npush 0\npush 8\nloadbits W\npush 2\nloadelem A\nadd\nexit\n",
      "format 1\npush 10\nirpre\npush 1\ndrpre\npush 10\npush 6\nirscan32\npush 32\npush 0\ndrswap32\n"
      "push 0\npush 5\npush 1\nwait idle, reset\nexit\n",
      "format 2\nscalar V 0\nbool C[512] compressed = " + jbctest::hex(noise) + jbctest::hex(noise) +
          "\nbool R[512]\nbool M[512] = " + std::string(128, 'F') +
          "\naction READ \"r\" : FIRST SECOND\naction PROGRAM : SECOND\nnote N \"t\"\n"
          "procedure FIRST optional\npush 10\npush 2\nirscan32\npush 512\npush 511\npush 0\ndrscan C\nret\n"
          "procedure SECOND\npush 512\npush 511\npush 0\npush 511\npush 0\ndrswap C, R\n"
          "push 511\npush 0\npush 511\npush 0\npush 511\npush 0\ncmpbits C, R, M\njz BAD\n"
          "push 4\npush 0\npush 7\nresize R\ncall SUB\nret\nSUB:\nmsgstr \"x\"\npush -5\nmsgint\nmsgend\nret\n"
          "BAD:\npush 2\nexit\n",
      "format 2\nint A[3] = 5 6 7\naction READ : P\nprocedure P\npush 9\npush 1\nstoreelem A\npush 1\nloadelem A\n"
      "push 16\npush 8\nshl\nshuffle\nexit\n",
  };
  std::vector<std::vector<uint8_t>> out;
  for (const std::string& t : texts) out.push_back(jbctest::assemble(t));
  return out;
}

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
  const std::set<int32_t> known = {0, 1, 2, 10, 11, 20, 21, 24, iosdk::kJbcStepLimit};
  const uint32_t boundary[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 52, 53, 68};
  std::vector<std::vector<uint8_t>> corpus = seeds();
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
