/*
 * Holds the initialisation steps and chip-slot wiring that the SDI and HDMI boards have in common.
 * A model first fills the slots from its chip pointers, then checks the FPGA version, reads the
 * card version and runs the I/O base's set-up, and finally enables its channels. Each check
 * reports its own failure, so the caller only has to stop.
 */
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxChipBoardSupport.h"

#include "IOApi/Core/SdkLogger.h"
#include "Runtime/runtime.h"

namespace iosdk {

CXilinxChipBoardSupport::CXilinxChipBoardSupport(const XilinxModelRow& row, uint32_t cardNumber,
                                                 CXilinxCardDevice* device, CXilinxModelFpga* fpga, IIC_Oper* iic,
                                                 CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                                 CXilinxSpiFlashProgrammer* flash, void* reserved,
                                                 CDmaRequestQueue* dmaQueue)
    : CXilinxModelBoardSupport(row, cardNumber, device, fpga, lockSet, eeprom, flash, reserved, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, dmaQueue),
      m_pModelFpga(fpga),
      m_pIic(iic) {}

// The pointers are copied as they stand, so the chips must exist before this runs; a chip that is
// null leaves a null slot. Encoder slot 0 is not touched. The codec serves as both input and
// output of audio slot 0.
void CXilinxChipBoardSupport::FillCommonSlots(CVideoEncoderChip* encoder) {
  m_pDecoders[0] = m_pAdv7181;
  m_pDecoders[1] = m_pSdi1983;
  m_pDecoders[2] = m_pPlaceholderDecoder;
  m_pEncoders[1] = encoder;
  m_pEncoders[2] = m_pPlaceholderEncoder;
  m_pAudioInputs[0] = m_pCs4265;
  m_pAudioOutputs[0] = m_pCs4265;
  m_pAudioInputs[1] = m_pPlaceholderComponent;
  m_pAudioOutputs[1] = m_pPlaceholderTest;
}

bool CXilinxChipBoardSupport::fpga_below_ceiling(const char* boxName) {
  // The comparison is strict, so version 0x60400 itself is refused.
  if (m_uiFpgaVersion < kFpgaVersionCeiling) return true;
  CString message;
  message.Format("%s\n软件版本太低，不支持此板卡，请更新软件！\nFPGA版本号:%x,软件支持的最大版本号:%x", boxName,
                 m_uiFpgaVersion, kFpgaVersionCeiling);
  AfxMessageBox(message, 0, 0);
  return false;
}

uint32_t CXilinxChipBoardSupport::initial_version_and_base(bool traceVersionRead) {
  const char* prefix = Row().prefix;
  OutputDebugStringW(u"call in GetCardVersion");
  uint32_t version = 0;
  if (!GetCardVersion(&version)) {
    g_SdkLogger.WriteFormat("%s CardDeviceInitial Failed:GetCardVersion", prefix);
    return 0;
  }
  // Both members are set before the base's initialisation, so its steps already find the card
  // version there.
  m_uiCardVersion = version;
  m_uiCardVersion2 = version;
  if (traceVersionRead) OutputDebugStringW(u"call out GetCardVersion");
  OutputDebugStringW(u"call in base CardDeviceInitial");
  if (!XilinxIoCardBoardSupport::CardDeviceInitial()) {
    g_SdkLogger.WriteFormat("%s XilinxIoCardBoardSupport CardDeviceInitial Failed", prefix);
    return 0;
  }
  // The chips' set-up found the shared bus held for good: the card is not usable.
  if (m_pIic && m_pIic->bus_held()) {
    ReportOpenFailure("CardDeviceInitial", IIC_Oper::kBusHeldReason);
    return 0;
  }
  OutputDebugStringW(u"call out base CardDeviceInitial");
  return 1;
}

void CXilinxChipBoardSupport::enable_channels() {
  SetOutputChannelEnable(0, 1);
  SetChannelEnableA(0, 1);
  // The pause comes after both enables, so callers may go on to further register writes at once.
  Sleep(kEnableSettleMs);
}

}  // namespace iosdk
