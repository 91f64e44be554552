#include "IOApi/Families/Xilinx/Models/Px6650Cg/CPx6650CgBoardSupport.h"

#include "IOApi/Core/SdkLogger.h"
#include "Runtime/runtime.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

using enum XilinxBoardChips::Chip;

// Built in this order.
constexpr XilinxBoardChips::Chip kBuildOrder[] = {kAdv7181, kAdv7393, kAdv7513, kAdv7611, kCs4265, kPlaceholderCodec};
// Deleted in this order.
constexpr XilinxBoardChips::Chip kDropOrder[] = {kCs4265, kAdv7181, kAdv7393, kPlaceholderCodec, kAdv7513, kAdv7611};

constexpr uint32_t kChannels = 2;
constexpr uint32_t kInternalSync = 128;
constexpr uint32_t kDefaultAudioSource = 0x23;
constexpr uint32_t kComponentOutput = 0x12;
constexpr uint32_t kCompositeOutput = 0x10;
constexpr uint32_t kYcOutput = 0x11;
constexpr uint32_t kNoOutput = 0xFFFFFFFF;
constexpr uint32_t kReceiverRead = 0x83;
constexpr uint32_t kReceiverWrite = 3;

// One output mode's set-up: the address window, then the ADV7513 and the ADV7393 (null: none).
struct OutputSetup {
  uint32_t mode;
  uint32_t window;
  uint32_t (CAdv7513::*hdmi)();
  uint32_t (CAdv7393::*analog)();
};

// clang-format off
constexpr OutputSetup kOutputSetups[] = {
    {0, 3, &CAdv7513::SetModeNtsc, &CAdv7393::SetModeNtscTable},
    {1, 3, &CAdv7513::SetModePal, &CAdv7393::SetModePalTable},
    {10, 0, nullptr, &CAdv7393::SetMode720p24},
    {11, 0, nullptr, &CAdv7393::SetMode720p25},
    {12, 0, nullptr, &CAdv7393::SetMode720p30},
    {13, 0, nullptr, &CAdv7393::SetMode720p30},
    {14, 0, &CAdv7513::SetMode720p50, &CAdv7393::SetMode720p50},
    {15, 0, &CAdv7513::SetMode720p60, &CAdv7393::SetMode720p60},
    {16, 0, &CAdv7513::SetMode720p60, &CAdv7393::SetMode720p60},
    {30, 0, &CAdv7513::SetMode1080p25, &CAdv7393::SetMode1080p25},
    {31, 0, &CAdv7513::SetMode1080i50, &CAdv7393::SetMode1080i50},
    {32, 0, &CAdv7513::SetMode1080i60, &CAdv7393::SetMode1080i60},
    {33, 0, &CAdv7513::SetMode1080i60, &CAdv7393::SetMode1080i60},
    {34, 0, &CAdv7513::SetMode1080p30, &CAdv7393::SetMode1080p30},
    {35, 0, &CAdv7513::SetMode1080p30, &CAdv7393::SetMode1080p30},
    {36, 0, &CAdv7513::SetMode1080p24, &CAdv7393::SetMode1080p24},
    {37, 0, nullptr, &CAdv7393::SetMode1080p24},
};
// clang-format on

const OutputSetup* FindOutput(uint32_t mode) {
  for (const OutputSetup& s : kOutputSetups)
    if (s.mode == mode) return &s;
  return nullptr;
}

}  // namespace

