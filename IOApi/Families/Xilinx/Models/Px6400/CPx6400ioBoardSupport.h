// Board support of the Px6400 card (0x6400, 0x6401), an SDI card: the FPGA's SDI receiver (0x23) on
// the input, whatever source is stored, and the 1983 SDI chip on the output; no analog decoder,
// encoder or codec.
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
};

}  // namespace iosdk
