#include "CardSim/Chips/Saa7128.h"

namespace cardsim {

Saa7128::Saa7128(uint8_t address) : I2cRegisterFile(address) {}

}  // namespace cardsim
