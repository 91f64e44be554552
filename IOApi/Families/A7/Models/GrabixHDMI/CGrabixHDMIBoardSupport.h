// Board support of the GrabixHDMI card (0x7080): one HDMI input on the ADV7611 with an ADV7513
// loop-through transmitter and the audio codec; the input's mode is measured on the receiver and
// cached while the receiver reports no change.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CGrabixBoardSupport.h"

namespace iosdk {

class CAdv7513;
class CAdv7611;

class CGrabixHDMIBoardSupport : public CGrabixBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7080;
  static constexpr uint32_t kHdmiSource = 5;
  static constexpr uint32_t kHdmiAudioSource = 3;
  static constexpr uint32_t kMeasurePauseMs = 300;

  CGrabixHDMIBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                          CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                          uint32_t captureChannels, uint32_t playbackChannels);
  ~CGrabixHDMIBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreDefault() override;
  uint32_t SetPlayVideoMode(uint32_t mode, uint32_t channel) override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  uint32_t GetBoardSerialNumber() override;
  uint32_t GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) override;
  uint32_t IsReceiverStable();
  // The output check does nothing on this model; the facade reaches it through the root's slot.
  uint32_t CheckVideoOutput() { return 0; }
  uint32_t BoardFunction141() override { return CheckVideoOutput(); }

  CAdv7611* m_pReceiver = nullptr;
  CAdv7513* m_pTransmitter = nullptr;
  uint32_t m_uiDetectedMode = 255;
  uint32_t m_uiModeDetected = 0;
};

}  // namespace iosdk
