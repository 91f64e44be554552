// Board support of the Px6400 card (0x6400, 0x6401), an SDI card: the FPGA's SDI receiver (0x23) on
// the input, whatever source is stored, and the 1983 SDI chip on the output; no analog decoder,
// encoder or codec. The configuration image at 0x710000 of the SPI flash can be checked and
// written.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/BoardSupport/CXilinxSdiBoardSupport.h"

namespace iosdk {

class CPx6400ioBoardSupport : public CXilinxSdiBoardSupport {
 public:
  static const XilinxSdiBoardModel kModel;

  // Builds placeholder decoder and encoder, 1983, placeholder component and test interface, in that
  // order.
  CPx6400ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga, IIC_Oper* iic,
                        CCardLockSet* lockSet, CBoardEeprom* eeprom, CXilinxSpiFlashProgrammer* flash, void* reserved,
                        CDmaRequestQueue* dmaQueue);
  ~CPx6400ioBoardSupport() override;

  // The configuration image at flash offset 0x710000: compared with, or written and verified
  // from, a file or a buffer; the programmer's result, a failure logged.
  uint32_t VerifyHexConfiguration(CString fileName);
  uint32_t VerifyHexConfiguration(uint8_t* buffer, uint32_t length);
  uint32_t ProgramAndVerify(CString fileName);
  uint32_t ProgramAndVerify(uint8_t* buffer, uint32_t length);
};

}  // namespace iosdk
