/*
 * Supplies the SDI half of a capture card whose HDMI half lives in the base class. The constructor
 * creates the GV7601 receiver and enters it in the base's decoder table, and sdi_mode detects its
 * signal and passes the mode to the receiver and the FPGA. Opening the card checks its type, runs
 * the base initialisation and then sets the HDMI receiver's sync polarity.
 */
#include "IOApi/Families/A7/Models/RT100/CRT100BoardSupport.h"

#include "Runtime/runtime.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CGv7601.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

constexpr uint32_t kChannels1 = 1;
constexpr uint32_t kSyncPolarityRegister = 0x06;
constexpr const char* kCardName = "TolvaneRT100";

}  // namespace

CRT100BoardSupport::CRT100BoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                                       CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                       uint32_t captureChannels, uint32_t playbackChannels)
    : CHdmiOrSdiBoardSupport("CRT100BoardSupport::GetCapVideoMode", kCardName, kChannels1, cardIndex, device, fpga,
                             iic, lockSet, eeprom, flash, captureChannels, playbackChannels) {
  m_pSdi = new CGv7601(fpga, m_pSpi, kSdiBlock);
  m_pDecoders[kSdiSlot] = m_pSdi;
  m_apDecoderNames[kSdiSlot] = "receiver GV7601";
}

// The table slot is cleared as well, because the base destructor runs afterwards and would
// otherwise find a dangling pointer there.
CRT100BoardSupport::~CRT100BoardSupport() {
  delete m_pSdi;
  m_pSdi = nullptr;
  m_pDecoders[kSdiSlot] = nullptr;
}

uint32_t CRT100BoardSupport::CardDeviceInitial() {
  if (!CheckCardType(kCardType, kA7FpgaVersionLimit, kCardName)) return 0;
  const uint32_t result = CA7AioBoardSupport::CardDeviceInitial();
  // Whatever the initialisation answered.
  if (m_pHdmi) m_pHdmi->WriteDeviceRegister(CAdv7611::kIoMap, kSyncPolarityRegister, kSyncPolarity);
  return result;
}

// Reads the current video and audio sources and sets them again, then detects the capture mode.
// That mode is discarded: the call is made for what detection programs on the way.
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

uint32_t CRT100BoardSupport::sdi_mode(uint32_t* mode, uint32_t channel) {
  if (m_pSdi == nullptr) return 0;
  uint32_t status = 0;
  GetVideoInputStatus(kSdiSource, &status);
  uint32_t m = 0;
  // Without a signal or a recognised mode, both *mode and the remembered mode stay as they were.
  // The same mode returning later therefore does not reprogram the receiver.
  if (status == 0 || !m_pSdi->GetInputVideoMode(&m)) return 0;
  // The receiver is programmed only when the mode differs from the last one, the FPGA's capture
  // side on every successful call.
  if (m != m_uiSdiMode) m_pSdi->SetVideoMode(m);
  SetFpgaVideoMode_Capture(channel, m);
  m_uiSdiMode = m;
  if (mode) *mode = m;
  return 1;
}

}  // namespace iosdk
