// ADV7343 video encoder model at 0x54, or 0x56 on later boards: byte registers that read back what
// was written (0 at power-on), with stuck bits (StickBits); its output standard follows its mode registers.
#pragma once

#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "CardSim/Chips/EncoderStandard.h"

namespace cardsim {

class Adv7343 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x54;

  explicit Adv7343(uint8_t address = kAddress);
  EncoderStandard OutputStandard() const { return AdvEncoderStandard(*this); }
};

}  // namespace cardsim
