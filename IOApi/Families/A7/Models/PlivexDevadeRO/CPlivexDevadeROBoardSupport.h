// Board support of the PlivexDevadeRO card (0x7120): composite, S-video and component on an ADV7181,
// SDI on the FPGA's SDI receiver (block 1), HDMI on an ADV7611; an HDMI output (ADV7513), an analog
// output (ADV7341), a video encoder on the FPGA's SPI master, the 1983 clock that follows the
// playback mode, and a CS4265 codec. The RA Revevo ZO board support derives from it.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"

namespace iosdk {

class CAdv7181;
class CAdv7341;
class CAdv7513;
class CAdv7611;
class CCs4265;
class CGenlock1983;
class CPlivexDevadeROFpga;
class CVideoDecoderChip;
class CVideoEncoderChip;

class CPlivexDevadeROBoardSupport : public CA7AioBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7120;
  static constexpr uint32_t kCvbsSource = 0;
  static constexpr uint32_t kYcSource = 1;
  static constexpr uint32_t kYuvSource = 2;
  static constexpr uint32_t kSdiSource = 35;
  static constexpr uint32_t kHdmiSource = 53;
  static constexpr uint32_t kDefaultAudioSource = 34;
  static constexpr uint32_t kCvbsOutput = 16;
  static constexpr uint32_t kYcOutput = 17;
  static constexpr uint32_t kYuvOutput = 18;
  static constexpr uint32_t kNone = 255;
  static constexpr uint32_t kFrameBytes = 5184000;
  // The texts that differ on the RA Revevo ZO.
  struct Texts {
    const char* cardName;
    const char* unservedSource;  // "%d": the source
    const char* noEncoder;
    const char* badOutput;
    const char* outputDone;
  };

  CPlivexDevadeROBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CPlivexDevadeROFpga* fpga, CA7Iic* iic,
                              CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                              uint32_t captureChannels, uint32_t playbackChannels);
  ~CPlivexDevadeROBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t RestoreDefault() override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* answered) override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t flag) override;
  uint32_t SetPlayVideoMode(uint32_t mode, uint32_t channel) override;
  uint32_t SetSyncMode(uint32_t mode) override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source, uint32_t manual) override;
  using CA7AioBoardSupport::SetVideoSource;
  uint32_t SetVideoOutput(uint32_t channel, uint32_t output) override;
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override;
  // Chips 3 (write, read back) and 131 (read) reach the HDMI receiver's own maps only; a request to
  // another device answers 0, untouched.
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  uint32_t GetBoardSerialNumber() override;
  // CheckVideoOutput: the transmitter's hot-plug check.
  uint32_t BoardFunction141() override;
  uint32_t StepAutoSource(uint32_t channel, uint32_t source) override;
  uint32_t ResetAutoSource(uint32_t channel) override;
  // ReselectVideoSource: the selection without the cache.
  uint32_t BoardFunction225(uint32_t channel, uint32_t source, uint32_t manual) override;

  // Measures the selected input of `channel` and programs receiver and capture path for it; 1 with
  // the measured (or, without a lock or measurement, the stored) mode, 0 for a source the board
  // does not serve.
  uint32_t GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel);
  // Loop-back output after the open when it is stored; 1.
  uint32_t AfterCardOpen();

  CPlivexDevadeROFpga* m_pBoardFpga;
  CA7CardDevice* m_pBoardDevice;
  CVideoEncoderChip* m_pSpiEncoder = nullptr;
  CAdv7513* m_pAdv7513 = nullptr;
  CAdv7341* m_pAdv7341 = nullptr;
  CVideoDecoderChip* m_pSdi = nullptr;
  CAdv7611* m_pAdv7611 = nullptr;
  CAdv7181* m_pAdv7181 = nullptr;
  CCs4265* m_pCs4265 = nullptr;
  CGenlock1983* m_p1983 = nullptr;
  uint32_t m_uiHdmiMode = kNone;
  uint32_t m_uiAnalogMode = kNone;
  // Auto-source steps of composite, component and S-video.
  uint32_t m_uiCvbsSteps = 0, m_uiYuvSteps = 0, m_uiYcSteps = 0;
  uint32_t m_uiLastAudioSource = kNone;
  uint32_t m_uiLastVideoSource = kNone;

 protected:
  CPlivexDevadeROBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CPlivexDevadeROFpga* fpga, CA7Iic* iic,
                              CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                              uint32_t captureChannels, uint32_t playbackChannels, uint32_t frameBytes,
                              const Texts& texts);
  // After a three-argument selection of a new source, and after an audio selection; nothing here.
  virtual void NewVideoSource(uint32_t /*channel*/, uint32_t /*source*/) {}
  virtual void NewAudioSource(uint32_t /*source*/) {}
  // Output chips and timing for `mode`.
  void program_output(uint32_t mode, uint32_t channel);
  // Every playback channel's stored mode programmed again (`forget`: its current mode cleared first)
  // and its reset bits pulsed.
  void replay_playback(bool forget);
  uint32_t stored_mode(uint32_t* mode, uint32_t channel) { return CA7BoardSupport::GetCapVideoMode(mode, channel); }
  bool locked(uint32_t source);

  Texts m_texts;
};

}  // namespace iosdk
