// Board support of the Px6000 card (0x6000, 0x6001): the ADV7181 decoder on the analog inputs
// (sources 0, 1, 2), the FPGA's SDI receiver (0x23), the 1983 SDI chip (16) also driving the output
// with the ADV7341 encoder, and the CS4265 codec.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/BoardSupport/CXilinxSdiBoardSupport.h"

namespace iosdk {

class CPx6000ioBoardSupport : public CXilinxSdiBoardSupport {
 public:
  static const XilinxSdiBoardModel kModel;

  // Builds ADV7181, ADV7341, placeholder decoder and encoder, 1983, CS4265, placeholder component
  // and test interface, in that order; a chip that could not be allocated stays null.
  CPx6000ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga, IIC_Oper* iic,
                        CCardLockSet* lockSet, CBoardEeprom* eeprom, CXilinxSpiFlashProgrammer* flash, void* reserved,
                        CDmaRequestQueue* dmaQueue);
  ~CPx6000ioBoardSupport() override;
};

}  // namespace iosdk
