// Flash sequences of the A7 SPI engine access: the engine's registers come from the FPGA map.
#include "IOApi/Bus/CSpiFlashAccessEx.h"

#include "IOApi/Families/A7/CA7CardDevice.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

// Register access that SpiFlashSequences is instantiated with, going wholly through the FPGA
// object. Write takes its value by copy because WriteRegister wants a pointer. With a null FPGA
// each call returns 0.
struct FpgaPort {
  CA7Fpga* fpga;
  uint32_t Write(uint32_t reg, uint32_t value) { return fpga ? fpga->WriteRegister(reg, &value) : 0; }
  uint32_t Read(uint32_t reg, uint32_t* value) { return fpga ? fpga->ReadRegister(reg, value) : 0; }
  uint32_t SetBit(uint32_t reg, uint32_t bit, uint32_t level) { return fpga ? fpga->SetRegisterBit(reg, bit, level) : 0; }
};

// Same interface as FpgaPort, but whole words go through the card device while single bits still
// go through the FPGA object. The two pointers are tested separately, so with a null FPGA words
// still pass and SetBit returns 0.
struct DevicePort {
  CA7CardDevice* device;
  CA7Fpga* fpga;
  uint32_t Write(uint32_t reg, uint32_t value) { return device ? device->SetGeneralRegister(reg, value) : 0; }
  uint32_t Read(uint32_t reg, uint32_t* value) { return device ? device->GetGeneralRegister(reg, value) : 0; }
  uint32_t SetBit(uint32_t reg, uint32_t bit, uint32_t level) { return fpga ? fpga->SetRegisterBit(reg, bit, level) : 0; }
};

}  // namespace

// The order is control, command, status, data, as in FixedEngine; swapping two would send commands
// to the wrong register. The literal addresses serve the case without an FPGA, where map_register
// has no map to read.
SpiFlashRegisters CSpiFlashAccessEx::flash_registers() const {
  if (!m_pFpga) return {0x6030, 0x6038, 0x6034, 0x603C};
  return {map_register(spi_addr::kFlashControl), map_register(spi_addr::kFlashCommand),
          map_register(spi_addr::kFlashStatus), map_register(spi_addr::kFlashData)};
}

// Built anew for each operation, so the register addresses are looked up again and a change to the
// map takes effect at the next call.
static SpiFlashSequences<FpgaPort> Engine(CA7Fpga* fpga, const SpiFlashRegisters& regs) {
  return SpiFlashSequences<FpgaPort>(FpgaPort{fpga}, regs);
}

// Uses the fixed register addresses whatever the FPGA map holds.
static SpiFlashSequences<DevicePort> FixedEngine(CA7CardDevice* device, CA7Fpga* fpga) {
  return SpiFlashSequences<DevicePort>(
      DevicePort{device, fpga},
      {CSpiFlashAccessEx::kFixedControl, CSpiFlashAccessEx::kFixedCommand, CSpiFlashAccessEx::kFixedStatus,
       CSpiFlashAccessEx::kFixedData});
}

// The null test comes first in the && chain, so without an FPGA no engine is built and the result
// is false. The other mapped operations follow the same pattern.
bool CSpiFlashAccessEx::WriteWord(uint32_t address, uint32_t value) {
  return m_pFpga && Engine(m_pFpga, flash_registers()).WriteWord(address, value);
}

bool CSpiFlashAccessEx::ReadWord(uint32_t address, uint32_t* value) {
  return m_pFpga && Engine(m_pFpga, flash_registers()).ReadWord(address, value);
}

// Passes true where EraseSectorFixed passes false, so the two differ in more than their registers.
bool CSpiFlashAccessEx::EraseSector(uint32_t address) {
  return m_pFpga && Engine(m_pFpga, flash_registers()).EraseSector(address, true);
}

bool CSpiFlashAccessEx::BulkErase() { return m_pFpga && Engine(m_pFpga, flash_registers()).BulkErase(); }

bool CSpiFlashAccessEx::EraseSectorSlow(uint32_t address) {
  return m_pFpga && Engine(m_pFpga, flash_registers()).EraseSectorSlow(address);
}

// Tests the device, not the FPGA, because DevicePort sends its words through the device.
bool CSpiFlashAccessEx::EraseSectorFixed(uint32_t address) {
  return m_pDevice && FixedEngine(m_pDevice, m_pFpga).EraseSector(address, false);
}

bool CSpiFlashAccessEx::BulkEraseFixed() { return m_pDevice && FixedEngine(m_pDevice, m_pFpga).BulkErase(); }

bool CSpiFlashAccessEx::EraseSectorSlowFixed(uint32_t address) {
  return m_pDevice && FixedEngine(m_pDevice, m_pFpga).EraseSectorSlow(address);
}

bool CSpiFlashAccessEx::WriteBlock(const uint32_t* data, uint32_t address, uint32_t length) {
  return m_pFpga && Engine(m_pFpga, flash_registers()).WriteBlock(data, address, length);
}

// CSpiFlashProgrammer::ReadFlash passes a length of 4 to fetch one 32-bit word, so data must have
// room for the length in bytes.
bool CSpiFlashAccessEx::ReadBlock(uint32_t* data, uint32_t address, uint32_t length) {
  return m_pFpga && Engine(m_pFpga, flash_registers()).ReadBlock(data, address, length);
}

bool CSpiFlashAccessEx::WritePages(const uint32_t* data, uint32_t address, uint32_t length) {
  return m_pFpga && Engine(m_pFpga, flash_registers()).WritePages(data, address, length);
}

// Takes bytes instead of words, so the caller's buffer needs no word alignment for its type.
bool CSpiFlashAccessEx::WriteBytes(const uint8_t* bytes, uint32_t address, uint32_t length) {
  return m_pFpga && Engine(m_pFpga, flash_registers()).WriteBytes(bytes, address, length, true);
}

}  // namespace iosdk
