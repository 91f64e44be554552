/*
 * Keeps the starting programs as assembler text and assembles them anew on each call. Two are
 * format 1 and two are format 2, and their order fixes the seed numbers in the corpus file names.
 */
#include "tests/IOApi/Firmware/fuzz/jbc_fuzz_seeds.h"

#include <string>

#include "tests/support/jbc_assembler.h"

namespace jbcfuzz {

std::vector<std::vector<uint8_t>> seeds() {
  std::vector<uint8_t> noise(96);
  // A fixed formula keeps the seeds identical from run to run. The sum is cut to a byte: i = 9
  // gives 261 + 2 = 263, stored as 7.
  for (size_t i = 0; i < noise.size(); i++) noise[i] = static_cast<uint8_t>(i * 29 + (i >> 2));
  // In the third text the mask M is 128 F digits, which is 512 set bits, so cmpbits compares the
  // whole of C and R.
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

}  // namespace jbcfuzz
