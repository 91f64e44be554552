/*
 * Handles HDMI and VGA capture through a single ADV7604. HDMI detection is left to the base class,
 * with SetCapVideoMode passed in as the step for a new mode; VGA detection is done here. One mode,
 * kForcedVgaMode, is never measured: once it is the stored mode, detect_vga programs it directly,
 * without asking for lock. Other VGA modes need lock and are measured when due.
 */
#include "IOApi/Families/A7/Models/GrabixHDMIVGA/CGrabixHDMIVGABoardSupport.h"

#include "Runtime/runtime.h"
#include "IOApi/Chips/CAdv7604.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

constexpr uint32_t kVgaBoardLockInit = 1;
const char kCardName[] = "TolvaneGrabixHDMIVGA";

}  // namespace

CGrabixHDMIVGABoardSupport::CGrabixHDMIVGABoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga,
                                                       CA7Iic* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                                       CSpiFlashProgrammer* flash, uint32_t captureChannels,
                                                       uint32_t playbackChannels)
    : CGrabixAdv7604BoardSupport("CGrabixHDMIVGABoardSupport::GetCapVideoMode", kCardName, false, cardIndex, device,
                                 fpga, iic, lockSet, eeprom, flash, captureChannels, playbackChannels) {
  // The variant is set at construction so that it is in place before CardDeviceInitial or any lock
  // handling runs.
  if (m_pAdv7604) m_pAdv7604->m_ulLockInitVariant = kVgaBoardLockInit;
}

uint32_t CGrabixHDMIVGABoardSupport::CardDeviceInitial() {
  if (!CheckCardType(kCardType, kA7FpgaVersionLimit, kCardName)) return 0;
  return CA7AioBoardSupport::CardDeviceInitial();
}

uint32_t CGrabixHDMIVGABoardSupport::SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t /*flag*/) {
  // Only mode 105 touches the receiver and the FPGA here. A request for any other mode goes no
  // further than the EEPROM check below.
  if (mode == kForcedVgaMode) {
    if (m_pAdv7604) m_pAdv7604->SetSourceVideoMode(CAdvMultiReceiver::kSourceVga, kForcedVgaMode);
    g_SdkLogger.WriteFormat("%s  %d   %s  channel %d  mode = %d ", "CGrabixHDMIVGABoardSupport::SetCapVideoMode", __LINE__,
                            kCardName, channel, mode);
    m_uiVgaMode = kForcedVgaMode;
    if (m_pAdv7604) m_pAdv7604->EnableInterrupt();
    SetFpgaVideoMode_Capture(channel, kForcedVgaMode);
  }
  // The EEPROM is written only when the mode differs from the channel's current entry, which
  // spares it repeated writes; a channel out of range skips the write but still returns 1.
  if (m_pEeprom && channel < kChannels && m_aCaptureModes[channel] != mode) m_pEeprom->SetCapVideoMode(channel, mode);
  return 1;
}

uint32_t CGrabixHDMIVGABoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  // With no receiver, or a source not listed, *status stays as the caller set it and the result is
  // still 1.
  if (m_pAdv7604 == nullptr) return 1;
  switch (source) {
    case kYuvSource: report_lock(m_pAdv7604, m_pAdv7604->IsSignalDetected(), status); break;
    case kVgaSource: report_lock(m_pAdv7604, m_pAdv7604->GetAnalogLockStatus(), status); break;
    case kHdmiSource: report_lock(m_pAdv7604, m_pAdv7604->GetHdmiLockStatus(), status); break;
    default: break;
  }
  return 1;
}

uint32_t CGrabixHDMIVGABoardSupport::GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) {
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  if (source == kHdmiSource) {
    // A new HDMI mode runs the model's own capture-mode step (the forced VGA mode) first.
    return detect_hdmi(mode, channel, [](CGrabixAdv7604BoardSupport* self, uint32_t m, uint32_t c) {
      static_cast<CGrabixHDMIVGABoardSupport*>(self)->SetCapVideoMode(m, c, 0);
    });
  }
  if (source == kVgaSource) return detect_vga(mode, channel);
  // Any other source returns 0 and leaves *mode untouched, unlike a lost VGA signal, which yields
  // the stored mode.
  return 0;
}

uint32_t CGrabixHDMIVGABoardSupport::detect_vga(uint32_t* mode, uint32_t channel) {
  if (m_pAdv7604 == nullptr || channel >= kChannels) return 0;
  uint32_t m = 0;
  // The stored mode is read first because it picks the path: 105 is applied on every query, with
  // no lock check, pause or measurement.
  stored_mode(&m, channel);
  if (m == kForcedVgaMode) {
    m_pAdv7604->SetSourceVideoMode(CAdvMultiReceiver::kSourceVga, kForcedVgaMode);
  } else {
    if (!locked(kVgaSource)) return stored_mode(mode, channel);
    // When no measurement is due, m still holds the stored mode read above, and that is what gets
    // reported and kept in m_uiVgaMode. When one is due, the call lasts at least both pauses.
    if (m_pAdv7604->IsInputStable() || m_uiVgaDetected == 0) {
      Sleep(kMeasurePauseMs);
      // On failure m_uiVgaDetected keeps its value, so a first measurement is attempted again by
      // the next locked query.
      if (!m_pAdv7604->GetInputVGAMode(&m)) return stored_mode(mode, channel);
      m_pAdv7604->SetSourceVideoMode(CAdvMultiReceiver::kSourceVga, m);
      Sleep(kSettlePauseMs);
      SetFpgaVideoMode_Capture(channel, m);
      m_pAdv7604->ReSetInterrupt();
      m_uiVgaDetected = 1;
    }
  }
  m_uiVgaMode = m;
  if (mode) *mode = m;
  return 1;
}

}  // namespace iosdk
