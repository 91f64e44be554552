#include "IOApi/Families/Xilinx/Models/Px6100/CPx6100ioBoardSupport.h"

#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Xilinx/XilinxSharedBus.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kOutputChannel = 1;
constexpr uint32_t kNtsc = 0;
constexpr uint32_t kPal = 1;
constexpr uint32_t kInternalSync = 128;
constexpr uint32_t kNeutral = 128;
constexpr uint32_t kDefaultAudioSource = 0x10;
constexpr uint32_t kDefaultMode = 31;
constexpr uint32_t kReceiverWrite = 3;
constexpr uint32_t kReceiverRead = 0x83;
constexpr uint32_t kCodecRead = 0xB0;
constexpr uint32_t kCodecWrite = 0xB1;
constexpr uint32_t kModeBits = 0x5004;
constexpr uint32_t kSdBit = 8;
constexpr uint32_t kSdHdmiBit = 9;

// One output mode: the ADV7513 (null: untouched), the ADV7341 and the 1983 chip.
struct OutputSetup {
  uint32_t mode;
  uint32_t (CAdv7513::*hdmi)();
  uint32_t (CAdv7341::*analog)();
  void (CGenlock1983::*sdi)();
};
// clang-format off
constexpr OutputSetup kOutputSetups[] = {
    {0,  &CAdv7513::SetModeNtsc,     &CAdv7341::SetModeNtsc,     &CGenlock1983::SetModeNtsc},
    {1,  &CAdv7513::SetModePal,      &CAdv7341::SetModePal,      &CGenlock1983::SetModePal},
    {10, nullptr,                    &CAdv7341::SetMode720p24,   &CGenlock1983::SetMode720p24},
    {11, nullptr,                    &CAdv7341::SetMode720p25,   &CGenlock1983::SetMode720p25},
    {12, nullptr,                    &CAdv7341::SetMode720p30,   &CGenlock1983::SetMode720p30},
    {13, nullptr,                    &CAdv7341::SetMode720p30,   &CGenlock1983::SetMode720p2997},
    {14, &CAdv7513::SetMode720p50,   &CAdv7341::SetMode720p50,   &CGenlock1983::SetMode720p50},
    {15, &CAdv7513::SetMode720p60,   &CAdv7341::SetMode720p60,   &CGenlock1983::SetMode720p60},
    {16, &CAdv7513::SetMode720p60,   &CAdv7341::SetMode720p60,   &CGenlock1983::SetMode720p5994},
    {30, &CAdv7513::SetMode1080p25,  &CAdv7341::SetMode1080p25,  &CGenlock1983::SetMode1080p25},
    {31, &CAdv7513::SetMode1080i50,  &CAdv7341::SetMode1080i50,  &CGenlock1983::SetMode1080i50},
    {32, &CAdv7513::SetMode1080i60,  &CAdv7341::SetMode1080i60,  &CGenlock1983::SetMode1080i60},
    {33, &CAdv7513::SetMode1080i60,  &CAdv7341::SetMode1080i60,  &CGenlock1983::SetMode1080i5994},
    {34, &CAdv7513::SetMode1080p30,  &CAdv7341::SetMode1080p30,  &CGenlock1983::SetMode1080p30},
    {35, &CAdv7513::SetMode1080p30,  &CAdv7341::SetMode1080p30,  &CGenlock1983::SetMode1080p2997},
    {36, &CAdv7513::SetMode1080p24,  &CAdv7341::SetMode1080p24,  &CGenlock1983::SetMode1080p24},
    {37, &CAdv7513::SetMode1080p24,  &CAdv7341::SetMode1080p24,  &CGenlock1983::SetMode1080p2398},
};
// clang-format on

const OutputSetup* FindOutput(uint32_t mode) {
  for (const OutputSetup& s : kOutputSetups)
    if (s.mode == mode) return &s;
  return nullptr;
}

bool IsReceiverMap(uint32_t device) {
  const uint32_t map = device & 0xFE;
  return map == CAdv7611::kIoMap || map == CAdv7611::kCpMap || map == CAdv7611::kHdmiMap ||
         map == CAdv7611::kKsvMap || map == CAdv7611::kEdidMap;
}

}  // namespace

