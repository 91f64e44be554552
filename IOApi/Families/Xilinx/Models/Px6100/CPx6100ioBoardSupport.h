// Board support of the Px6100 card (0x6100, 0x6101 and its QMD5 variant 0x6110): one capture
// channel (0) and one output channel (1). Inputs: composite, S-video and component on the ADV7181
// (sources 0, 1, 2), SDI on the FPGA's receiver (0x23), HDMI on the ADV7611 (0x35). Outputs: the
// ADV7341 (analog), the ADV7513 (HDMI) and the 1983 SDI chip, all on the output mode. Audio: the
// CS4265. Chip set-up and the EDID load run with the I2C bus taken from the card's second master.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CDmaRequestQueue.h"
#include "IOApi/Bus/IIC_Oper.h"
#include "IOApi/Chips/CAdv7181.h"
#include "IOApi/Chips/CAdv7341.h"
#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CAudioCodecChip.h"
#include "IOApi/Chips/CCs4265.h"
#include "IOApi/Chips/CGenlock1983.h"
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxModelBoardSupport.h"
#include "IOApi/Families/Xilinx/CXilinxModelFpga.h"

namespace iosdk {

class CPx6100ioBoardSupport : public CXilinxModelBoardSupport {
 public:
  static constexpr uint32_t kFpgaVersionCeiling = 0x60400;
  static constexpr uint32_t kNewModePathVersion = 0x60309;
  static constexpr uint32_t kEdidExVersion = 0x60101;
  static constexpr uint32_t kHdmiLockBitFrom = 0x60003;
  static constexpr uint32_t kHdmiLockBitBelow = 0x60300;
  static constexpr uint32_t kSourceCvbs = 0x00;
  static constexpr uint32_t kSourceYc = 0x01;
  static constexpr uint32_t kSourceYuv = 0x02;
  static constexpr uint32_t kSourceSdi = 0x23;
  static constexpr uint32_t kSourceHdmi = 0x35;
  static constexpr uint32_t kOutputCvbs = 16;
  static constexpr uint32_t kOutputYc = 17;
  static constexpr uint32_t kOutputYuv = 18;
  static constexpr uint32_t kPauseMs = 40;
  static constexpr uint32_t kEnableSettleMs = 10;

  CPx6100ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga, IIC_Oper* iic,
                        CCardLockSet* lockSet, CBoardEeprom* eeprom, CXilinxSpiFlashProgrammer* flash, void* reserved,
                        CDmaRequestQueue* dmaQueue);
  ~CPx6100ioBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t RestoreDefault() override;
  uint32_t GetVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t SetVideoMode(uint32_t mode, uint32_t channel) override;
  uint32_t SetSyncMode(uint32_t mode) override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  using CXilinxBoardSupport::SetVideoSource;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  uint32_t SetVideoOutput(uint32_t channel, uint32_t output) override;
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override;
  // 0xB0/0xB1 the codec; 3/0x83 only the ADV7611's register maps (anything else: 0, untouched).
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  // The ADV7611's EDID from the board identity, with the bus taken; skipped when it cannot be.
  uint32_t GetBoardSerialNumber() override;
  uint8_t CheckVideoOutput();

  CCs4265* Codec() const { return m_pCs4265; }

  CXilinxModelFpga* m_pModelFpga;
  IIC_Oper* m_pIic;
  CAdv7181* m_pAdv7181 = nullptr;
  CAdv7341* m_pAdv7341 = nullptr;
  CAdv7513* m_pAdv7513 = nullptr;
  CAdv7611* m_pAdv7611 = nullptr;
  CGenlock1983* m_pSdi1983 = nullptr;
  CCs4265* m_pCs4265 = nullptr;
  CAudioCodecChip* m_pPlaceholderCodec = nullptr;
  CCardComponent* m_pPlaceholderComponent = nullptr;
  CChipTestInterface* m_pPlaceholderTest = nullptr;
  CVideoDecoderChip* m_pPlaceholderDecoder = nullptr;
  CVideoEncoderChip* m_pPlaceholderEncoder = nullptr;
  uint32_t m_uiAdv7611Mode = kNoTrackedValue;
  uint32_t m_uiComponentMode = kNoTrackedValue;
  uint32_t m_uiAnalogStandard = kNoTrackedValue;

 private:
  // Both mode paths: `legacy` below 0x60309 (no 0x5004 bits, the descriptor's seventh word always,
  // the ADV7611 programmed from its cache).
  uint32_t get_video_mode(uint32_t* mode, uint32_t channel, bool legacy);
  void follow_input_mode(uint32_t mode, uint32_t source, bool legacy);
  void program_1983(uint32_t mode);
  void reapply_output();
  // Runs `change` with channel 0's capture block (audio: playback) paused when it runs.
  template <typename Change>
  uint32_t paused(bool audio, Change change);
};

}  // namespace iosdk
