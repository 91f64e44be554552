#include "IOApi/Families/Xilinx/Models/Px6400/CPx6400ioBoardSupport.h"

namespace iosdk {

const XilinxSdiBoardModel CPx6400ioBoardSupport::kModel = {"%s GetCardType Failed:Read 0x%x", "PX6400IO", false, true};

CPx6400ioBoardSupport::CPx6400ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga,
                                             IIC_Oper* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CXilinxSpiFlashProgrammer* flash, void* reserved,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxSdiBoardSupport(XilinxModel<0x6400>(), kModel, cardNumber, device, fpga, iic, lockSet, eeprom, flash,
                             reserved, dmaQueue) {
  m_pPlaceholderDecoder = new CVideoDecoderChip(iic);
  m_pPlaceholderEncoder = new CVideoEncoderChip(iic);
  m_pSdi1983 = new CGenlock1983(iic);
  m_pPlaceholderComponent = new CCardComponent;
  m_pPlaceholderTest = new CChipTestInterface;
  FillSlots();
}

CPx6400ioBoardSupport::~CPx6400ioBoardSupport() {
  Drop(m_pPlaceholderEncoder);
  Drop(m_pPlaceholderDecoder);
  Drop(m_pPlaceholderTest);
  Drop(m_pPlaceholderComponent);
  Drop(m_pSdi1983);
}

}  // namespace iosdk
