#include "IOApi/Families/Xilinx/Models/Px6050Cg/CPx6050CgBoardSupport.h"

#include "IOApi/Core/SdkLogger.h"
#include "Runtime/runtime.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

using enum XilinxBoardChips::Chip;

// Built in this order.
constexpr XilinxBoardChips::Chip kBuildOrder[] = {kAdv7181, kAdv7341, kPlaceholderDecoder, kPlaceholderEncoder, kCs4265,
    kSdi1983};
// Deleted in this order.
constexpr XilinxBoardChips::Chip kDropOrder[] = {kCs4265, kAdv7181, kAdv7341, kPlaceholderDecoder, kPlaceholderEncoder,
    kSdi1983};

constexpr uint32_t kChannels = 2;
constexpr uint32_t kInternalSync = 128;
constexpr uint32_t kNoMode = 255;

// One output mode's chip set-ups: the ADV7181 on the input (refused: the input does not take the
// mode; reselect: the video source is selected again), the ADV7341 and the 1983 on the output.
struct ModeSetup {
  uint32_t mode;
  bool input_refused;
  bool reselect;
  void (CAdv7181::*input)();
  uint32_t (CAdv7341::*encoder)();
  void (CGenlock1983::*sdi)();
};

// clang-format off
constexpr ModeSetup kModeSetups[] = {
    {0, false, true, nullptr, &CAdv7341::SetModeNtsc, &CGenlock1983::SetModeNtsc},
    {1, false, true, nullptr, &CAdv7341::SetModePal, &CGenlock1983::SetModePal},
    {10, false, false, nullptr, &CAdv7341::SetMode720p24, &CGenlock1983::SetMode720p24},
    {11, false, false, &CAdv7181::SetMode720p25, &CAdv7341::SetMode720p25, &CGenlock1983::SetMode720p25},
    {12, false, false, &CAdv7181::SetMode720p30, &CAdv7341::SetMode720p30, &CGenlock1983::SetMode720p30},
    {13, true, false, nullptr, &CAdv7341::SetMode720p30, &CGenlock1983::SetMode720p2997},
    {14, false, false, &CAdv7181::SetMode720p50, &CAdv7341::SetMode720p50, &CGenlock1983::SetMode720p50},
    {15, false, false, &CAdv7181::SetMode720p60, &CAdv7341::SetMode720p60, &CGenlock1983::SetMode720p60},
    {16, true, false, nullptr, &CAdv7341::SetMode720p60, &CGenlock1983::SetMode720p5994},
    {30, false, false, &CAdv7181::SetMode1080p25, &CAdv7341::SetMode1080p25, &CGenlock1983::SetMode1080p25},
    {31, false, false, &CAdv7181::SetMode1080i50, &CAdv7341::SetMode1080i50, &CGenlock1983::SetMode1080i50},
    {32, false, false, &CAdv7181::SetMode1080i60, &CAdv7341::SetMode1080i60, &CGenlock1983::SetMode1080i60},
    {33, false, false, &CAdv7181::SetMode1080i60, &CAdv7341::SetMode1080i60, &CGenlock1983::SetMode1080i5994},
    {34, false, false, &CAdv7181::SetMode1080p30, &CAdv7341::SetMode1080p30, &CGenlock1983::SetMode1080p30},
    {35, false, false, &CAdv7181::SetMode1080p30, &CAdv7341::SetMode1080p30, &CGenlock1983::SetMode1080p2997},
    {36, false, false, &CAdv7181::SetMode1080p24, &CAdv7341::SetMode1080p24, &CGenlock1983::SetMode1080p24},
    {37, false, false, &CAdv7181::SetMode1080p24, &CAdv7341::SetMode1080p24, &CGenlock1983::SetMode1080p2398},
};
// clang-format on

const ModeSetup* FindSetup(uint32_t mode) {
  for (const ModeSetup& s : kModeSetups)
    if (s.mode == mode) return &s;
  return nullptr;
}

}  // namespace

