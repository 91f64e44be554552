// Board support of the RT200 playback card (0x7020): an HDMI output (ADV7513) and a GV7600 SDI
// transmitter on the FPGA's chip SPI path; no capture channel.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"

namespace iosdk {

class CAdv7513;
class CGv7600;
class CSpiFlashAccessEx;

class CRT200BoardSupport : public CA7AioBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7020;
  static constexpr uint32_t kFrameBytes = 5184000;

  CRT200BoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic, CCardLockSet* lockSet,
                     CBoardEeprom* eeprom, CSpiFlashProgrammer* flash, uint32_t captureChannels,
                     uint32_t playbackChannels);
  ~CRT200BoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  // The playback mode of channel 0 again; no base restore, no reset pulse.
  uint32_t RestoreBackedValue() override;
  // Transmitter and output timing; the GV7600 is not programmed per mode.
  uint32_t SetPlayVideoMode(uint32_t mode, uint32_t channel) override;
  // 0x90/0x10 reach the transmitter's own map, 0x80 the board sensor only; raw writes (0) are
  // refused. A refused request answers 0, untouched.
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;

  CA7Fpga* m_pBoardFpga;
  CA7CardDevice* m_pBoardDevice;
  CGv7600* m_pGv7600 = nullptr;
  CAdv7513* m_pAdv7513 = nullptr;
  CSpiFlashAccessEx* m_pSpiAccess = nullptr;
};

}  // namespace iosdk
