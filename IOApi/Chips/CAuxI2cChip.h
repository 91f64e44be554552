// A one-register device on the bridge cards' second I2C bus: writes at 0x18, the identification
// read at 0x19. It answers 0x81 at register 0 when present; the control register's value is kept
// in a shadow, and every operation but the identification and the shadow read fails (0) and
// touches nothing while the device has not been identified.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CI2cDevice.h"

namespace iosdk {

class CAuxI2cChip : public CI2cDevice {
 public:
  explicit CAuxI2cChip(CDualIicBus* owner);

  // Reads register 0: 0x81 gives 16 (present), anything else 0; 1.
  virtual uint32_t Identify(uint32_t* out);
  virtual uint32_t SetControl(uint8_t value);
  virtual uint32_t GetControl(uint8_t* out);
  // Writes the shadow with bit 0 clear; the shadow keeps its bit 0.
  virtual uint32_t WriteControlBit0Clear();
  virtual uint32_t SetControlBit1();
  virtual uint32_t ClearControlBit1();
  virtual uint32_t SetControlBit0(uint32_t on);
  // Mode 1 clears bit 3, mode 2 sets it; other modes fail.
  virtual uint32_t SetControlBit3(uint32_t mode);
  virtual uint32_t SetControlBit7();
  virtual uint32_t ClearControlBit7();

  uint8_t m_ucControl = kControlDefault;
  uint32_t m_uiPresent = 0;

  static constexpr uint8_t kWriteAddress = 0x18;
  static constexpr uint8_t kReadAddress = 0x19;
  static constexpr uint8_t kControlRegister = 0;
  static constexpr uint8_t kControlDefault = 0x01;
  static constexpr uint32_t kIdentity = 0x81;
  static constexpr uint32_t kPresent = 16;

 private:
  // The shadow with `bit` set or cleared, written when present.
  uint32_t UpdateBit(uint8_t bit, bool on);
  uint32_t WriteShadow();
};

}  // namespace iosdk
