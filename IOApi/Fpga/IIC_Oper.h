// I2C master of the Xilinx I/O cards, over the FPGA's I2C registers.
#pragma once

#include <cstdint>

#include "AVStreamDriver/Runtime/pool_object.h"

namespace iosdk {

class IIC_Oper : public PoolObject {
 public:
  IIC_Oper() = default;
  virtual ~IIC_Oper() = default;

  // Writes `length` bytes to consecutive sub-addresses; 1 when every byte was written, else 0.
  virtual uint32_t Write(uint8_t /*device*/, uint8_t /*sub*/, const uint8_t* /*data*/,
                         uint8_t /*length*/) {
    return 0;
  }
  // Reads `length` bytes from consecutive sub-addresses; 1 when every byte was read, else 0
  // (the buffer then holds 0xFF).
  virtual uint32_t Read(uint8_t /*device*/, uint8_t /*sub*/, uint8_t* /*data*/, uint8_t /*length*/) {
    return 0;
  }
};

}  // namespace iosdk
