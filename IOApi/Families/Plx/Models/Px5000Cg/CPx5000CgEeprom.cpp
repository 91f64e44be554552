/*
 * Packs the CG settings into three EEPROM bytes and unpacks them again. Setters limit the value
 * and write just their own bits, so neighbours in the same byte survive; getters leave the output
 * alone when it is null or the byte cannot be read.
 */
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgEeprom.h"

#include <algorithm>

#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgFpga.h"

namespace iosdk {

namespace {
constexpr uint32_t kLastSelect = 3;
constexpr uint32_t kLastFlag = 6;
}  // namespace

void CPx5000CgEeprom::GetStoredSelect(uint32_t* out) {
  uint8_t byte = 0;
  if (!out || !ReadByte(kSelect, &byte)) return;
  *out = std::min<uint32_t>(byte, kLastSelect);
}

void CPx5000CgEeprom::SetStoredSelect(uint32_t value) {
  const uint32_t v = std::min(value, kLastSelect);
  WriteBitField(kSelect, &v, 0, 2);
}

void CPx5000CgEeprom::SetStoredFlag(uint32_t index, uint32_t on) {
  const uint32_t v = std::min(on, 1u);
  WriteBitField(kFlags, &v, std::min(index, kLastFlag), 1);
}

void CPx5000CgEeprom::GetStoredFlag(uint32_t index, uint32_t* out) {
  uint8_t byte = 0;
  if (!out || !ReadByte(kFlags, &byte)) return;
  *out = (byte >> std::min(index, kLastFlag)) & 1u;
}

void CPx5000CgEeprom::SetStoredSignedValue(uint32_t which, int32_t value) {
  // Uses the FPGA's own encoding, so the stored nibble equals the one in the register.
  const uint32_t nibble = CPx5000CgFpga::SignedNibble(value);
  WriteBitField(kSignedValues, &nibble, std::min(which, 1u) == 0 ? 4 : 0, 4);
}

void CPx5000CgEeprom::GetStoredSignedValue(uint32_t which, int32_t* out) {
  uint8_t byte = 0;
  if (!out || !ReadByte(kSignedValues, &byte)) return;
  // Bit 3 is the sign and bits 0-2 the size: 0xA reads as -2, 5 as +5, and 8 as plain 0.
  const uint32_t nibble = std::min(which, 1u) == 0 ? (byte >> 4) & 15u : byte & 15u;
  *out = (nibble & 8u) ? -static_cast<int32_t>(nibble & 7u) : static_cast<int32_t>(nibble);
}

}  // namespace iosdk
