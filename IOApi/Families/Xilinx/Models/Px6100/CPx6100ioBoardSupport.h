// Board support of the Px6100 card (0x6100, 0x6101 and its QMD5 variant 0x6110): composite,
// S-video and component on the ADV7181, SDI on the FPGA's receiver, HDMI on the ADV7611; the
// ADV7341, the ADV7513 and the 1983 SDI chip on the output; the CS4265. The I2C bus is handed over
// from FPGA 0x60003; below 0x60309 the older mode path runs.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/BoardSupport/CXilinxHdmiBoardSupport.h"

namespace iosdk {

class CPx6100ioBoardSupport : public CXilinxHdmiBoardSupport {
 public:
  static const XilinxHdmiBoardModel kModel;

  // Builds ADV7181, ADV7341, ADV7513, ADV7611, 1983, CS4265, placeholder codec, component, test
  // interface, decoder and encoder, in that order.
  CPx6100ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga, IIC_Oper* iic,
                        CCardLockSet* lockSet, CBoardEeprom* eeprom, CXilinxSpiFlashProgrammer* flash, void* reserved,
                        CDmaRequestQueue* dmaQueue);
  ~CPx6100ioBoardSupport() override;
};

}  // namespace iosdk
