// Board support of the RT100 (0x7010): one capture channel fed by an HDMI input on an ADV7611
// (source 5, decoder slot 0) or an SDI input on a GV7601 over the chip SPI engine (source 35,
// decoder slot 2), as the stored video source selects. HDMI modes are cached while the receiver
// reports no change; the GV7601 is reprogrammed only on a change of SDI mode.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CGrabixBoardSupport.h"

namespace iosdk {

class CAdv7611;
class CGv7601;

class CRT100BoardSupport : public CGrabixBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7010;
  static constexpr uint32_t kHdmiSource = 5;
  static constexpr uint32_t kSdiSource = 35;
  static constexpr uint32_t kSdiBlock = 1;
  static constexpr uint32_t kSdiSlot = 2;
  static constexpr uint32_t kMeasurePauseMs = 300;
  // What the open writes to the ADV7611's IO register 0x06 after the base initialisation.
  static constexpr uint32_t kSyncPolarity = 0xA0;
  static constexpr uint32_t kNoMode = 255;

  CRT100BoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic, CCardLockSet* lockSet,
                     CBoardEeprom* eeprom, CSpiFlashProgrammer* flash, uint32_t captureChannels,
                     uint32_t playbackChannels);
  ~CRT100BoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* detected) override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  uint32_t GetBoardSerialNumber() override;
  uint32_t GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) override;

  CGv7601* m_pSdi = nullptr;
  CAdv7611* m_pHdmi = nullptr;
  uint32_t m_uiHdmiMode = kNoMode;
  uint32_t m_uiSdiMode = kNoMode;
  uint32_t m_uiHdmiValid = 0;

 private:
  uint32_t hdmi_mode(uint32_t* mode);
  uint32_t sdi_mode(uint32_t* mode);
};

}  // namespace iosdk
