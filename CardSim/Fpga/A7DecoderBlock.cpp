#include "CardSim/Fpga/A7DecoderBlock.h"

namespace cardsim {

namespace {

uint32_t format_code(const VideoSignal& s) {
  if (s.height == 1080) return 0;
  if (s.height == 720) return 1;
  if (s.height == 480 && s.interlaced) return 8;
  if (s.height == 576 && s.interlaced) return 9;
  return 3;
}

uint32_t rate_code(const VideoSignal& s) {
  switch (s.frame_rate) {
    case 24: return s.fractional ? 2 : 3;
    case 25: return 5;
    case 30: return s.fractional ? 6 : 7;
    case 50: return 9;
    case 60: return s.fractional ? 10 : 11;
    default: return 0;
  }
}

}  // namespace

uint32_t A7DecoderBlock::StatusOf(const VideoSignal& s) {
  if (!s.connected) return 0;
  return 0x3u | (s.interlaced ? 0x10u : 0u) | format_code(s) << 8 | rate_code(s) << 16;
}

A7DecoderBlock::A7DecoderBlock(RegisterFile& regs) : regs_(regs) {
  for (uint32_t c = 0; c < kChannels; ++c) {
    regs_.Define(kStatus + kStride * c, RegisterKind::ReadOnly);
    regs_.OnRead(kStatus + kStride * c, [this, c](uint32_t, uint32_t) {
      uint32_t status = source_[c] ? StatusOf(*source_[c]) : 0;
      if (++reads_[c] == fault_read_[c]) status &= ~0x2u;
      return status;
    });
    regs_.OnWrite(kControl + kStride * c,
                  [this, c](uint32_t, uint32_t, uint32_t written) { control_writes_[c].push_back(written); });
  }
}

}  // namespace cardsim
