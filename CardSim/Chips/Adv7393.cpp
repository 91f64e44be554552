#include "CardSim/Chips/Adv7393.h"

namespace cardsim {

Adv7393::Adv7393() : I2cRegisterFile(kAddress) {}

}  // namespace cardsim
