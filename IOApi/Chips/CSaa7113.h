// SAA7113 analog video decoder at 0x48/0x49 (or the addresses given) over the card's I2C bus
// object, results unchecked: as the SAA7114 but its own tables and contrast curve, genlock output on
// register 0x11 and a composite input variant.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CSaa7113 : public CVideoDecoderChip, private RegisterSink {
 public:
  static constexpr uint8_t kWriteAddress = 0x48;
  static constexpr uint8_t kReadAddress = 0x49;

  explicit CSaa7113(CGpioIicMaster* bus);
  CSaa7113(CGpioIicMaster* bus, uint32_t writeAddress, uint32_t readAddress);
  ~CSaa7113() override = default;

  uint32_t GetLockStatus() override;
  void Initial() override;
  void SetModePal() override;
  void SetModeNtsc() override;
  void EnableGenlockOutput() override;
  void DisableGenlockOutput() override;
  void ResetGenlock() override;
  // Variant 0: analog input mode 0; variant 3: mode 3; any other variant: nothing.
  void SelectCvbsInput() override;
  void SelectYcInput() override;
  void SetVcrMode() override;
  void SetFastLockMode() override;
  void SetContrast(uint8_t value) override;
  void SetBrightness(uint8_t value) override;
  void SetHue(uint8_t value) override;
  void SetSaturation(uint8_t value) override;
  // Gives the test register its value back on every exit.
  uint32_t RegTest() override;

  void SetCvbsChannel(uint32_t variant) { m_CvbsVariant = variant; }
  static uint8_t ContrastCurve(uint8_t value);

  uint32_t m_CvbsVariant = 0;

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
};

}  // namespace iosdk
