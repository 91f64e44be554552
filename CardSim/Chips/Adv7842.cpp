#include "CardSim/Chips/Adv7842.h"

namespace cardsim {

namespace {
// IO registers that place the maps, in `Map` order.
constexpr AdvMultiReceiver::Placing kPlacing = {0, 0xFD, 0xFE, 0xF8, 0xF9, 0xFB, 0xFA, 0xF5, 0xF4, 0xF3, 0xF1, 0xF2};
}  // namespace

Adv7842::Adv7842(Clock clock) : AdvMultiReceiver(kPlacing, kAdv7842Layout, std::move(clock)) {}

bool Adv7842::HotPlugHigh() const {
  if ((Peek(kHdmi, 0x69) & 1) == 0) return true;
  return (Peek(kIo, 0x20) & 0x20) != 0;
}

bool Adv7842::Measured(int map, uint8_t reg, uint8_t* value) const {
  if (map != kSdp || (reg != 0x5A && reg != 0x52)) return false;
  // IO 0x00 (video standard) 0x09 is the S-video front end, anything else composite.
  const SignalSource* source = Peek(kIo, 0x00) == 0x09 ? svideo_ : composite_;
  const bool lock = source && source->Locked();
  if (reg == 0x5A) *value = lock ? 0x01 : 0x00;
  else *value = lock && source->Mode().total_lines == 625 ? 0x04 : 0x00;
  return true;
}

}  // namespace cardsim
