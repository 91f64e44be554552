#include "CardSim/Chips/Saa7105.h"

namespace cardsim {

Saa7105::Saa7105() : I2cRegisterFile(kAddress) {}

}  // namespace cardsim
