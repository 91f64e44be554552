// Board support of the Px6650Cg CG card (0x6650): capture on channel 0 from the ADV7181 (analog)
// or the ADV7611 (HDMI, 0x35), CG output on channel 1 through the ADV7513 (HDMI, watched by its
// output monitor) and the ADV7393 (analog), with the output format field in 0x3004 bits 28-29.
// Reading channel 0's mode moves the FPGA input and the output to the mode found on the input.
// There is no control select B and no sync selection.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CAdv7181.h"
#include "IOApi/Chips/CAdv7393.h"
#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CAudioCodecChip.h"
#include "IOApi/Chips/CCs4265.h"
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxCgBoardSupport.h"
#include "IOApi/Families/Xilinx/CXilinxModelIic.h"

namespace iosdk {

class CPx6650CgBoardSupport : public CXilinxCgBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x6650;
  static constexpr uint32_t kHdmiSource = 0x35;
  static constexpr uint32_t kSourcePauseMs = kChannelStopPauseMs;

  CPx6650CgBoardSupport(uint32_t cardNumber, CXilinxModelCardDevice* device, CPx6650CgFpga* fpga, CPx6650CgIic* iic,
                        CCardLockSet* lockSet, CBoardEeprom* eeprom, CXilinxSpiFlashProgrammer* flash,
                        void* unused, CDmaRequestQueue* dmaQueue);
  ~CPx6650CgBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreDefault() override;
  // The ADV7611's EDID with the board's identity.
  uint32_t GetBoardSerialNumber() override;
  uint32_t GetVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t SetVideoMode(uint32_t mode, uint32_t channel) override;
  // 1, nothing.
  uint32_t SetSyncMode(uint32_t /*mode*/) override { return 1; }
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  using CXilinxCgBoardSupport::SetVideoSource;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  uint32_t SetVideoOutput(uint32_t channel, uint32_t output) override;
  // 0x83/3 read and write the ADV7611's maps only; 0xB0/0xB1 the codec.
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  // No select B: 1, nothing.
  uint32_t CgFunction178(uint32_t* /*value*/) override { return 1; }
  uint32_t CgFunction179(uint32_t /*value*/) override { return 1; }

  uint32_t StartOutputMonitor() { return m_pAdv7513 ? m_pAdv7513->StartMonitor() : 0; }
  uint32_t StopOutputMonitor() { return m_pAdv7513 ? m_pAdv7513->Uninitial() : 0; }
  // 0x3004 bits 28-29: 1 for SD, 2 for modes 42-44, else 0; 1.
  uint32_t SetOutputFormatField(uint32_t mode);

  CPx6650CgIic* m_pIic;
  // The mode last given to the ADV7611 and the ADV7181 by GetVideoMode; 255: none.
  uint32_t m_uiHdmiMode = kNoTrackedValue;
  uint32_t m_uiAnalogMode = kNoTrackedValue;
};

}  // namespace iosdk
