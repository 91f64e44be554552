// FPGA register map of the Px5000io and its variants (card-type register 0x5000, 0x5010, 0x5020,
// 0x5024, 0x5030, 0x5040): the two-bit sync selector, relays, the analog video and audio input
// routes (the second-generation variants 0x5020, 0x5024, 0x5030 route through other bits), the
// component router's input, the dual-channel output, the card-info words and the SDI lock.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxFpga.h"

namespace iosdk {

// The variants that carry the ADV7180 decoders and route through their own bits.
constexpr bool IsPx5000SecondGeneration(uint32_t type) { return type == 0x5020 || type == 0x5024 || type == 0x5030; }

class CPx5000ioFpga : public CPlxFpga {
 public:
  static constexpr uint32_t kInfoRegisters = 9;
  static constexpr uint32_t kInfoRegister0 = 0x380;
  // Below this build the SDI lock is status register bit 4, from it register 0x16C bit 6.
  static constexpr uint32_t kSdiLockAt16C = 0x50104;

  CPx5000ioFpga(CCardDeviceBase* device, CCardLockSet* lockSet) : CPlxFpga(device, lockSet) {}
  ~CPx5000ioFpga() override {}

  // Sync selector (A bit 4, B bit 12): internal, decoder 0, 1, 2; decoder 3 changes nothing.
  uint32_t SelectInternalSync() override { return sync_selector(0, 0); }
  uint32_t SelectSyncFromInput0() override { return sync_selector(1, 0); }
  uint32_t SelectSyncFromInput1() override { return sync_selector(1, 1); }
  uint32_t SelectSyncFromInput2() override { return sync_selector(0, 1); }
  uint32_t VideoRelayOn(uint32_t channel) override;
  uint32_t VideoRelayOff(uint32_t channel) override;
  uint32_t AudioRelayOn(uint32_t channel) override;
  uint32_t AudioRelayOff(uint32_t channel) override;
  uint32_t SetVideoSourceRoute(uint32_t channel, uint32_t decoder) override;
  uint32_t SetAudioSourceRoute(uint32_t channel, uint32_t component) override;
  uint32_t RouteOption55(uint32_t value) override;

  virtual uint32_t ClearControlBBit17();
  virtual uint32_t SetControlBBit17();
  virtual uint32_t RouteAudioInput1();
  virtual uint32_t RouteAudioInput0();
  virtual uint32_t SetDualChannelOutputMode(uint32_t on);
  virtual uint32_t EnableDualChannelOutput();
  virtual uint32_t DisableDualChannelOutput();
  virtual uint32_t IsDualChannelOutputEnabled();
  // Register 0x380 + 4 x index (0-8; others 0, nothing read).
  virtual uint32_t ReadInfoRegister(uint32_t index, uint32_t* value);
  virtual uint32_t ReadRegister54(uint32_t* value) { return ReadRegister(0x54, value); }
  virtual uint32_t ReadRegister50(uint32_t* value) { return ReadRegister(0x50, value); }
  virtual uint32_t ReadRegister14(uint32_t* value) { return ReadRegister(plx_regs::kStatus, value); }
  virtual uint32_t GetSdiLockStatus(uint32_t* locked);
  uint32_t SetControlABit6ClearBit5();

  // The card-type register's value at the last refresh; 0 before the first.
  uint32_t m_uiCardType = 0;

 private:
  uint32_t sync_selector(uint32_t a4, uint32_t b12);
  void refresh_type();
  uint32_t bit(fpga_root::ControlReg reg, uint32_t bit, uint32_t value);
};

}  // namespace iosdk
