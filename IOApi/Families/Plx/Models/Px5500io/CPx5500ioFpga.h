// FPGA register map of the Px5500io (card type 0x5500): two channels, each with one SDI input and
// one output. Genlock reference, relays of outputs 2 and 3, the input routes of both channels
// (input group 2 or 3), the output routes, the nine information words and the inputs' locks.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxFpga.h"

namespace iosdk {

class CPx5500ioFpga : public CPlxFpga {
 public:
  static constexpr uint32_t kInfoRegisters = 9;
  static constexpr uint32_t kInfoRegister0 = 0x380;
  // Below this build the locks are status register bits 4/5, from it register 0x16C bits 6/7.
  static constexpr uint32_t kLockAt16C = 0x50103;

  CPx5500ioFpga(CCardDeviceBase* device, CCardLockSet* lockSet) : CPlxFpga(device, lockSet) {}
  ~CPx5500ioFpga() override {}

  // Genlock reference (C12 cleared first, then A4, B12): none, decoder group 0, 1, 2, 3 (group 3
  // takes group 1's bits).
  uint32_t SelectInternalSync() override { return genlock(0, 0); }
  uint32_t SelectSyncFromInput0() override { return genlock(0, 1); }
  uint32_t SelectSyncFromInput1() override { return genlock(1, 1); }
  uint32_t SelectSyncFromInput2() override { return genlock(1, 0); }
  uint32_t SelectSyncFromInput3() override { return genlock(1, 1); }
  // Outputs 2 and 3 (D3, D4); 0 and 1 have none; above 3 refused.
  uint32_t VideoRelayOn(uint32_t channel) override { return relay(channel, 1); }
  uint32_t VideoRelayOff(uint32_t channel) override { return relay(channel, 0); }
  uint32_t AudioRelayOn(uint32_t) override { return 1; }
  uint32_t AudioRelayOff(uint32_t) override { return 1; }
  // Channel 0 or 1 from input group 2 or 3 (groups 0 and 1: no input); others refused, nothing
  // written.
  uint32_t SetVideoSourceRoute(uint32_t channel, uint32_t group) override;
  uint32_t SetAudioSourceRoute(uint32_t channel, uint32_t group) override;
  // Output 2 or 3 shows channel 0 or 1; outputs 0 and 1 nothing.
  uint32_t SetVideoOutputRoute(uint32_t channel, uint32_t output) override { return output_route(channel, output, 21); }
  uint32_t SetAudioOutputRoute(uint32_t channel, uint32_t output) override { return output_route(channel, output, 25); }

  // Register 0x380 + 4 x index (index 0-8; others 0, nothing read).
  virtual uint32_t ReadInfoRegister(uint32_t index, uint32_t* value);
  // The input lock of channel 0 or 1 (1 locked); a channel above 1 refused.
  virtual uint32_t GetInputLockStatus(uint32_t channel, uint32_t* locked);

 private:
  uint32_t bit(fpga_root::ControlReg reg, uint32_t bit, uint32_t value) {
    return SetRegisterBit(control_address(reg), bit, value);
  }
  uint32_t genlock(uint32_t a4, uint32_t b12);
  uint32_t relay(uint32_t channel, uint32_t on);
  uint32_t output_route(uint32_t channel, uint32_t output, uint32_t firstBit);
};

}  // namespace iosdk
