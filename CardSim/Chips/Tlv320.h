// TLV320 audio codec model at 0x30: byte registers that read back what was written, with a
// stuck-bit fault per register.
#pragma once

#include <array>
#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"

namespace cardsim {

class Tlv320 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x30;

  Tlv320() : I2cRegisterFile(kAddress) {}
  void SetStuckBits(uint8_t reg, uint8_t mask, uint8_t level) {
    stuck_mask_[reg] = mask;
    stuck_level_[reg] = level & mask;
  }
  uint32_t Writes() const { return writes_; }

 protected:
  uint8_t RegisterRead(int /*map*/, uint8_t reg) override {
    return static_cast<uint8_t>((Peek(reg) & ~stuck_mask_[reg]) | stuck_level_[reg]);
  }
  void RegisterWritten(int /*map*/, uint8_t /*reg*/, uint8_t /*value*/) override { writes_++; }

 private:
  std::array<uint8_t, 256> stuck_mask_{};
  std::array<uint8_t, 256> stuck_level_{};
  uint32_t writes_ = 0;
};

}  // namespace cardsim
