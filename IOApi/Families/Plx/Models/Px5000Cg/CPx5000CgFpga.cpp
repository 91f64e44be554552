/*
 * Translates the board's settings into single bits and fields of the FPGA registers. Most methods
 * go through the bit helper, which changes one control bit per call, so a setting of two bits
 * passes through an intermediate state.
 */
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgFpga.h"

#include <algorithm>

namespace iosdk {

namespace {

using fpga_root::ControlReg;
constexpr uint32_t kLoadStrobe = 22;

}  // namespace

uint32_t CPx5000CgFpga::genlock(uint32_t a4, uint32_t b12) {
  bit(ControlReg::A, 4, a4);
  bit(ControlReg::B, 12, b12);
  return 1;
}

uint32_t CPx5000CgFpga::video_relay(uint32_t channel, uint32_t on) {
  if (channel == 0) bit(ControlReg::B, 20, on);
  if (channel == 1) bit(ControlReg::A, 0, on);
  return 1;
}

uint32_t CPx5000CgFpga::audio_relay(uint32_t channel, uint32_t on) {
  // Channel 0 is bit 21 and channel 1 is bit 22.
  if (channel <= 1) bit(ControlReg::B, 21 + channel, on);
  return 1;
}

uint32_t CPx5000CgFpga::SetVideoSourceRoute(uint32_t /*channel*/, uint32_t route) {
  if (route > 2) return 0;
  // Route 0 gives B15, B14 = 0, 0; route 1 gives 1, 0; route 2 gives 1, 1.
  bit(ControlReg::B, 15, route >= 1 ? 1 : 0);
  bit(ControlReg::B, 14, route == 2 ? 1 : 0);
  return 1;
}

void CPx5000CgFpga::SelectCgModeA(uint32_t mode) {
  bit(ControlReg::A, 6, (mode >> 1) & 1);
  bit(ControlReg::A, 5, mode & 1);
}

void CPx5000CgFpga::LoadRegister4C(uint32_t value) {
  // The strobe must be low before the word is written, or the final write of 1 would make no
  // rising edge.
  bit(ControlReg::A, kLoadStrobe, 0);
  WriteRegister(kLoadWord, &value);
  bit(ControlReg::A, kLoadStrobe, 1);
}

void CPx5000CgFpga::SetRegister64Flag(uint32_t index, uint32_t on) {
  WriteRegisterField(kSettingsWord, std::min(on, 1u), std::min(index, kLastFlag), 1);
}

uint32_t CPx5000CgFpga::SignedNibble(int32_t value) {
  const int32_t v = std::clamp(value, -kSignedLimit, kSignedLimit);
  // -2 becomes 2 | 8 = 10, and -7 is clamped to -5 and becomes 13.
  return v >= 0 ? static_cast<uint32_t>(v) : static_cast<uint32_t>(-v) | 8u;
}

void CPx5000CgFpga::SetRegister64SignedValue(uint32_t which, int32_t value) {
  WriteRegisterField(kSettingsWord, SignedNibble(value), std::min(which, 1u) == 0 ? 12 : 8, 4);
}

}  // namespace iosdk
