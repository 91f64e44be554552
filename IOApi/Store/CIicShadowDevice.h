// Write-only serial peripheral of the bridge-chip cards, driven over four port lines (mode, clock,
// data, auxiliary). Its registers cannot be read back, so the device keeps a shadow of them: one
// control byte and a group of four bytes. Changes go to the shadow and the touched register is
// rewritten from it. A model class supplies the line operations and the bit delay.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CAudioCodecChip.h"

namespace iosdk {

class CIicShadowDevice : public CAudioCodecChip {
 public:
  static constexpr uint8_t kControlDefault = 0x21;
  static constexpr uint8_t kGroupDefaults[4] = {0x00, 0x40, 0x80, 0xC3};
  static constexpr uint8_t kControlCommand = 0x16;
  static constexpr uint8_t kGroupCommand = 0x14;
  static constexpr uint32_t kMaxLevel = 63;

  explicit CIicShadowDevice(uint32_t config);
  ~CIicShadowDevice() override = default;

  // Loads the defaults and writes every register; 1 only when every line operation succeeded.
  uint32_t Init() override;
  uint32_t ResetLevel() override { return SetMinimumLevel(); }
  uint32_t SwitchOn() override { return SetControlBit(); }
  uint32_t SwitchOff() override { return ClearControlBit(); }

  virtual uint32_t ReservedC() { return 1; }
  virtual uint32_t ReservedD() { return 1; }
  virtual uint32_t ReservedE() { return 1; }
  virtual uint32_t ReservedF() { return 1; }
  virtual uint32_t ReservedG() { return 1; }
  virtual uint32_t ReservedH() { return 1; }

  // Port lines: 0 mode (low while a command byte is clocked in), 1 clock, 2 data, 3 auxiliary.
  virtual uint32_t ModeHigh() { return 1; }
  virtual uint32_t ModeLow() { return 1; }
  virtual uint32_t ClockHigh() { return 1; }
  virtual uint32_t ClockLow() { return 1; }
  virtual uint32_t DataHigh() { return 1; }
  virtual uint32_t DataLow() { return 1; }
  virtual uint32_t AuxHigh() { return 1; }
  virtual uint32_t AuxLow() { return 1; }
  // Pause between two line changes.
  virtual uint32_t BitDelay() { return 1; }

  uint32_t SetMinimumLevel() { return SetLevel(0); }
  uint32_t SetControlBit() { return WriteGroupField(2, 2, 1, 1); }
  uint32_t ClearControlBit() { return WriteGroupField(2, 2, 1, 0); }

  // Each returns 1 when every line operation it made succeeded; a failing step does not stop the
  // sequence and the shadow keeps the new value.
  uint32_t SetLevel(uint32_t level);
  uint32_t WriteGroupField(uint32_t index, uint32_t shift, uint32_t width, uint32_t value);
  uint32_t WriteGroup(uint32_t first, uint32_t count);
  uint32_t WriteControl();
  uint32_t SendCommand(uint8_t command);
  uint32_t SendData(uint8_t data);
  uint32_t SendByte(uint8_t byte);

  uint8_t m_Control = 0;
  uint8_t m_Group[4] = {};

 private:
  // A line change followed by the bit delay.
  uint32_t Step(uint32_t (CIicShadowDevice::*line)());
};

}  // namespace iosdk
