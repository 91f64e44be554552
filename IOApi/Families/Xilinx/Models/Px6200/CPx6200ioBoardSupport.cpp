#include "IOApi/Families/Xilinx/Models/Px6200/CPx6200ioBoardSupport.h"

#include "IOApi/Core/SdkLogger.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

using enum XilinxBoardChips::Chip;

// Built and deleted.
constexpr XilinxBoardChips::Chip kChips[] = {kAdv7513};

constexpr uint32_t kClockInteger = 0;
constexpr uint32_t kClockFractional = 1;
constexpr int8_t kNoClock = -1;

// One output mode: the output clock (none: not selected) and the ADV7513's set-up (null: none).
struct OutputSetup {
  uint32_t mode;
  int8_t clock;
  uint32_t (CAdv7513::*hdmi)();
};
// clang-format off
constexpr OutputSetup kOutputSetups[] = {
    {0,  kNoClock,         &CAdv7513::SetModeNtsc},
    {1,  kNoClock,         &CAdv7513::SetModePal},
    {10, kClockInteger,    nullptr},
    {11, kClockInteger,    nullptr},
    {12, kClockInteger,    nullptr},
    {13, kClockFractional, nullptr},
    {14, kClockInteger,    &CAdv7513::SetMode720p50},
    {15, kClockInteger,    &CAdv7513::SetMode720p60},
    {16, kClockFractional, &CAdv7513::SetMode720p60},
    {30, kClockInteger,    &CAdv7513::SetMode1080p25},
    {31, kClockInteger,    &CAdv7513::SetMode1080i50},
    {32, kClockInteger,    &CAdv7513::SetMode1080i60},
    {33, kClockFractional, &CAdv7513::SetMode1080i60},
    {34, kClockInteger,    &CAdv7513::SetMode1080p30},
    {35, kClockFractional, &CAdv7513::SetMode1080p30},
    {36, kClockInteger,    &CAdv7513::SetMode1080p24},
    {37, kClockFractional, &CAdv7513::SetMode1080p24},
    {42, kClockInteger,    &CAdv7513::SetMode1080p50},
    {43, kClockFractional, &CAdv7513::SetMode1080p60},
    {44, kClockInteger,    &CAdv7513::SetMode1080p60},
};
// clang-format on

const OutputSetup* FindOutput(uint32_t mode) {
  for (const OutputSetup& s : kOutputSetups)
    if (s.mode == mode) return &s;
  return nullptr;
}

}  // namespace

CPx6200ioBoardSupport::CPx6200ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga,
                                             IIC_Oper* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CXilinxSpiFlashProgrammer* flash, void* reserved,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxModelBoardSupport(XilinxModel<0x6200>(), cardNumber, device, fpga, lockSet, eeprom, flash, reserved,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, dmaQueue),
      m_pModelFpga(fpga),
      m_pIic(iic) {
  BuildChips(iic, kChips);
  m_pEncoders[2] = m_pAdv7513;
}

CPx6200ioBoardSupport::~CPx6200ioBoardSupport() { DropChips(kChips); }

uint32_t CPx6200ioBoardSupport::CardDeviceInitial() {
  uint32_t type = 0;
  if (m_pFpga) m_pFpga->GetCardType(&type);
  if (type != 0x6200 && type != 0x6201 && m_uiNoHardware == 0) {
    g_SdkLogger.WriteFormat("Px6200 GetCardType Failed:Read  0x%x", type);
    return 0;
  }
  if (m_uiFpgaVersion >= kFpgaVersionCeiling) {
    CString message;
    message.Format("PX6200IO\n软件版本太低，不支持此板卡，请更新软件！\nFPGA版本号:%x,软件支持的最大版本号:%x",
                   m_uiFpgaVersion, kFpgaVersionCeiling);
    AfxMessageBox(message, 0, 0);
    return 0;
  }
  uint32_t version = 0;
  if (!GetCardVersion(&version)) {
    g_SdkLogger.WriteFormat("Px6200 CardDeviceInitial Failed:GetCardVersion");
    return 0;
  }
  m_uiCardVersion = version;
  m_uiCardVersion2 = version;
  if (!XilinxIoCardBoardSupport::CardDeviceInitial()) {
    g_SdkLogger.WriteFormat("Px6200 XilinxIoCardBoardSupport CardDeviceInitial Failed");
    return 0;
  }
  SetOutputChannelEnable(0, 1);
  SetChannelEnableA(0, 1);
  Sleep(kEnableSettleMs);
  if (m_pModelFpga) m_pModelFpga->WriteStartupControl();
  StartOutputMonitor();
  return 1;
}

