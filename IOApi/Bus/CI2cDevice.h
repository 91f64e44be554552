// Base of a device reached one register at a time at fixed addresses on the card's second I2C
// bus: every access switches the owner bus object to bus 1 and back to bus 0.
#pragma once

#include <cstdint>

#include "Runtime/pool_object.h"
#include "IOApi/Bus/CDualIicBus.h"

namespace iosdk {

class CI2cDevice : public PoolObject {
 public:
  explicit CI2cDevice(CDualIicBus* owner) : m_pOwner(owner) {}
  virtual ~CI2cDevice() = default;

  // The register's byte, zero-extended (0 when the read produced nothing); the read's result.
  virtual uint32_t ReadRegister(uint32_t reg, uint32_t* value);
  // Writes the value's low byte; the write's result.
  virtual uint32_t WriteRegister(uint32_t reg, uint32_t value);
  virtual uint32_t FirstHook() { return 1; }
  virtual uint32_t SecondHook() { return 1; }
  virtual uint32_t ThirdHook() { return 1; }

  uint8_t m_WriteAddress = 0;
  uint8_t m_ReadAddress = 0;
  CDualIicBus* m_pOwner;
};

}  // namespace iosdk
