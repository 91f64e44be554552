/*
 * Turns routing, relay, sync and dual-output requests into single-bit writes on control registers
 * A, B and C, all made through bit(). The source routes and the SDI lock query first reread the
 * card type into m_uiCardType, because the bits to use depend on it. RouteAudioInput0 and
 * RouteAudioInput1 use the stored type without rereading it, so a direct call before any refresh
 * takes the first-generation path.
 */
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioFpga.h"

namespace iosdk {

namespace {

using fpga_root::ControlReg;
constexpr uint32_t kWord16C = 0x16C;
constexpr uint32_t kSdiLockStatusBit = 4;
constexpr uint32_t kSdiLock16CBit = 6;

}  // namespace

uint32_t CPx5000ioFpga::bit(ControlReg reg, uint32_t b, uint32_t value) {
  return SetRegisterBit(control_address(reg), b, value);
}

// The two bits are written one after the other, A first, so a change can pass through a third
// selection: from input 0 (1, 0) to input 2 (0, 1) the selector is briefly (0, 0), internal sync.
uint32_t CPx5000ioFpga::sync_selector(uint32_t a4, uint32_t b12) {
  bit(ControlReg::A, 4, a4);
  bit(ControlReg::B, 12, b12);
  return 1;
}

// When the read reports failure, the type from the last successful refresh stays in force.
void CPx5000ioFpga::refresh_type() {
  uint32_t type = 0;
  if (GetCardType(&type)) m_uiCardType = type;
}

uint32_t CPx5000ioFpga::VideoRelayOn(uint32_t channel) {
  if (channel == 0) bit(ControlReg::B, 20, 1);
  if (channel == 1) bit(ControlReg::A, 0, 1);
  return 1;
}

uint32_t CPx5000ioFpga::VideoRelayOff(uint32_t channel) {
  if (channel == 0) bit(ControlReg::B, 20, 0);
  if (channel == 1) bit(ControlReg::A, 0, 0);
  return 1;
}

uint32_t CPx5000ioFpga::AudioRelayOn(uint32_t channel) {
  // Channel 0 is bit 21 and channel 1 is bit 22; higher channels write nothing and still return 1.
  if (channel <= 1) bit(ControlReg::B, 21 + channel, 1);
  return 1;
}

uint32_t CPx5000ioFpga::AudioRelayOff(uint32_t channel) {
  if (channel <= 1) bit(ControlReg::B, 21 + channel, 0);
  return 1;
}

uint32_t CPx5000ioFpga::SetVideoSourceRoute(uint32_t /*channel*/, uint32_t decoder) {
  // (bit 15, bit 14) per decoder.
  static const uint32_t kFirst[3][2] = {{0, 0}, {1, 0}, {1, 1}};
  static const uint32_t kSecond[3][2] = {{0, 1}, {1, 0}, {1, 0}};
  if (decoder > 2) return 0;
  refresh_type();
  const bool second = IsPx5000SecondGeneration(m_uiCardType);
  // The second generation goes through (0, 0) before the new route is set; decoder 1, for example,
  // then gives bit 15 = 1 and bit 14 = 0.
  if (second) {
    bit(ControlReg::B, 15, 0);
    bit(ControlReg::B, 14, 0);
  }
  const uint32_t* bits = second ? kSecond[decoder] : kFirst[decoder];
  bit(ControlReg::B, 15, bits[0]);
  bit(ControlReg::B, 14, bits[1]);
  return 1;
}

uint32_t CPx5000ioFpga::SetAudioSourceRoute(uint32_t /*channel*/, uint32_t component) {
  refresh_type();
  if (IsPx5000SecondGeneration(m_uiCardType)) {
    bit(ControlReg::C, 18, 0);
    bit(ControlReg::B, 16, 0);
  }
  if (component == 0) return RouteAudioInput0();
  if (component == 1) return RouteAudioInput1();
  return 0;
}

// The sense is inverted: 0 sets bit 17 and 1 clears it. Other values change nothing and return 1.
uint32_t CPx5000ioFpga::RouteOption55(uint32_t value) {
  if (value == 0) return SetControlBBit17();
  if (value == 1) return ClearControlBBit17();
  return 1;
}

uint32_t CPx5000ioFpga::ClearControlBBit17() { return bit(ControlReg::B, 17, 0); }
uint32_t CPx5000ioFpga::SetControlBBit17() { return bit(ControlReg::B, 17, 1); }

uint32_t CPx5000ioFpga::RouteAudioInput0() {
  if (IsPx5000SecondGeneration(m_uiCardType)) {
    bit(ControlReg::C, 18, 0);
    return bit(ControlReg::B, 16, 1);
  }
  return bit(ControlReg::B, 16, 0);
}

uint32_t CPx5000ioFpga::RouteAudioInput1() {
  if (IsPx5000SecondGeneration(m_uiCardType)) {
    bit(ControlReg::C, 18, 1);
    return bit(ControlReg::B, 16, 0);
  }
  return bit(ControlReg::B, 16, 1);
}

uint32_t CPx5000ioFpga::SetDualChannelOutputMode(uint32_t on) {
  // Bit 5 can be set only while bit 6, the output enable, is on; clearing it is possible at any
  // time.
  if (on == 1 && !IsDualChannelOutputEnabled()) return 0;
  return bit(ControlReg::C, 5, on);
}

uint32_t CPx5000ioFpga::EnableDualChannelOutput() { return bit(ControlReg::C, 6, 1); }
uint32_t CPx5000ioFpga::DisableDualChannelOutput() { return bit(ControlReg::C, 6, 0); }

uint32_t CPx5000ioFpga::IsDualChannelOutputEnabled() {
  uint32_t on = 0;
  GetRegisterBit(control_address(ControlReg::C), 6, &on);
  return on;
}

uint32_t CPx5000ioFpga::ReadInfoRegister(uint32_t index, uint32_t* value) {
  if (index >= kInfoRegisters || !value) return 0;
  return ReadRegister(kInfoRegister0 + 4 * index, value);
}

uint32_t CPx5000ioFpga::GetSdiLockStatus(uint32_t* locked) {
  if (!locked) return 0;
  refresh_type();
  uint32_t version = 0;
  if (m_uiCardType != 0x5024) GetFpgaVersion(&version);
  // Type 0x5024 reads register 0x16C whatever its build. For the others 0x50103 still reads the
  // status register, and 0x50104 is the first to read 0x16C.
  if (m_uiCardType != 0x5024 && version < kSdiLockAt16C) return GetRegisterBit(plx_regs::kStatus, kSdiLockStatusBit, locked);
  return GetRegisterBit(kWord16C, kSdiLock16CBit, locked);
}

uint32_t CPx5000ioFpga::SetControlABit6ClearBit5() {
  bit(ControlReg::A, 6, 1);
  bit(ControlReg::A, 5, 0);
  return 1;
}

}  // namespace iosdk
