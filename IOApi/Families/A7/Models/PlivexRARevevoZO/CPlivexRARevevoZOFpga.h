// FPGA register map of the PlivexRARevevoZO card (0x7170): the A7 map with the CG control register
// 0x306C (value, selects A and B, flag), the input route register 0x6800 and the output timing
// registers the CG timing adjustment reads and rewrites.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7ModelFpga.h"

namespace iosdk {

class CPlivexRARevevoZOFpga : public CPlivexDevadeROFpga {
 public:
  static constexpr uint32_t kCgControl = 0x306C;
  static constexpr uint32_t kInputRoute = 0x6800;
  static constexpr uint32_t kTiming3040 = 0x3040;
  static constexpr uint32_t kTiming3048 = 0x3048;
  static constexpr uint32_t kTiming3054 = 0x3054;
  static constexpr uint32_t kTiming3068 = 0x3068;

  using CPlivexDevadeROFpga::CPlivexDevadeROFpga;

  // 0x306C bits 0-15 := value.
  uint32_t WriteOptionRegister30(uint32_t value) override;
  // 0x306C bit 24 := 1 / 0.
  uint32_t SetControlABit3() override;
  uint32_t ClearControlABit3() override;

  // 0x306C bits 16-19 (select A) and 20-23 (select B), one operation per value.
  uint32_t SetCgSelectA0() { return select_a(0); }
  uint32_t SetCgSelectA1() { return select_a(1); }
  uint32_t SetCgSelectA2() { return select_a(2); }
  uint32_t SetCgSelectA3() { return select_a(3); }
  uint32_t SetCgSelectB0() { return select_b(0); }
  uint32_t SetCgSelectB1() { return select_b(1); }
  uint32_t SetCgSelectB2() { return select_b(2); }
  uint32_t SetCgSelectB3() { return select_b(3); }
  uint32_t SetCgSelectB4() { return select_b(4); }
  uint32_t SetCgSelectB5() { return select_b(5); }
  static constexpr uint32_t kSelectsA = 4;
  static constexpr uint32_t kSelectsB = 6;
  // The select operation of each value.
  static uint32_t (CPlivexRARevevoZOFpga::*const kSelectA[kSelectsA])();
  static uint32_t (CPlivexRARevevoZOFpga::*const kSelectB[kSelectsB])();

  // The two halves of 0x3048; 0x3048 := (high << 16) + low.
  uint32_t ReadTiming3048(uint32_t* high, uint32_t* low);
  uint32_t WriteTiming3048(uint32_t high, uint32_t low);
  // 0x3040 bits 16-31 := value, bits 0-15 kept.
  uint32_t SetTiming3040High(uint32_t value);
  // Bits 0-15 of 0x3054.
  uint32_t ReadTiming3054(uint32_t* value);
  uint32_t WriteTiming3068(uint32_t high, uint32_t low);
  // The route code of a board source into 0x6800 bits 0-5 (video != 0) or 6-11 (video == 0).
  uint32_t SetInputRoute(uint32_t source, uint32_t video);
  // The whole of 0x6800; the channel is not looked at.
  uint32_t GetInputRoute(uint32_t channel, uint32_t* value);

  static uint32_t VideoRouteCode(uint32_t source);
  static uint32_t AudioRouteCode(uint32_t source);

 private:
  uint32_t select_a(uint32_t value) { return WriteRegisterField(kCgControl, value, 16, 4); }
  uint32_t select_b(uint32_t value) { return WriteRegisterField(kCgControl, value, 20, 4); }
};

}  // namespace iosdk
