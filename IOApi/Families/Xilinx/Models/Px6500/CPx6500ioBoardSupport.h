// Board support of the Px6500 card (0x6500, 0x6501): the Px6400's SDI board without the start-up
// control write, whose FPGA also tells which card of a pair it is (channel index 0 or 1). The chip
// self-test leaves the 1983 chip to the pair's first card. Resetting the channel settings is the
// base's.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/BoardSupport/CXilinxSdiBoardSupport.h"

namespace iosdk {

class CPx6500ioBoardSupport : public CXilinxSdiBoardSupport {
 public:
  static const XilinxSdiBoardModel kModel;
  // Channel-index field values of the pair's two cards.
  static constexpr uint32_t kFirstCardField = 1;
  static constexpr uint32_t kSecondCardField = 2;

  // Builds placeholder decoder and encoder, 1983, placeholder component and test interface, in that
  // order.
  CPx6500ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga, IIC_Oper* iic,
                        CCardLockSet* lockSet, CBoardEeprom* eeprom, CXilinxSpiFlashProgrammer* flash, void* reserved,
                        CDmaRequestQueue* dmaQueue);
  ~CPx6500ioBoardSupport() override;

  // Decoders 0, 1 (only when the channel index is 0, or cannot be read), 2, 3, then encoders 0-3;
  // every present chip is tested, a message per failure.
  uint32_t TestChipIic() override;
  // Field 1 gives 0, field 2 gives 1; any other leaves the variable as it was. Always 1.
  virtual uint32_t GetChannelIndex(uint32_t* index);
};

}  // namespace iosdk
