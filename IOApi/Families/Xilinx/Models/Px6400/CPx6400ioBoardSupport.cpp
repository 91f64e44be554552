#include "IOApi/Families/Xilinx/Models/Px6400/CPx6400ioBoardSupport.h"

namespace iosdk {

namespace {

using enum XilinxBoardChips::Chip;

// Built in this order.
constexpr XilinxBoardChips::Chip kBuildOrder[] = {kPlaceholderDecoder, kPlaceholderEncoder, kSdi1983,
    kPlaceholderComponent, kPlaceholderTest};
// Deleted in this order.
constexpr XilinxBoardChips::Chip kDropOrder[] = {kPlaceholderEncoder, kPlaceholderDecoder, kPlaceholderTest,
    kPlaceholderComponent, kSdi1983};

}  // namespace

const XilinxSdiBoardModel CPx6400ioBoardSupport::kModel = {"%s GetCardType Failed:Read 0x%x", "PX6400IO", false, true};

CPx6400ioBoardSupport::CPx6400ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga,
                                             IIC_Oper* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CXilinxSpiFlashProgrammer* flash, void* reserved,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxSdiBoardSupport(XilinxModel<0x6400>(), kModel, cardNumber, device, fpga, iic, lockSet, eeprom, flash,
                             reserved, dmaQueue) {
  BuildChips(iic, kBuildOrder);
  FillSlots();
}

CPx6400ioBoardSupport::~CPx6400ioBoardSupport() { DropChips(kDropOrder); }

uint32_t CPx6400ioBoardSupport::VerifyHexConfiguration(CString fileName) {
  return second_region_image(false, &fileName, nullptr, 0, "Px6400 VerifyHexConfiguration  FileName Failed ");
}

uint32_t CPx6400ioBoardSupport::VerifyHexConfiguration(uint8_t* buffer, uint32_t length) {
  return second_region_image(false, nullptr, buffer, length, "Px6400 VerifyHexConfiguration  Buffer Failed ");
}

uint32_t CPx6400ioBoardSupport::ProgramAndVerify(CString fileName) {
  return second_region_image(true, &fileName, nullptr, 0, "Px6400 ProgramAndVerify  FileName Failed ");
}

uint32_t CPx6400ioBoardSupport::ProgramAndVerify(uint8_t* buffer, uint32_t length) {
  return second_region_image(true, nullptr, buffer, length, "Px6400 ProgramAndVerify  Buffer Failed ");
}

}  // namespace iosdk
