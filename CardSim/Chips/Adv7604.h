// ADV7604 receiver model: the ADV7842's maps without SDP, SDP IO, VDP and AVLink, placed by IO
// 0xF4-0xFD; its HDMI measurements in the ADV7604 layout (valid bit 6, interlace bit 4, 4-bit
// sizes, 5-bit totals, TMDS fraction in HDMI 0x3B bits 4-5). Two lines of its FPGA receiver block
// (register 0x6208) reach it: a low on bit 1 resets it, bit 2 is its hot plug.
#pragma once

#include "CardSim/Chips/AdvMultiReceiver.h"

namespace cardsim {

class Adv7604 : public AdvMultiReceiver {
 public:
  static constexpr uint32_t kResetLine = 1u << 1;
  static constexpr uint32_t kHotPlugLine = 1u << 2;

  explicit Adv7604(Clock clock = {});

  // The receiver block's control register as the FPGA drives it.
  void SetControlLines(uint32_t lines);
  bool HotPlugHigh() const override { return hot_plug_line_; }
  // Times on the clock at which the reset line went low.
  const std::vector<int64_t>& Resets() const { return resets_; }

 private:
  bool hot_plug_line_ = true;
  bool reset_line_ = true;
  std::vector<int64_t> resets_;
};

}  // namespace cardsim
