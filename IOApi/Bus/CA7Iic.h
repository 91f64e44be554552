// I2C master of the A7 FPGA cards: the FPGA runs each byte transaction itself; the host starts a
// byte through four FPGA registers (control, status and read data, write command, read command)
// and polls for completion on the millisecond tick.
#pragma once

#include <cstdint>

#include "Runtime/pool_object.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CA7Fpga;

class CA7Iic : public PoolObject {
 public:
  static constexpr uint32_t kRegisters = 4;
  static constexpr uint32_t kWaitMs = 1000;
  // After this many time-outs in a row every wait fails at once.
  static constexpr int32_t kDeadAfterTimeouts = 3;
  // A wait also times out after this many polls, should the tick not move: a bus read takes at
  // least a microsecond, so on a card the time-out comes first.
  static constexpr uint32_t kMaxPolls = 1000000;
  // A wait whose register reads all ones this many times in a row ends: a hung FPGA never ends it.
  // Such waits for kCardWedgedAfter let the card go.
  static constexpr uint32_t kHungReads = 8;

  // Takes its register set from entries 107-110 of the register map's address map.
  explicit CA7Iic(CA7Fpga* fpga);
  virtual ~CA7Iic();
  CA7Iic(const CA7Iic&) = delete;
  CA7Iic& operator=(const CA7Iic&) = delete;

  // Reads `count` bytes from consecutive sub-addresses (the sub-address wraps at 256); 1 when
  // every byte was read, else 0. A failed byte fills the first `count` bytes with 0xFF; bytes after
  // it are stored as they are read.
  virtual uint32_t Read(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count);
  // Writes `count` bytes to consecutive sub-addresses, one byte per transaction, going on after a
  // failed byte; 1 when every byte was written, else 0.
  virtual uint32_t Write(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count);
  // As Read, each element taking bits 8-31 of the status register.
  uint32_t ReadEx(uint8_t device, uint8_t sub, uint32_t* data, uint8_t count);

  // New register numbers (control, status, write command, read command), as the card model hands
  // them over once the FPGA version is known. A new register set also clears the time-out count.
  uint32_t SetRegisterSet(const uint32_t* registers);
  uint32_t ClearRegisterSet();

  uint32_t WriteOneByte_new(uint8_t device, uint8_t sub, uint8_t data);
  uint32_t ReadOneByte_new(uint8_t device, uint8_t sub, uint8_t* data);
  uint32_t ReadOneWide(uint8_t device, uint8_t sub, uint32_t* data);
  uint32_t WaitRegBit(uint32_t reg, uint32_t bit, uint32_t value, uint32_t timeoutMs);

  CA7Fpga* m_pFpga = nullptr;
  CCriticalSection m_Lock;
  // Control, status and read data, write command, read command.
  uint32_t m_Registers[kRegisters] = {};
  int32_t m_iTimeoutCount = 0;

 protected:
  // For masters of another kind that only replace Read and Write.
  CA7Iic() = default;

 private:
  // The read engine: bits 8-31 of the status register once the byte is done.
  uint32_t read_status(uint8_t device, uint8_t sub, uint32_t* status);
};

}  // namespace iosdk
