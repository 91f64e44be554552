/*
 * Turns each register access into a one-byte transfer on the owner, selecting bus 1 before it and
 * bus 0 after it, so that bus 0 is selected again even when the transfer fails.
 */
#include "IOApi/Bus/CI2cDevice.h"

namespace iosdk {

uint32_t CI2cDevice::ReadRegister(uint32_t reg, uint32_t* value) {
  if (!m_pOwner || !value) return 0;
  m_pOwner->SelectBus1();
  uint8_t byte = 0;
  const uint32_t result = m_pOwner->ReadRegisters(m_ReadAddress, static_cast<uint8_t>(reg), &byte, 1);
  *value = byte;
  m_pOwner->SelectBus0();
  return result;
}

uint32_t CI2cDevice::WriteRegister(uint32_t reg, uint32_t value) {
  if (!m_pOwner) return 0;
  m_pOwner->SelectBus1();
  const uint8_t byte = static_cast<uint8_t>(value);
  const uint32_t result = m_pOwner->WriteRegisters(m_WriteAddress, static_cast<uint8_t>(reg), &byte, 1);
  m_pOwner->SelectBus0();
  return result;
}

}  // namespace iosdk