CPx6100ioBoardSupport::CPx6100ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga,
                                             IIC_Oper* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CXilinxSpiFlashProgrammer* flash, void* reserved,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxModelBoardSupport(XilinxModel<0x6100>(), cardNumber, device, fpga, lockSet, eeprom, flash, reserved,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, dmaQueue),
      m_pModelFpga(fpga),
      m_pIic(iic) {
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
  m_pDecoders[0] = m_pAdv7181;
  m_pDecoders[1] = m_pSdi1983;
  m_pDecoders[2] = m_pPlaceholderDecoder;
  m_pDecoders[3] = m_pAdv7611;
  m_pEncoders[1] = m_pAdv7341;
  m_pEncoders[2] = m_pPlaceholderEncoder;
  m_pEncoders[3] = m_pAdv7513;
  m_pAudioInputs[0] = m_pCs4265;
  m_pAudioOutputs[0] = m_pCs4265;
  m_pAudioInputs[1] = m_pPlaceholderComponent;
  m_pAudioOutputs[1] = m_pPlaceholderTest;
  m_pAudioInputs[2] = m_pPlaceholderCodec;
  m_pAudioOutputs[2] = m_pPlaceholderCodec;
}

CPx6100ioBoardSupport::~CPx6100ioBoardSupport() {
  auto drop = [](auto*& chip) {
    delete chip;
    chip = nullptr;
  };
  drop(m_pAdv7181);
  drop(m_pAdv7341);
  drop(m_pAdv7513);
  drop(m_pAdv7611);
  drop(m_pSdi1983);
  drop(m_pCs4265);
  drop(m_pPlaceholderCodec);
  drop(m_pPlaceholderComponent);
  drop(m_pPlaceholderTest);
  drop(m_pPlaceholderDecoder);
  drop(m_pPlaceholderEncoder);
}

// ---- initialisation --------------------------------------------------------------------------------

uint32_t CPx6100ioBoardSupport::CardDeviceInitial() {
  uint32_t type = 0;
  if (m_pFpga) m_pFpga->GetCardType(&type);
  if (type != 0x6100 && type != 0x6101 && type != 0x6110) {
    if (m_uiNoHardware == 0) {
      g_SdkLogger.WriteFormat("Px6100 GetCardType Failed:Read  0x%x", type);
      return 0;
    }
  }
  if (m_uiFpgaVersion >= kFpgaVersionCeiling) {
    CString message;
    message.Format("PX6100IO\n软件版本太低，不支持此板卡，请更新软件！\nFPGA版本号:%x,软件支持的最大版本号:%x",
                   m_uiFpgaVersion, kFpgaVersionCeiling);
    AfxMessageBox(message, 0, 0);
    return 0;
  }
  if (m_pCs4265) m_pCs4265->SetChannel(0);
  if (m_pPlaceholderComponent) m_pPlaceholderComponent->SetChannel(1);
  if (m_pPlaceholderCodec) m_pPlaceholderCodec->SetChannel(2);
  CXilinxSharedBus bus(Row(), m_uiFpgaVersion, m_pCardDevice, m_pIic);
  if (!bus.Take()) {
    g_SdkLogger.WriteFormat("Px6100 CardDeviceInitial Failed:I2C bus busy");
    return 0;
  }
  if (m_pSdi1983) m_pSdi1983->Initial();
  OutputDebugStringW(u"call in GetCardVersion");
  uint32_t version = 0;
  if (!GetCardVersion(&version)) {
    g_SdkLogger.WriteFormat("Px6100 CardDeviceInitial Failed:GetCardVersion");
    return 0;
  }
  m_uiCardVersion = version;
  m_uiCardVersion2 = version;
  OutputDebugStringW(u"call out GetCardVersion");
  OutputDebugStringW(u"call in base CardDeviceInitial");
  if (!XilinxIoCardBoardSupport::CardDeviceInitial()) {
    g_SdkLogger.WriteFormat("Px6100 XilinxIoCardBoardSupport CardDeviceInitial Failed");
    return 0;
  }
  OutputDebugStringW(u"call out base CardDeviceInitial");
  if (m_uiFpgaVersion < kNewModePathVersion && m_pAdv7611) m_pAdv7611->InitialFixedMap();
  SetOutputChannelEnable(0, 1);
  SetChannelEnableA(0, 1);
  Sleep(kEnableSettleMs);
  if (m_pModelFpga) m_pModelFpga->WriteStartupControl();
  if (m_pAdv7513) m_pAdv7513->StartMonitor();
  return 1;
}

uint32_t CPx6100ioBoardSupport::CardDeviceUninitial() {
  if (m_pAdv7513) m_pAdv7513->Uninitial();
  CXilinxSharedBus::Release(Row(), m_uiFpgaVersion, m_pCardDevice, m_pIic);
  return XilinxIoCardBoardSupport::CardDeviceUninitial() ? 1 : 0;
}

