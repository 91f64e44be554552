// TLV320 audio codec model at 0x30: byte registers that read back what was written, with a
// stuck-bit fault per register (StickBits).
#pragma once

#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"

namespace cardsim {

class Tlv320 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x30;

  Tlv320() : I2cRegisterFile(kAddress) {}
  uint32_t Writes() const { return writes_; }

 protected:
  void RegisterWritten(int /*map*/, uint8_t /*reg*/, uint8_t /*value*/) override { writes_++; }

 private:
  uint32_t writes_ = 0;
};

}  // namespace cardsim
