#include "IOApi/Families/Xilinx/Models/Px6100/CPx6100ioBoardSupport.h"

namespace iosdk {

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
  m_pAdv7181 = new CAdv7181(iic, 1);
  m_pAdv7341 = new CAdv7341(iic);
  m_pAdv7513 = new CAdv7513(iic);
  m_pAdv7611 = new CAdv7611(iic);
  m_pSdi1983 = new CGenlock1983(iic);
  m_pCs4265 = new CCs4265(iic);
  m_pPlaceholderCodec = new CAudioCodecChip();
  m_pPlaceholderComponent = new CCardComponent;
  m_pPlaceholderTest = new CChipTestInterface;
  m_pPlaceholderDecoder = new CVideoDecoderChip(iic);
  m_pPlaceholderEncoder = new CVideoEncoderChip(iic);
  FillSlots();
}

CPx6100ioBoardSupport::~CPx6100ioBoardSupport() {
  Drop(m_pAdv7181);
  Drop(m_pAdv7341);
  Drop(m_pAdv7513);
  Drop(m_pAdv7611);
  Drop(m_pSdi1983);
  Drop(m_pCs4265);
  Drop(m_pPlaceholderCodec);
  Drop(m_pPlaceholderComponent);
  Drop(m_pPlaceholderTest);
  Drop(m_pPlaceholderDecoder);
  Drop(m_pPlaceholderEncoder);
}

}  // namespace iosdk
