// Board support of the PlivexSDIII card (0x7130): one SDI input on the FPGA's SDI receiver (block 0),
// an HDMI output (ADV7513), a video encoder on the FPGA's SPI master and the 1983 clock that
// follows the playback mode.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7PlayoutBoardSupport.h"

namespace iosdk {

class CGenlock1983;
class CVideoDecoderChip;
class CVideoEncoderChip;

class CPlivexSDIIIBoardSupport : public CA7PlayoutBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7130;
  static constexpr uint32_t kDefaultAudioSource = 34;
  static constexpr uint32_t kFrameBytes = 5184000;
  static constexpr uint32_t kNone = 255;

  CPlivexSDIIIBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                           CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                           uint32_t captureChannels, uint32_t playbackChannels);
  ~CPlivexSDIIIBoardSupport() override;

  uint32_t RestoreBackedValue() override;
  uint32_t RestoreDefault() override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* answered) override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t flag) override;
  uint32_t SetPlayVideoMode(uint32_t mode, uint32_t channel) override;
  uint32_t SetSyncMode(uint32_t mode) override;
  // CheckVideoOutput: the transmitter's hot-plug check.
  uint32_t BoardFunction141() override;

  CVideoEncoderChip* m_pSpiEncoder = nullptr;
  CVideoDecoderChip* m_pSdi = nullptr;
  CGenlock1983* m_p1983 = nullptr;

 private:
  void replay_playback();
};

}  // namespace iosdk
