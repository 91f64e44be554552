/*
 * Turns channel, group and output choices into single bits of the control registers. The route
 * setters test their ranges before the first write, and the input routes clear all of a channel's
 * bits before setting at most one, so two inputs are not selected at once. The read side picks the
 * lock register by FPGA build.
 */
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioFpga.h"

#include <initializer_list>

namespace iosdk {

namespace {

using fpga_root::ControlReg;
constexpr uint32_t kGroupFirst = 2;  // input group of the first route bit
constexpr uint32_t kGroups = 4;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kOutputs = 4;

}  // namespace

uint32_t CPx5500ioFpga::genlock(uint32_t a4, uint32_t b12) {
  bit(ControlReg::C, 12, 0);
  bit(ControlReg::A, 4, a4);
  bit(ControlReg::B, 12, b12);
  return 1;
}

uint32_t CPx5500ioFpga::relay(uint32_t channel, uint32_t on) {
  if (channel > 3) return 0;
  if (channel >= 2) bit(ControlReg::D, channel + 1, on);
  return 1;
}

uint32_t CPx5500ioFpga::SetVideoSourceRoute(uint32_t channel, uint32_t group) {
  if (channel >= kChannels || group >= kGroups) return 0;
  const ControlReg reg = channel == 0 ? ControlReg::B : ControlReg::C;
  for (uint32_t b : {28u, 27u, 15u, 14u}) bit(reg, b, 0);
  // Group 3 sets bit 14 + 3 - 2 = 15; groups 0 and 1 leave the channel with all four bits clear.
  if (group >= kGroupFirst) bit(reg, 14 + group - kGroupFirst, 1);
  return 1;
}

uint32_t CPx5500ioFpga::SetAudioSourceRoute(uint32_t channel, uint32_t group) {
  if (channel >= kChannels || group >= kGroups) return 0;
  // Channel 0's two audio bits lie in different registers, B16 and C18, so they cannot be computed
  // from the group as channel 1's are.
  if (channel == 0) {
    bit(ControlReg::C, 10, 0);
    bit(ControlReg::C, 9, 0);
    bit(ControlReg::C, 18, 0);
    bit(ControlReg::B, 16, 0);
    if (group == 2) bit(ControlReg::B, 16, 1);
    if (group == 3) bit(ControlReg::C, 18, 1);
    return 1;
  }
  for (uint32_t b : {8u, 7u, 17u, 16u}) bit(ControlReg::C, b, 0);
  if (group >= kGroupFirst) bit(ControlReg::C, 16 + group - kGroupFirst, 1);
  return 1;
}

uint32_t CPx5500ioFpga::output_route(uint32_t channel, uint32_t output, uint32_t firstBit) {
  if (channel >= kChannels || output >= kOutputs) return 0;
  // The bit belongs to the output and its value is the channel: output 3 with first bit 21 writes
  // C22, 0 for channel 0 and 1 for channel 1.
  if (output >= 2) bit(ControlReg::C, firstBit + output - 2, channel);
  return 1;
}

uint32_t CPx5500ioFpga::ReadInfoRegister(uint32_t index, uint32_t* value) {
  if (index >= kInfoRegisters || !value) return 0;
  return ReadRegister(kInfoRegister0 + 4 * index, value);
}

uint32_t CPx5500ioFpga::GetInputLockStatus(uint32_t channel, uint32_t* locked) {
  if (channel >= kChannels || !locked) return 0;
  uint32_t version = 0;
  GetFpgaVersion(&version);
  uint32_t value = 0;
  // For channel 1, build 0x50102 reads status bit 5 and build 0x50103 reads bit 7 of register
  // 0x16C.
  const uint32_t ok = version < kLockAt16C ? GetRegisterBit(plx_regs::kStatus, 4 + channel, &value)
                                           : GetRegisterBit(plx_regs::kWord16C, 6 + channel, &value);
  *locked = value ? 1 : 0;
  return ok;
}

}  // namespace iosdk
