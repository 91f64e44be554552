// Board support of the DedazurUV playback card (0x7110, "Plivex Vizu Vivovad II"): an HDMI output
// (ADV7513) with its hot-plug supervision, an FPGA SDI receiver (block 0) and a video encoder on the
// FPGA's SPI master; no capture channel, so its capture queries answer 0.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7PlayoutBoardSupport.h"

namespace iosdk {

class CVideoDecoderChip;
class CVideoEncoderChip;

class CDedazurUVBoardSupport : public CA7PlayoutBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7110;
  static constexpr uint32_t kFrameBytes = 5184000;

  CDedazurUVBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                         CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                         uint32_t captureChannels, uint32_t playbackChannels);
  ~CDedazurUVBoardSupport() override;

  // Every playback channel's mode again; no base restore, no reset pulse.
  uint32_t RestoreBackedValue() override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* answered) override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t flag) override;
  // CheckVideoOutput, IsVideoOutputChanged, ResetVideoOutput: the transmitter's hot-plug trio.
  uint32_t BoardFunction141() override;
  uint32_t BoardFunction142() override;
  uint32_t BoardFunction143() override;

  CVideoEncoderChip* m_pSpiEncoder = nullptr;
  CVideoDecoderChip* m_pSdi = nullptr;
};

}  // namespace iosdk