CPx6650CgBoardSupport::CPx6650CgBoardSupport(uint32_t cardNumber, CXilinxModelCardDevice* device, CPx6650CgFpga* fpga,
                                             CPx6650CgIic* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CXilinxSpiFlashProgrammer* flash, void* unused,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxCgBoardSupport(XilinxModel<kCardType>(), cardNumber, device, fpga, lockSet, eeprom, flash, unused,
                            dmaQueue),
      m_pIic(iic) {
  BuildChips(iic, kBuildOrder, 1);
  m_pDecoders[0] = m_pAdv7181;
  m_pAudioInputs[0] = m_pCs4265;
  m_pAudioOutputs[0] = m_pCs4265;
  m_pEncoders[1] = m_pAdv7393;
  m_pAudioInputs[2] = m_pPlaceholderCodec;
  m_pAudioOutputs[2] = m_pPlaceholderCodec;
  m_pDecoders[3] = m_pAdv7611;
  m_pEncoders[3] = m_pAdv7513;
}

CPx6650CgBoardSupport::~CPx6650CgBoardSupport() { DropChips(kDropOrder); }

uint32_t CPx6650CgBoardSupport::CardDeviceInitial() {
  if (!CheckCardTypeAndVersion("PX6650CG")) return 0;
  if (m_pCs4265) m_pCs4265->SetChannel(0);
  if (m_pPlaceholderCodec) m_pPlaceholderCodec->SetChannel(2);
  if (!InitialIoBase()) return 0;
  if (m_pCs4265) m_pCs4265->Initial();
  StartCgOutput();
  StartOutputMonitor();
  return 1;
}

uint32_t CPx6650CgBoardSupport::CardDeviceUninitial() {
  StopOutputMonitor();
  return XilinxIoCardBoardSupport::CardDeviceUninitial() != 0 ? 1 : 0;
}

uint32_t CPx6650CgBoardSupport::RestoreDefault() {
  if (!XilinxIoCardBoardSupport::RestoreDefault()) return 0;
  if (!SetSyncMode(kInternalSync) || !SetVideoSource(0, kHdmiSource)) return 0;
  SetAudioSource(0, kDefaultAudioSource);
  SetVideoOutput(0, kComponentOutput);
  SetAudioOutput(0, 0);
  if (!CgFunction176(1)) return 0;
  RestoreCgControls();
  return 1;
}

uint32_t CPx6650CgBoardSupport::GetBoardSerialNumber() {
  uint32_t first = 0, valid = 0, product = 0, date = 0, serial = 0;
  GetBoardIdentity(&first, &valid, &product, &date, &serial);
  if (m_pAdv7611 == nullptr) return 0;
  return m_pAdv7611->UpdateEdid(product & 0xFFFF, serial & 0xFFFF, date >> 24 & 0xFF,
                                static_cast<uint8_t>(date >> 16 & 0xFF));
}

uint32_t CPx6650CgBoardSupport::SetOutputFormatField(uint32_t mode) {
  uint32_t field = 0;
  if (mode == 0 || mode == 1) field = 1;
  if (mode >= 42 && mode <= 44) field = 2;
  if (m_pCgFpga) m_pCgFpga->WriteOutputFormatField(field);
  return 1;
}

uint32_t CPx6650CgBoardSupport::GetVideoMode(uint32_t* mode, uint32_t channel) {
  if (channel >= kChannels) {
    g_SdkLogger.WriteFormat("Px6650 GetVideoMode failed: channel %d", channel);
    return 0;
  }
  if (channel == 1) return CXilinxBoardSupport::GetVideoMode(mode, 1);
  uint32_t source = 0;
  GetVideoSource(0, &source);
  uint32_t detected = kNoTrackedValue;
  uint32_t found = 0;
  if (source == 2 && m_pAdv7181) {
    found = m_pAdv7181->GetInputVideoMode(&detected);
    if (found && detected != m_uiAnalogMode) m_pAdv7181->SetVideoMode(detected);
  } else if ((source == 0 || source == 1) && m_pAdv7181) {
    found = m_pAdv7181->GetInputStandard(&detected);
  } else if (source == kHdmiSource) {
    if (m_pAdv7611 == nullptr) return 0;
    uint32_t width = 0, height = 0, interlaced = 0;
    uint8_t rate = 0;
    found = m_pAdv7611->GetInputVideoMode(&detected, &width, &height, &rate, &interlaced);
    if (found && detected != m_uiHdmiMode) m_pAdv7611->SetVideoMode(detected);
  }
  if (!found || detected == kNoTrackedValue) return CXilinxBoardSupport::GetVideoMode(mode, 0);
  if (detected != m_uiInputMode) {
    VideoModeInfo info{};
    GetVideoModeInfo(detected, 0, &info);
    ChangeFpgaVideoMode(detected, info.width, info.height, info.interlaced, info.frame_rate, info.not_sd_television);
  }
  if (mode) *mode = detected;
  if (source == 2) m_uiAnalogMode = detected;
  if (source == kHdmiSource) m_uiHdmiMode = detected;
  SetVideoMode(detected, 1);
  SetOutputFormatField(detected);
  return 1;
}

uint32_t CPx6650CgBoardSupport::SetVideoMode(uint32_t mode, uint32_t channel) {
  if (channel >= kChannels) {
    g_SdkLogger.WriteFormat("Px6650 SetVideoMode failed: channel %d", channel);
    return 0;
  }
  if (channel == 1) {
    if (mode == m_uiOutputMode) return 1;
    if (m_pCgFpga) m_pCgFpga->PulseControlBit7();
    if (m_pAdv7513 == nullptr) return 0;
    m_pAdv7513->SetCurrentVideoMode(mode);
    if (const OutputSetup* setup = FindOutput(mode)) {
      if (m_pXilinxFpga) m_pXilinxFpga->SelectAddressWindow(setup->window);
      if (setup->hdmi) (m_pAdv7513->*setup->hdmi)();
      if (m_pAdv7393) (m_pAdv7393->*setup->analog)();
      if (mode == 0 || mode == 1) {
        // Without a stored output nothing is selected.
        uint32_t output = kNoOutput;
        if (GetVideoOutput(0, 1, &output) && output != kNoOutput) SetVideoOutput(0, output);
      }
    }
  }
  return XilinxIoCardBoardSupport::SetVideoMode(mode, channel);
}

uint32_t CPx6650CgBoardSupport::SetVideoOutput(uint32_t channel, uint32_t output) {
  uint32_t mode = kNoTrackedValue;
  CXilinxBoardSupport::GetVideoMode(&mode, 1);
  if (m_pAdv7393 == nullptr) return 0;
  uint32_t result = 1;
  if (output == kCompositeOutput || output == kYcOutput) {
    if (mode == 0 || mode == 1) {
      m_pAdv7393->SelectCompositeOutput();
    } else {
      result = 0;
    }
  } else if (output == kComponentOutput) {
    m_pAdv7393->SelectComponentOutput();
  }
  if (result) {
    if (CBoardEeprom* store = store_for_write()) store->SetVideoOutput(channel, 1, output);
    if (m_pFpga) m_pFpga->SetVideoOutputRoute(channel, 1);
  }
  return result;
}

uint32_t CPx6650CgBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  if (status == nullptr) return 0;
  if (AnalogInputStatus(source, status)) return 1;
  if (source == kHdmiSource) {
    *status = m_pAdv7611 ? m_pAdv7611->GetLockStatus() : 0;
    return 1;
  }
  g_SdkLogger.WriteFormat("Px6650 GetVideoInputStatus Failed: Unsupport Source %d", source);
  return 0;
}

uint32_t CPx6650CgBoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  return SetVideoSourceOnce(channel, source, [&] {
    m_uiAnalogMode = kNoTrackedValue;
    return WithChannelStopped(false, channel, [&] { return CXilinxBoardSupport::SetVideoSource(channel, source); });
  });
}

uint32_t CPx6650CgBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  if (request == nullptr) return 0;
  if (IsReceiverRequest(request)) {
    request->uiResult = 0;
    return ReceiverRegisterAccess(m_pAdv7611, request);
  }
  return CXilinxCgBoardSupport::ChipRegisterAccess(request, count);
}

}  // namespace iosdk
