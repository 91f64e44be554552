// Board support of the DedazurUV playback card (0x7110, "Plivex Vizu Vivovad II"): an HDMI output
// (ADV7513) with its hot-plug supervision, an FPGA SDI receiver (block 0) and a video encoder on the
// FPGA's SPI master; no capture channel, so its capture queries answer 0.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"

namespace iosdk {

class CAdv7513;
class CVideoDecoderChip;
class CVideoEncoderChip;

class CDedazurUVBoardSupport : public CA7AioBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7110;
  static constexpr uint32_t kFrameBytes = 5184000;

  CDedazurUVBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                         CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                         uint32_t captureChannels, uint32_t playbackChannels);
  ~CDedazurUVBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  // Every playback channel's mode again; no base restore, no reset pulse.
  uint32_t RestoreBackedValue() override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* answered) override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t flag) override;
  uint32_t SetPlayVideoMode(uint32_t mode, uint32_t channel) override;
  // 0x80 reads the board sensor (0x92) only; any other device answers 0, untouched.
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  // CheckVideoOutput, IsVideoOutputChanged, ResetVideoOutput: the transmitter's hot-plug trio.
  uint32_t BoardFunction141() override;
  uint32_t BoardFunction142() override;
  uint32_t BoardFunction143() override;

  CA7Fpga* m_pBoardFpga;
  CA7CardDevice* m_pBoardDevice;
  CVideoEncoderChip* m_pSpiEncoder = nullptr;
  CAdv7513* m_pAdv7513 = nullptr;
  CVideoDecoderChip* m_pSdi = nullptr;
};

}  // namespace iosdk
