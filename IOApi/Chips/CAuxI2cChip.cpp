#include "IOApi/Chips/CAuxI2cChip.h"

namespace iosdk {

CAuxI2cChip::CAuxI2cChip(CDualIicBus* owner) : CI2cDevice(owner) {
  m_WriteAddress = kWriteAddress;
  m_ReadAddress = kReadAddress;
}

uint32_t CAuxI2cChip::Identify(uint32_t* out) {
  uint32_t id = 0;
  ReadRegister(kControlRegister, &id);
  *out = id == kIdentity ? kPresent : 0;
  m_uiPresent = *out;
  return 1;
}

uint32_t CAuxI2cChip::WriteShadow() {
  WriteRegister(kControlRegister, m_ucControl);
  return 1;
}

uint32_t CAuxI2cChip::SetControl(uint8_t value) {
  if (!m_uiPresent) return 0;
  m_ucControl = value;
  return WriteShadow();
}

uint32_t CAuxI2cChip::GetControl(uint8_t* out) {
  *out = m_ucControl;
  return 1;
}

uint32_t CAuxI2cChip::WriteControlBit0Clear() {
  if (!m_uiPresent) return 0;
  WriteRegister(kControlRegister, m_ucControl & 0xFE);
  return 1;
}

uint32_t CAuxI2cChip::UpdateBit(uint8_t bit, bool on) {
  if (!m_uiPresent) return 0;
  const uint8_t mask = static_cast<uint8_t>(1u << bit);
  m_ucControl = on ? static_cast<uint8_t>(m_ucControl | mask) : static_cast<uint8_t>(m_ucControl & ~mask);
  return WriteShadow();
}

uint32_t CAuxI2cChip::SetControlBit1() { return UpdateBit(1, true); }
uint32_t CAuxI2cChip::ClearControlBit1() { return UpdateBit(1, false); }
uint32_t CAuxI2cChip::SetControlBit0(uint32_t on) { return UpdateBit(0, on == 1); }

uint32_t CAuxI2cChip::SetControlBit3(uint32_t mode) {
  if (!m_uiPresent || (mode != 1 && mode != 2)) return 0;
  return UpdateBit(3, mode == 2);
}

uint32_t CAuxI2cChip::SetControlBit7() { return UpdateBit(7, true); }
uint32_t CAuxI2cChip::ClearControlBit7() { return UpdateBit(7, false); }

}  // namespace iosdk
