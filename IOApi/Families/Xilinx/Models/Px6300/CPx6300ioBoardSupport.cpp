#include "IOApi/Families/Xilinx/Models/Px6300/CPx6300ioBoardSupport.h"

#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Xilinx/XilinxSharedBus.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

using enum XilinxBoardChips::Chip;

// Built in this order.
constexpr XilinxBoardChips::Chip kBuildOrder[] = {kPlaceholderDecoder, kPlaceholderComponent, kAdv7611,
    kPlaceholderCodec};
// Deleted in this order.
constexpr XilinxBoardChips::Chip kDropOrder[] = {kPlaceholderDecoder, kPlaceholderComponent, kPlaceholderCodec,
    kAdv7611};

constexpr uint32_t kNtsc = 0;
constexpr uint32_t kPal = 1;
constexpr uint32_t kModeBits = 0x5004;
constexpr uint32_t kSdBit = 8;
constexpr uint32_t kSdHdmiBit = 9;
constexpr uint32_t kWindow = 1;

}  // namespace

CPx6300ioBoardSupport::CPx6300ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga,
                                             IIC_Oper* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CXilinxSpiFlashProgrammer* flash, void* reserved,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxModelBoardSupport(XilinxModel<0x6300>(), cardNumber, device, fpga, lockSet, eeprom, flash, reserved,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, dmaQueue),
      m_pModelFpga(fpga),
      m_pIic(iic) {
  BuildChips(iic, kBuildOrder);
  m_pDecoders[2] = m_pPlaceholderDecoder;
  m_pDecoders[3] = m_pAdv7611;
  m_pAudioInputs[1] = m_pPlaceholderComponent;
  m_pAudioInputs[2] = m_pPlaceholderCodec;
}

CPx6300ioBoardSupport::~CPx6300ioBoardSupport() { DropChips(kDropOrder); }

// ---- initialisation --------------------------------------------------------------------------------

uint32_t CPx6300ioBoardSupport::CardDeviceInitial() {
  uint32_t type = 0;
  if (m_pFpga) m_pFpga->GetCardType(&type);
  if (type != 0x6300 && type != 0x6301 && m_uiNoHardware == 0) {
    g_SdkLogger.WriteFormat("Px6300 GetCardType Failed:Read  0x%x", type);
    return 0;
  }
  if (m_uiFpgaVersion >= kFpgaVersionCeiling) {
    CString message;
    message.Format("PX6300IO\n软件版本太低，不支持此板卡，请更新软件！\nFPGA版本号:%x,软件支持的最大版本号:%x",
                   m_uiFpgaVersion, kFpgaVersionCeiling);
    AfxMessageBox(message, 0, 0);
    return 0;
  }
  if (m_pPlaceholderComponent) m_pPlaceholderComponent->SetChannel(1);
  if (m_pPlaceholderCodec) m_pPlaceholderCodec->SetChannel(2);
  uint32_t version = 0;
  GetFpgaVersion(&version);
  if (!initial_with_bus()) return 0;
  if (m_uiFpgaVersion >= kWindowFrom && m_pXilinxFpga) m_pXilinxFpga->SelectAddressWindow(kWindow);
  return 1;
}

uint32_t CPx6300ioBoardSupport::initial_with_bus() {
  CXilinxSharedBus bus(Row(), m_uiFpgaVersion, m_pCardDevice, m_pIic);
  if (!bus.Take()) {
    g_SdkLogger.WriteFormat("Px6300 CardDeviceInitial Failed:I2C bus held by the card");
    ReportOpenFailure("CardDeviceInitial", IIC_Oper::kBusHeldReason);
    return 0;
  }
  uint32_t version = 0;
  if (!GetCardVersion(&version)) {
    g_SdkLogger.WriteFormat("Px6300 CardDeviceInitial Failed:GetCardVersion");
    return 0;
  }
  m_uiCardVersion = version;
  m_uiCardVersion2 = version;
  if (!XilinxIoCardBoardSupport::CardDeviceInitial()) {
    g_SdkLogger.WriteFormat("Px6300 XilinxIoCardBoardSupport CardDeviceInitial Failed");
    return 0;
  }
  Sleep(kEnableSettleMs);
  if (m_pModelFpga) m_pModelFpga->WriteStartupControl();
  return 1;
}

