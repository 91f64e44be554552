/*
 * Answers capture-mode queries for boards whose channels take either HDMI or SDI. The channel's
 * video source picks the path: HDMI is measured here, SDI goes to the derived class, and a 0 from
 * either leads to the stored mode. One HDMI measurement is cached for the whole board, because
 * there is one receiver. A fresh measurement passes the hdmi_measured hook, then the cache, then
 * the FPGA.
 */
#include "IOApi/Families/A7/CHdmiOrSdiBoardSupport.h"

#include "Runtime/runtime.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

constexpr uint32_t kChipWriteRead = 0;
constexpr uint32_t kChipRead = 128;

}  // namespace

CHdmiOrSdiBoardSupport::CHdmiOrSdiBoardSupport(const char* name, const char* cardName, uint32_t channels,
                                               uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                                               CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                               CSpiFlashProgrammer* flash, uint32_t captureChannels,
                                               uint32_t playbackChannels)
    : CGrabixBoardSupport(name, cardName, cardIndex, device, fpga, iic, lockSet, eeprom, flash, captureChannels,
                          playbackChannels),
      m_channels(channels) {
  m_pHdmi = new CAdv7611(fpga, iic, 0, 0);
  // The slot shares the object that m_pHdmi owns; the destructor deletes it once and clears both
  // pointers.
  m_pDecoders[0] = m_pHdmi;
  m_apDecoderNames[0] = "receiver ADV7611";
}

CHdmiOrSdiBoardSupport::~CHdmiOrSdiBoardSupport() {
  delete m_pHdmi;
  m_pHdmi = nullptr;
  m_pDecoders[0] = nullptr;
}

uint32_t CHdmiOrSdiBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* detected) {
  if (detected) *detected = 0;
  // The input-format record has no place for other channels' measurements.
  if (channel >= m_channels) {
    g_SdkLogger.WriteFormat("%s GetCapVideoMode failed: channel %d", m_card_name, channel);
    return 0;
  }
  const uint32_t found = GetVideoModeFromDecoder(mode, channel);
  if (detected) *detected = found;
  return found ? 1 : stored_mode(mode, channel);
}

uint32_t CHdmiOrSdiBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel) {
  uint32_t detected = 0;
  return GetCapVideoMode(mode, channel, &detected);
}

// A source other than 5 or 35 gives 0, so the caller falls back to the stored mode.
uint32_t CHdmiOrSdiBoardSupport::GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) {
  if (channel >= m_channels) return 0;
  uint32_t source = 0;
  CA7BoardSupport::GetVideoSource(channel, &source);
  if (source == kHdmiSource) return hdmi_mode(mode, channel);
  if (source == kSdiSource) return sdi_mode(mode, channel);
  return 0;
}

uint32_t CHdmiOrSdiBoardSupport::hdmi_mode(uint32_t* mode, uint32_t channel) {
  // Without its receiver the channel has only its stored mode.
  if (m_pHdmi == nullptr) return 0;
  uint32_t status = 0;
  GetVideoInputStatus(kHdmiSource, &status);
  if (status == 0) return 0;
  // A 0 from IsInputStable is taken as no change. The cached mode is then returned without the 300
  // ms pause and without programming the FPGA again.
  if (m_pHdmi->IsInputStable() == 0 && m_uiHdmiValid) {
    if (mode) *mode = m_uiHdmiMode;
    return 1;
  }
  Sleep(kMeasurePauseMs);
  uint32_t m = 0, width = 0, height = 0, interlaced = 0;
  uint8_t rate = 0;
  if (!m_pHdmi->GetInputVideoMode(&m, &width, &height, &rate, &interlaced)) return 0;
  // Reset only after a successful measurement; a failed one returns earlier and leaves cache and
  // interrupt as they were.
  m_pHdmi->ReSetInterrupt();
  // The hook must run before m_uiHdmiMode takes `m`, since an override may compare the new mode
  // with the previous one.
  hdmi_measured(channel, m);
  m_uiHdmiMode = m;
  m_uiHdmiValid = 1;
  store_measured(channel, width, height, rate, interlaced);
  SetFpgaVideoMode_Capture(channel, m);
  SetChannelScanMode(channel, 0);
  if (mode) *mode = m_uiHdmiMode;
  return 1;
}

// Only selectors 0 and 128 take the filtered path; the rest, codec writes (193) included, go
// straight to the base.
uint32_t CHdmiOrSdiBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  if (request && (request->uiSelector == kChipWriteRead || request->uiSelector == kChipRead))
    return chip_register_access(request, count, true);
  return CA7BoardSupport::ChipRegisterAccess(request, count);
}

// Hands out no serial number itself: the call loads the EDID, with the identity patched in, into
// the receiver.
uint32_t CHdmiOrSdiBoardSupport::GetBoardSerialNumber() {
  load_edid(m_pHdmi);
  return 1;
}

}  // namespace iosdk
