/*
 * Adds an ADV7180 for composite and S-video to a board whose HDMI and component inputs go through
 * the ADV7604. The channel's selected source decides which chip answers a lock or mode query.
 * Composite and S-video are read afresh on each locked query, while a component result is kept in
 * m_uiYuvMode and measured again only when due. Without lock, the detectors here fall back to the
 * channel's stored mode.
 */
#include "IOApi/Families/A7/Models/GrabixHDMIAnalog/CGrabixHDMIAnalogBoardSupport.h"

#include "Runtime/runtime.h"
#include "IOApi/Chips/CAdv7180.h"
#include "IOApi/Chips/CAdv7604.h"
#include "IOApi/Chips/CTlv320.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

constexpr uint32_t kAnalogBlock = 1;
const char kCardName[] = "TolvaneGrabixHDMIAnalog";

}  // namespace

CGrabixHDMIAnalogBoardSupport::CGrabixHDMIAnalogBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga,
                                                             CA7Iic* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                                             CSpiFlashProgrammer* flash, uint32_t captureChannels,
                                                             uint32_t playbackChannels)
    : CGrabixAdv7604BoardSupport("CGrabixHDMIAnalogBoardSupport::GetCapVideoMode", kCardName, true, cardIndex, device,
                                 fpga, iic, lockSet, eeprom, flash, captureChannels, playbackChannels) {
  m_pAdv7180 = new CAdv7180(fpga, iic, kAnalogBlock);
  m_pDecoders[1] = m_pAdv7180;
  m_apDecoderNames[1] = "decoder ADV7180";
}

CGrabixHDMIAnalogBoardSupport::~CGrabixHDMIAnalogBoardSupport() {
  // The ADV7604 and the TLV320 are not deleted here; this class owns only the chip it created
  // itself.
  delete m_pAdv7180;
  m_pAdv7180 = nullptr;
  m_pDecoders[1] = nullptr;
}

uint32_t CGrabixHDMIAnalogBoardSupport::CardDeviceInitial() {
  if (!CheckCardType(kCardType, kA7FpgaVersionLimit, kCardName)) return 0;
  // The address is chosen before the base initialisation, so that any access made there already
  // uses it.
  if (m_pAdv7180) m_pAdv7180->UseAddress42();
  // Clearing the flag makes the first locked component query after each initialisation measure
  // again, even if m_uiYuvMode still holds an earlier result.
  m_uiYuvDetected = 0;
  return CA7AioBoardSupport::CardDeviceInitial();
}

uint32_t CGrabixHDMIAnalogBoardSupport::AfterCardOpen() {
  if (m_pTlv320) m_pTlv320->Initial();
  return 1;
}

uint32_t CGrabixHDMIAnalogBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  switch (source) {
    case kCvbsSource:
    case kYcSource:
      // Composite and S-video share one chip, so both report the same lock whichever of the two is
      // asked for.
      if (m_pAdv7180) report_lock(m_pAdv7180, m_pAdv7180->GetLockStatus(), status);
      break;
    case kYuvSource:
      if (m_pAdv7604) report_lock(m_pAdv7604, m_pAdv7604->IsSignalDetected(), status);
      break;
    case kHdmiSource:
      if (m_pAdv7604) report_lock(m_pAdv7604, m_pAdv7604->GetHdmiLockStatus(), status);
      break;
    default: break;
  }
  return 1;
}

uint32_t CGrabixHDMIAnalogBoardSupport::GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) {
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  switch (source) {
    case kCvbsSource:
    case kYcSource: return detect_analog(mode, channel, source);
    case kHdmiSource: return detect_hdmi(mode, channel, nullptr);
    case kYuvSource: return detect_yuv(mode, channel);
    default: return 0;
  }
}

uint32_t CGrabixHDMIAnalogBoardSupport::detect_analog(uint32_t* mode, uint32_t channel, uint32_t source) {
  if (m_pAdv7180 == nullptr) return 0;
  if (!locked(source)) return stored_mode(mode, channel);
  uint32_t m = 0;
  if (!m_pAdv7180->GetInputStandard(&m)) return stored_mode(mode, channel);
  // The decoder is programmed only when the standard changes, the FPGA on every call.
  // m_uiAnalogMode starts at 255, so a first result of 0 still counts as a change and reaches the
  // chip.
  if (m != m_uiAnalogMode) m_pAdv7180->SetVideoMode(m);
  SetFpgaVideoMode_Capture(channel, m);
  if (mode) *mode = m;
  m_uiAnalogMode = m;
  return 1;
}

uint32_t CGrabixHDMIAnalogBoardSupport::detect_yuv(uint32_t* mode, uint32_t channel) {
  if (m_pAdv7604 == nullptr || !locked(kYuvSource)) return stored_mode(mode, channel);
  // Measuring takes at least the two pauses, so it is done only for the first result or when
  // IsInputStable is nonzero. If GetInputYUVMode fails, neither the receiver nor the cached mode
  // is changed.
  if (m_pAdv7604->IsInputStable() || m_uiYuvDetected == 0) {
    Sleep(kMeasurePauseMs);
    uint32_t m = 0;
    if (!m_pAdv7604->GetInputYUVMode(&m)) return stored_mode(mode, channel);
    m_pAdv7604->SetSourceVideoMode(CAdvMultiReceiver::kSourceYuv, m);
    Sleep(kSettlePauseMs);
    // The interrupt is reset only once the new mode is programmed and the settle pause is over;
    // doing it earlier would leave the switch itself outside the reset.
    m_pAdv7604->ReSetInterrupt();
    SetFpgaVideoMode_Capture(channel, m);
    m_uiYuvMode = m;
    m_uiYuvDetected = 1;
  }
  if (mode) *mode = m_uiYuvMode;
  return 1;
}

}  // namespace iosdk
