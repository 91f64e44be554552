// GS2971 SDI receiver model on the A7 FPGA's chip SPI engine: 16-bit registers that read back what
// was written, except 0x06 (standard code in bits 8-13) and 0x22 (bit 13 for the 1000/1001 rates,
// bit 11 for interlace), which come from the standard of the signal source the receiver reads
// (0x3F: none, also without a source or lock).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "CardSim/Bus/SpiRegisterChip.h"
#include "CardSim/Signal/SignalSource.h"

namespace cardsim {

class Gs2971 : public SpiRegisterChip {
 public:
  void SetSource(const SignalSource* source) { source_ = source; }
  const SignalSource* Source() const { return source_; }
  uint16_t SpiRead(uint16_t reg) override;
  void SpiWrite(uint16_t reg, uint16_t value) override;

  uint16_t Peek(uint16_t reg) const;
  struct Write {
    uint16_t reg, value;
  };
  const std::vector<Write>& Writes() const { return writes_; }
  // Bits of `reg` stuck at `level` (mask `mask`).
  void SetStuckBits(uint16_t reg, uint16_t mask, uint16_t level) { stuck_[reg] = {mask, uint16_t(level & mask)}; }

 private:
  struct Stuck {
    uint16_t mask, level;
  };
  const SignalSource* source_ = nullptr;
  std::map<uint16_t, uint16_t> regs_;
  std::map<uint16_t, Stuck> stuck_;
  std::vector<Write> writes_;
};

}  // namespace cardsim