uint32_t CPx6100ioBoardSupport::GetBoardSerialNumber() {
  CXilinxSharedBus bus(Row(), m_uiFpgaVersion, m_pCardDevice, m_pIic);
  if (!bus.Take()) {
    g_SdkLogger.WriteFormat("Px6100 GetBoardSerialNumber: I2C bus busy, EDID not loaded");
    return 1;
  }
  OutputDebugStringW(u"call in GetBoardSerialNumber");
  uint32_t first = 0, valid = 0, product = 0, date = 0, serial = 0;
  GetBoardIdentity(&first, &valid, &product, &date, &serial);
  OutputDebugStringW(u"call out GetBoardSerialNumber");
  if (m_pAdv7611 == nullptr) return 1;
  const uint32_t year = date >> 24 & 0xFF;
  const uint8_t week = static_cast<uint8_t>(date >> 16 & 0xFF);
  if (m_uiFpgaVersion >= kEdidExVersion)
    m_pAdv7611->UpdateEdidEx(product & 0xFFFF, serial & 0xFFFF, year, week);
  else
    m_pAdv7611->UpdateEdid(product & 0xFFFF, serial & 0xFFFF, year, week);
  return 1;
}

uint8_t CPx6100ioBoardSupport::CheckVideoOutput() {
  if (m_pAdv7513 == nullptr) return 0;
  m_pAdv7513->CheckOutput();
  return 1;
}

uint32_t CPx6100ioBoardSupport::RestoreDefault() {
  SetSyncMode(kInternalSync);
  SetVideoSource(0, kSourceSdi);
  SetAudioSource(0, kDefaultAudioSource);
  SetVideoMode(kDefaultMode, 0);
  SetVideoMode(kDefaultMode, kOutputChannel);
  SetVideoOutput(0, kOutputYuv);
  SetAudioOutput(0, 0);
  for (uint32_t c = 0; c < 4; c++) SetChannelContrast(c, kNeutral, 0);
  for (uint32_t c = 0; c < 4; c++) SetChannelBrightness(c, kNeutral, 0);
  for (uint32_t c = 0; c < 4; c++) SetChannelHue(c, kNeutral, 0);
  for (uint32_t c = 0; c < 4; c++) SetChannelSaturation(c, kNeutral);
  SetChannelSaturationEx(0, 0, kNeutral, 0);
  SetChannelSaturationEx(0, 1, kNeutral, 0);
  SetChromaPhase(0);
  return 1;
}

uint32_t CPx6100ioBoardSupport::RestoreBackedValue() {
  if (!XilinxIoCardBoardSupport::RestoreBackedValue()) {
    g_SdkLogger.WriteFormat("Px6100 RestoreBackedValue failed!!");
    return 0;
  }
  reapply_output();
  return 1;
}

void CPx6100ioBoardSupport::reapply_output() {
  uint32_t output = 0;
  if (!GetVideoOutput(0, 1, &output)) output = 0;
  SetVideoOutput(0, output);
}

// ---- video modes -----------------------------------------------------------------------------------

void CPx6100ioBoardSupport::program_1983(uint32_t mode) {
  const OutputSetup* setup = FindOutput(mode);
  if (setup && m_pSdi1983) (m_pSdi1983->*setup->sdi)();
}

uint32_t CPx6100ioBoardSupport::SetVideoMode(uint32_t mode, uint32_t channel) {
  if (channel >= kChannels) {
    g_SdkLogger.WriteFormat("Px6100 SetVideoMode failed: channel %d", channel);
    return 0;
  }
  if (channel == 0) return 1;
  if (mode == m_uiOutputMode) return 1;
  if (m_pAdv7513 == nullptr) return 0;
  m_pAdv7513->SetCurrentVideoMode(mode);
  const OutputSetup* setup = FindOutput(mode);
  if (setup == nullptr) return 0;
  if (setup->hdmi) (m_pAdv7513->*setup->hdmi)();
  if (m_pAdv7341) (m_pAdv7341->*setup->analog)();
  if (m_pSdi1983) (m_pSdi1983->*setup->sdi)();
  if (mode == kNtsc || mode == kPal) reapply_output();
  return XilinxIoCardBoardSupport::SetVideoMode(mode, kOutputChannel);
}