CPx6050CgBoardSupport::CPx6050CgBoardSupport(uint32_t cardNumber, CXilinxModelCardDevice* device, CPx6050CgFpga* fpga,
                                             CPx6050CgIic* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CXilinxSpiFlashProgrammer* flash, void* unused,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxCgBoardSupport(XilinxModel<kCardType>(), cardNumber, device, fpga, lockSet, eeprom, flash, unused,
                            dmaQueue),
      m_pIic(iic) {
  BuildChips(iic, kBuildOrder, 0);
  m_pDecoders[0] = m_pAdv7181;
  m_pDecoders[1] = m_pSdi1983;
  m_pEncoders[1] = m_pAdv7341;
  m_pDecoders[2] = m_pPlaceholderDecoder;
  m_pEncoders[2] = m_pPlaceholderEncoder;
}

CPx6050CgBoardSupport::~CPx6050CgBoardSupport() { DropChips(kDropOrder); }

uint32_t CPx6050CgBoardSupport::CardDeviceInitial() {
  if (!CheckCardTypeAndVersion("PX6050CG")) return 0;
  if (m_pSdi1983) m_pSdi1983->Initial();
  if (!InitialIoBase()) return 0;
  StartCgOutput();
  return 1;
}

uint32_t CPx6050CgBoardSupport::CardDeviceUninitial() {
  return XilinxIoCardBoardSupport::CardDeviceUninitial() != 0 ? 1 : 0;
}

uint32_t CPx6050CgBoardSupport::RestoreDefault() {
  if (!XilinxIoCardBoardSupport::RestoreDefault()) {
    g_SdkLogger.WriteFormat("Px6050 RestoreDefault failed!!");
    return 0;
  }
  if (!SetSyncMode(kInternalSync)) return 0;
  if (!SetVideoSource(0, kSdiSource)) return 0;
  if (!CgFunction176(1)) return 0;
  if (!CgFunction179(0)) return 0;
  RestoreCgControls();
  return 1;
}

uint32_t CPx6050CgBoardSupport::CgFunction178(uint32_t* value) {
  if (m_pEeprom && value) m_pEeprom->GetSetting70(value);
  return 1;
}

uint32_t CPx6050CgBoardSupport::CgFunction179(uint32_t value) {
  if (m_pCgFpga) m_pCgFpga->WriteCgControlSelectB(value >= 1 && value <= kMaxSelectB ? value : 0);
  if (CBoardEeprom* store = store_for_write()) store->SetSetting70(value);
  return 1;
}

uint32_t CPx6050CgBoardSupport::detect_input(uint32_t source, uint32_t* mode) {
  if (source == kSdiSource) return m_pCgFpga ? m_pCgFpga->GetSDIInputVideoMode(mode) : 0;
  if (source == 2) return m_pAdv7181 ? m_pAdv7181->GetInputVideoMode(mode) : 0;
  if (source == 0 || source == 1) return m_pAdv7181 ? m_pAdv7181->GetInputStandard(mode) : 0;
  return 0;
}

uint32_t CPx6050CgBoardSupport::GetVideoMode(uint32_t* mode, uint32_t channel) {
  if (channel >= kChannels) {
    g_SdkLogger.WriteFormat("Px6050 GetVideoMode failed: channel %d", channel);
    return 0;
  }
  if (channel == 1) return CXilinxBoardSupport::GetVideoMode(mode, 1);
  uint32_t source = 0;
  GetVideoSource(0, &source);
  // Starts at a value that marks no detection.
  uint32_t detected = kNoMode;
  if (!detect_input(source, &detected) || detected == kNoMode) return CXilinxBoardSupport::GetVideoMode(mode, 0);
  if (mode) *mode = detected;
  if (detected != m_uiInputMode) {
    SetVideoMode(detected, 0);
    SetVideoMode(detected, 1);
  }
  return 1;
}

bool CPx6050CgBoardSupport::setup_sdi_chip(uint32_t mode) {
  const ModeSetup* setup = FindSetup(mode);
  if (setup == nullptr) return false;
  if (m_pSdi1983) (m_pSdi1983->*setup->sdi)();
  return true;
}

uint32_t CPx6050CgBoardSupport::SetVideoMode(uint32_t mode, uint32_t channel) {
  if (channel >= kChannels) {
    g_SdkLogger.WriteFormat("Px6050 SetVideoMode failed: channel %d", channel);
    return 0;
  }
  if (mode == (channel == 0 ? m_uiInputMode : m_uiOutputMode)) return 1;
  CSingleLock lock(&m_csBoard, TRUE);
  uint32_t result = 1;
  bool reselect = false;
  uint32_t source = 0;
  if (channel == 1) {
    if (m_pCgFpga) m_pCgFpga->PulseControlBit7();
    const ModeSetup* setup = FindSetup(mode);
    if (setup == nullptr) {
      g_SdkLogger.WriteFormat("Px6050 SetVideoMode Failed: output channel not support mode %d", mode);
      result = 0;
    } else {
      if (m_pAdv7341) (m_pAdv7341->*setup->encoder)();
      if (m_pSdi1983) (m_pSdi1983->*setup->sdi)();
    }
  } else {
    GetVideoSource(0, &source);
    const char* message = nullptr;
    if (source == kSdiSource) {
      message = "Px6050 SetVideoMode Failed:SDI VideoSource, GetMode=%d SetMode=%d";
    } else if (source == 0 || source == 1) {
      if (mode > 1) return 0;
      message = "Px6050 SetVideoMode Failed:YC/CVBS VideoSource, GetMode=%d SetMode=%d";
    } else if (source == 2) {
      message = "Px6050 SetVideoMode Failed:YUV VideoSource, GetMode=%d SetMode=%d";
    }
    uint32_t detected = kNoMode;
    if (message && detect_input(source, &detected) && detected != kNoMode && detected != mode) {
      g_SdkLogger.WriteFormat(message, detected, mode);
      mode = detected;
      result = 0;
    }
    const ModeSetup* setup = FindSetup(mode);
    if (setup == nullptr || setup->input_refused) {
      g_SdkLogger.WriteFormat("Px6050 SetVideoMode Failed: input channel not support mode %d", mode);
      return 0;
    }
    reselect = setup->reselect;
    if (setup->input && m_pAdv7181) (m_pAdv7181->*setup->input)();
  }
  if (!XilinxIoCardBoardSupport::SetVideoMode(mode, channel)) {
    g_SdkLogger.WriteFormat("Px6050 SetVideoMode Failed:XilinxIoCardBoardSupport SetVideoMode Failed");
    result = 0;
  }
  if (reselect) {
    m_uiLastVideoSource = kNoTrackedValue;
    if (!SetVideoSource(0, source)) {
      g_SdkLogger.WriteFormat("Px6050 SetVideoMode Failed:SetVideoSource Failed");
      result = 0;
    }
  }
  return result;
}

uint32_t CPx6050CgBoardSupport::SetSyncMode(uint32_t mode) {
  if (!CXilinxBoardSupport::SetSyncMode(mode)) {
    g_SdkLogger.WriteFormat("Px6050 SetSyncMode Failed:uiMode %d", mode);
    return 0;
  }
  uint32_t current = 0;
  if (!GetVideoMode(&current, 0)) {
    g_SdkLogger.WriteFormat("Px6000 SetSyncMode Failed: GetVideoMode uiMode %d", current);
    return 0;
  }
  setup_sdi_chip(current);
  return 1;
}

uint32_t CPx6050CgBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  if (status == nullptr) return 0;
  if (source == kSdiSource) return m_pCgFpga ? m_pCgFpga->GetSdiLockBit(status) : 0;
  if (AnalogInputStatus(source, status)) return 1;
  if (source == kSdiChipSource) {
    *status = m_pSdi1983 && m_pSdi1983->IsSignalPresent() ? 1 : 0;
    return 1;
  }
  g_SdkLogger.WriteFormat("Px6050 GetVideoInputStatus Failed: Source %d", source);
  return 0;
}

uint32_t CPx6050CgBoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  if (source == m_uiLastVideoSource) return 1;
  const uint32_t result = CXilinxBoardSupport::SetVideoSource(channel, source);
  if (result) {
    m_uiLastVideoSource = source;
  } else {
    g_SdkLogger.WriteFormat("Px6050 SetVideoSource Failed:Channel %d,Source %d", channel, source);
  }
  return result;
}

}  // namespace iosdk
