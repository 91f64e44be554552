#include "IOApi/Families/A7/Models/DedazurUV/CDedazurUVBoardSupport.h"

#include "IOApi/Chips/CAdv7513.h"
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
constexpr const char* kCardName = "TolvaneDedazurUV";

}  // namespace

CDedazurUVBoardSupport::CDedazurUVBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                                               CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                               uint32_t captureChannels, uint32_t playbackChannels)
    : CA7AioBoardSupport(cardIndex, device, fpga, lockSet, eeprom, flash, captureChannels, playbackChannels, iic),
      m_pBoardFpga(fpga),
      m_pBoardDevice(device) {
  m_pSpiEncoder = new CVideoEncoderChip(fpga, nullptr, nullptr, 0);
  m_pEncoders[2] = m_pSpiEncoder;
  m_pAdv7513 = new CAdv7513(iic);
  m_pEncoders[0] = m_pAdv7513;
  m_pSdi = new CVideoDecoderChip(fpga, nullptr, nullptr, kSdiBlock);
  m_pDecoders[2] = m_pSdi;
  m_apEncoderNames[0] = "transmitter ADV7513";
  if (device) FillChannelMemoryLayouts(device->m_ChannelLayout, captureChannels, playbackChannels, kFrameBytes);
}

CDedazurUVBoardSupport::~CDedazurUVBoardSupport() {
  delete m_pSpiEncoder;
  m_pSpiEncoder = nullptr;
  delete m_pAdv7513;
  m_pAdv7513 = nullptr;
  delete m_pSdi;
  m_pSdi = nullptr;
  for (auto*& d : m_pDecoders) d = nullptr;
  for (auto*& e : m_pEncoders) e = nullptr;
}

uint32_t CDedazurUVBoardSupport::CardDeviceInitial() {
  if (!CheckCardType(kCardType, kA7FpgaVersionLimit, kCardName)) return 0;
  SetOutputChannelEnable(0, 1);
  SetChannelEnableA(0, 1);
  if (m_pAdv7513) m_pAdv7513->StartMonitor();
  return CA7AioBoardSupport::CardDeviceInitial();
}

uint32_t CDedazurUVBoardSupport::CardDeviceUninitial() {
  if (m_pAdv7513) m_pAdv7513->Uninitial();
  return CA7AioBoardSupport::CardDeviceUninitial();
}

uint32_t CDedazurUVBoardSupport::RestoreBackedValue() {
  for (uint32_t p = 0; p < playback_channels(); ++p) {
    uint32_t mode = 255;
    GetPlayVideoMode(&mode, p);
    SetPlayVideoMode(mode, p);
  }
  return 1;
}

uint32_t CDedazurUVBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* answered) {
  if (answered) *answered = 0;
  if (channel >= m_nCaptureChannels) {
    g_SdkLogger.WriteFormat("%s GetCapVideoMode failed: channel %d", kCardName, channel);
    return 0;
  }
  // The board has no capture channel; the measurement of a board that had one.
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  uint32_t lock = 0, m = 0;
  if ((source % 16) != 3 || !GetVideoInputStatus(source, &lock) || lock == 0 || m_pSdi == nullptr ||
      !m_pSdi->GetSdiVideoMode(&m))
    return CA7BoardSupport::GetCapVideoMode(mode, channel);
  SetFpgaVideoMode_Capture(channel, m);
  if (mode) *mode = m;
  if (answered) *answered = 1;
  return 1;
}

uint32_t CDedazurUVBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel) {
  uint32_t answered = 0;
  return GetCapVideoMode(mode, channel, &answered);
}

uint32_t CDedazurUVBoardSupport::SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t /*flag*/) {
  if (m_pEeprom && channel < kChannels && mode != m_aCaptureModes[channel]) m_pEeprom->SetCapVideoMode(channel, mode);
  return 1;
}

uint32_t CDedazurUVBoardSupport::SetPlayVideoMode(uint32_t mode, uint32_t channel) {
  if (channel >= kChannels) return 0;
  if (mode == m_aRenderModes[channel]) return 1;
  if (m_pAdv7513) {
    m_pAdv7513->SetCurrentVideoMode(mode);
    m_pAdv7513->SetVideoMode(mode);
  }
  SetFpgaVideoMode_Render(channel, mode);
  return 1;
}

uint32_t CDedazurUVBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  if (request == nullptr) return 0;
  if (request->uiSelector == a7_playout::kChipRawRead) return a7_playout::SensorRead(m_pIic, request);
  return CA7BoardSupport::ChipRegisterAccess(request, count);
}

uint32_t CDedazurUVBoardSupport::BoardFunction141() {
  if (m_pAdv7513 == nullptr) return 0;
  m_pAdv7513->CheckOutput();
  return 1;
}

uint32_t CDedazurUVBoardSupport::BoardFunction142() { return m_pAdv7513 ? m_pAdv7513->NeedsReconfigure() : 0; }

uint32_t CDedazurUVBoardSupport::BoardFunction143() { return m_pAdv7513 ? m_pAdv7513->ApplyVideoMode() : 0; }

}  // namespace iosdk