void CPx6100ioBoardSupport::follow_input_mode(uint32_t mode, uint32_t source, bool legacy) {
  if (mode != m_uiInputMode) {
    VideoModeInfo info{};
    GetVideoModeInfo(mode, 0, &info);
    const uint32_t seventh = source == kSourceHdmi && !legacy ? 1 : info.not_sd_television;
    ChangeFpgaVideoMode(mode, info.width, info.height, info.interlaced, info.frame_rate, seventh);
  }
  if (legacy || (mode != kNtsc && mode != kPal) || m_pCardDevice == nullptr) return;
  const bool hdmi = source == kSourceHdmi;
  m_pCardDevice->SetRegisterBit(kModeBits, kSdBit, hdmi ? 0 : 1);
  m_pCardDevice->SetRegisterBit(kModeBits, kSdHdmiBit, 0);
}

uint32_t CPx6100ioBoardSupport::GetVideoMode(uint32_t* mode, uint32_t channel) {
  return get_video_mode(mode, channel, m_uiFpgaVersion < kNewModePathVersion);
}

uint32_t CPx6100ioBoardSupport::get_video_mode(uint32_t* mode, uint32_t channel, bool legacy) {
  if (channel >= kChannels) {
    g_SdkLogger.WriteFormat("Px6100 GetVideoMode failed: channel %d", channel);
    return 0;
  }
  if (channel == kOutputChannel) return CXilinxBoardSupport::GetVideoMode(mode, kOutputChannel);
  uint32_t source = 0;
  CBoardSupport::GetVideoSource(0, &source);
  uint32_t m = 0;
  bool found = false;
  switch (source) {
    case kSourceYuv:
      found = m_pAdv7181 && m_pAdv7181->GetInputVideoMode(&m);
      if (found && m != m_uiComponentMode) m_pAdv7181->SetVideoMode(m);
      break;
    case kSourceCvbs:
    case kSourceYc:
      found = m_pAdv7181 && m_pAdv7181->GetInputStandard(&m);
      break;
    case kSourceSdi:
      found = m_pXilinxFpga && m_pXilinxFpga->GetSDIInputVideoMode(&m);
      break;
    case kSourceHdmi:
      if (m_pAdv7611 == nullptr) return 0;
      found = m_pAdv7611->GetInputVideoMode(&m, nullptr, nullptr, nullptr, nullptr);
      if (found && legacy && m != m_uiAdv7611Mode) {
        m_pAdv7611->SetVideoMode(m);
        m_uiAdv7611Mode = m;
      }
      break;
    default:
      return CXilinxBoardSupport::GetVideoMode(mode, 0);
  }
  if (!found) return CXilinxBoardSupport::GetVideoMode(mode, 0);
  follow_input_mode(m, source, legacy);
  if (mode) *mode = m;
  if (source == kSourceYuv) m_uiComponentMode = m;
  if (source == kSourceCvbs || source == kSourceYc) m_uiAnalogStandard = m;
  return 1;
}

// ---- sync, status, sources, outputs ----------------------------------------------------------------

uint32_t CPx6100ioBoardSupport::SetSyncMode(uint32_t mode) {
  if (!CXilinxBoardSupport::SetSyncMode(mode)) {
    g_SdkLogger.WriteFormat("Px6100 SetSyncMode Failed:uiMode %d", mode);
    return 0;
  }
  uint32_t output = 0;
  if (!GetVideoMode(&output, kOutputChannel)) {
    g_SdkLogger.WriteFormat("Px6100 SetSyncMode Failed: GetVideoMode uiMode %d", output);
    return 0;
  }
  program_1983(output);
  return 1;
}

uint32_t CPx6100ioBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  if (source == kSourceSdi) return m_pModelFpga ? m_pModelFpga->GetSdiLockBit(status) : 0;
  if (source == kSourceCvbs || source == kSourceYc) {
    if (status) *status = m_pAdv7181 ? m_pAdv7181->GetLockStatus() : 0;
    return 1;
  }
  if (source == kSourceYuv) {
    uint32_t stored = 0;
    if (m_pEeprom) m_pEeprom->GetVideoMode(0, &stored);
    uint32_t value = 0;
    if (m_pAdv7181) value = stored == kNtsc || stored == kPal ? m_pAdv7181->GetLockStatus() : m_pAdv7181->GetHdLockStatus();
    if (status) *status = value;
    return 1;
  }
  if (source == kSourceHdmi) {
    if (m_uiFpgaVersion >= kHdmiLockBitFrom && m_uiFpgaVersion < kHdmiLockBitBelow)
      return m_pModelFpga ? m_pModelFpga->GetHdmiLockBit(status) : 0;
    if (status) *status = m_pAdv7611 ? m_pAdv7611->GetLockStatus() : 0;
    return 1;
  }
  g_SdkLogger.WriteFormat("Px6100 GetVideoInputStatus Failed: Unsupport Source %d", source);
  return 0;
}

