// ADV7181 analog video decoder at 0x42/0x43 over IIC_Oper or the A7 I2C master (FPGA form): one
// register table per input and per HD mode, picture controls, standard and format detection from
// the chip's standard-identification registers, and the register self-tests.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CAdv7181 : public CVideoDecoderChip, private RegisterSink {
 public:
  static constexpr uint8_t kWriteAddress = 0x42;
  static constexpr uint8_t kReadAddress = 0x43;
  static constexpr uint32_t kPassThreshold = 1509;

  // `routing`: non-zero moves the ADC routing after the component and HD tables.
  CAdv7181(IIC_Oper* iicOper, uint32_t routing);
  CAdv7181(CFpgaBase* fpga, CA7Iic* a7Iic, uint32_t channel, uint32_t ignored, uint32_t routing);
  ~CAdv7181() override = default;

  uint32_t GetLockStatus() override;
  void Initial() override {}
  void SetModePal() override { SelectYuvInput(); }
  void SetModeNtsc() override { SelectYuvInput(); }
  void SelectCvbsInput() override;
  void SelectYcInput() override;
  void SelectYuvInput() override;
  void SetMode720p60() override;
  void SetMode720p5994() override { SetMode720p60(); }
  void SetMode720p50() override;
  void SetMode720p30() override;
  void SetMode720p2997() override { SetMode720p30(); }
  void SetMode720p25() override;
  void SetMode1080i60() override;
  void SetMode1080i5994() override { SetMode1080i60(); }
  void SetMode1080i50() override;
  void SetMode1080p30() override;
  void SetMode1080p2997() override { SetMode1080p30(); }
  void SetMode1080p25() override;
  void SetMode1080p24() override;
  void SetMode1080p2398() override { SetMode1080p24(); }
  void SetContrast(uint8_t value) override;
  void SetBrightness(uint8_t value) override;
  void SetHue(uint8_t value) override;
  void SetSaturationEx(uint8_t value, uint32_t component) override;
  // Both tests give every tested register its value back on every exit.
  uint32_t RegTest() override;
  uint32_t RegLogTest(uint32_t stopOnError, CString& text) override;

  // Loads the table of an SDK video mode (unlisted modes: 1080i50); always 1.
  uint32_t SetVideoMode(uint32_t mode);
  // 1 when register 0x12 reads exactly 0x80.
  uint32_t GetHdLockStatus();
  // 1 and the mode when the measured block length, lines per field and field length fall in one
  // format's windows; 0 with the mode untouched otherwise.
  uint32_t GetInputVideoMode(uint32_t* mode);
  // 1 and 0 (525 lines) or 1 (625 lines) when locked; 0 with the mode untouched otherwise.
  uint32_t GetInputStandard(uint32_t* mode);
  uint32_t ApplyAdcRouting();

  uint32_t m_RoutingVariant = 0;
  static uint8_t s_test_value;

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  void write(uint8_t reg, uint8_t value) { WriteDeviceRegister(m_WriteAddress, reg, value); }
  uint8_t read(uint8_t reg, uint8_t preset = 0);
  void load(const uint8_t* table);
  // A table the routing rows follow when the variant asks for them.
  void load_routed(const uint8_t* table);
  void select_stdi();
};

}  // namespace iosdk
