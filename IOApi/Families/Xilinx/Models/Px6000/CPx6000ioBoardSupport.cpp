#include "IOApi/Families/Xilinx/Models/Px6000/CPx6000ioBoardSupport.h"

namespace iosdk {

namespace {

using enum XilinxBoardChips::Chip;

// Built and deleted in this order.
constexpr XilinxBoardChips::Chip kChips[] = {kAdv7181, kAdv7341, kPlaceholderDecoder, kPlaceholderEncoder, kSdi1983,
    kCs4265, kPlaceholderComponent, kPlaceholderTest};

}  // namespace

const XilinxSdiBoardModel CPx6000ioBoardSupport::kModel = {"%s GetCardType Failed:Read  0x%x", "PX6000IO", true, true};

CPx6000ioBoardSupport::CPx6000ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga,
                                             IIC_Oper* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CXilinxSpiFlashProgrammer* flash, void* reserved,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxSdiBoardSupport(XilinxModel<0x6000>(), kModel, cardNumber, device, fpga, iic, lockSet, eeprom, flash,
                             reserved, dmaQueue) {
  BuildChips(iic, kChips, 0);
  FillSlots();
}

CPx6000ioBoardSupport::~CPx6000ioBoardSupport() { DropChips(kChips); }

}  // namespace iosdk
