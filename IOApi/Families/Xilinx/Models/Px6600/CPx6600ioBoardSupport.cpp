#include "IOApi/Families/Xilinx/Models/Px6600/CPx6600ioBoardSupport.h"

namespace iosdk {

namespace {

using enum XilinxBoardChips::Chip;

// Built in this order.
constexpr XilinxBoardChips::Chip kBuildOrder[] = {kAdv7181, kAdv7393, kAdv7513, kAdv7611, kCs4265, kPlaceholderCodec};
// Deleted in this order.
constexpr XilinxBoardChips::Chip kDropOrder[] = {kCs4265, kAdv7181, kAdv7393, kPlaceholderCodec, kAdv7513, kAdv7611};

}  // namespace

const XilinxHdmiBoardModel CPx6600ioBoardSupport::kModel = {
    .types = {0x6600, 0x6601, 0},
    .box_name = "PX6600IO",
    .sdi = false,
    .legacy_below = 0,
    .codec_at_initial = true,
    .clock_window = true,
    .hdmi_1080p2398 = false,
    .pause_given_channel = true,
    .reset_cp_on_hdmi = false,
    .sync_programs = false,
    .modes_before_sources = true,
    .output_messages = false,
    .default_video_source = kSourceHdmi,
    .default_audio_source = 0x23,
};

CPx6600ioBoardSupport::CPx6600ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga,
                                             IIC_Oper* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CXilinxSpiFlashProgrammer* flash, void* reserved,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxHdmiBoardSupport(XilinxModel<0x6600>(), kModel, cardNumber, device, fpga, iic, lockSet, eeprom, flash,
                              reserved, dmaQueue) {
  BuildChips(iic, kBuildOrder, 1);
  FillSlots();
}

CPx6600ioBoardSupport::~CPx6600ioBoardSupport() { DropChips(kDropOrder); }

uint32_t CPx6600ioBoardSupport::VerifyHexConfiguration(CString fileName) {
  return second_region_image(false, &fileName, nullptr, 0, "Px6600 VerifyHexConfiguration  FileName Failed ");
}

uint32_t CPx6600ioBoardSupport::VerifyHexConfiguration(uint8_t* buffer, uint32_t length) {
  return second_region_image(false, nullptr, buffer, length, "Px6600 VerifyHexConfiguration  Buffer Failed ");
}

uint32_t CPx6600ioBoardSupport::ProgramAndVerify(CString fileName) {
  return second_region_image(true, &fileName, nullptr, 0, "Px6600 ProgramAndVerify  FileName Failed ");
}

uint32_t CPx6600ioBoardSupport::ProgramAndVerify(uint8_t* buffer, uint32_t length) {
  return second_region_image(true, nullptr, buffer, length, "Px6600 ProgramAndVerify  Buffer Failed ");
}

}  // namespace iosdk
