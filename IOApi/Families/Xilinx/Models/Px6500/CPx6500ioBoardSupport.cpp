#include "IOApi/Families/Xilinx/Models/Px6500/CPx6500ioBoardSupport.h"

#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

namespace {

using enum XilinxBoardChips::Chip;

// Built and deleted in this order.
constexpr XilinxBoardChips::Chip kChips[] = {kPlaceholderDecoder, kPlaceholderEncoder, kSdi1983, kPlaceholderComponent,
    kPlaceholderTest};

const WCHAR* const kDecoderIicError[4] = {u"Video Decoder 0 IIC Test Error!", u"Video Decoder 1 IIC Test Error!",
                                          u"Video Decoder 2 IIC Test Error!", u"Video Decoder 3 IIC Test Error!"};
const WCHAR* const kEncoderIicError[4] = {u"Video Encoder 0 IIC Test Error!", u"Video Encoder 1 IIC Test Error!",
                                          u"Video Encoder 2 IIC Test Error!", u"Video Encoder 3 IIC Test Error!"};

}  // namespace

const XilinxSdiBoardModel CPx6500ioBoardSupport::kModel = {"%s GetCardType Failed:Read 0x%x", "PX6500IO", false, false};

CPx6500ioBoardSupport::CPx6500ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga,
                                             IIC_Oper* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CXilinxSpiFlashProgrammer* flash, void* reserved,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxSdiBoardSupport(XilinxModel<0x6500>(), kModel, cardNumber, device, fpga, iic, lockSet, eeprom, flash,
                             reserved, dmaQueue) {
  BuildChips(iic, kChips);
  FillSlots();
}

CPx6500ioBoardSupport::~CPx6500ioBoardSupport() { DropChips(kChips); }

uint32_t CPx6500ioBoardSupport::GetChannelIndex(uint32_t* index) {
  uint32_t field = 0;
  if (m_pModelFpga) m_pModelFpga->GetChannelIndexField(&field);
  if (index && field == kFirstCardField) *index = 0;
  if (index && field == kSecondCardField) *index = 1;
  return 1;
}

uint32_t CPx6500ioBoardSupport::TestChipIic() {
  uint32_t result = 1;
  auto test = [&result](auto* chip, const WCHAR* message) {
    if (chip == nullptr || chip->RegTest()) return;
    AfxTrace(message, 0);
    g_SdkLogger.Write(message);
    result = 0;
  };
  test(m_pDecoders[0], kDecoderIicError[0]);
  // An index the FPGA does not report counts as the first card's.
  uint32_t index = 0;
  GetChannelIndex(&index);
  if (index == 0) test(m_pDecoders[1], kDecoderIicError[1]);
  for (uint32_t n = 2; n < 4; ++n) test(m_pDecoders[n], kDecoderIicError[n]);
  for (uint32_t n = 0; n < 4; ++n) test(m_pEncoders[n], kEncoderIicError[n]);
  return result;
}

}  // namespace iosdk