uint32_t CPx6300ioBoardSupport::CardDeviceUninitial() {
  CXilinxSharedBus::Release(Row(), m_uiFpgaVersion, m_pCardDevice, m_pIic);
  return XilinxIoCardBoardSupport::CardDeviceUninitial();
}

uint32_t CPx6300ioBoardSupport::SetIicBusShare(uint32_t on) { return CXilinxSharedBus::SetShare(m_pCardDevice, on); }

uint32_t CPx6300ioBoardSupport::GetBoardSerialNumber() {
  CXilinxSharedBus bus(Row(), m_uiFpgaVersion, m_pCardDevice, m_pIic);
  if (!bus.Take()) {
    g_SdkLogger.WriteFormat("Px6300 GetBoardSerialNumber: I2C bus held by the card, EDID not loaded");
    return 1;
  }
  LoadEdidFromIdentity(m_pAdv7611, m_uiFpgaVersion >= kEdidExVersion || m_uiFpgaVersion == kEdidExAlso);
  return 1;
}

uint32_t CPx6300ioBoardSupport::RestoreDefault() {
  if (!XilinxIoCardBoardSupport::RestoreDefault()) {
    g_SdkLogger.WriteFormat("Px6300 RestoreDefault failed!!");
    return 0;
  }
  return 1;
}

uint32_t CPx6300ioBoardSupport::RestoreBackedValue() {
  if (!XilinxIoCardBoardSupport::RestoreBackedValue()) {
    g_SdkLogger.WriteFormat("Px6300 RestoreBackedValue failed!!");
    return 0;
  }
  return 1;
}

// ---- video modes -----------------------------------------------------------------------------------

uint32_t CPx6300ioBoardSupport::SetVideoMode(uint32_t mode, uint32_t /*channel*/) {
  if (m_pEeprom && mode != m_uiInputMode) m_pEeprom->SetVideoMode(0, mode);
  return 1;
}

uint32_t CPx6300ioBoardSupport::stored_mode(uint32_t* mode) {
  CXilinxBoardSupport::GetVideoMode(mode, 0);
  return 1;
}

void CPx6300ioBoardSupport::standard_bits(uint32_t sd) {
  if (m_pCardDevice == nullptr) return;
  m_pCardDevice->SetRegisterBit(kModeBits, kSdBit, sd);
  m_pCardDevice->SetRegisterBit(kModeBits, kSdHdmiBit, 0);
}

uint32_t CPx6300ioBoardSupport::GetVideoMode(uint32_t* mode, uint32_t channel) {
  return detect(mode, channel, nullptr);
}

uint32_t CPx6300ioBoardSupport::GetVideoModeEx(uint32_t* mode, uint32_t channel, uint32_t* detected) {
  return detect(mode, channel, detected);
}

uint32_t CPx6300ioBoardSupport::detect(uint32_t* mode, uint32_t channel, uint32_t* detected) {
  if (detected) *detected = 0;
  if (channel != 0) {
    g_SdkLogger.WriteFormat("Px6300 GetVideoMode failed: channel %d", channel);
    return 0;
  }
  uint32_t source = 0;
  CBoardSupport::GetVideoSource(0, &source);
  if (source == kSourceSdi) return detect_sdi(mode, detected);
  if (source == kSourceHdmi) return detect_hdmi(mode, detected);
  return stored_mode(mode);
}

