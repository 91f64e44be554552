// Bit-banged I2C master: start, stop and byte clocking over two lines that a derived class drives.
#pragma once

#include <cstdint>

#include "AVStreamDriver/Runtime/pool_object.h"

namespace iosdk {

class CGpioIicMaster : public PoolObject {
 public:
  CGpioIicMaster() = default;
  virtual ~CGpioIicMaster() = default;

  // Line operations, supplied by the derived class.
  virtual uint32_t SetSda(uint32_t /*level*/) { return 1; }
  virtual uint32_t GetSda(uint32_t* /*level*/) { return 1; }
  virtual uint32_t ReleaseSda(uint32_t /*release*/) { return 1; }
  virtual uint32_t SetScl(uint32_t /*level*/) { return 1; }

  // Start, device address for writing, sub-address, the data bytes, stop.
  virtual uint32_t WriteRegisters(uint8_t /*device*/, uint8_t /*sub*/, const uint8_t* /*data*/,
                                  uint8_t /*count*/) {
    return 0;
  }
  // Start, device address for writing, sub-address, repeated start, device address for reading,
  // the bytes (the last one not acknowledged), stop.
  virtual uint32_t ReadRegisters(uint8_t /*device*/, uint8_t /*sub*/, uint8_t* /*data*/,
                                 uint8_t /*count*/) {
    return 0;
  }
};

}  // namespace iosdk
