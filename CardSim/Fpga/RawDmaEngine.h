// The raw-transfer DMA engine of the Xilinx I/O and A7 FPGAs: started by 0x80000001 in register
// 0x1000, it reads the 16-byte descriptor at byte 512 of the host buffer whose bus address is in
// register 0x1008 (big-endian words: length in 32-bit words in bits 0-21, card address, 0, host
// bus address), reads card memory as it starts, moves the data to the host after the transfer
// time, and writes
// the big-endian status 2 (0x2000000 as the host reads the word) at byte 0 of that buffer.
// Host to card likewise: started in 0x1010 with the buffer in 0x1018, it reads the host bytes as
// it starts and writes them into card memory after the transfer time.
#pragma once

#include <cstdint>
#include <vector>

#include "CardSim/Bus/CardMemory.h"

namespace cardsim {

struct RawTransfer {
  uint32_t buffer_bus;  // the host buffer holding the status word and the descriptor
  uint32_t length;      // bytes
  uint32_t card_address;
  uint32_t host_bus;
};

class RawDmaEngine {
 public:
  static constexpr uint32_t kDescriptorOffset = 512;
  static constexpr uint32_t kStatusComplete = 2;  // big-endian in the status word

  // Reads the descriptor through the bus-master door; false when the buffer is not host memory.
  static bool ReadDescriptor(uint32_t bufferBus, RawTransfer* out);
  // Time the transfer takes at `bytesPerSecond`, 100-ns units (at least 1).
  static int64_t Duration(uint32_t length, uint64_t bytesPerSecond);
  // The card memory the transfer moves, as it is when the transfer starts (unreadable: all ones).
  static std::vector<uint8_t> Capture(const RawTransfer& transfer, const CardMemory& memory);
  // Moves the captured data and writes the status word; false when a bus access was refused.
  static bool Complete(const RawTransfer& transfer, const std::vector<uint8_t>& data);
  // Host to card: the host bytes the transfer moves (empty when the bus refused the read).
  static std::vector<uint8_t> ReadHost(const RawTransfer& transfer);
  // Writes them into card memory and the status word; false when an access was refused.
  static bool CompleteToCard(const RawTransfer& transfer, const std::vector<uint8_t>& data, CardMemory& memory);
};

}  // namespace cardsim
