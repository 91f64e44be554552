// FPGA register map of the Px5000Cg (card types 0x5050 and 0x5060) over the root map: genlock
// reference, relays, the input route, CG modes A and B in control A, the CG control word (0x20),
// the frame-buffer load word (0x4C, strobed by control A bit 22) and the CG settings word (0x64:
// flags, two signed values, select).
#pragma once

#include <cstdint>

#include "IOApi/Bus/CFpgaBase.h"

namespace iosdk {

class CPx5000CgFpga : public CFpgaBase {
 public:
  static constexpr uint32_t kControlWord = 0x20;
  static constexpr uint32_t kLoadWord = 0x4C;
  static constexpr uint32_t kSettingsWord = 0x64;
  static constexpr uint32_t kLastFlag = 6;
  static constexpr int32_t kSignedLimit = 5;

  CPx5000CgFpga(CCardDeviceBase* device, CCardLockSet* lockSet) : CFpgaBase(device, lockSet) {}
  ~CPx5000CgFpga() override {}

  // Genlock reference (A4, then B12): none, decoder group 0, 1, 2; group 3 stays the root's.
  uint32_t SelectInternalSync() override { return genlock(0, 0); }
  uint32_t SelectSyncFromInput0() override { return genlock(1, 0); }
  uint32_t SelectSyncFromInput1() override { return genlock(1, 1); }
  uint32_t SelectSyncFromInput2() override { return genlock(0, 1); }
  // Video relay: channel 0 B20, channel 1 A0; audio relay: channel 0 B21, channel 1 B22; other
  // channels nothing.
  uint32_t VideoRelayOn(uint32_t channel) override { return video_relay(channel, 1); }
  uint32_t VideoRelayOff(uint32_t channel) override { return video_relay(channel, 0); }
  uint32_t AudioRelayOn(uint32_t channel) override { return audio_relay(channel, 1); }
  uint32_t AudioRelayOff(uint32_t channel) override { return audio_relay(channel, 0); }
  // Route 0-2 into (B15, B14); the channel is not looked at; a route above 2 refused, nothing written.
  uint32_t SetVideoSourceRoute(uint32_t channel, uint32_t route) override;

  void ReadRegister20(uint32_t* value) { ReadRegister(kControlWord, value); }
  void WriteRegister20(uint32_t value) { WriteRegister(kControlWord, &value); }
  // Mode A 0-3: A6 := mode >> 1, then A5 := mode & 1.
  void SelectCgModeA(uint32_t mode);
  // Mode B 0-5 into A bits 7-9.
  void SelectCgModeB(uint32_t mode) { WriteRegisterField(control_address(fpga_root::ControlReg::A), mode, 7, 3); }
  // A22 := 0, 0x4C := value, A22 := 1: the card takes the value on the rise.
  void LoadRegister4C(uint32_t value);
  void SetRegister64Select(uint32_t value) { WriteRegisterField(kSettingsWord, value, 16, 2); }
  // Flag min(index, 6) := min(on, 1).
  void SetRegister64Flag(uint32_t index, uint32_t on);
  // Value `which` (0: bits 12-15, 1 and above: bits 8-11) as a sign-magnitude nibble of the value
  // clamped to -5..+5.
  void SetRegister64SignedValue(uint32_t which, int32_t value);
  void SetControlCBit6() { SetRegisterBit(control_address(fpga_root::ControlReg::C), 6, 1); }

  // The sign-magnitude nibble of a value clamped to -5..+5 (bit 3 the sign).
  static uint32_t SignedNibble(int32_t value);

 private:
  uint32_t bit(fpga_root::ControlReg reg, uint32_t bit, uint32_t value) {
    return SetRegisterBit(control_address(reg), bit, value);
  }
  uint32_t genlock(uint32_t a4, uint32_t b12);
  uint32_t video_relay(uint32_t channel, uint32_t on);
  uint32_t audio_relay(uint32_t channel, uint32_t on);
};

}  // namespace iosdk
