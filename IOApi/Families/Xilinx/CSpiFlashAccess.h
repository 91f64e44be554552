// The SPI configuration flash of the Xilinx I/O cards, through the FPGA's flash engine behind
// registers 0x6030 (control), 0x6034 (command/address), 0x6038 (status) and 0x603C (data): word
// reads and writes, sector and bulk erases, and page, block and sector writes built on them.
#pragma once

#include <cstdint>

#include "IOApi/Bus/SpiFlashSequences.h"
#include "IOApi/Families/Xilinx/CXilinxCardDevice.h"

namespace iosdk {

constexpr SpiFlashRegisters kXilinxSpiFlashRegisters = {0x6030, 0x6034, 0x6038, 0x603C};

class CSpiFlashAccess : public PoolObject {
 public:
  explicit CSpiFlashAccess(CXilinxCardDevice* device);
  virtual ~CSpiFlashAccess();

  bool WriteWord(uint32_t address, uint32_t value);
  // The value keeps what it held when no word came.
  bool ReadWord(uint32_t address, uint32_t* value);
  bool EraseSector(uint32_t address);
  bool BulkErase();
  bool EraseSectorSlow(uint32_t address);
  bool WriteBlock(const uint32_t* data, uint32_t address, uint32_t length);
  // A word that cannot be read keeps its value; true when every word was read.
  bool ReadBlock(uint32_t* data, uint32_t address, uint32_t length);
  bool WritePages(const uint32_t* data, uint32_t address, uint32_t length);
  bool WriteBytes(const uint8_t* bytes, uint32_t address, uint32_t length);
  void Delay(uint32_t units);
  uint32_t SetRegisterBit(uint32_t reg, uint32_t bit, uint32_t level);
  uint32_t GetRegisterBit(uint32_t reg, uint32_t bit, uint32_t* level);

 private:
  struct Port {
    CXilinxCardDevice* device;
    uint32_t Write(uint32_t reg, uint32_t value) { return device->SetGeneralRegister(reg, value); }
    uint32_t Read(uint32_t reg, uint32_t* value) { return device->GetGeneralRegister(reg, value); }
    uint32_t SetBit(uint32_t reg, uint32_t bit, uint32_t level) { return device->SetRegisterBit(reg, bit, level); }
  };
  SpiFlashSequences<Port> Engine() { return SpiFlashSequences<Port>(Port{m_device}, kXilinxSpiFlashRegisters); }

  CXilinxCardDevice* m_device;
};

}  // namespace iosdk
