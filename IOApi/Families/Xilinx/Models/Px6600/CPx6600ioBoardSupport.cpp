#include "IOApi/Families/Xilinx/Models/Px6600/CPx6600ioBoardSupport.h"

namespace iosdk {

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
  m_pAdv7181 = new CAdv7181(iic, 1);
  m_pAdv7393 = new CAdv7393(iic);
  m_pAdv7513 = new CAdv7513(iic);
  m_pAdv7611 = new CAdv7611(iic);
  m_pCs4265 = new CCs4265(iic);
  m_pPlaceholderCodec = new CAudioCodecChip();
  FillSlots();
}

CPx6600ioBoardSupport::~CPx6600ioBoardSupport() {
  Drop(m_pCs4265);
  Drop(m_pAdv7181);
  Drop(m_pAdv7393);
  Drop(m_pPlaceholderCodec);
  Drop(m_pAdv7513);
  Drop(m_pAdv7611);
}

}  // namespace iosdk
