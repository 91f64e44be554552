// ADV7842 multi-format receiver model: IO at 0x40 and eleven maps placed by IO 0xF1-0xF5,
// 0xF8-0xFB, 0xFD and 0xFE. Hot plug is high unless HDMI 0x69 bit 0 (manual) is set, when it
// follows IO 0x20 bit 5. Besides the shared measurements (`AdvMultiReceiver.h`) the SDP map reads
// the composite or S-video source (IO 0x00 = 0x09: S-video): 0x5A bit 0 lock, 0x52 low nibble 0
// (525 lines) or 4 (625).
#pragma once

#include "CardSim/Chips/AdvMultiReceiver.h"

namespace cardsim {

class Adv7842 : public AdvMultiReceiver {
 public:
  explicit Adv7842(Clock clock = {});

  // The decoder's composite and S-video inputs; it measures the one IO 0x00 selects (0x09 S-video).
  void SetCompositeSource(const SignalSource* source) { composite_ = source; }
  void SetSvideoSource(const SignalSource* source) { svideo_ = source; }
  bool HotPlugHigh() const override;

 protected:
  bool Measured(int map, uint8_t reg, uint8_t* value) const override;

 private:
  const SignalSource* composite_ = nullptr;
  const SignalSource* svideo_ = nullptr;
};

}  // namespace cardsim
