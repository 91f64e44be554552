// Board support of the A7 capture cards with one HDMI and one SDI input (0x7230, 0x70B0): an
// ADV7611 in decoder slot 0 (source 5) and the FPGA's SDI receiver of channel 1 in slot 2 (source
// 35). The receiver is chosen by the channel's source; channel 1's switch to SDI sets the SD-SDI
// flag of 0x5200; high-rate modes switch the channel's frame-drop bit on. What the boards differ
// in is a `HdmiSdiBoardModel`.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CHdmiOrSdiBoardSupport.h"

namespace iosdk {

class CVideoDecoderChip;

struct HdmiSdiBoardModel {
  uint32_t type;
  const char* name;      // the board support's name in log lines
  const char* cardName;  // the card's name
  // The frame-drop bit is written only on a change of the channel's capture mode and only with the
  // PCI Express link known: 0 on two lanes or more, the decision on one; any other detection 0.
  bool linkGated;
  // Restoring the backed values resets channel 0's source first and applies the drop rule to both
  // channels once; a 525- or 625-line SDI mode sets the channel's scan mode to 1.
  bool miniRules;
};

class CHdmiSdiBoardSupport : public CHdmiOrSdiBoardSupport {
 public:
  static constexpr uint32_t kHdmiAudioSource = 3;
  static constexpr uint32_t kSdiAudioSource = 34;
  static constexpr uint32_t kChannelOneControl = 0x5200;

  CHdmiSdiBoardSupport(const HdmiSdiBoardModel& model, uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga,
                       CA7Iic* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                       uint32_t captureChannels, uint32_t playbackChannels);
  ~CHdmiSdiBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t RestoreDefault() override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  // The frame-drop rule of a detection of `mode` on `channel` from `source`, made while the caches
  // still hold the previous modes.
  void SetLostFrameMode(uint32_t channel, uint32_t source, uint32_t mode);

  const HdmiSdiBoardModel& m_model;
  CVideoDecoderChip* m_pSdi = nullptr;

 protected:
  uint32_t sdi_mode(uint32_t* mode, uint32_t channel) override;
  void hdmi_measured(uint32_t channel, uint32_t mode) override { SetLostFrameMode(channel, kHdmiSource, mode); }

 private:
  void set_fixed_sources();
  // The frame-drop bit of the channel at `lost`, logged.
  void write_drop_bit(uint32_t channel, uint32_t source, uint32_t lost);
};

}  // namespace iosdk
