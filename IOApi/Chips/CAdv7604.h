// ADV7604 receiver (HDMI, VGA graphics, component) on the A7 I2C master: input tables after a
// reset pulse on its FPGA receiver block, the LockInit variants, hot-plug pulse, lock status,
// EDID loading, interrupts and the per-mode tables. The maps it uses are placed after each reset.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CAdvMultiReceiver.h"

namespace iosdk {

class CAdv7604 : public CAdvMultiReceiver {
 public:
  static const AdvReceiverInfo kInfo;

  CAdv7604(CFpgaBase* fpga, CA7Iic* a7Iic, uint32_t channel);
  ~CAdv7604() override = default;

  // ---- decoder interface
  void Initial() override;
  void Uninitial() override {}
  void SetModePal() override;
  void SetModeNtsc() override;
  void SelectCvbsInput() override {}
  void SelectYcInput() override {}
  void SelectYuvInput() override;
  void SetMode720p60() override;
  void SetMode720p5994() override;
  void SetMode720p50() override;
  void SetMode720p30() override;
  void SetMode720p25() override;
  void SetMode1080i60() override;
  void SetMode1080i5994() override;
  void SetMode1080i50() override;
  void SetMode1080p30() override;
  void SetMode1080p2997() override;
  void SetMode1080p25() override;
  void SetMode1080p24() override;
  void SetMode1080p2398() override;
  void SelectHdmiInput() override;
  void SelectVgaInput() override;
  // PulseHotPlug: receiver-block bit 2 low, high, 1 ms.
  uint32_t ToggleHotPlug() override;
  // PulseReset: receiver-block bit 1 low, high, 10 ms; then the maps are placed again.
  uint32_t ResetChip() override;

  // ---- added slots
  virtual void SelectYuvInputNoInterrupt() {}
  virtual void LockInit();
  void Config_HDMI_1920_1080P_60HZ() override;
  void Config_HDMI_1920_1080P_50HZ() override;
  void Config_HDMI_PC_60HZ() override;
  void Config_VGA_640_480P_60HZ() override;
  void Config_VGA_800_600P_60HZ() override;
  void Config_VGA_1024_768P_60HZ() override;
  void Config_VGA_1024_768P_75HZ() override;
  void Config_VGA_1280_720P_60HZ() override;
  void Config_VGA_1280_768P_60HZ() override;
  void Config_VGA_1280_1024P_60HZ() override;
  void Config_VGA_1360_768P_60HZ() override;
  void Config_VGA_1366_768P_60HZ() override;
  void Config_VGA_1920_1080P_60HZ() override;
  void Config_VGA_1400_1050P_60HZ() override;
  void Config_VGA_1600_1200P_60HZ() override;
  void Config_VGA_1920_1035P_60HZ() override;
  void Config_VGA_1280_800P_60HZ() override;
  void Config_VGA_1280_960P_60HZ() override;
  void Config_VGA_1440_900P_60HZ() override;
  void Config_VGA_1680_1050P_60HZ() override;
  void Config_YUV_720_576I_50HZ() override;
  void Config_YUV_720_480I_60HZ() override;
  void Config_YUV_1920_1080P_60HZ() override;
  void Config_YUV_1920_1080P_50HZ() override;
  void Config_YUV_1920_1080P_30HZ() override;
  void Config_YUV_1920_1080P_25HZ() override;
  void Config_YUV_1920_1080P_24HZ() override;
  void Config_YUV_1920_1080I_60HZ() override;
  void Config_YUV_1920_1080I_50HZ() override;
  virtual void Config_YUV_1920_1080I_60HZ_B();
  void Config_YUV_1280_720P_60HZ() override;
  void Config_YUV_1280_720P_50HZ() override;
  void Config_YUV_1280_720P_30HZ() override;
  void Config_YUV_1280_720P_25HZ() override;
  void Config_YUV_1280_720P_24HZ() override;

  // ---- the card models' operations
  uint32_t IsSignalDetected();
  static uint8_t HexDigit(uint8_t nibble);
  // `copy`, when not null, receives the 265 values loaded (it must hold 265 bytes).
  uint32_t UpdateEdid(uint32_t product, uint32_t serial, uint32_t year, uint32_t week, uint8_t* copy);
  uint32_t WriteEdidBuffer(uint8_t* image, uint32_t product, uint32_t serial, uint32_t year, uint32_t week);
  uint32_t ReSetInterrupt();
  uint32_t EnableInterrupt();
  uint32_t DisableInterrupt();

  uint32_t m_ulLockInitVariant = 0;
  // The last input selection's result (its interrupt enable's), which the void decoder slots
  // cannot return.
  uint32_t m_ulSelectResult = 0;

 private:
  void write_mode(const AdvTable& table);
  void place_maps();
  uint32_t select_input(const AdvTable& table, const char* text);
};

}  // namespace iosdk
