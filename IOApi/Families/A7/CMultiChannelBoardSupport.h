// Board support of the A7 capture cards with one receiver per capture channel: HDMI boards with an
// ADV7611 per channel (0x7030 two, 0x7050 four, its channels 2 and 3 on the FPGA's second I2C
// master) and SDI boards with the FPGA's SDI receiver of each channel (0x7040 four and one playback
// channel, 0x7220 two). Each channel is fixed to its own receiver; its capture mode is measured on
// it (HDMI: cached while the receiver reports no change). What the boards differ in is a
// `MultiChannelBoardModel`.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CGrabixBoardSupport.h"

namespace iosdk {

class CAdv7611;
class CVideoDecoderChip;

struct MultiChannelBoardModel {
  uint32_t type;
  const char* name;      // the board support's name in log lines
  const char* cardName;  // the card's name
  bool hdmi;             // ADV7611 receivers; else the FPGA's SDI receivers
  bool secondMaster;     // receivers 2 and 3 on the FPGA's second I2C master
  bool restoresSources;  // restoring the backed values sets every channel's fixed sources again
  bool pictureDefaults;  // restoring the defaults sets every channel's picture controls to 128
  bool plainQuerySkipsPause;  // the capture-mode query without the detected flag measures at once
  bool receiver1Pause;   // chip command 1 pauses 10 ms between write and read back
};

class CMultiChannelBoardSupport : public CGrabixBoardSupport {
 public:
  static constexpr uint32_t kMeasurePauseMs = 300;
  static constexpr uint32_t kChipPauseMs = 10;
  // The second master's registers: control, status, write, read.
  static constexpr uint32_t kSecondMasterSet[4] = {0x6060, 0x6064, 0x6068, 0x606C};
  static constexpr uint32_t kNoMode = 255;

  CMultiChannelBoardSupport(const MultiChannelBoardModel& model, uint32_t cardIndex, CA7CardDevice* device,
                            CA7Fpga* fpga, CA7Iic* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                            CSpiFlashProgrammer* flash, uint32_t captureChannels, uint32_t playbackChannels);
  ~CMultiChannelBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t RestoreDefault() override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* detected) override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t SetPlayVideoMode(uint32_t mode, uint32_t channel) override;
  uint32_t GetVideoSource(uint32_t channel, uint32_t* source) override;
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  uint32_t GetBoardSerialNumber() override;
  uint32_t GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) override;

  // The fixed sources of channel c.
  uint32_t VideoSourceOf(uint32_t channel) const { return 16 * channel + (m_model.hdmi ? 5 : 3); }
  uint32_t AudioSourceOf(uint32_t channel) const { return 16 * channel + (m_model.hdmi ? 3 : 2); }
  uint32_t Channels() const { return capture_channels(); }

  const MultiChannelBoardModel& m_model;
  CA7Iic* m_pSecondIic = nullptr;
  CVideoDecoderChip* m_pReceivers[kChannels] = {};
  CAdv7611* m_pHdmiReceivers[kChannels] = {};
  uint32_t m_auiDetectedMode[kChannels] = {kNoMode, kNoMode, kNoMode, kNoMode};
  uint32_t m_auiModeValid[kChannels] = {};

 private:
  // The capture mode of a valid channel; `pause`: wait before measuring an HDMI input.
  uint32_t query_mode(uint32_t* mode, uint32_t channel, uint32_t* detected, bool pause);
  uint32_t hdmi_mode(uint32_t* mode, uint32_t channel, uint32_t* detected, bool pause);
  uint32_t sdi_mode(uint32_t* mode, uint32_t channel, uint32_t* detected);
  // Whether `source` is one of the board's own video sources (any channel's).
  bool own_video_source(uint32_t source) const;
  void set_fixed_sources(uint32_t channels);
  // Whether `device` is one of receiver `n`'s own I2C maps.
  bool receiver_map(uint32_t n, uint32_t device) const;
  // Chip requests on receiver `n`: write, pause, read back (`write`), or read.
  uint32_t receiver_access(uint32_t n, ChipRegisterRequest* request, bool write, uint32_t pauseMs);
};

}  // namespace iosdk
