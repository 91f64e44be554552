#include "CardSim/Chips/Adv7341.h"

namespace cardsim {

Adv7341::Adv7341() : I2cRegisterFile(kAddress) {}

}  // namespace cardsim
