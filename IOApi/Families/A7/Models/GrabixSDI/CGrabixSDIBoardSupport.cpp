/*
 * Puts one SDI receiver and one audio codec into the inherited chip tables and takes the capture
 * mode from the receiver. A mode query checks source and lock, measures, then programs the capture
 * path and the SD-SDI flag; if one of the checks fails it answers with the stored mode.
 * m_uiDetectedMode carries the last measurement from one query to the next and into the flag.
 */
#include "IOApi/Families/A7/Models/GrabixSDI/CGrabixSDIBoardSupport.h"

#include "IOApi/Chips/CAudioCodec34.h"
#include "IOApi/Chips/CGs2971.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Families/A7/A7ModelTable.h"

namespace iosdk {

CGrabixSDIBoardSupport::CGrabixSDIBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                                               CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                               uint32_t captureChannels, uint32_t playbackChannels)
    : CGrabixBoardSupport("CGrabixSDIBoardSupport::GetCapVideoMode", "TolvaneGrabixSDI", cardIndex, device, fpga, iic,
                          lockSet, eeprom, flash, captureChannels, playbackChannels) {
  m_pReceiver = new CGs2971(fpga, m_pSpi, kReceiverBlock);
  m_pDecoders[kReceiverBlock] = m_pReceiver;
  m_pCodec = new CAudioCodec34(iic);
  m_pAudioInputs[1] = m_pCodec;
  m_pAudioOutputs[1] = m_pCodec;
}

// The object owns both chips while the tables hold plain copies of the pointers, so the slots are
// cleared before the base destructor runs.
CGrabixSDIBoardSupport::~CGrabixSDIBoardSupport() {
  delete m_pReceiver;
  m_pReceiver = nullptr;
  m_pDecoders[kReceiverBlock] = nullptr;
  delete m_pCodec;
  m_pCodec = nullptr;
  m_pAudioInputs[1] = nullptr;
  m_pAudioOutputs[1] = nullptr;
}

uint32_t CGrabixSDIBoardSupport::CardDeviceInitial() {
  if (!CheckCardType(kCardType, kA7FpgaVersionLimit, "TolvaneGrabixSDI")) return 0;
  if (m_pCodec) m_pCodec->SetChannel(1);
  return CA7AioBoardSupport::CardDeviceInitial();
}

uint32_t CGrabixSDIBoardSupport::RestoreDefault() {
  CA7AioBoardSupport::RestoreDefault();
  SetVideoSource(0, kSdiSource);
  SetAudioSource(0, kSdiAudioSource);
  return 1;
}

uint32_t CGrabixSDIBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  // Another source leaves *status untouched yet still returns 1, so callers must preset it, as
  // GetVideoModeFromDecoder does with 0.
  if (source == kSdiSource && status && m_pReceiver) {
    *status = m_pReceiver->GetLockStatus();
    m_pReceiver->SetLockIndicator(*status);
  }
  return 1;
}

uint32_t CGrabixSDIBoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  // Compared before the base call, which may update the stored source.
  const bool changed = channel < kChannels && m_auiVideoSource[channel] != source;
  const uint32_t result = CA7BoardSupport::SetVideoSource(channel, source);
  if (result && changed) SetSdSdiFlag(source);
  return result;
}

uint32_t CGrabixSDIBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  return chip_register_access(request, count, false);
}

uint32_t CGrabixSDIBoardSupport::GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) {
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  if (source != kSdiSource || m_pReceiver == nullptr) return stored_mode(mode, channel);
  uint32_t status = 0;
  GetVideoInputStatus(kSdiSource, &status);
  if (status == 0) return stored_mode(mode, channel);
  uint32_t m = 0;
  if (!m_pReceiver->GetInputVideoMode(&m)) return stored_mode(mode, channel);
  // The receiver is reprogrammed on a mode change, the capture path after each successful
  // measurement.
  if (m != m_uiDetectedMode) m_pReceiver->SetVideoMode(m);
  SetFpgaVideoMode_Capture(channel, m);
  if (mode) *mode = m;
  // Must precede SetSdSdiFlag, which reads this member.
  m_uiDetectedMode = m;
  SetSdSdiFlag(kSdiSource);
  return 1;
}

uint32_t CGrabixSDIBoardSupport::SetSdSdiFlag(uint32_t source) {
  return set_sd_sdi_flag(source, kSdiSource, m_uiDetectedMode);
}

}  // namespace iosdk
