// SAA7105 video encoder model at 0x88: byte registers that read back what
// was written (0 at power-on), with stuck bits (StickBits); its output standard follows its mode registers.
#pragma once

#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "CardSim/Chips/EncoderStandard.h"

namespace cardsim {

class Saa7105 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x88;

  Saa7105();
  EncoderStandard OutputStandard() const { return SaaEncoderStandard(*this); }
};

}  // namespace cardsim
