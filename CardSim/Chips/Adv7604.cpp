#include "CardSim/Chips/Adv7604.h"

namespace cardsim {

namespace {
// IO registers that place the maps, in `Map` order.
constexpr AdvMultiReceiver::Placing kPlacing = {0, 0xFD, 0, 0xF8, 0xF9, 0xFB, 0xFA, 0xF5, 0xF4, 0, 0, 0};
}  // namespace

Adv7604::Adv7604(Clock clock) : AdvMultiReceiver(kPlacing, kAdv7604Layout, std::move(clock)) {}

void Adv7604::SetControlLines(uint32_t lines) {
  const bool reset = (lines & kResetLine) != 0;
  if (!reset && reset_line_) {
    resets_.push_back(Now());
    Reset();
  }
  reset_line_ = reset;
  hot_plug_line_ = (lines & kHotPlugLine) != 0;
  NoteHotPlug();
}

}  // namespace cardsim
