// ADV7180 analog video decoder at 0x40/0x41 over the card's I2C bus object (input variant 0) or at
// 0x42/0x43 over the A7 I2C master (variant 1): input tables chosen by address and variant, standard
// detection, genlock output, picture controls and the register self-tests.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CAdv7180 : public CVideoDecoderChip, private RegisterSink {
 public:
  static constexpr uint32_t kPassThreshold = 4000;

  explicit CAdv7180(CGpioIicMaster* bus);
  CAdv7180(CFpgaBase* fpga, CA7Iic* a7Iic, uint32_t channel);
  ~CAdv7180() override = default;

  uint32_t GetLockStatus() override;
  void SetModeNtsc() override;
  void EnableGenlockOutput() override;
  void DisableGenlockOutput() override;
  // At 0x40: composite A; at 0x42: composite C with variant 1, else composite B.
  void SelectCvbsInput() override;
  void SelectYCvbsInput() override;
  void SelectUCvbsInput() override;
  void SelectVCvbsInput() override;
  void SelectYcInput() override;
  void SelectYuvInput() override;
  void SelectCvbs2Input() override;
  void SetContrast(uint8_t value) override;
  void SetBrightness(uint8_t value) override;
  void SetHue(uint8_t value) override;
  void SetSaturation(uint8_t value) override;
  // Both tests give every tested register its value back on every exit.
  uint32_t RegTest() override;
  uint32_t RegLogTest(uint32_t stopOnError, CString& text) override;

  void UseAddress40();
  void UseAddress42();
  void SetInputVariant(uint32_t variant) { m_InputVariant = variant; }
  // 1 and 0 (525 lines) or 1 (625 lines) when locked; 0 with the standard untouched otherwise.
  uint32_t GetInputStandard(uint32_t* standard);
  // 0: NTSC, 1: PAL, others nothing; always 1.
  uint32_t SetVideoMode(uint32_t mode);

  uint32_t m_InputVariant = 0;
  static uint8_t s_test_value;

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  void write(uint8_t reg, uint8_t value) { WriteDeviceRegister(m_WriteAddress, reg, value); }
  uint8_t read(uint8_t device, uint8_t reg, uint8_t preset = 0);
  void field(uint8_t reg, uint8_t value, uint8_t shift, uint8_t width);
  void load(const uint8_t* table) { WritePairTable(*this, m_WriteAddress, table); }
};

}  // namespace iosdk
