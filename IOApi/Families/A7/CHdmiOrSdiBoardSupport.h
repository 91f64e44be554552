// What the A7 boards share whose capture channels take an HDMI input on an ADV7611 (decoder slot 0,
// source 5) or an SDI input (decoder slot 2, source 35), as the channel's video source selects: the
// capture-mode query of the first `channels` channels, the HDMI measurement (cached while the
// receiver reports no change), chip requests 0 and 128 at the ADV7611's maps and the EDID load into
// it. The board builds its SDI receiver and measures SDI modes itself.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CGrabixBoardSupport.h"

namespace iosdk {

class CAdv7611;

class CHdmiOrSdiBoardSupport : public CGrabixBoardSupport {
 public:
  static constexpr uint32_t kHdmiSource = 5;
  static constexpr uint32_t kSdiSource = 35;
  static constexpr uint32_t kSdiBlock = 1;
  static constexpr uint32_t kSdiSlot = 2;
  static constexpr uint32_t kMeasurePauseMs = 300;
  static constexpr uint32_t kNoMode = 255;

  // `channels`: how many capture channels answer the capture-mode query.
  CHdmiOrSdiBoardSupport(const char* name, const char* cardName, uint32_t channels, uint32_t cardIndex,
                         CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic, CCardLockSet* lockSet,
                         CBoardEeprom* eeprom, CSpiFlashProgrammer* flash, uint32_t captureChannels,
                         uint32_t playbackChannels);
  ~CHdmiOrSdiBoardSupport() override;

  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* detected) override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) override;
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  uint32_t GetBoardSerialNumber() override;

  CAdv7611* m_pHdmi = nullptr;
  uint32_t m_uiHdmiMode = kNoMode;
  uint32_t m_uiSdiMode = kNoMode;
  uint32_t m_uiHdmiValid = 0;

 protected:
  // The SDI input's mode on `channel`; 0 when the stored mode must answer.
  virtual uint32_t sdi_mode(uint32_t* mode, uint32_t channel) = 0;
  // A new HDMI measurement `mode` on `channel`, before the cache takes it.
  virtual void hdmi_measured(uint32_t /*channel*/, uint32_t /*mode*/) {}

 private:
  uint32_t hdmi_mode(uint32_t* mode, uint32_t channel);
  uint32_t m_channels;
};

}  // namespace iosdk
