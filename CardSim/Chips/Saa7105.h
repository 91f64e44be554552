// SAA7105 video encoder model at 0x88: byte registers that read back what
// was written (0 at power-on), with stuck bits (StickBits). Its outputs carry nothing yet.
#pragma once

#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"

namespace cardsim {

class Saa7105 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x88;

  Saa7105();
};

}  // namespace cardsim
