#include "IOApi/Families/A7/Models/PlivexSDIII/CPlivexSDIIIBoardSupport.h"

#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CGenlock1983.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Families/A7/A7PlayoutChipAccess.h"
#include "IOApi/Families/A7/ChannelCardMemoryLayout.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

constexpr uint32_t kSdiBlock = 0;
constexpr uint32_t kSdiReceiverSlot = 2;
constexpr const char* kCardName = "TolvanePlivexSDIII";

bool sdi_code(uint32_t source) { return source == 3 || source == 19 || source == 35 || source == 51; }

}  // namespace

CPlivexSDIIIBoardSupport::CPlivexSDIIIBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga,
                                                   CA7Iic* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                                   CSpiFlashProgrammer* flash, uint32_t captureChannels,
                                                   uint32_t playbackChannels)
    : CA7AioBoardSupport(cardIndex, device, fpga, lockSet, eeprom, flash, captureChannels, playbackChannels, iic),
      m_pBoardFpga(fpga),
      m_pBoardDevice(device) {
  m_pSpiEncoder = new CVideoEncoderChip(fpga, nullptr, nullptr, 0);
  m_pEncoders[2] = m_pSpiEncoder;
  m_pAdv7513 = new CAdv7513(iic);
  m_pEncoders[0] = m_pAdv7513;
  m_pSdi = new CVideoDecoderChip(fpga, nullptr, nullptr, kSdiBlock);
  m_pDecoders[kSdiReceiverSlot] = m_pSdi;
  m_p1983 = new CGenlock1983(iic);
  m_pDecoders[1] = m_p1983;
  m_apDecoderNames[1] = "clock 1983";
  m_apEncoderNames[0] = "transmitter ADV7513";
  if (device) FillChannelMemoryLayouts(device->m_ChannelLayout, captureChannels, playbackChannels, kFrameBytes);
}

CPlivexSDIIIBoardSupport::~CPlivexSDIIIBoardSupport() {
  delete m_pSpiEncoder;
  m_pSpiEncoder = nullptr;
  delete m_pAdv7513;
  m_pAdv7513 = nullptr;
  delete m_pSdi;
  m_pSdi = nullptr;
  delete m_p1983;
  m_p1983 = nullptr;
  for (auto*& d : m_pDecoders) d = nullptr;
  for (auto*& e : m_pEncoders) e = nullptr;
}

uint32_t CPlivexSDIIIBoardSupport::CardDeviceInitial() {
  if (!CheckCardType(kCardType, kA7FpgaVersionLimit, kCardName)) return 0;
  SetOutputChannelEnable(0, 1);
  SetChannelEnableA(0, 1);
  if (m_pAdv7513) m_pAdv7513->StartMonitor();
  return CA7AioBoardSupport::CardDeviceInitial();
}

uint32_t CPlivexSDIIIBoardSupport::CardDeviceUninitial() {
  if (m_pAdv7513) m_pAdv7513->Uninitial();
  return CA7AioBoardSupport::CardDeviceUninitial();
}

void CPlivexSDIIIBoardSupport::replay_playback() {
  for (uint32_t p = 0; p < playback_channels(); ++p) {
    uint32_t mode = kNone;
    GetPlayVideoMode(&mode, p);
    SetPlayVideoMode(mode, p);
    SetChannelResetBits(p);
  }
}

uint32_t CPlivexSDIIIBoardSupport::RestoreBackedValue() {
  CA7BoardSupport::RestoreBackedValue();
  replay_playback();
  return 1;
}

uint32_t CPlivexSDIIIBoardSupport::RestoreDefault() {
  CA7BoardSupport::RestoreDefault();
  SetAudioSource(0, kDefaultAudioSource);
  replay_playback();
  return 1;
}

uint32_t CPlivexSDIIIBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* answered) {
  if (answered) *answered = 0;
  if (channel >= m_nCaptureChannels) {
    g_SdkLogger.WriteFormat("%s GetCapVideoMode failed: channel %d", kCardName, channel);
    return 0;
  }
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  auto stored = [&] { return CA7BoardSupport::GetCapVideoMode(mode, channel); };
  if (!sdi_code(source)) return stored();
  uint32_t lock = 0;
  if (!GetVideoInputStatus(source, &lock) || lock == 0) return stored();
  uint32_t m = 0;
  if (m_pSdi == nullptr || !m_pSdi->GetSdiVideoMode(&m)) return stored();
  SetFpgaVideoMode_Capture(channel, m);
  if (mode) *mode = m;
  if (answered) *answered = 1;
  return 1;
}

uint32_t CPlivexSDIIIBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel) {
  uint32_t answered = 0;
  return GetCapVideoMode(mode, channel, &answered);
}

uint32_t CPlivexSDIIIBoardSupport::SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t /*flag*/) {
  if (m_pEeprom && channel < kChannels && mode != m_aCaptureModes[channel]) m_pEeprom->SetCapVideoMode(channel, mode);
  return 1;
}

uint32_t CPlivexSDIIIBoardSupport::SetPlayVideoMode(uint32_t mode, uint32_t channel) {
  if (channel >= kChannels) return 0;
  if (mode == m_aRenderModes[channel]) return 1;
  if (m_p1983) m_p1983->SetVideoMode(mode);
  if (m_pAdv7513) {
    m_pAdv7513->SetCurrentVideoMode(mode);
    m_pAdv7513->SetVideoMode(mode);
  }
  SetFpgaVideoMode_Render(channel, mode);
  CA7BoardSupport::SetPlayVideoMode(mode, channel);
  return 1;
}

uint32_t CPlivexSDIIIBoardSupport::SetSyncMode(uint32_t mode) {
  CA7BoardSupport::SetSyncMode(mode);
  uint32_t m = kNone;
  if (GetPlayVideoMode(&m, 0) && m != kNone && m_p1983) m_p1983->SetVideoMode(m);
  return 1;
}

uint32_t CPlivexSDIIIBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  using namespace a7_playout;
  if (request == nullptr) return 0;
  switch (request->uiSelector) {
    case kChipRawRead: return SensorRead(m_pIic, request);
    case kChipRawWrite: return 0;
    case kChipTransmitterRead: return TransmitterAccess(m_pAdv7513, request, false);
    case kChipTransmitterWrite: return TransmitterAccess(m_pAdv7513, request, true);
    default: return CA7BoardSupport::ChipRegisterAccess(request, count);
  }
}

uint32_t CPlivexSDIIIBoardSupport::BoardFunction141() {
  if (m_pAdv7513 == nullptr) return 0;
  m_pAdv7513->CheckOutput();
  return 1;
}

}  // namespace iosdk
