// The output standard of a video encoder model, as its mode registers set it.
#pragma once

#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"

namespace cardsim {

enum class EncoderStandard : uint8_t {
  kNone,  // the registers name no standard
  kNtsc,
  kPal,
  k720p60,
  k720p50,
  k720p30,
  k720p25,
  k720p24,
  k1080i60,
  k1080i50,
  k1080p30,
  k1080p25,
  k1080p24,
};

// SAA7128 and SAA7105: register 0x61 bits 0-1 the colour standard (1 NTSC, 2 PAL) and bit 4 the
// 525-line field sequence; a mixture names none.
inline EncoderStandard SaaEncoderStandard(const I2cRegisterFile& chip) {
  const uint8_t bits = chip.Peek(0, 0x61) & 0x13;
  if (bits == 0x11) return EncoderStandard::kNtsc;
  if (bits == 0x02) return EncoderStandard::kPal;
  return EncoderStandard::kNone;
}

// ADV7341, ADV7343 and ADV7393: the mode select 0x01 bits 4-6 pick the SD path (0) or the HD path;
// the SD standard is 0x80 bits 0-1 (0 NTSC, 1 PAL), the HD input standard 0x30 bits 3-7.
inline EncoderStandard AdvEncoderStandard(const I2cRegisterFile& chip) {
  if ((chip.Peek(0, 0x01) & 0x70) == 0) {
    const uint8_t sd = chip.Peek(0, 0x80) & 0x03;
    return sd == 0 ? EncoderStandard::kNtsc : sd == 1 ? EncoderStandard::kPal : EncoderStandard::kNone;
  }
  switch (chip.Peek(0, 0x30) >> 3) {
    case 5: return EncoderStandard::k720p60;
    case 6: return EncoderStandard::k720p50;
    case 7: return EncoderStandard::k720p30;
    case 8: return EncoderStandard::k720p25;
    case 9: return EncoderStandard::k720p24;
    case 13: return EncoderStandard::k1080i60;
    case 14: return EncoderStandard::k1080i50;
    case 15: return EncoderStandard::k1080p30;
    case 16: return EncoderStandard::k1080p25;
    case 17: return EncoderStandard::k1080p24;
    default: return EncoderStandard::kNone;
  }
}

}  // namespace cardsim
