// Board support of the GrabixSDI card (0x7070): one SDI input on the GS2971 (on the FPGA's chip
// SPI engine) and the audio codec; every capture-mode query measures the receiver.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CGrabixBoardSupport.h"

namespace iosdk {

class CGs2971;

class CGrabixSDIBoardSupport : public CGrabixBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7070;
  static constexpr uint32_t kSdiSource = 35;
  static constexpr uint32_t kSdiAudioSource = 34;
  static constexpr uint32_t kReceiverBlock = 2;
  static constexpr uint32_t kCaptureControl = 0x5000;

  CGrabixSDIBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                         CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                         uint32_t captureChannels, uint32_t playbackChannels);
  ~CGrabixSDIBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t RestoreDefault() override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  using CA7AioBoardSupport::SetVideoSource;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  uint32_t GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) override;
  // Bit 8 of the capture control for SD-SDI (modes 0 and 1) on the SDI source, else bits 8-11
  // cleared.
  uint32_t SetSdSdiFlag(uint32_t source);

  CGs2971* m_pReceiver = nullptr;
  uint32_t m_uiDetectedMode = 255;
};

}  // namespace iosdk
