#include "IOApi/Families/Xilinx/Models/Px6000/CPx6000ioBoardSupport.h"

namespace iosdk {

const XilinxSdiBoardModel CPx6000ioBoardSupport::kModel = {"%s GetCardType Failed:Read  0x%x", "PX6000IO", true, true};

CPx6000ioBoardSupport::CPx6000ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga,
                                             IIC_Oper* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CXilinxSpiFlashProgrammer* flash, void* reserved,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxSdiBoardSupport(XilinxModel<0x6000>(), kModel, cardNumber, device, fpga, iic, lockSet, eeprom, flash,
                             reserved, dmaQueue) {
  m_pAdv7181 = new CAdv7181(iic, 0);
  m_pAdv7341 = new CAdv7341(iic);
  m_pPlaceholderDecoder = new CVideoDecoderChip(iic);
  m_pPlaceholderEncoder = new CVideoEncoderChip(iic);
  m_pSdi1983 = new CGenlock1983(iic);
  m_pCs4265 = new CCs4265(iic);
  m_pPlaceholderComponent = new CCardComponent;
  m_pPlaceholderTest = new CChipTestInterface;
  FillSlots();
}

CPx6000ioBoardSupport::~CPx6000ioBoardSupport() {
  Drop(m_pAdv7181);
  Drop(m_pAdv7341);
  Drop(m_pPlaceholderDecoder);
  Drop(m_pPlaceholderEncoder);
  Drop(m_pSdi1983);
  Drop(m_pCs4265);
  Drop(m_pPlaceholderComponent);
  Drop(m_pPlaceholderTest);
}

}  // namespace iosdk
