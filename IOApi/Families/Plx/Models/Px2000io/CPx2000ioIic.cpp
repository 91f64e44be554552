/*
 * Puts a choice of I2C master in front of each transfer and leaves the transfer itself to
 * CDualIicBus. Each override calls ChooseMaster first, because the base works with whatever
 * selector was set last; a new transfer method needs the same call.
 */
#include "IOApi/Families/Plx/Models/Px2000io/CPx2000ioIic.h"

namespace iosdk {

// Version 0x20304 has 3 in bits 8 to 15 and selects 0, the bit-banged master; 0x20400 has 4 and
// selects 1. A missing owner counts as version 0 and so also selects 0.
void CPx2000ioIic::ChooseMaster() {
  uint32_t version = 0;
  if (!m_pOwner || !m_pOwner->GetFpgaVersion(&version)) version = 0;
  m_uiEngineSelector = ((version >> 8) & 0xFF) < kByteEngineMinor ? 0 : 1;
}

uint32_t CPx2000ioIic::WriteRegisters(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count) {
  ChooseMaster();
  return CDualIicBus::WriteRegisters(device, sub, data, count);
}

uint32_t CPx2000ioIic::ReadRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count) {
  ChooseMaster();
  return CDualIicBus::ReadRegisters(device, sub, data, count);
}

uint32_t CPx2000ioIic::UpdateRegisterField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value,
                                           uint8_t shift, uint8_t width) {
  ChooseMaster();
  return CDualIicBus::UpdateRegisterField(writeAddress, readAddress, sub, value, shift, width);
}

uint32_t CPx2000ioIic::WriteRegistersShadowed(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count,
                                              uint8_t* shadow) {
  ChooseMaster();
  return CDualIicBus::WriteRegistersShadowed(device, sub, data, count, shadow);
}

uint32_t CPx2000ioIic::ReadShadowRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count,
                                           const uint8_t* shadow) {
  ChooseMaster();
  return CDualIicBus::ReadShadowRegisters(device, sub, data, count, shadow);
}

uint32_t CPx2000ioIic::UpdateShadowedField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value,
                                           uint8_t shift, uint8_t width, uint8_t* shadow) {
  ChooseMaster();
  return CDualIicBus::UpdateShadowedField(writeAddress, readAddress, sub, value, shift, width, shadow);
}

}  // namespace iosdk
