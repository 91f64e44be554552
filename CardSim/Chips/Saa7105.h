// SAA7105 video encoder model at 0x88: byte registers that read back what
// was written (0 at power-on), with a stuck-bit control. Its outputs carry nothing yet.
#pragma once

#include <cstdint>

#include "CardSim/Chips/StuckRegisterFile.h"

namespace cardsim {

class Saa7105 : public StuckRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x88;

  Saa7105();
};

}  // namespace cardsim
