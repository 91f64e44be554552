#include "CardSim/Chips/Adv7393.h"

namespace cardsim {

Adv7393::Adv7393() : StuckRegisterFile(kAddress) {}

}  // namespace cardsim