uint32_t CPx6200ioBoardSupport::CardDeviceUninitial() {
  StopOutputMonitor();
  return XilinxIoCardBoardSupport::CardDeviceUninitial() ? 1 : 0;
}

uint32_t CPx6200ioBoardSupport::StartOutputMonitor() { return m_pAdv7513 ? m_pAdv7513->StartMonitor() : 0; }

uint32_t CPx6200ioBoardSupport::StopOutputMonitor() { return m_pAdv7513 ? m_pAdv7513->Uninitial() : 0; }

uint8_t CPx6200ioBoardSupport::CheckVideoOutput() {
  return m_pAdv7513 ? static_cast<uint8_t>(m_pAdv7513->CheckOutput()) : 0;
}

uint32_t CPx6200ioBoardSupport::SetHdmiOutputColorSpace(uint32_t space) {
  if (m_pAdv7513 == nullptr) return 0;
  return space == kRgbSpace ? m_pAdv7513->SetRgbOutput() : m_pAdv7513->SetYuvOutput();
}

uint32_t CPx6200ioBoardSupport::SetVideoMode(uint32_t mode, uint32_t channel) {
  if (channel != kOutputChannel) {
    g_SdkLogger.WriteFormat("Px6200 SetVideoMode failed: channel %d", channel);
    return 0;
  }
  if (m_pAdv7513 == nullptr) return 0;
  if (mode == m_uiOutputMode) return 1;
  m_pAdv7513->SetCurrentVideoMode(mode);
  if (const OutputSetup* setup = FindOutput(mode)) {
    if (setup->clock != kNoClock && m_uiFpgaVersion >= kClockSelectFrom && m_pXilinxFpga)
      m_pXilinxFpga->SelectAddressWindow(static_cast<uint32_t>(setup->clock));
    if (setup->hdmi) (m_pAdv7513->*setup->hdmi)();
  }
  if (!CXilinxBoardSupport::SetVideoMode(mode, channel)) {
    g_SdkLogger.WriteFormat("Px6200 SetVideoMode Failed:CXilinxBoardSupport SetVideoMode Failed");
    return 0;
  }
  return 1;
}

uint32_t CPx6200ioBoardSupport::RestoreBackedValue() {
  uint32_t mode = 0;
  CXilinxBoardSupport::GetVideoMode(&mode, kOutputChannel);
  SetVideoMode(mode, kOutputChannel);
  return 1;
}

uint32_t CPx6200ioBoardSupport::RestoreDefault() {
  SetVideoMode(kDefaultMode, kOutputChannel);
  return 1;
}

uint32_t CPx6200ioBoardSupport::VerifyHexConfiguration(CString fileName) {
  return second_region_image(false, &fileName, nullptr, 0);
}

uint32_t CPx6200ioBoardSupport::VerifyHexConfiguration(uint8_t* buffer, uint32_t length) {
  return second_region_image(false, nullptr, buffer, length);
}

uint32_t CPx6200ioBoardSupport::ProgramAndVerify(CString fileName) {
  return second_region_image(true, &fileName, nullptr, 0);
}

uint32_t CPx6200ioBoardSupport::ProgramAndVerify(uint8_t* buffer, uint32_t length) {
  return second_region_image(true, nullptr, buffer, length);
}

}  // namespace iosdk
