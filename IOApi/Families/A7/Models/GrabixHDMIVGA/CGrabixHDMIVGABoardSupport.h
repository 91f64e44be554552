// Board support of the GrabixHDMIVGA card (0x7090): HDMI and VGA on the ADV7604 (its VGA-board
// lock-init table), the TLV320 codec; a stored 1360 x 768 (105) pins the VGA input unmeasured.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CGrabixAdv7604BoardSupport.h"

namespace iosdk {

class CGrabixHDMIVGABoardSupport : public CGrabixAdv7604BoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7090;
  // 1360 x 768 at 60 Hz, which the VGA measurement cannot tell from 1366 x 768 and 1280 x 768.
  static constexpr uint32_t kForcedVgaMode = 105;

  CGrabixHDMIVGABoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                             CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                             uint32_t captureChannels, uint32_t playbackChannels);

  uint32_t CardDeviceInitial() override;
  uint32_t SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t flag) override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  uint32_t GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) override;
  // Nothing after the open on this model.
  uint32_t AfterCardOpen() { return 1; }

  uint32_t m_uiVgaMode = 255;
  uint32_t m_uiVgaDetected = 0;

 private:
  uint32_t detect_vga(uint32_t* mode, uint32_t channel);
};

}  // namespace iosdk
