// Bit-banged I2C master: start, stop and byte clocking over two lines that a derived class drives,
// and six register transfers on top. A transfer puts every byte and the stop on the wire whatever
// the devices answer, and reports 0 when a device did not acknowledge. Shadows are the caller's
// 256-byte copies of a device's registers, indexed by sub-address (wrapping like the device's
// register pointer).
#pragma once

#include <cstdint>

#include "Runtime/pool_object.h"

namespace iosdk {

class CGpioIicMaster : public PoolObject {
 public:
  static constexpr uint32_t kShadowSize = 256;

  CGpioIicMaster() = default;
  virtual ~CGpioIicMaster() = default;

  // Line operations, supplied by the derived class.
  virtual uint32_t SetSda(uint32_t /*level*/) { return 1; }
  virtual uint32_t GetSda(uint32_t* /*level*/) { return 1; }
  virtual uint32_t ReleaseSda(uint32_t /*release*/) { return 1; }
  virtual uint32_t SetScl(uint32_t /*level*/) { return 1; }

  // Start, device address for writing, sub-address, the data bytes, stop.
  virtual uint32_t WriteRegisters(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count);
  // Start, device address for writing, sub-address, repeated start, device address for reading,
  // the bytes (the last one not acknowledged), stop. A count of 0 makes no transfer.
  virtual uint32_t ReadRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count);
  // Replaces bits shift .. shift + width - 1 of the register with the low bits of *value.
  virtual uint32_t UpdateRegisterField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value,
                                       uint8_t shift, uint8_t width);
  virtual uint32_t WriteRegistersShadowed(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count,
                                          uint8_t* shadow);
  // Copies from the shadow, no bus traffic; the count copied.
  virtual uint32_t ReadShadowRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count,
                                       const uint8_t* shadow);
  virtual uint32_t UpdateShadowedField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value,
                                       uint8_t shift, uint8_t width, uint8_t* shadow);

  // Line-level steps; the result is that of the last line operation (WriteByte: 1 when the device
  // acknowledged).
  uint32_t Start();
  uint32_t Stop();
  uint32_t WriteByte(uint8_t byte);
  uint32_t ReadByte(uint8_t* byte, uint32_t nack);

  // The low `width` bits set, in 8 bits.
  static uint8_t FieldMask(uint8_t width);
  static uint8_t MergeField(uint8_t old, uint8_t value, uint8_t shift, uint8_t width);
};

}  // namespace iosdk
