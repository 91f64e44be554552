// Board support of the RT200 playback card (0x7020): an HDMI output (ADV7513) and a GV7600 SDI
// transmitter on the FPGA's chip SPI path, not programmed per mode; no capture channel.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7PlayoutBoardSupport.h"

namespace iosdk {

class CGv7600;
class CSpiFlashAccessEx;

class CRT200BoardSupport : public CA7PlayoutBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7020;
  static constexpr uint32_t kFrameBytes = 5184000;

  CRT200BoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic, CCardLockSet* lockSet,
                     CBoardEeprom* eeprom, CSpiFlashProgrammer* flash, uint32_t captureChannels,
                     uint32_t playbackChannels);
  ~CRT200BoardSupport() override;

  // The playback mode of channel 0 again; no base restore, no reset pulse.
  uint32_t RestoreBackedValue() override;

  CGv7600* m_pGv7600 = nullptr;
  CSpiFlashAccessEx* m_pSpiAccess = nullptr;
};

}  // namespace iosdk
