// SAA7113 analog video decoder model at 0x48 (or the address given): as the SAA7114 model, status
// register 0x1F bit 6 reading 0 only while the input mode (0x02 bits 0-3) selects the wired pins
// and their source is locked.
#pragma once

#include <cstdint>

#include "CardSim/Chips/Saa7114.h"

namespace cardsim {

class Saa7113 : public Saa7114 {
 public:
  static constexpr uint8_t kAddress = 0x48;

  explicit Saa7113(uint8_t address = kAddress) : Saa7114(address) {}
};

}  // namespace cardsim