uint32_t CPx6300ioBoardSupport::detect_sdi(uint32_t* mode, uint32_t* detected) {
  uint32_t locked = 0;
  if (m_pModelFpga == nullptr || !m_pModelFpga->GetSdiLockBit(&locked) || locked == 0) return stored_mode(mode);
  uint32_t m = 0;
  if (!m_pModelFpga->GetSDIInputVideoMode(&m)) return stored_mode(mode);
  if (mode) *mode = m;
  if (detected) *detected = 1;
  if (m != m_uiInputMode) {
    VideoModeInfo info{};
    GetVideoModeInfo(m, 0, &info);
    ChangeFpgaVideoMode(m, info.width, info.height, info.interlaced, info.frame_rate, info.not_sd_television);
  } else if (m_uiInputMode == kNtsc || m_uiInputMode == kPal) {
    standard_bits(1);
  }
  return 1;
}

uint32_t CPx6300ioBoardSupport::detect_hdmi(uint32_t* mode, uint32_t* detected) {
  if (m_pAdv7611 == nullptr || m_pAdv7611->GetLockStatus() == 0) return stored_mode(mode);
  const bool interrupts = m_uiFpgaVersion >= kInterruptFrom;
  // A receiver interrupt is pending (the FPGA reads its line clear): something changed.
  const bool changed = !interrupts || (m_pModelFpga && m_pModelFpga->WaitHdmiStatusClear());
  if (changed || m_uiHdmiValid == 0) {
    if (interrupts) Sleep(kMeasureDelayMs);
    uint32_t m = 0, width = 0, height = 0, interlaced = 0;
    uint8_t rate = 0;
    if (!m_pAdv7611->GetInputVideoMode(&m, &width, &height, &rate, &interlaced)) return stored_mode(mode);
    m_uiHdmiMode = m;
    m_uiHdmiValid = 1;
    if (interrupts) ClearHdmiInterrupt();
    m_auiInputWidth[0] = width;
    m_auiInputHeight[0] = height;
    m_aucInputRate[0] = rate;
    m_auiInputInterlaced[0] = interlaced;
  }
  if (m_uiHdmiMode != m_uiInputMode)
    ChangeFpgaVideoMode(m_uiHdmiMode, m_auiInputWidth[0], m_auiInputHeight[0], m_auiInputInterlaced[0],
                        static_cast<float>(m_aucInputRate[0]), 1);
  else if (m_uiInputMode == kNtsc || m_uiInputMode == kPal)
    standard_bits(0);
  if (mode) *mode = m_uiHdmiMode;
  if (detected) *detected = 1;
  return 1;
}

uint32_t CPx6300ioBoardSupport::ClearHdmiInterrupt() { return m_pAdv7611 ? m_pAdv7611->ReSetInterrupt() : 0; }

// ---- status, sources, chips ------------------------------------------------------------------------

uint32_t CPx6300ioBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  if (source > kSourceHdmi) return 0;
  const uint32_t gate = Row().bus_share_gate;
  if (source == kSourceSdi) return m_pModelFpga ? m_pModelFpga->GetSdiLockBit(status) : 0;
  if (m_uiFpgaVersion >= gate && m_uiFpgaVersion < kHdmiLockBitBelow)
    return m_pModelFpga ? m_pModelFpga->GetHdmiLockBit(status) : 0;
  if (m_uiFpgaVersion >= kHdmiLockBitBelow) {
    if (status) *status = m_pAdv7611 ? m_pAdv7611->GetLockStatus() : 0;
    return 1;
  }
  return CXilinxBoardSupport::GetVideoInputStatus(source, status);
}

uint32_t CPx6300ioBoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  return SetVideoSourceOnce(channel, source);
}

uint32_t CPx6300ioBoardSupport::SetAudioSource(uint32_t channel, uint32_t source) {
  return SetAudioSourceAfterCodec(nullptr, channel, source);
}

uint32_t CPx6300ioBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  if (request == nullptr) return 0;
  if (IsReceiverRequest(request)) {
    if (m_pAdv7611 == nullptr) {
      m_pAdv7611 = new CAdv7611(m_pIic);
      m_pDecoders[3] = m_pAdv7611;
    }
    return ReceiverRegisterAccess(m_pAdv7611, request);
  }
  return CXilinxBoardSupport::ChipRegisterAccess(request, count);
}

}  // namespace iosdk
