// Board support of the Px6600 card (0x6600, 0x6601): composite, S-video and component on the
// ADV7181, HDMI on the ADV7611 (no SDI); the ADV7393 and the ADV7513 on the output with the FPGA's
// output clock per mode; the CS4265. The I2C bus is handed over from FPGA 0x60102. The
// configuration image at 0x710000 of the SPI flash can be checked and written.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/BoardSupport/CXilinxHdmiBoardSupport.h"

namespace iosdk {

class CPx6600ioBoardSupport : public CXilinxHdmiBoardSupport {
 public:
  static const XilinxHdmiBoardModel kModel;

  // Builds ADV7181, ADV7393, ADV7513, ADV7611, CS4265 and the placeholder codec, in that order.
  CPx6600ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga, IIC_Oper* iic,
                        CCardLockSet* lockSet, CBoardEeprom* eeprom, CXilinxSpiFlashProgrammer* flash, void* reserved,
                        CDmaRequestQueue* dmaQueue);
  ~CPx6600ioBoardSupport() override;

  // The configuration image at flash offset 0x710000: compared with, or written and verified
  // from, a file or a buffer; the programmer's result, a failure logged.
  uint32_t VerifyHexConfiguration(CString fileName);
  uint32_t VerifyHexConfiguration(uint8_t* buffer, uint32_t length);
  uint32_t ProgramAndVerify(CString fileName);
  uint32_t ProgramAndVerify(uint8_t* buffer, uint32_t length);
};

}  // namespace iosdk
