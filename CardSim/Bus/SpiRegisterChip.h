// The chips' SPI bus: a chip of 16-bit registers behind an FPGA's chip SPI engine.
#pragma once

#include <cstdint>

namespace cardsim {

class SpiRegisterChip {
 public:
  virtual ~SpiRegisterChip() = default;
  virtual uint16_t SpiRead(uint16_t reg) = 0;
  virtual void SpiWrite(uint16_t reg, uint16_t value) = 0;
};

}  // namespace cardsim
