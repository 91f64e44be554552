/*
 * Reads and writes a chip's registers through the FPGA by one of two routes, chosen by FPGA
 * version on each call. From kChipCommandPathVersion on, address, value and direction are packed
 * into one word that run_chip_command sends through mapped registers. Below it, the command goes
 * into a fixed device register and pulses on control bits move it along, with a status bit giving
 * the result. The older route depends on its order of pulses and delays, since address and value
 * share one command register.
 */
#include "IOApi/Bus/CSpiFlashAccessEx.h"

#include <initializer_list>

#include "Runtime/runtime.h"
#include "IOApi/Families/A7/CA7CardDevice.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {
constexpr uint32_t kWriteDoneBit = 31;
constexpr uint32_t kReadValidBit = 28;
constexpr uint32_t kOldCommandFlag = 0x10;
constexpr uint32_t kChipReadFlag = 0x80000000u;
// The older form polls the read-valid bit at most this many times.
constexpr int kOldReadPolls = 11;
}  // namespace

CSpiFlashAccessEx::CSpiFlashAccessEx(CA7CardDevice* device, CA7Fpga* fpga) : m_pDevice(device), m_pFpga(fpga) {}

uint32_t CSpiFlashAccessEx::fpga_version() const { return m_pFpga != nullptr ? m_pFpga->m_uiFpgaVersion : 0; }

uint32_t CSpiFlashAccessEx::map_register(uint32_t entry) const { return m_pFpga->m_FpgaAddressMap[entry]; }

// One unit is 10 microseconds, so Delay(10) waits 100.
void CSpiFlashAccessEx::Delay(uint32_t units) { delay_us(units * 10); }

uint32_t CSpiFlashAccessEx::SetRegisterBit(uint32_t reg, uint32_t bit, uint32_t level) {
  if (m_pFpga == nullptr) return 0;
  return m_pFpga->SetRegisterBit(reg, bit, level);
}

uint32_t CSpiFlashAccessEx::GetRegisterBit(uint32_t reg, uint32_t bit, uint32_t* level) {
  if (m_pFpga == nullptr) return 0;
  return m_pFpga->GetRegisterBit(reg, bit, level);
}

// The leading 0 makes sure the 1 is a rising edge even if the bit was left set.
void CSpiFlashAccessEx::pulse(uint32_t reg, uint32_t bit) {
  SetRegisterBit(reg, bit, 0);
  SetRegisterBit(reg, bit, 1);
  SetRegisterBit(reg, bit, 0);
}

// Callers check m_pFpga first, because map_register and the writes here use it directly.
void CSpiFlashAccessEx::run_chip_command(uint32_t word) {
  uint32_t value = word;
  m_pFpga->WriteRegister(map_register(spi_addr::kChipCommand), &value);
  const uint32_t control = map_register(spi_addr::kChipControl);
  // Writes the whole control register, not one bit, so its other bits become 0.
  for (uint32_t level : {0u, 1u, 0u}) {
    value = level;
    m_pFpga->WriteRegister(control, &value);
  }
  uint32_t status = 0;
  m_pFpga->ReadRegister(map_register(spi_addr::kChipStatus), &status);
  // Separates the start of the command from ReadChipRegister's fetch of the data register.
  Sleep(1);
}

bool CSpiFlashAccessEx::WriteChipRegister(uint32_t address, uint32_t value) {
  if (m_pFpga == nullptr || m_pDevice == nullptr) return false;
  if (fpga_version() >= kChipCommandPathVersion) {
    // Bit 31 stays 0 for a write: address 0x12 with value 0x34 gives 0x00120034.
    run_chip_command(((address & 0xFFF) << 16) + (value & 0xFFFF));
    return true;
  }
  // The address starts at bit 8, above the flag: 0x12 gives 0x1210.
  m_pDevice->SetGeneralRegister(kFixedCommand, (address << 8) | kOldCommandFlag);
  pulse(kFixedControl, 25);
  pulse(kFixedControl, 27);
  Delay(10);
  // Replaces the address in the same register, so the pulses above have to come first.
  m_pDevice->SetGeneralRegister(kFixedCommand, value);
  Delay(10);
  pulse(kFixedControl, 18);
  Delay(10);
  SetRegisterBit(kFixedControl, kWriteDoneBit, 0);
  SetRegisterBit(kFixedControl, kWriteDoneBit, 1);
  Delay(10);
  uint32_t status = 0;
  m_pDevice->GetGeneralRegister(kFixedStatus, &status);
  SetRegisterBit(kFixedControl, kWriteDoneBit, 0);
  // The status was sampled while control bit 31 was still high; lowering it earlier would change
  // what is tested.
  return (status >> kWriteDoneBit) & 1;
}

bool CSpiFlashAccessEx::ReadChipRegister(uint32_t address, uint32_t* value) {
  if (m_pFpga == nullptr || m_pDevice == nullptr || value == nullptr) return false;
  if (fpga_version() >= kChipCommandPathVersion) {
    // The low 16 bits of *value go out with the command, so the caller must set it before the
    // call. Address 0x12 with *value 0 gives 0x80120000.
    run_chip_command((((address & 0xFFF) << 16) + (*value & 0xFFFF)) | kChipReadFlag);
    uint32_t data = 0;
    m_pFpga->ReadRegister(map_register(spi_addr::kChipData), &data);
    *value = data;
    return true;
  }
  m_pDevice->SetGeneralRegister(kFixedCommand, (address << 8) | kOldCommandFlag);
  Delay(10);
  pulse(kFixedControl, 26);
  pulse(kFixedControl, 24);
  Delay(10);
  SetRegisterBit(kFixedControl, 30, 0);
  SetRegisterBit(kFixedControl, 30, 1);
  Delay(10);
  bool valid = false;
  // Each miss waits 100 microseconds, so eleven misses take about 1.1 ms; *value then keeps its
  // old content and the result is false.
  for (int poll = 0; poll < kOldReadPolls; ++poll) {
    uint32_t status = 0;
    m_pDevice->GetGeneralRegister(kFixedStatus, &status);
    if ((status >> kReadValidBit) & 1) {
      *value = 0;
      m_pDevice->GetGeneralRegister(kFixedData, value);
      valid = true;
      break;
    }
    Delay(10);
  }
  // Lowered on success and on timeout alike, so the next read can raise it again.
  SetRegisterBit(kFixedControl, 30, 0);
  return valid;
}

}  // namespace iosdk
