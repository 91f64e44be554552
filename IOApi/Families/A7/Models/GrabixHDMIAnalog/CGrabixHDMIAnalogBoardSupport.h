// Board support of the GrabixHDMIAnalog card (0x70A0): HDMI and component on the ADV7604,
// composite and S-video on the ADV7180, the TLV320 codec.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CGrabixAdv7604BoardSupport.h"

namespace iosdk {

class CAdv7180;

class CGrabixHDMIAnalogBoardSupport : public CGrabixAdv7604BoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x70A0;
  static constexpr uint32_t kCvbsSource = 16;
  static constexpr uint32_t kYcSource = 17;

  CGrabixHDMIAnalogBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                                CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                uint32_t captureChannels, uint32_t playbackChannels);
  ~CGrabixHDMIAnalogBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  uint32_t GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) override;
  // The codec's initialisation (the card class does not run it).
  uint32_t AfterCardOpen();

  CAdv7180* m_pAdv7180 = nullptr;
  uint32_t m_uiYuvMode = 255;
  uint32_t m_uiAnalogMode = 255;
  uint32_t m_uiYuvDetected = 0;

 private:
  uint32_t detect_analog(uint32_t* mode, uint32_t channel, uint32_t source);
  uint32_t detect_yuv(uint32_t* mode, uint32_t channel);
};

}  // namespace iosdk
