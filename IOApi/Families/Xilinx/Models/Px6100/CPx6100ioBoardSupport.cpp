#include "IOApi/Families/Xilinx/Models/Px6100/CPx6100ioBoardSupport.h"

namespace iosdk {

namespace {

using enum XilinxBoardChips::Chip;

// Built and deleted in this order.
constexpr XilinxBoardChips::Chip kChips[] = {kAdv7181, kAdv7341, kAdv7513, kAdv7611, kSdi1983, kCs4265,
    kPlaceholderCodec, kPlaceholderComponent, kPlaceholderTest, kPlaceholderDecoder, kPlaceholderEncoder};

}  // namespace

const XilinxHdmiBoardModel CPx6100ioBoardSupport::kModel = {
    .types = {0x6100, 0x6101, 0x6110},
    .box_name = "PX6100IO",
    .sdi = true,
    .legacy_below = 0x60309,
    .codec_at_initial = false,
    .clock_window = false,
    .hdmi_1080p2398 = true,
    .pause_given_channel = false,
    .reset_cp_on_hdmi = true,
    .sync_programs = true,
    .modes_before_sources = false,
    .output_messages = true,
    .default_video_source = kSourceSdi,
    .default_audio_source = 0x10,
};

CPx6100ioBoardSupport::CPx6100ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga,
                                             IIC_Oper* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CXilinxSpiFlashProgrammer* flash, void* reserved,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxHdmiBoardSupport(XilinxModel<0x6100>(), kModel, cardNumber, device, fpga, iic, lockSet, eeprom, flash,
                              reserved, dmaQueue) {
  BuildChips(iic, kChips, 1);
  FillSlots();
}

CPx6100ioBoardSupport::~CPx6100ioBoardSupport() { DropChips(kChips); }

}  // namespace iosdk
