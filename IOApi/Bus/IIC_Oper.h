// I2C master of the Xilinx I/O cards, over the FPGA's I2C registers 0x6000-0x6064: the one-byte
// engine (0x6024) below FPGA version 0x60300, the word engine (0x6058-0x6064) from it. With the
// arbitration switch on, every byte first requests the bus it shares with the card's second
// master.
#pragma once

#include <cstdint>

#include "Runtime/pool_object.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CXilinxFpga;

class IIC_Oper : public PoolObject {
 public:
  static constexpr uint32_t kWaitPolls = 1000;
  static constexpr uint32_t kArbitrationPolls = 1002;
  // The bus request's wait also ends after one second (100-ns units).
  static constexpr LONGLONG kArbitrationWait = 10000000;
  // Why a set-up that needs the shared bus failed when the card's second master never let go.
  static constexpr const char* kBusHeldReason = "the card's I2C bus stays held";

  // `ignored`: kept by the per-model adapters themselves.
  IIC_Oper(CXilinxFpga* fpga, uint32_t ignored);
  virtual ~IIC_Oper();
  IIC_Oper(const IIC_Oper&) = delete;
  IIC_Oper& operator=(const IIC_Oper&) = delete;

  // Writes `length` bytes, one complete transaction each, to consecutive sub-addresses (wrapping
  // at 256; every caller writes one byte); 1 when every byte was written, 0 at the first failure.
  virtual uint32_t Write(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t length);
  // Reads `length` bytes likewise; 1 when every byte was read. 0 at the first failure, with every
  // byte of the buffer 0xFF, including those read before it.
  virtual uint32_t Read(uint8_t device, uint8_t sub, uint8_t* data, uint8_t length);
  // 1: request the shared bus around every byte; 0: the caller holds it.
  void SetArbitration(uint32_t value) { m_uiArbitration = value; }
  // The last bus request found the bus held through its whole wait; while so, a request looks at
  // the bus once instead of waiting again, and the first request that gets the bus clears it.
  bool bus_held() const { return m_bus_held; }

  uint32_t WriteByteAt(uint8_t device, uint8_t sub, uint8_t* data);
  uint32_t ReadByteAt(uint8_t device, uint8_t sub, uint8_t* data);
  // One-byte engine.
  uint32_t WriteOneByte(uint8_t device, uint8_t sub, uint8_t* data);
  uint32_t ReadOneByte(uint8_t device, uint8_t sub, uint8_t* data);
  // Word engine.
  uint32_t WriteOneByte_new(uint8_t device, uint8_t sub, uint8_t* data);
  uint32_t ReadOneByte_new(uint8_t device, uint8_t sub, uint8_t* data);
  uint32_t WriteIicAddress(uint8_t device, uint32_t read);
  uint32_t WriteRegAddress(uint8_t device, uint8_t sub);
  uint32_t WriteData(uint8_t device, uint8_t* data);
  uint32_t SetRdAckSto(uint8_t device);
  uint32_t ReadReceiveData(uint8_t* data);
  uint32_t GetRegBit(uint32_t reg, uint32_t bit, uint32_t* value);
  uint32_t SetRegBit(uint32_t reg, uint32_t bit, uint32_t value);
  uint32_t WaitRegBit(uint32_t reg, uint32_t bit, uint32_t expected, uint32_t count);

  CXilinxFpga* m_pFpga = nullptr;
  CCriticalSection m_Lock;
  uint32_t m_uiArbitration = 1;
  bool m_bus_held = false;

 protected:
  // For masters of another kind that only replace Read and Write.
  IIC_Oper() = default;

 private:
  // Clears the bus request and waits for the shared bus (at most kArbitrationPolls polls a Sleep(1)
  // apart and kArbitrationWait, one look while the bus is known held); false when it stayed busy.
  bool request_bus();
  // The card of the FPGA is gone: no transfer is tried and no wait goes on.
  bool card_gone() const;
  uint32_t general_read(uint32_t reg, uint32_t* value);
  uint32_t general_write(uint32_t reg, uint32_t value);
};

}  // namespace iosdk
