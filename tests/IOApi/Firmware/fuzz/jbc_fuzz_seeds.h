// Assembled programs that the mutation loop and the libFuzzer corpus start from: data of every
// kind, scans and a WAIT, format-2 actions and procedures, array stores and a shuffle.
#pragma once

#include <cstdint>
#include <vector>

namespace jbcfuzz {

std::vector<std::vector<uint8_t>> seeds();

}  // namespace jbcfuzz
