// I2C master of the A7 FPGA cards (the FPGA runs each byte transaction itself).
#pragma once

#include <cstdint>

#include "AVStreamDriver/Runtime/pool_object.h"

namespace iosdk {

class CA7Iic : public PoolObject {
 public:
  CA7Iic() = default;
  virtual ~CA7Iic() = default;

  // Reads `count` bytes from consecutive sub-addresses; 1 when every byte was read, else 0.
  virtual uint32_t Read(uint8_t /*device*/, uint8_t /*sub*/, uint8_t* /*data*/, uint8_t /*count*/) {
    return 0;
  }
  // Writes `count` bytes to consecutive sub-addresses, one byte per transaction; 1 when every
  // byte was written, else 0.
  virtual uint32_t Write(uint8_t /*device*/, uint8_t /*sub*/, const uint8_t* /*data*/,
                         uint8_t /*count*/) {
    return 0;
  }
};

}  // namespace iosdk
