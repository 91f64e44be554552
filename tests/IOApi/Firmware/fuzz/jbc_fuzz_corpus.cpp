// Writes the libFuzzer target's starting corpus into a folder: each seed program behind the three
// bytes that pick the action, the initialisation list and the workspace (jbc_fuzz_entry.h), once
// for each action the seeds hold and with and without the workspace and the initialisation list.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/IOApi/Firmware/fuzz/jbc_fuzz_seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: jbc_fuzz_corpus FOLDER\n");
    return 2;
  }
  // Action byte: 0 READ, 1 PROGRAM, 2 VERIFY. Init byte: 1 an empty list, 2 a list of entries.
  // Workspace byte: bit 0 a workspace, bit 1 the TAP reset at the end.
  const uint8_t framings[][3] = {{0, 1, 0}, {1, 2, 3}, {2, 2, 1}};
  int written = 0;
  const std::vector<std::vector<uint8_t>> seeds = jbcfuzz::seeds();
  for (size_t s = 0; s < seeds.size(); s++) {
    for (size_t f = 0; f < sizeof framings / sizeof framings[0]; f++) {
      const std::string path = std::string(argv[1]) + "/seed" + std::to_string(s) + "_" + std::to_string(f);
      FILE* out = std::fopen(path.c_str(), "wb");
      if (!out) {
        std::fprintf(stderr, "jbc_fuzz_corpus: cannot write %s\n", path.c_str());
        return 1;
      }
      bool ok = std::fwrite(framings[f], 1, 3, out) == 3 &&
                std::fwrite(seeds[s].data(), 1, seeds[s].size(), out) == seeds[s].size();
      ok = std::fclose(out) == 0 && ok;
      if (!ok) {
        std::fprintf(stderr, "jbc_fuzz_corpus: cannot write %s\n", path.c_str());
        return 1;
      }
      written++;
    }
  }
  std::printf("jbc_fuzz_corpus: %d inputs in %s\n", written, argv[1]);
  return 0;
}
