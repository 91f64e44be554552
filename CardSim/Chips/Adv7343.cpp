#include "CardSim/Chips/Adv7343.h"

namespace cardsim {

Adv7343::Adv7343(uint8_t address) : I2cRegisterFile(address) {}

}  // namespace cardsim
