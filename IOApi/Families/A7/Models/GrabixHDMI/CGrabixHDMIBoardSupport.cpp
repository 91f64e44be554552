/*
 * Drives a board with one HDMI receiver, an audio codec and a loop-through transmitter. The
 * constructor creates the chips and enters them in the decoder, encoder and audio tables inherited
 * from the base classes, which reach them there. A mode query looks up the channel's source, then
 * the receiver's lock, and takes a slow measurement only when one is due; otherwise it answers
 * from m_uiDetectedMode. With no lock, or another source, the stored mode is the answer.
 */
#include "IOApi/Families/A7/Models/GrabixHDMI/CGrabixHDMIBoardSupport.h"

#include "Runtime/runtime.h"
#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CAudioCodec34.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Families/A7/A7ModelTable.h"

namespace iosdk {

CGrabixHDMIBoardSupport::CGrabixHDMIBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga,
                                                 CA7Iic* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                                 CSpiFlashProgrammer* flash, uint32_t captureChannels,
                                                 uint32_t playbackChannels)
    : CGrabixBoardSupport("CGrabixHDMIBoardSupport::GetCapVideoMode", "TolvaneGrabixHDMI", cardIndex, device, fpga,
                          iic, lockSet, eeprom, flash, captureChannels, playbackChannels) {
  // m_pReceiver owns the chip and m_pDecoders[0] is only a second pointer to it; the codec and the
  // transmitter are held the same way, the codec in two audio tables.
  m_pReceiver = new CAdv7611(fpga, iic, 0, 0);
  m_pDecoders[0] = m_pReceiver;
  m_pCodec = new CAudioCodec34(iic);
  m_pAudioInputs[1] = m_pCodec;
  m_pAudioOutputs[1] = m_pCodec;
  m_pTransmitter = new CAdv7513(iic);
  m_pEncoders[0] = m_pTransmitter;
  m_apDecoderNames[0] = "receiver ADV7611";
  m_apEncoderNames[0] = "transmitter ADV7513";
}

CGrabixHDMIBoardSupport::~CGrabixHDMIBoardSupport() {
  // The table entries are cleared along with the owners because the base destructors run after
  // this body and must not find pointers to deleted chips.
  delete m_pReceiver;
  m_pReceiver = nullptr;
  m_pDecoders[0] = nullptr;
  delete m_pCodec;
  m_pCodec = nullptr;
  m_pAudioInputs[1] = nullptr;
  m_pAudioOutputs[1] = nullptr;
  delete m_pTransmitter;
  m_pTransmitter = nullptr;
  m_pEncoders[0] = nullptr;
}

uint32_t CGrabixHDMIBoardSupport::CardDeviceInitial() {
  if (!CheckCardType(kCardType, kA7FpgaVersionLimit, "TolvaneGrabixHDMI")) return 0;
  if (m_pCodec) m_pCodec->SetChannel(1);
  if (!CA7AioBoardSupport::CardDeviceInitial()) return 0;
  if (m_pReceiver) m_pReceiver->SetTristate(0x80);
  if (m_pTransmitter) {
    m_pTransmitter->SetInputFormat(0x21);
    m_pTransmitter->InitialAlternate();
    m_pTransmitter->StartMonitor();
    // A zero here fails the whole card initialisation, although the receiver and the transmitter
    // have already been programmed by then.
    if (!chip_initialised(m_apEncoderNames[0])) return 0;
  }
  return 1;
}

uint32_t CGrabixHDMIBoardSupport::CardDeviceUninitial() {
  if (m_pTransmitter) m_pTransmitter->Uninitial();
  return CA7AioBoardSupport::CardDeviceUninitial();
}

uint32_t CGrabixHDMIBoardSupport::RestoreDefault() {
  CA7AioBoardSupport::RestoreDefault();
  // These come after the base defaults so that HDMI video and its audio source are what channel 0
  // ends up with.
  SetVideoSource(0, kHdmiSource);
  SetAudioSource(0, kHdmiAudioSource);
  return 1;
}

uint32_t CGrabixHDMIBoardSupport::SetPlayVideoMode(uint32_t mode, uint32_t channel) {
  if (channel >= kChannels) return 0;
  // Setting the mode already in force succeeds at once and costs no EEPROM write. The comparison
  // has to come before the table entry is updated below.
  if (m_aRenderModes[channel] == mode) return 1;
  if (m_uiStoreToEeprom && m_pEeprom) m_pEeprom->SetPlayVideoMode(channel, mode);
  m_aRenderModes[channel] = mode;
  g_SdkLogger.WriteFormat("%s %d mode = %d, ulChannel = %d", "CGrabixHDMIBoardSupport::SetPlayVideoMode", __LINE__,
                          mode, channel);
  return 1;
}

uint32_t CGrabixHDMIBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  // For another source or a missing receiver *status is left untouched and the result is still 1,
  // so callers preset it to 0, as GetVideoModeFromDecoder does.
  if (source == kHdmiSource && status && m_pReceiver) {
    *status = m_pReceiver->GetLockStatus();
    m_pReceiver->SetLockIndicator(*status);
  }
  return 1;
}

uint32_t CGrabixHDMIBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  return chip_register_access(request, count, true);
}

uint32_t CGrabixHDMIBoardSupport::GetBoardSerialNumber() {
  load_edid(m_pReceiver);
  return 1;
}

uint32_t CGrabixHDMIBoardSupport::IsReceiverStable() { return m_pReceiver ? m_pReceiver->IsInputStable() : 0; }

uint32_t CGrabixHDMIBoardSupport::GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) {
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  if (source != kHdmiSource || m_pReceiver == nullptr || channel >= kChannels) return stored_mode(mode, channel);
  uint32_t status = 0;
  GetVideoInputStatus(kHdmiSource, &status);
  if (status == 0) return stored_mode(mode, channel);
  // A nonzero IsInputStable calls for a new measurement, and so does m_uiModeDetected while it is
  // 0. A failed measurement leaves before that flag is set, so the first one is tried again on the
  // next query.
  if (m_pReceiver->IsInputStable() || m_uiModeDetected == 0) {
    Sleep(kMeasurePauseMs);
    uint32_t m = 0, width = 0, height = 0, interlaced = 0;
    uint8_t rate = 0;
    if (!m_pReceiver->GetInputVideoMode(&m, &width, &height, &rate, &interlaced)) return stored_mode(mode, channel);
    m_pReceiver->ReSetInterrupt();
    m_uiDetectedMode = m;
    m_uiModeDetected = 1;
    store_measured(channel, width, height, rate, interlaced);
    SetFpgaVideoMode_Capture(channel, m);
    SetChannelScanMode(channel, 0);
  }
  // After one good measurement, a locked query with IsInputStable at 0 arrives here directly,
  // without the 300 ms pause or any FPGA write.
  if (mode) *mode = m_uiDetectedMode;
  return 1;
}

}  // namespace iosdk
