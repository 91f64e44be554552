// Board support of the Px6300 card (0x6300, 0x6301), a capture-only card: one channel (0) with SDI
// on the FPGA's receiver (0x23) and HDMI on the ADV7611 (0x35); audio through the FPGA
// (placeholder components). The capture mode follows the input: the HDMI mode is measured again
// only when the FPGA reports a new receiver interrupt (from FPGA 0x60306), else the last
// measurement stands; setting a mode only stores it. The I2C bus is handed over from FPGA 0x60102.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CDmaRequestQueue.h"
#include "IOApi/Bus/IIC_Oper.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CAudioCodecChip.h"
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxModelBoardSupport.h"
#include "IOApi/Families/Xilinx/CXilinxModelFpga.h"

namespace iosdk {

class CPx6300ioBoardSupport : public CXilinxModelBoardSupport {
 public:
  static constexpr uint32_t kFpgaVersionCeiling = 0x60400;
  static constexpr uint32_t kEdidExVersion = 0x60101;
  static constexpr uint32_t kEdidExAlso = 0x60003;
  static constexpr uint32_t kHdmiLockBitBelow = 0x60300;
  static constexpr uint32_t kWindowFrom = 0x60303;
  // From here the HDMI mode is measured only on a receiver interrupt, 500 ms after the query.
  static constexpr uint32_t kInterruptFrom = 0x60306;
  static constexpr uint32_t kMeasureDelayMs = 500;
  static constexpr uint32_t kEnableSettleMs = 10;
  static constexpr uint32_t kSourceSdi = 0x23;
  static constexpr uint32_t kSourceHdmi = 0x35;

  // Builds the placeholder decoder, the placeholder component, the ADV7611 and the placeholder
  // codec, in that order: decoder 2 the placeholder, decoder 3 the ADV7611, component 1 the
  // placeholder component, component 2 the placeholder codec.
  CPx6300ioBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxModelFpga* fpga, IIC_Oper* iic,
                        CCardLockSet* lockSet, CBoardEeprom* eeprom, CXilinxSpiFlashProgrammer* flash, void* reserved,
                        CDmaRequestQueue* dmaQueue);
  ~CPx6300ioBoardSupport() override;

  // Type, FPGA ceiling, component channels, the version read again, the bus taken, the card
  // version and the base initialisation, 10 ms, start-up control; the bus is given back on every
  // exit; from FPGA 0x60303 address window 1.
  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t RestoreDefault() override;
  // Channel 0 only: the mode of the stored source's input, the capture geometry programmed when it
  // differs from the capture mode; the stored mode where nothing is detected.
  uint32_t GetVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t GetVideoModeEx(uint32_t* mode, uint32_t channel, uint32_t* detected) override;
  // Stores `mode` as channel 0's when it differs from the capture mode; 1. No chip or register.
  uint32_t SetVideoMode(uint32_t mode, uint32_t channel) override;
  uint32_t SetSyncMode(uint32_t /*source*/) override { return 1; }
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  using CXilinxBoardSupport::SetVideoSource;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override;
  // 3/0x83 only the ADV7611's register maps (anything else: 0, untouched); the rest the base's.
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  // The ADV7611's EDID from the board identity, with the bus taken; skipped when it cannot be.
  uint32_t GetBoardSerialNumber() override;
  // 0x6000 bit 30 := `on`.
  uint32_t SetIicBusShare(uint32_t on);
  // The ADV7611's interrupt cleared; 0 without it.
  uint32_t ClearHdmiInterrupt();

  // ---- State after the model layer's, borrowed.
  CXilinxModelFpga* m_pModelFpga;
  IIC_Oper* m_pIic;
  // The mode of the last successful HDMI measurement (255: none) and whether one was made.
  uint32_t m_uiHdmiMode = kNoTrackedValue;
  uint32_t m_uiHdmiValid = 0;

 private:
  uint32_t initial_with_bus();
  uint32_t detect(uint32_t* mode, uint32_t channel, uint32_t* detected);
  uint32_t detect_sdi(uint32_t* mode, uint32_t* detected);
  uint32_t detect_hdmi(uint32_t* mode, uint32_t* detected);
  // The stored mode of channel 0; 1.
  uint32_t stored_mode(uint32_t* mode);
  // 0x5004 bit 8 := sd, bit 9 := 0.
  void standard_bits(uint32_t sd);
};

}  // namespace iosdk
