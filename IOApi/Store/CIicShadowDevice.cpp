/*
 * Sends register bytes bit by bit over the mode, clock and data lines, using line operations that
 * a derived class can override. A field change updates the shadow group first, then WriteGroup
 * sends the byte through SendData, SendByte and Step. Results are combined without
 * short-circuiting, so a failed line operation does not cut a transfer short.
 */
#include "IOApi/Store/CIicShadowDevice.h"

namespace iosdk {

CIicShadowDevice::CIicShadowDevice(uint32_t /*config*/) {}

uint32_t CIicShadowDevice::Step(uint32_t (CIicShadowDevice::*line)()) {
  uint32_t ok = (this->*line)() != 0;
  ok &= BitDelay() != 0;
  return ok;
}

uint32_t CIicShadowDevice::SendByte(uint8_t byte) {
  uint32_t ok = BitDelay() != 0;
  // Least significant bit first, with data changed while the clock is low: 0x16 goes out as
  // 0,1,1,0,1,0,0,0.
  for (int bit = 0; bit < 8; ++bit) {
    ok &= Step(&CIicShadowDevice::ClockLow);
    ok &= Step((byte >> bit) & 1 ? &CIicShadowDevice::DataHigh : &CIicShadowDevice::DataLow);
    ok &= Step(&CIicShadowDevice::ClockHigh);
  }
  return ok;
}

uint32_t CIicShadowDevice::SendCommand(uint8_t command) {
  uint32_t ok = BitDelay() != 0;
  ok &= Step(&CIicShadowDevice::ModeLow);
  ok &= SendByte(command);
  ok &= Step(&CIicShadowDevice::ModeHigh);
  return ok;
}

uint32_t CIicShadowDevice::SendData(uint8_t data) {
  uint32_t ok = BitDelay() != 0;
  ok &= Step(&CIicShadowDevice::ModeHigh);
  ok &= SendByte(data);
  ok &= Step(&CIicShadowDevice::ModeHigh);
  return ok;
}

uint32_t CIicShadowDevice::WriteControl() {
  uint32_t ok = BitDelay() != 0;
  ok &= Step(&CIicShadowDevice::ModeHigh);
  ok &= Step(&CIicShadowDevice::ClockHigh);
  ok &= SendCommand(kControlCommand);
  ok &= SendData(m_Control);
  return ok;
}

uint32_t CIicShadowDevice::WriteGroup(uint32_t first, uint32_t count) {
  if (first >= 4 || count >= 5 || first + count > 4) return 0;
  uint32_t ok = BitDelay() != 0;
  ok &= Step(&CIicShadowDevice::ModeHigh);
  ok &= Step(&CIicShadowDevice::ClockHigh);
  ok &= SendCommand(kGroupCommand);
  for (uint32_t i = 0; i < count; ++i) {
    // SendData leaves mode high, so this low pulse separates consecutive data bytes.
    if (i != 0) {
      ok &= Step(&CIicShadowDevice::ModeLow);
      ok &= Step(&CIicShadowDevice::ModeHigh);
    }
    ok &= SendData(m_Group[first + i]);
  }
  return ok;
}

uint32_t CIicShadowDevice::WriteGroupField(uint32_t index, uint32_t shift, uint32_t width,
                                           uint32_t value) {
  if (index >= 4) return 0;
  // Shifting a 32-bit value by 32 or more is undefined, hence the guards. SetControlBit (shift 2,
  // width 1, value 1) turns a default 0x80 into 0x84.
  const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  const uint32_t cleared = shift >= 32 ? 0xFFFFFFFFu : ~(mask << shift);
  const uint32_t field = shift >= 32 ? 0 : (value & mask) << shift;
  m_Group[index] = static_cast<uint8_t>((m_Group[index] & cleared) | field);
  return WriteGroup(index, 1);
}

uint32_t CIicShadowDevice::SetLevel(uint32_t level) {
  if (level > kMaxLevel) level = kMaxLevel;
  // The field is stored inverted: level 63 writes 0 and level 0 writes 63, keeping the byte's top
  // two bits.
  return WriteGroupField(0, 0, 6, kMaxLevel - level);
}

uint32_t CIicShadowDevice::Init() {
  uint32_t ok = BitDelay() != 0;
  ok &= Step(&CIicShadowDevice::ModeHigh);
  ok &= Step(&CIicShadowDevice::ClockHigh);
  // The shadow is loaded first because the writes below send from it.
  m_Control = kControlDefault;
  for (int i = 0; i < 4; ++i) m_Group[i] = kGroupDefaults[i];
  ok &= WriteControl();
  ok &= WriteGroup(0, 4);
  ok &= SetLevel(kMaxLevel);
  return ok;
}

}  // namespace iosdk
