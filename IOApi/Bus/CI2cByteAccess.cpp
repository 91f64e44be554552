/*
 * Carries out register transfers through the FPGA's byte engine, which handles the clocking and
 * acknowledges itself. Multi-byte calls loop over WriteByteAt or ReadByteAt, each a full
 * transaction with its own start and sub-address, so they do not depend on the device advancing
 * its register pointer. Field updates read a byte, merge the new bits with the bit-banged master's
 * MergeField and write it back; the shadowed form takes the old byte from the caller's copy
 * instead of the bus.
 */
#include "IOApi/Bus/CI2cByteAccess.h"

#include "IOApi/Bus/CGpioIicMaster.h"

namespace iosdk {

uint32_t CI2cByteAccess::WriteByteAt(uint8_t device, uint8_t sub, uint8_t* data) {
  if (!m_pOwner) return 0;
  if (!m_pOwner->IicStart(device, 0)) return 0;
  if (!m_pOwner->IicWriteByte(device, sub)) return 0;
  // The data byte goes out as the last byte, which also confirms that the device acknowledged it.
  return m_pOwner->IicWriteLastByte(device, data);
}

uint32_t CI2cByteAccess::ReadByteAt(uint8_t device, uint8_t sub, uint8_t* data) {
  if (!m_pOwner) return 0;
  if (!m_pOwner->IicStart(device, 0)) return 0;
  if (!m_pOwner->IicWriteByte(device, sub)) return 0;
  // The second start turns the transfer around to reading once the sub-address has been sent.
  if (!m_pOwner->IicStart(device, 1)) return 0;
  if (!m_pOwner->IicReadLastByte(device)) return 0;
  return m_pOwner->IicGetReadByte(data);
}

uint32_t CI2cByteAccess::WriteRegisters(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count) {
  if (count && !data) return 0;
  uint32_t result = 1;
  for (uint32_t i = 0; i < count; i++) {
    // WriteByteAt takes a non-const pointer, so the caller's const data is copied first.
    uint8_t byte = data[i];
    // The cast wraps the sub-address: the byte after 0xFF goes to 0x00.
    if (!WriteByteAt(device, static_cast<uint8_t>(sub + i), &byte)) result = 0;
  }
  return result;
}

uint32_t CI2cByteAccess::ReadRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count) {
  if (count && !data) return 0;
  for (uint32_t i = 0; i < count; i++) {
    if (!ReadByteAt(device, static_cast<uint8_t>(sub + i), &data[i])) {
      // Bytes already read are overwritten too, so a failed call never leaves a mix of real and
      // filler data.
      for (uint32_t j = 0; j < count; j++) data[j] = 0xFF;
      return 0;
    }
  }
  return 1;
}

uint32_t CI2cByteAccess::UpdateRegisterField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value,
                                             uint8_t shift, uint8_t width) {
  if (!value) return 0;
  uint8_t t = 0;
  ReadRegisters(readAddress, sub, &t, 1);
  t = CGpioIicMaster::MergeField(t, *value, shift, width);
  return WriteRegisters(writeAddress, sub, &t, 1);
}

uint32_t CI2cByteAccess::WriteRegistersShadowed(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count,
                                                uint8_t* shadow) {
  const uint32_t result = WriteRegisters(device, sub, data, count);
  if (shadow && data) {
    for (uint32_t i = 0; i < count; i++) shadow[(sub + i) % CGpioIicMaster::kShadowSize] = data[i];
  }
  return result;
}

uint32_t CI2cByteAccess::ReadShadowRegisters(uint8_t /*device*/, uint8_t sub, uint8_t* data, uint8_t count,
                                             const uint8_t* shadow) {
  if (!data || !shadow) return 0;
  for (uint32_t i = 0; i < count; i++) data[i] = shadow[(sub + i) % CGpioIicMaster::kShadowSize];
  // Success is 1 here whatever the count, whereas the bit-banged master returns the number of
  // bytes copied.
  return 1;
}

uint32_t CI2cByteAccess::UpdateShadowedField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value,
                                             uint8_t shift, uint8_t width, uint8_t* shadow) {
  if (!value) return 0;
  uint8_t t = 0;
  ReadShadowRegisters(readAddress, sub, &t, 1, shadow);
  t = CGpioIicMaster::MergeField(t, *value, shift, width);
  return WriteRegistersShadowed(writeAddress, sub, &t, 1, shadow);
}

}  // namespace iosdk
