// The shadow-register audio device of the bridge cards (Px2000io, Px5000io): its four port lines
// are bits 0-3 of FPGA register 0x6C (0 mode/select, 1 clock, 2 data, 3 auxiliary), each change
// written through the register map's cached copy of the register; the bit delay is ten reloads
// of that copy from the card.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxFpga.h"
#include "IOApi/Store/CIicShadowDevice.h"

namespace iosdk {

class CPlxShadowAudioDevice : public CIicShadowDevice {
 public:
  static constexpr uint32_t kBusValue = 1;
  static constexpr uint32_t kDelayReloads = 10;

  explicit CPlxShadowAudioDevice(CPlxFpga* fpga) : CIicShadowDevice(kBusValue), m_pPlxFpga(fpga) {}
  ~CPlxShadowAudioDevice() override {}

  uint32_t ModeHigh() override { return m_pPlxFpga ? m_pPlxFpga->SetRegister6CBit0() : 0; }
  uint32_t ModeLow() override { return m_pPlxFpga ? m_pPlxFpga->ClearRegister6CBit0() : 0; }
  uint32_t ClockHigh() override { return m_pPlxFpga ? m_pPlxFpga->SetRegister6CBit1() : 0; }
  uint32_t ClockLow() override { return m_pPlxFpga ? m_pPlxFpga->ClearRegister6CBit1() : 0; }
  uint32_t DataHigh() override { return m_pPlxFpga ? m_pPlxFpga->SetRegister6CBit2() : 0; }
  uint32_t DataLow() override { return m_pPlxFpga ? m_pPlxFpga->ClearRegister6CBit2() : 0; }
  uint32_t AuxHigh() override { return m_pPlxFpga ? m_pPlxFpga->SetRegister6CBit3() : 0; }
  uint32_t AuxLow() override { return m_pPlxFpga ? m_pPlxFpga->ClearRegister6CBit3() : 0; }
  uint32_t BitDelay() override {
    for (uint32_t i = 0; m_pPlxFpga && i < kDelayReloads; i++) m_pPlxFpga->LoadRegister6C();
    return 1;
  }

  CPlxFpga* m_pPlxFpga;
};

}  // namespace iosdk
