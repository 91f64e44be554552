// Board support of the Px6200 card (0x6200, 0x6201), a playback and monitor card: its one
// programmable chip is the ADV7513 on the output channel (1), programmed per output mode with the
// FPGA's output clock (integer or 1000/1001 rates, from FPGA 0x60200). The configuration image at
// 0x710000 of the SPI flash can be checked and written. Sources, audio, sync, picture and status
// are the base's. No I2C bus hand-over.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CDmaRequestQueue.h"
#include "IOApi/Bus/IIC_Oper.h"
#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxModelBoardSupport.h"
#include "IOApi/Families/Xilinx/CXilinxModelFpga.h"

namespace iosdk {

class CPx6200ioBoardSupport : public CXilinxModelBoardSupport {
 public:
  static constexpr uint32_t kFpgaVersionCeiling = 0x60400;
  static constexpr uint32_t kClockSelectFrom = 0x60200;
  static constexpr uint32_t kOutputChannel = 1;
  static constexpr uint32_t kDefaultMode = 31;
  static constexpr uint32_t kRgbSpace = 2;
  static constexpr uint32_t kEnableSettleMs = 10;

  // Builds the ADV7513 over the I2C adapter into encoder place 2.
  CPx6200ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga, IIC_Oper* iic,
                        CCardLockSet* lockSet, CBoardEeprom* eeprom, CXilinxSpiFlashProgrammer* flash, void* reserved,
                        CDmaRequestQueue* dmaQueue);
  ~CPx6200ioBoardSupport() override;

  // Type, FPGA ceiling, card version, the base initialisation (the ADV7513 among the chips), the
  // enables, 10 ms, start-up control, the output monitor.
  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  // The stored output mode applied again on channel 1; 1.
  uint32_t RestoreBackedValue() override;
  // 1080i50 on channel 1; 1.
  uint32_t RestoreDefault() override;
  // Channel 1 only: the ADV7513 and the output clock from the mode table, then the Xilinx
  // programming of the mode (store, output registers, cached mode). Without the ADV7513: 0.
  uint32_t SetVideoMode(uint32_t mode, uint32_t channel) override;
  // The ADV7513's output check; 0 without it.
  uint8_t CheckVideoOutput();

  uint32_t StartOutputMonitor();
  uint32_t StopOutputMonitor();
  // 2: RGB output; anything else YUV.
  uint32_t SetHdmiOutputColorSpace(uint32_t space);
  // The configuration image at flash offset 0x710000: compared with, or written and verified
  // from, a file or a buffer; the programmer's result.
  uint32_t VerifyHexConfiguration(CString fileName);
  uint32_t VerifyHexConfiguration(uint8_t* buffer, uint32_t length);
  uint32_t ProgramAndVerify(CString fileName);
  uint32_t ProgramAndVerify(uint8_t* buffer, uint32_t length);

  // ---- State after the model layer's, borrowed.
  CXilinxModelFpga* m_pModelFpga;
  IIC_Oper* m_pIic;
};

}  // namespace iosdk
