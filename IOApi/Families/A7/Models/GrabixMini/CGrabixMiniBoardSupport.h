// Board support of the GrabixMini card (0x7060): HDMI on the ADV7611, SDI on the FPGA's own SDI
// receiver, the audio codec; the hardware colour space follows every change of input and the
// receiver's input timing goes into the FPGA.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CGrabixBoardSupport.h"

namespace iosdk {

// Only pointers to these chips are held here, so declarations are enough; the source file includes
// the full types that new and delete need.
class CAdv7611;
class CAudioCodecChip;
class CCardComponent;
class CVideoDecoderChip;

class CGrabixMiniBoardSupport : public CGrabixBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7060;
  static constexpr uint32_t kHdmiSource = 5;
  static constexpr uint32_t kSdiSource = 35;
  // Waited before an HDMI measurement, in the thread that asked for the mode.
  static constexpr uint32_t kMeasurePauseMs = 300;
  // Waited after an HDMI measurement, before the colour space is read.
  static constexpr uint32_t kSettlePauseMs = 100;

  CGrabixMiniBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                          CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                          uint32_t captureChannels, uint32_t playbackChannels);
  ~CGrabixMiniBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  using CGrabixBoardSupport::SetVideoSource;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  // Goes straight to CA7BoardSupport, past any override in the classes between.
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override {
    return CA7BoardSupport::SetAudioSource(channel, source);
  }
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  uint32_t GetBoardSerialNumber() override;
  uint32_t GetHwColorSpace(uint32_t channel, uint32_t* space, uint32_t source, uint32_t useCurrentSource) override;
  uint32_t SetHwColorSpace(uint32_t channel, uint32_t space) override;
  uint32_t GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) override;
  // Relies on the mode from the last SDI detection, which is 255 until one has succeeded.
  uint32_t SetSdSdiFlag(uint32_t source) { return set_sd_sdi_flag(source, kSdiSource, m_uiSdiMode); }
  uint32_t IsReceiverStable();

  CVideoDecoderChip* m_pFpgaSdi = nullptr;
  CCardComponent* m_pPlaceholder = nullptr;
  CAdv7611* m_pAdv7611 = nullptr;
  CAudioCodecChip* m_pPlaceholderCodec = nullptr;
  // Means something only once m_uiHdmiDetected is 1; 255 stands for no result yet.
  uint32_t m_uiHdmiMode = 255;
  uint32_t m_uiSdiMode = 255;
  // Set by the first good HDMI measurement and not cleared again by this class, so the cached mode
  // outlives a loss of signal.
  uint32_t m_uiHdmiDetected = 0;
  // Shared by the SDI and HDMI detectors; CardDeviceInitial clears it.
  uint32_t m_uiColorApplied = 0;

 private:
  // Does nothing when the receiver or the FPGA object is missing.
  void write_timing(uint32_t channel);
  // Also refreshes the chip's lock indicator, because it asks through GetVideoInputStatus.
  bool locked(uint32_t source);
  uint32_t detect_sdi(uint32_t* mode, uint32_t channel);
  uint32_t detect_hdmi(uint32_t* mode, uint32_t channel);
};

}  // namespace iosdk
