// GV7600 SDI transmitter model on the A7 FPGA's chip SPI engine: 16-bit registers that read back
// what was written (0 at power-on), with a stuck-bit control and a log of the writes. Its output
// carries nothing yet.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "CardSim/Bus/SpiRegisterChip.h"

namespace cardsim {

class Gv7600 : public SpiRegisterChip {
 public:
  uint16_t SpiRead(uint16_t reg) override;
  void SpiWrite(uint16_t reg, uint16_t value) override;

  uint16_t Peek(uint16_t reg) const;
  struct Write {
    uint16_t reg, value;
    bool operator==(const Write&) const = default;
  };
  const std::vector<Write>& Writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }
  // Bits of `reg` stuck at `level` (mask `mask`).
  void SetStuckBits(uint16_t reg, uint16_t mask, uint16_t level) { stuck_[reg] = {mask, uint16_t(level & mask)}; }

 private:
  struct Stuck {
    uint16_t mask, level;
  };
  std::map<uint16_t, uint16_t> regs_;
  std::map<uint16_t, Stuck> stuck_;
  std::vector<Write> writes_;
};

}  // namespace cardsim
