#include "CardSim/Chips/AudioCodec34.h"

namespace cardsim {

bool AudioCodec34::OnAddress(uint8_t address) {
  count_ = 0;
  return address == kAddress;
}

// Two bytes per register: register number and data bit 8, then data bits 0-7.
bool AudioCodec34::OnWrite(uint8_t byte) {
  if (count_++ % 2 == 0) {
    first_ = byte;
    return true;
  }
  writes_.push_back({clock_ ? clock_() : 0, static_cast<uint8_t>(first_ >> 1),
                     static_cast<uint16_t>((first_ & 1) << 8 | byte)});
  return true;
}

}  // namespace cardsim
