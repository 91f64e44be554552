#include "IOApi/Families/A7/Models/RT100/CRT100BoardSupport.h"

#include "Runtime/runtime.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CGv7601.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

constexpr uint32_t kChipWriteRead = 0;
constexpr uint32_t kChipRead = 128;
constexpr uint32_t kChipPauseMs = 10;
constexpr uint32_t kSyncPolarityRegister = 0x06;
constexpr const char* kCardName = "TolvaneRT100";

}  // namespace

CRT100BoardSupport::CRT100BoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                                       CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                       uint32_t captureChannels, uint32_t playbackChannels)
    : CGrabixBoardSupport("CRT100BoardSupport::GetCapVideoMode", kCardName, cardIndex, device, fpga, iic, lockSet,
                          eeprom, flash, captureChannels, playbackChannels) {
  m_pHdmi = new CAdv7611(fpga, iic, 0, 0);
  m_pSdi = new CGv7601(fpga, m_pSpi, kSdiBlock);
  m_pDecoders[0] = m_pHdmi;
  m_pDecoders[kSdiSlot] = m_pSdi;
  m_apDecoderNames[0] = "receiver ADV7611";
  m_apDecoderNames[kSdiSlot] = "receiver GV7601";
}

CRT100BoardSupport::~CRT100BoardSupport() {
  delete m_pSdi;
  m_pSdi = nullptr;
  m_pDecoders[kSdiSlot] = nullptr;
  delete m_pHdmi;
  m_pHdmi = nullptr;
  m_pDecoders[0] = nullptr;
}

uint32_t CRT100BoardSupport::CardDeviceInitial() {
  if (!CheckCardType(kCardType, kA7FpgaVersionLimit, kCardName)) return 0;
  const uint32_t result = CA7AioBoardSupport::CardDeviceInitial();
  // Whatever the initialisation answered.
  if (m_pHdmi) m_pHdmi->WriteDeviceRegister(CAdv7611::kIoMap, kSyncPolarityRegister, kSyncPolarity);
  return result;
}

uint32_t CRT100BoardSupport::RestoreBackedValue() {
  uint32_t video = 0, audio = 0;
  CA7BoardSupport::GetVideoSource(0, &video);
  CA7BoardSupport::SetVideoSource(0, video);
  GetAudioSource(0, &audio);
  CA7BoardSupport::SetAudioSource(0, audio);
  uint32_t mode = 0;
  GetCapVideoMode(&mode, 0);
  return 1;
}

uint32_t CRT100BoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* detected) {
  if (detected) *detected = 0;
  if (channel != 0) {
    g_SdkLogger.WriteFormat("%s GetCapVideoMode failed: channel %d", kCardName, channel);
    return 0;
  }
  const uint32_t found = GetVideoModeFromDecoder(mode, 0);
  if (detected) *detected = found;
  return found ? 1 : stored_mode(mode, 0);
}

uint32_t CRT100BoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel) {
  uint32_t detected = 0;
  return GetCapVideoMode(mode, channel, &detected);
}

uint32_t CRT100BoardSupport::GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) {
  if (channel != 0) return 0;
  uint32_t source = 0;
  CA7BoardSupport::GetVideoSource(0, &source);
  if (source == kHdmiSource) return hdmi_mode(mode);
  if (source == kSdiSource) return sdi_mode(mode);
  return 0;
}

uint32_t CRT100BoardSupport::hdmi_mode(uint32_t* mode) {
  if (m_pHdmi == nullptr) return 0;
  uint32_t status = 0;
  CA7BoardSupport::GetVideoInputStatus(kHdmiSource, &status);
  if (status == 0) return 0;
  if (m_pHdmi->IsInputStable() == 0 && m_uiHdmiValid) {
    if (mode) *mode = m_uiHdmiMode;
    return 1;
  }
  Sleep(kMeasurePauseMs);
  uint32_t m = 0, width = 0, height = 0, interlaced = 0;
  uint8_t rate = 0;
  if (!m_pHdmi->GetInputVideoMode(&m, &width, &height, &rate, &interlaced)) return 0;
  m_pHdmi->ReSetInterrupt();
  m_uiHdmiMode = m;
  m_uiHdmiValid = 1;
  store_measured(0, width, height, rate, interlaced);
  SetFpgaVideoMode_Capture(0, m);
  SetChannelScanMode(0, 0);
  if (mode) *mode = m_uiHdmiMode;
  return 1;
}

uint32_t CRT100BoardSupport::sdi_mode(uint32_t* mode) {
  if (m_pSdi == nullptr) return 0;
  uint32_t status = 0;
  GetVideoInputStatus(kSdiSource, &status);
  uint32_t m = 0;
  if (status == 0 || !m_pSdi->GetInputVideoMode(&m)) return 0;
  if (m != m_uiSdiMode) m_pSdi->SetVideoMode(m);
  SetFpgaVideoMode_Capture(0, m);
  m_uiSdiMode = m;
  if (mode) *mode = m;
  return 1;
}

uint32_t CRT100BoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  if (request && (request->uiSelector == kChipWriteRead || request->uiSelector == kChipRead))
    return chip_register_access(request, count, true);
  return CA7BoardSupport::ChipRegisterAccess(request, count);
}

uint32_t CRT100BoardSupport::GetBoardSerialNumber() {
  EdidIdentity id;
  uint8_t* block = read_edid_block(256, &id);
  // Without the block there is nothing to load.
  if (block == nullptr) return 1;
  if (m_pHdmi) {
    const uint8_t week = static_cast<uint8_t>(id.week);
    if (own_edid(block))
      m_pHdmi->WriteEdidBuffer(block, id.product, id.serial, id.year, week);
    else
      m_pHdmi->UpdateEdidEx(id.product, id.serial, id.year, week);
  }
  free_edid_block(block);
  return 1;
}

}  // namespace iosdk
