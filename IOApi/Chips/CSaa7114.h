// SAA7114 analog video decoder at 0x42/0x43 over the card's I2C bus object (bit-banged master or
// dual bus), whose results go unchecked: the initialisation table, 625/525-line tables with the
// scaler reset pulse, input selection, genlock output, picture controls and the register test.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CSaa7114 : public CVideoDecoderChip, private RegisterSink {
 public:
  static constexpr uint8_t kWriteAddress = 0x42;
  static constexpr uint8_t kReadAddress = 0x43;

  explicit CSaa7114(CGpioIicMaster* bus);
  ~CSaa7114() override = default;

  uint32_t GetLockStatus() override;
  void Initial() override;
  void SetModePal() override;
  void SetModeNtsc() override;
  void EnableGenlockOutput() override;
  void DisableGenlockOutput() override;
  void ResetGenlock() override;
  void SelectCvbsInput() override;
  void SelectCvbs2Input() override;
  void SelectYcInput() override;
  void SetVcrMode() override;
  void SetFastLockMode() override;
  void SetContrast(uint8_t value) override;
  void SetBrightness(uint8_t value) override;
  void SetHue(uint8_t value) override;
  void SetSaturation(uint8_t value) override;
  // Gives the test register its value back on every exit.
  uint32_t RegTest() override;

  // The X port's output field, register 0x83 bits 0-1: := 1 (on) and := 0 (off). Nothing in the
  // system calls them.
  void SetXPortOutput();
  void ClearXPortOutput();

  // Contrast register value of an 8-bit control value.
  static uint8_t ContrastCurve(uint8_t value);

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
};

// Register access of the SAA711x decoders through the bus object, results unchecked.
namespace saa711x {
void Write(CGpioIicMaster* bus, uint8_t device, uint8_t reg, uint8_t value);
uint8_t Read(CGpioIicMaster* bus, uint8_t device, uint8_t reg, uint8_t preset = 0);
void Field(CGpioIicMaster* bus, uint8_t writeDevice, uint8_t readDevice, uint8_t reg, uint8_t value, uint8_t shift,
           uint8_t width);
// Register 0x88 read, then written with bit 5 clear, then with bit 5 set.
void ScalerResetPulse(CGpioIicMaster* bus, uint8_t writeDevice, uint8_t readDevice);
// 100 rounds of 0x55 and 0xAA through `reg`; 0 at the first mismatch; the register gets its value
// back on every exit.
uint32_t RegisterTest(CGpioIicMaster* bus, uint8_t writeDevice, uint8_t readDevice, uint8_t reg, const char* message);
}  // namespace saa711x

}  // namespace iosdk
