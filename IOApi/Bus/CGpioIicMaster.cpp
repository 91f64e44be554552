/*
 * Clocks I2C traffic bit by bit through the virtual line calls and builds register reads, writes
 * and field updates on top. Start, WriteByte and ReadByte all end with the clock low, so the next
 * step can change the data line without forming a start or stop condition. A transfer gathers the
 * acknowledges of the bytes it writes and combines them with the result of the stop. The shadowed
 * variants keep a caller's copy in step with writes, so a field can be changed without reading the
 * device.
 */
#include "IOApi/Bus/CGpioIicMaster.h"

namespace iosdk {

uint32_t CGpioIicMaster::Start() {
  // Data is raised before the clock, so the same sequence also works as a repeated start when the
  // clock is low. The falling data line under a high clock is the start itself.
  SetSda(1);
  SetScl(1);
  SetSda(0);
  return SetScl(0);
}

uint32_t CGpioIicMaster::Stop() {
  // Data goes low first so that it can rise while the clock is high, which is the stop condition.
  SetSda(0);
  SetScl(1);
  return SetSda(1);
}

uint32_t CGpioIicMaster::WriteByte(uint8_t byte) {
  SetScl(0);
  for (int bit = 7; bit >= 0; bit--) {
    SetSda(byte >> bit & 1u);
    SetScl(1);
    SetScl(0);
  }
  // On the ninth clock the device answers by pulling the released line low. Since sda starts at 1,
  // a read that stores nothing counts as no acknowledge.
  ReleaseSda(1);
  SetScl(1);
  uint32_t sda = 1;
  GetSda(&sda);
  SetScl(0);
  return sda == 0 ? 1 : 0;
}

uint32_t CGpioIicMaster::ReadByte(uint8_t* byte, uint32_t nack) {
  uint8_t value = 0;
  SetScl(0);
  ReleaseSda(1);
  for (int i = 0; i < 8; i++) {
    SetScl(1);
    value = static_cast<uint8_t>(value << 1);
    uint32_t sda = 0;
    GetSda(&sda);
    if (sda) value |= 1;
    SetScl(0);
  }
  *byte = value;
  // A low level asks the device for another byte; a high one tells it to stop sending and free the
  // line for the stop.
  SetSda(nack);
  SetScl(1);
  return SetScl(0);
}

uint8_t CGpioIicMaster::FieldMask(uint8_t width) {
  uint32_t mask = 0;
  // Width 3 gives 1, 3, 7; widths of 8 and above give 0xFF after the cast.
  for (uint8_t i = 0; i < width; i++) mask = mask << 1 | 1u;
  return static_cast<uint8_t>(mask);
}

uint8_t CGpioIicMaster::MergeField(uint8_t old, uint8_t value, uint8_t shift, uint8_t width) {
  const uint32_t mask = FieldMask(width);
  // With old 0xA5, value 3, shift 2 and width 3, the cleared register is 0xA1, the shifted field
  // is 0x0C, and the result is 0xAD.
  return static_cast<uint8_t>((old & ~(mask << shift)) | ((value & mask) << shift));
}

uint32_t CGpioIicMaster::WriteRegisters(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count) {
  if (count && !data) return 0;
  Start();
  uint32_t acked = WriteByte(device & 0xFE);
  acked &= WriteByte(sub);
  for (uint32_t i = 0; i < count; i++) acked &= WriteByte(data[i]);
  const uint32_t stopped = Stop();
  return stopped && acked ? 1 : 0;
}

uint32_t CGpioIicMaster::ReadRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count) {
  if (count == 0) return 1;
  if (!data) return 0;
  Start();
  uint32_t acked = WriteByte(device & 0xFE);
  acked &= WriteByte(sub);
  // There is no stop before this start, so the bus stays held between setting the sub-address and
  // reading from it.
  Start();
  acked &= WriteByte(device | 1);
  for (uint32_t i = 0; i + 1 < count; i++) ReadByte(&data[i], 0);
  ReadByte(&data[count - 1], 1);
  const uint32_t stopped = Stop();
  return stopped && acked ? 1 : 0;
}

uint32_t CGpioIicMaster::UpdateRegisterField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value,
                                             uint8_t shift, uint8_t width) {
  if (!value) return 0;
  uint8_t t = 0;
  ReadRegisters(readAddress, sub, &t, 1);
  t = MergeField(t, *value, shift, width);
  return WriteRegisters(writeAddress, sub, &t, 1);
}

uint32_t CGpioIicMaster::WriteRegistersShadowed(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count,
                                                uint8_t* shadow) {
  const uint32_t result = WriteRegisters(device, sub, data, count);
  if (shadow && data) {
    // Four bytes from sub-address 0xFE land at 0xFE, 0xFF, 0x00 and 0x01.
    for (uint32_t i = 0; i < count; i++) shadow[(sub + i) % kShadowSize] = data[i];
  }
  return result;
}

uint32_t CGpioIicMaster::ReadShadowRegisters(uint8_t /*device*/, uint8_t sub, uint8_t* data, uint8_t count,
                                             const uint8_t* shadow) {
  if (!data || !shadow) return 0;
  for (uint32_t i = 0; i < count; i++) data[i] = shadow[(sub + i) % kShadowSize];
  return count;
}

uint32_t CGpioIicMaster::UpdateShadowedField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value,
                                             uint8_t shift, uint8_t width, uint8_t* shadow) {
  if (!value) return 0;
  uint8_t t = 0;
  // The untouched bits come from the shadow, so it must already hold the register's current
  // contents.
  ReadShadowRegisters(readAddress, sub, &t, 1, shadow);
  t = MergeField(t, *value, shift, width);
  return WriteRegistersShadowed(writeAddress, sub, &t, 1, shadow);
}

}  // namespace iosdk
