// SPI engine access of the A7 FPGA cards through the card's FPGA register map: the configuration
// flash and the register path of the SPI-controlled video chips.
#pragma once

#include <cstdint>

#include "Runtime/pool_object.h"
#include "IOApi/Bus/SpiFlashSequences.h"

namespace iosdk {

class CA7CardDevice;
class CA7Fpga;

// Address-map entries of the SPI engines.
namespace spi_addr {
inline constexpr uint32_t kFlashControl = 115;
inline constexpr uint32_t kFlashStatus = 116;
inline constexpr uint32_t kFlashCommand = 117;
inline constexpr uint32_t kFlashData = 118;
inline constexpr uint32_t kChipControl = 123;
inline constexpr uint32_t kChipStatus = 124;
inline constexpr uint32_t kChipCommand = 125;
inline constexpr uint32_t kChipData = 126;
}  // namespace spi_addr

class CSpiFlashAccessEx : public PoolObject {
 public:
  // From this FPGA version on the chips are reached through the command/control register path.
  static constexpr uint32_t kChipCommandPathVersion = 0x70200;
  // The older engine's fixed registers.
  static constexpr uint32_t kFixedControl = 0x6054;
  static constexpr uint32_t kFixedCommand = 0x6058;
  static constexpr uint32_t kFixedStatus = 0x605C;
  static constexpr uint32_t kFixedData = 0x6060;

  CSpiFlashAccessEx(CA7CardDevice* device, CA7Fpga* fpga);
  virtual ~CSpiFlashAccessEx() = default;
  CSpiFlashAccessEx(const CSpiFlashAccessEx&) = delete;
  CSpiFlashAccessEx& operator=(const CSpiFlashAccessEx&) = delete;

  // A chip register: 12-bit address, 16-bit value in the newer form. True or false.
  bool WriteChipRegister(uint32_t address, uint32_t value);
  bool ReadChipRegister(uint32_t address, uint32_t* value);

  // Configuration flash, through the map's flash registers; as the Xilinx cards' flash access, but
  // a sector erase pulses the busy request first.
  bool WriteWord(uint32_t address, uint32_t value);
  bool ReadWord(uint32_t address, uint32_t* value);
  bool EraseSector(uint32_t address);
  bool BulkErase();
  bool EraseSectorSlow(uint32_t address);
  // The older engine's fixed registers.
  bool EraseSectorFixed(uint32_t address);
  bool BulkEraseFixed();
  bool EraseSectorSlowFixed(uint32_t address);
  bool WriteBlock(const uint32_t* data, uint32_t address, uint32_t length);
  bool ReadBlock(uint32_t* data, uint32_t address, uint32_t length);
  bool WritePages(const uint32_t* data, uint32_t address, uint32_t length);
  bool WriteBytes(const uint8_t* bytes, uint32_t address, uint32_t length);

  // Waits units x 10 microseconds.
  void Delay(uint32_t units);
  uint32_t SetRegisterBit(uint32_t reg, uint32_t bit, uint32_t level);
  uint32_t GetRegisterBit(uint32_t reg, uint32_t bit, uint32_t* level);

  CA7CardDevice* m_pDevice;
  CA7Fpga* m_pFpga;

 private:
  uint32_t fpga_version() const;
  uint32_t map_register(uint32_t entry) const;
  SpiFlashRegisters flash_registers() const;
  // Clear, set and clear a control bit.
  void pulse(uint32_t reg, uint32_t bit);
  // Command word, then control 0, 1, 0, a status read and a 1 ms pause.
  void run_chip_command(uint32_t word);
};

}  // namespace iosdk
