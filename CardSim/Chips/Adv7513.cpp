#include "CardSim/Chips/Adv7513.h"

namespace cardsim {

Adv7513::Adv7513() : I2cRegisterFile(kAddress) { PowerOn(); }

// Power-on: powered down (0x41 bit 6), N = 0, everything else 0.
void Adv7513::PowerOn() {
  Stored(0).fill(0);
  Poke(0x41, 0x50);
}

void Adv7513::SetDisplay(bool connected) {
  if (connected && !display_) PowerOn();
  display_ = connected;
}

uint8_t Adv7513::RegisterRead(int /*map*/, uint8_t reg) {
  reads_[reg]++;
  uint8_t value = Peek(reg);
  if (reg == 0x42) value = static_cast<uint8_t>((value & ~0x40) | (display_ ? 0x40 : 0));
  return value;
}

void Adv7513::RegisterWritten(int /*map*/, uint8_t /*reg*/, uint8_t /*value*/) { writes_++; }

}  // namespace cardsim
