// SAA7128 video encoder model at 0x88 or 0x8C (the board's strap): byte registers that read back what
// was written (0 at power-on), with stuck bits (StickBits); its output standard follows its mode registers.
#pragma once

#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "CardSim/Chips/EncoderStandard.h"

namespace cardsim {

class Saa7128 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x88;

  explicit Saa7128(uint8_t address = kAddress);
  EncoderStandard OutputStandard() const { return SaaEncoderStandard(*this); }
};

}  // namespace cardsim
