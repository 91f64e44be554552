#include "CardSim/Chips/Gs2971.h"

namespace cardsim {

namespace {

// The receiver's flags: the rate flag only where the standard has a 1000/1001 twin.
uint16_t flags_of(const SignalMode& s) {
  const bool twin = s.sdi_code != 4 && s.sdi_code != 6 && s.sdi_code != 12 && s.sdi_code != 13 &&
                    s.sdi_code != 45 && s.sdi_code != 22 && s.sdi_code != 24;
  return static_cast<uint16_t>((s.Fractional() && twin ? 0x2000 : 0) | (s.interlaced ? 0x0800 : 0));
}

}  // namespace

uint16_t Gs2971::Peek(uint16_t reg) const {
  auto it = regs_.find(reg);
  return it == regs_.end() ? 0 : it->second;
}

uint16_t Gs2971::SpiRead(uint16_t reg) {
  uint16_t value = Peek(reg);
  const bool lock = source_ && source_->Locked();
  const uint8_t code = lock ? source_->Mode().sdi_code : SignalMode::kNoSdiCode;
  if (reg == 0x06) value = static_cast<uint16_t>(code << 8);
  if (reg == 0x22) value = lock ? flags_of(source_->Mode()) : 0;
  auto it = stuck_.find(reg);
  if (it != stuck_.end()) value = static_cast<uint16_t>((value & ~it->second.mask) | it->second.level);
  return value;
}

void Gs2971::SpiWrite(uint16_t reg, uint16_t value) {
  writes_.push_back({reg, value});
  regs_[reg] = value;
}

}  // namespace cardsim
