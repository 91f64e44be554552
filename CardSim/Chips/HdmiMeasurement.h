// The HDMI measurements of the ADI receivers (ADV7611, ADV7842, ADV7604): what their HDMI map and
// CP block-length registers read for a signal source, in each chip's register layout.
#pragma once

#include <cstdint>

#include "CardSim/Signal/SignalSource.h"

namespace cardsim {

struct HdmiLayout {
  uint8_t valid_bit;        // HDMI 0x07: width valid
  uint8_t interlace_bit;    // HDMI 0x0B: interlaced
  uint8_t size_high_mask;   // high bytes of HDMI 0x07, 0x09, 0x0B
  uint8_t total_high_mask;  // high bytes of HDMI 0x26, 0x28 (field totals in half-lines)
  // TMDS clock fraction: HDMI 0x52 = MHz fraction x 128 when true, else HDMI 0x3B bits 4-5 =
  // MHz fraction x 4.
  bool fraction_in_52;
};

inline constexpr HdmiLayout kAdv7611Layout{0x80, 0x20, 0x1F, 0x3F, true};
inline constexpr HdmiLayout kAdv7842Layout{0x80, 0x20, 0x1F, 0x3F, true};
inline constexpr HdmiLayout kAdv7604Layout{0x40, 0x10, 0x0F, 0x1F, false};

// HDMI map register `reg` measured from `source` while `lock`; false when `reg` is not measured
// (it then reads back what was written).
bool HdmiMeasured(const HdmiLayout& layout, const SignalSource* source, bool lock, uint8_t reg, uint8_t* value);
// CP 0xB1 (bit 7 while locked, block length bits 8-13) or 0xB2 (bits 0-7): the block length is
// floor(229,090,880 / line rate), 8 lines of the 28.63636 MHz crystal.
uint8_t HdmiBlockLength(const SignalSource* source, bool lock, uint8_t reg);

}  // namespace cardsim
