#include "CardSim/Families/A7/A7DecoderBlock.h"

namespace cardsim {

namespace {

constexpr uint32_t kLock = 1u << 0;
constexpr uint32_t kStable = 1u << 1;
constexpr uint32_t kInterlace = 1u << 4;

}  // namespace

uint32_t A7DecoderBlock::StatusOf(const SignalSource& s) {
  if (!s.Locked()) return 0;
  const SignalMode& m = s.Mode();
  return kLock | (m.interlaced ? kInterlace : 0u) | m.FormatCode() << 8 | m.RateCode() << 16;
}

uint32_t A7DecoderBlock::Status(uint32_t channel) const {
  const uint32_t c = channel % kChannels;
  if (!source_[c]) return 0;
  uint32_t status = StatusOf(*source_[c]);
  if (status == 0) return 0;
  const bool settling = clock_ && clock_() - source_[c]->ChangedAt() < kStableTime;
  if (settling || hold_stable_[c]) status |= kStable;
  return status;
}

A7DecoderBlock::A7DecoderBlock(RegisterFile& regs, Clock clock) : regs_(regs), clock_(std::move(clock)) {
  for (uint32_t c = 0; c < kChannels; ++c) {
    regs_.Define(kStatus + kStride * c, RegisterKind::ReadOnly);
    regs_.OnRead(kStatus + kStride * c, [this, c](uint32_t, uint32_t) {
      uint32_t status = Status(c);
      if (++reads_[c] == fault_read_[c]) status &= ~kStable;
      return status;
    });
    regs_.OnWrite(kControl + kStride * c,
                  [this, c](uint32_t, uint32_t, uint32_t written) {
      control_writes_[c].push_back(written);
      if (lines_[c]) lines_[c](written);
    });
  }
}

}  // namespace cardsim
