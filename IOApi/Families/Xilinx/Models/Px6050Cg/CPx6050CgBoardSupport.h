// Board support of the Px6050Cg CG card (0x6050): capture on channel 0 from the ADV7181 (analog)
// or the FPGA's SDI receiver (0x23, status in 0x3054), CG output on channel 1 through the ADV7341
// and the 1983, whose set-ups follow every output mode; the CS4265 codec is driven only here.
// Reading channel 0's mode moves both channels to the mode found on the input.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CAdv7181.h"
#include "IOApi/Chips/CAdv7341.h"
#include "IOApi/Chips/CCs4265.h"
#include "IOApi/Chips/CGenlock1983.h"
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxCgBoardSupport.h"
#include "IOApi/Families/Xilinx/CXilinxModelIic.h"

namespace iosdk {

class CPx6050CgBoardSupport : public CXilinxCgBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x6050;
  static constexpr uint32_t kSdiSource = 0x23;
  static constexpr uint32_t kSdiChipSource = 16;
  static constexpr uint32_t kMaxSelectB = 5;

  CPx6050CgBoardSupport(uint32_t cardNumber, CXilinxModelCardDevice* device, CPx6050CgFpga* fpga, CPx6050CgIic* iic,
                        CCardLockSet* lockSet, CBoardEeprom* eeprom, CXilinxSpiFlashProgrammer* flash,
                        void* unused, CDmaRequestQueue* dmaQueue);
  ~CPx6050CgBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreDefault() override;
  uint32_t GetVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t SetVideoMode(uint32_t mode, uint32_t channel) override;
  uint32_t SetSyncMode(uint32_t mode) override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  using CXilinxCgBoardSupport::SetVideoSource;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  // Select B: the stored value (clamped to 5); writes 0x3004 bits 19-21 (0 for a value above 5),
  // then stores it while saving. 1.
  uint32_t CgFunction178(uint32_t* value) override;
  uint32_t CgFunction179(uint32_t value) override;

  CPx6050CgIic* m_pIic;

 private:
  // The input's mode by the source; 0 when the source has no detection or it found none.
  uint32_t detect_input(uint32_t source, uint32_t* mode);
  // The 1983's set-up of `mode`; false for a mode without one.
  bool setup_sdi_chip(uint32_t mode);
};

}  // namespace iosdk