template <typename Change>
uint32_t CPx6100ioBoardSupport::paused(bool audio, Change change) {
  bool running = false;
  if (m_pXilinxFpga)
    running = (audio ? m_pXilinxFpga->GetAudioCaptureChannelState(0) : m_pXilinxFpga->GetCaptureChannelState(0)) != 0;
  if (running) {
    if (audio)
      StopPlaybackChannel(0);
    else
      StopCaptureChannel(0);
    Sleep(kPauseMs);
  }
  const uint32_t result = change();
  if (running) {
    Sleep(kPauseMs);
    if (audio)
      StartPlaybackChannel(0);
    else
      StartCaptureChannel(0);
  }
  return result;
}

uint32_t CPx6100ioBoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  if (source == m_uiLastVideoSource) return 1;
  m_uiComponentMode = kNoTrackedValue;
  const uint32_t result = paused(false, [&] { return CXilinxBoardSupport::SetVideoSource(channel, source); });
  if (result) {
    if (source == kSourceHdmi && m_pAdv7611) m_pAdv7611->ResetCpControl(channel);
    m_uiLastVideoSource = source;
  } else {
    g_SdkLogger.WriteFormat("Px6100 SetVideoSource Failed:Channel %d,Source %d", channel, source);
  }
  return result;
}

uint32_t CPx6100ioBoardSupport::SetAudioSource(uint32_t channel, uint32_t source) {
  if (source == m_uiLastAudioSource) return 1;
  const uint32_t result = paused(true, [&] {
    if (m_pCs4265) m_pCs4265->Initial();
    return CXilinxBoardSupport::SetAudioSource(channel, source);
  });
  if (result)
    m_uiLastAudioSource = source;
  else
    g_SdkLogger.WriteFormat("Px6100 SetAudioSource Failed:Channel %d,Source %d", channel, source);
  return result;
}

uint32_t CPx6100ioBoardSupport::SetVideoOutput(uint32_t channel, uint32_t output) {
  uint32_t mode = kNoTrackedValue;
  CXilinxBoardSupport::GetVideoMode(&mode, kOutputChannel);
  if (m_pAdv7341 == nullptr) {
    g_SdkLogger.WriteFormat("Px6100 SetVideoOutput Failed1");
    return 0;
  }
  if (output == kOutputCvbs || output == kOutputYc) {
    if (mode != kNtsc && mode != kPal) {
      g_SdkLogger.WriteFormat("Px6100 SetVideoOutput Failed:Output = %d,VideoMode = %d", output, mode);
      return 0;
    }
    if (output == kOutputCvbs)
      m_pAdv7341->SelectCvbsOutput();
    else
      m_pAdv7341->SelectYcOutput();
  } else if (output == kOutputYuv) {
    m_pAdv7341->SelectYuvOutput();
  } else {
    g_SdkLogger.WriteFormat("Px6100 SetVideoOutput Failed:Output = %d", output);
    return 0;
  }
  if (CBoardEeprom* store = store_for_write()) store->SetVideoOutput(channel, 1, output);
  if (m_pFpga) m_pFpga->SetVideoOutputRoute(channel, 1);
  return 1;
}

uint32_t CPx6100ioBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  if (request == nullptr) return 0;
  const uint32_t selector = request->uiSelector;
  if (selector == kCodecRead || selector == kCodecWrite) {
    if (m_pCs4265 == nullptr) return 0;
    if (selector == kCodecWrite) m_pCs4265->WriteRegister(request->uiRegister, request->uiValue);
    uint32_t value = 0;
    m_pCs4265->ReadRegister(request->uiRegister, &value);
    request->uiResult = value;
    return 1;
  }
  if (selector == kReceiverRead || selector == kReceiverWrite) {
    if (m_pAdv7611 == nullptr || !IsReceiverMap(request->uiDevice)) return 0;
    if (selector == kReceiverWrite)
      m_pAdv7611->WriteDeviceRegister(request->uiDevice, request->uiRegister, request->uiValue);
    uint32_t value = 0;
    m_pAdv7611->ReadDeviceRegister(request->uiDevice, request->uiRegister, &value);
    request->uiResult = value;
    return 1;
  }
  return CXilinxBoardSupport::ChipRegisterAccess(request, count);
}

}  // namespace iosdk
