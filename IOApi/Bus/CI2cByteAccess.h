// The six register transfers of the bit-banged master, built on the FPGA's own I2C byte engine
// (register 0x60): one complete transaction per byte, at consecutive sub-addresses.
#pragma once

#include <cstdint>

#include "Runtime/pool_object.h"
#include "IOApi/Bus/CFpgaBase.h"

namespace iosdk {

class CI2cByteAccess : public PoolObject {
 public:
  explicit CI2cByteAccess(CFpgaBase* owner) : m_pOwner(owner) {}
  virtual ~CI2cByteAccess() = default;

  // Every byte is attempted; 0 when any byte failed.
  virtual uint32_t WriteRegisters(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count);
  // Stops at the first failed byte with 0 and every byte of the buffer 0xFF.
  virtual uint32_t ReadRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count);
  virtual uint32_t UpdateRegisterField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value,
                                       uint8_t shift, uint8_t width);
  virtual uint32_t WriteRegistersShadowed(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count,
                                          uint8_t* shadow);
  virtual uint32_t ReadShadowRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count,
                                       const uint8_t* shadow);
  virtual uint32_t UpdateShadowedField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value,
                                       uint8_t shift, uint8_t width, uint8_t* shadow);

  // Start, sub-address, data with stop; the first failing step ends it with 0.
  uint32_t WriteByteAt(uint8_t device, uint8_t sub, uint8_t* data);
  // Start, sub-address, repeated start for reading, last byte, fetch.
  uint32_t ReadByteAt(uint8_t device, uint8_t sub, uint8_t* data);

  CFpgaBase* m_pOwner;
};

}  // namespace iosdk
