// Board support of the RT100 (0x7010): one capture channel fed by an HDMI input on an ADV7611
// (source 5, decoder slot 0) or an SDI input on a GV7601 over the chip SPI engine (source 35,
// decoder slot 2), as the stored video source selects. HDMI modes are cached while the receiver
// reports no change; the GV7601 is reprogrammed only on a change of SDI mode.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CHdmiOrSdiBoardSupport.h"

namespace iosdk {

class CGv7601;

class CRT100BoardSupport : public CHdmiOrSdiBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7010;
  // What the open writes to the ADV7611's IO register 0x06 after the base initialisation.
  static constexpr uint32_t kSyncPolarity = 0xA0;

  CRT100BoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic, CCardLockSet* lockSet,
                     CBoardEeprom* eeprom, CSpiFlashProgrammer* flash, uint32_t captureChannels,
                     uint32_t playbackChannels);
  ~CRT100BoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t RestoreBackedValue() override;

  CGv7601* m_pSdi = nullptr;

 protected:
  uint32_t sdi_mode(uint32_t* mode, uint32_t channel) override;
};

}  // namespace iosdk
