// What the two ADV7604 Grabix board supports (GrabixHDMIVGA 0x7090, GrabixHDMIAnalog 0x70A0)
// share over the Grabix frame: the ADV7604 receiver and the TLV320 codec, HDMI detection, the
// TLV320's audio routing, the EDID load and the factory inputs.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CGrabixBoardSupport.h"

namespace iosdk {

class CAdv7604;
class CTlv320;

class CGrabixAdv7604BoardSupport : public CGrabixBoardSupport {
 public:
  static constexpr uint32_t kYuvSource = 2;
  static constexpr uint32_t kHdmiSource = 5;
  static constexpr uint32_t kVgaSource = 11;
  static constexpr uint32_t kHdmiAudioSource = 3;
  static constexpr uint32_t kRcaAudio = 17;
  static constexpr uint32_t kRca2Audio = 33;
  static constexpr uint32_t kMeasurePauseMs = 300;
  static constexpr uint32_t kSettlePauseMs = 100;

  // `checkAudio`: SetAudioSource refuses channels above 4 and answers a repeated source at once.
  CGrabixAdv7604BoardSupport(const char* name, const char* cardName, bool checkAudio, uint32_t cardIndex,
                             CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic, CCardLockSet* lockSet,
                             CBoardEeprom* eeprom, CSpiFlashProgrammer* flash, uint32_t captureChannels,
                             uint32_t playbackChannels);
  ~CGrabixAdv7604BoardSupport() override;

  uint32_t RestoreDefault() override;
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override;
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  uint32_t GetBoardSerialNumber() override;
  void SetAutoSourceState(uint32_t channel) override;
  uint32_t IsReceiverStable();

  CAdv7604* m_pAdv7604 = nullptr;
  CTlv320* m_pTlv320 = nullptr;
  uint32_t m_uiHdmiMode = 255;
  uint32_t m_uiHdmiDetected = 0;

 protected:
  // The serving chip's lock and its indicator; false (status untouched) without the chip.
  bool report_lock(CVideoDecoderChip* chip, uint32_t lock, uint32_t* status);
  bool locked(uint32_t source);
  // HDMI detection: measured after 300 ms while the receiver reports a change or before the first
  // detection; `onChange` runs with a newly measured mode before it is stored.
  uint32_t detect_hdmi(uint32_t* mode, uint32_t channel, void (*onChange)(CGrabixAdv7604BoardSupport*, uint32_t, uint32_t));

 private:
  bool m_check_audio;
};

}  // namespace iosdk
