// Settings store of the Px5000Cg: the board EEPROM at device address 0xA0 and the CG settings in
// its bytes 79 (flags 0-6), 80 (signed values 0 and 1 as sign-magnitude nibbles) and 87 (select).
#pragma once

#include <cstdint>

#include "IOApi/Bus/CGpioIicMaster.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

class CPx5000CgEeprom : public CBoardEeprom {
 public:
  static constexpr uint8_t kDeviceAddress = 0xA0;
  static constexpr uint32_t kFlags = 79;
  static constexpr uint32_t kSignedValues = 80;
  static constexpr uint32_t kSelect = 87;

  explicit CPx5000CgEeprom(CGpioIicMaster* bus) : CBoardEeprom(bus) {
    m_WriteDevice = kDeviceAddress;
    m_ReadDevice = kDeviceAddress;
  }
  ~CPx5000CgEeprom() override {}

  // The whole byte 87; above 3 reads 3.
  void GetStoredSelect(uint32_t* out);
  // Bits 0-1 of byte 87 (a value above 3 stored as 3).
  void SetStoredSelect(uint32_t value);
  // Bit min(index, 6) of byte 79 := min(on, 1).
  void SetStoredFlag(uint32_t index, uint32_t on);
  void GetStoredFlag(uint32_t index, uint32_t* out);
  // Byte 80 bits 4-7 (which 0) or 0-3 (which 1 and above): the value clamped to -5..+5 as a
  // sign-magnitude nibble.
  void SetStoredSignedValue(uint32_t which, int32_t value);
  void GetStoredSignedValue(uint32_t which, int32_t* out);

 private:
  // The byte at `address`; false when it could not be read.
  bool ReadByte(uint32_t address, uint8_t* byte) { return ReadBytes(address, byte, 1) != 0; }
};

}  // namespace iosdk
