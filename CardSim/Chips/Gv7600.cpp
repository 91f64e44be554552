#include "CardSim/Chips/Gv7600.h"

namespace cardsim {

uint16_t Gv7600::Peek(uint16_t reg) const {
  auto it = regs_.find(reg);
  return it == regs_.end() ? 0 : it->second;
}

uint16_t Gv7600::SpiRead(uint16_t reg) {
  uint16_t value = Peek(reg);
  auto it = stuck_.find(reg);
  if (it != stuck_.end()) value = static_cast<uint16_t>((value & ~it->second.mask) | it->second.level);
  return value;
}

void Gv7600::SpiWrite(uint16_t reg, uint16_t value) {
  writes_.push_back({reg, value});
  regs_[reg] = value;
}

}  // namespace cardsim
