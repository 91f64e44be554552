// Board support of the GrabixAIO card (0x7000): HDMI, VGA and component on the ADV7842; composite
// and S-video on the ADV7180 (boards of FPGA revision below 18) or the ADV7842; SDI on the GV7601
// or, from revision 18, the FPGA's own SDI receiver. Below FPGA 0x70300 the model drives the FPGA's
// input paths itself.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CGrabixBoardSupport.h"

namespace iosdk {

class CAdv7180;
class CAdv7842;
class CGv7601;
class CA7SourcePathFpga;
class CCardComponent;
class CVideoDecoderChip;

class CGrabixAIOBoardSupport : public CGrabixBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7000;
  static constexpr uint32_t kYuvSource = 2;
  static constexpr uint32_t kHdmiSource = 5;
  static constexpr uint32_t kVgaSource = 11;
  static constexpr uint32_t kCvbsSource = 16;
  static constexpr uint32_t kYcSource = 17;
  static constexpr uint32_t kSdiSource = 35;
  // Boards of this FPGA revision byte and later carry the newer chip set.
  static constexpr uint32_t kNewChipRevision = 18;
  // Below this FPGA version the model selects its inputs through the FPGA's paths.
  static constexpr uint32_t kBaseRoutingVersion = 0x70300;
  // The component mode never measured (800 x 600 interlaced, 25 frames).
  static constexpr uint32_t kUnmeasuredYuvMode = 47;
  static constexpr uint32_t kOldSensorAnswer = 4864;

  CGrabixAIOBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic, CCardLockSet* lockSet,
                         CBoardEeprom* eeprom, CSpiFlashProgrammer* flash, uint32_t captureChannels,
                         uint32_t playbackChannels);
  ~CGrabixAIOBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t flag) override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  using CGrabixBoardSupport::SetVideoSource;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override;
  uint32_t GetFpgaVersion(uint32_t* version) override;
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  uint32_t GetBoardSerialNumber() override;
  void SetAutoSourceState(uint32_t channel) override;
  uint32_t GetHwColorSpace(uint32_t channel, uint32_t* space, uint32_t source, uint32_t useCurrentSource) override;
  uint32_t SetHwColorSpace(uint32_t channel, uint32_t space) override;
  uint32_t StepAutoSource(uint32_t channel, uint32_t step) override;
  uint32_t ResetAutoSource(uint32_t channel) override;
  uint32_t SetAutoSourceFlag(uint32_t channel, uint32_t flag) override;
  uint32_t ResetDecoder(uint32_t channel, uint32_t source) override;
  uint32_t GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) override;

  uint32_t IsReceiverStable();
  uint32_t AfterCardOpen();
  // The ADV7842's selected analog input: 1 composite, 2 S-video, 0xFFFFFFFF before either.
  uint32_t GetSelectedAnalogInput() const;
  bool NewChipSet() const { return m_uiFpgaVersionTop >= kNewChipRevision; }
  bool OwnPaths() const { return m_uiFpgaVersion < kBaseRoutingVersion; }

  CAdv7180* m_pAdv7180 = nullptr;
  CGv7601* m_pGv7601 = nullptr;
  CAdv7842* m_pAdv7842 = nullptr;
  CVideoDecoderChip* m_pFpgaSdi = nullptr;
  CCardComponent* m_pPlaceholder = nullptr;
  uint32_t m_uiHdmiMode = 255, m_uiYuvMode = 255, m_uiVgaMode = 255, m_uiSdiMode = 255, m_uiAnalogMode = 255;
  uint32_t m_uiHdmiDetected = 0, m_uiVgaDetected = 0, m_uiYuvDetected = 0;
  uint32_t m_bVGAUserDefineMode = 0;
  uint32_t m_uiReportedVgaMode = 255;
  uint32_t m_uiCvbsSteps = 0, m_uiYcSteps = 0;
  int32_t m_iYuvConfig = -1;
  uint32_t m_uiColorApplied = 0;

 private:
  CA7SourcePathFpga* path_fpga() const;
  // The colour space of revision 18 and later, once per initialisation.
  void color_step(uint32_t channel);
  // The receiver's input timing into the channel's FPGA block.
  void write_timing(uint32_t channel);
  uint32_t detect_analog(uint32_t* mode, uint32_t channel);
  uint32_t detect_sdi(uint32_t* mode, uint32_t channel);
  uint32_t detect_hdmi(uint32_t* mode, uint32_t channel);
  uint32_t detect_vga(uint32_t* mode, uint32_t channel);
  uint32_t detect_yuv(uint32_t* mode, uint32_t channel);
  bool locked(uint32_t source);
};

}  // namespace iosdk
