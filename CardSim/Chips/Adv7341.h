// ADV7341 video encoder model at 0x56: byte registers that read back what
// was written (0 at power-on), with stuck bits (StickBits); its output standard follows its mode registers.
#pragma once

#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "CardSim/Chips/EncoderStandard.h"

namespace cardsim {

class Adv7341 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x56;

  Adv7341();
  EncoderStandard OutputStandard() const { return AdvEncoderStandard(*this); }
};

}  // namespace cardsim
