// A register-file I2C chip whose registers can hold bits whatever is written (a stuck-bit fault),
// so that a driver's register self-test can fail. The stored value keeps what was written; bus
// reads see the stuck bits.
#pragma once

#include <array>
#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"

namespace cardsim {

class StuckRegisterFile : public I2cRegisterFile {
 public:
  using I2cRegisterFile::I2cRegisterFile;

  // Bits of `mask` in `reg` read as `level` whatever was written; mask 0 clears the fault.
  void SetStuckBits(uint8_t reg, uint8_t mask, uint8_t level) {
    stuck_mask_[reg] = mask;
    stuck_level_[reg] = static_cast<uint8_t>(level & mask);
  }

 protected:
  uint8_t RegisterRead(int map, uint8_t reg) override {
    return static_cast<uint8_t>((Stored(map)[reg] & ~stuck_mask_[reg]) | stuck_level_[reg]);
  }

 private:
  std::array<uint8_t, kRegisters> stuck_mask_{};
  std::array<uint8_t, kRegisters> stuck_level_{};
};

}  // namespace cardsim
