// TVP5147 analog video decoder at 0xB8 (reads too) over the card's I2C bus object, results
// unchecked: the initialisation table with its pause, input selection, standards, genlock output,
// picture controls and the register test.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CTvp5147 : public CVideoDecoderChip, private RegisterSink {
 public:
  static constexpr uint8_t kAddress = 0xB8;

  explicit CTvp5147(CGpioIicMaster* bus);
  ~CTvp5147() override = default;

  // 1 when register 0x3A has bits 1 and 2 set.
  uint32_t GetLockStatus() override;
  // Rows 1-18, a 10 ms pause, rows 19-43.
  void Initial() override;
  void SetModePal() override;
  void SetModeNtsc() override;
  void EnableGenlockOutput() override;
  void DisableGenlockOutput() override;
  void SelectCvbsInput() override;
  void SelectYcInput() override;
  void SelectYuvInput() override;
  void SetFastLockMode() override;
  void SetContrast(uint8_t value) override;
  void SetBrightness(uint8_t value) override;
  void SetHue(uint8_t value) override;
  void SetSaturation(uint8_t value) override;
  // Gives register 0xE8 its value back on every exit.
  uint32_t RegTest() override;

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  void write(uint8_t reg, uint8_t value);
  uint8_t read(uint8_t reg, uint8_t preset = 0);
  void field(uint8_t reg, uint8_t value, uint8_t shift, uint8_t width);
  void select_input(uint8_t input, uint8_t luma, uint8_t format);
};

}  // namespace iosdk
