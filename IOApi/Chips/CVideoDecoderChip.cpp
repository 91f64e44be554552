/*
 * Routes register access for input-side chips to the bus masters the object was built with, and
 * reads lock, stability and video mode from a channel's FPGA block. A constructor stores only the
 * pointers it is given, and the null ones select the path in later calls. I2C masters are tried in
 * the order CGpioIicMaster, IIC_Oper, CA7Iic; SPI serves only WriteRegister and ReadRegister, and
 * only when no I2C master is set. The FPGA queries depend on m_pFpga alone. The destructor deletes
 * no master, so they must outlive the chip.
 */
#include "IOApi/Chips/CVideoDecoderChip.h"

#include <cstddef>

#include "IOApi/Bus/CSpiFlashAccessEx.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Bus/CFpgaBase.h"
#include "IOApi/Bus/CGpioIicMaster.h"
#include "IOApi/Bus/IIC_Oper.h"

namespace iosdk {

CVideoDecoderChip::CVideoDecoderChip(CGpioIicMaster* bus) : m_pIicBus(bus) {}
CVideoDecoderChip::CVideoDecoderChip(IIC_Oper* iicOper) : m_pIicOper(iicOper) {}
CVideoDecoderChip::CVideoDecoderChip(CA7Iic* a7Iic) : m_pA7Iic(a7Iic) {}
CVideoDecoderChip::CVideoDecoderChip(CSpiFlashAccessEx* spi) : m_pSpi(spi) {}

// The three register addresses move together by the channel stride: channel 2 gives base 0x6300,
// status 0x6304 and control 0x6308.
CVideoDecoderChip::CVideoDecoderChip(CFpgaBase* fpga, CA7Iic* a7Iic, CSpiFlashAccessEx* spi, uint32_t channel)
    : m_BaseRegister(decoder_block::kBase + decoder_block::kChannelStride * channel),
      m_StatusRegister(decoder_block::kStatus + decoder_block::kChannelStride * channel),
      m_ControlRegister(decoder_block::kControl + decoder_block::kChannelStride * channel),
      m_pA7Iic(a7Iic),
      m_pSpi(spi),
      m_pFpga(fpga) {}

// Passes the master's own result back; the register methods below drop it, while ModifyRegister
// returns it.
uint32_t CVideoDecoderChip::write_byte(uint8_t device, uint8_t reg, uint8_t value) {
  if (m_pIicBus != nullptr) return m_pIicBus->WriteRegisters(device, reg, &value, 1);
  if (m_pIicOper != nullptr) return m_pIicOper->Write(device, reg, &value, 1);
  if (m_pA7Iic != nullptr) return m_pA7Iic->Write(device, reg, &value, 1);
  return 0;
}

uint32_t CVideoDecoderChip::read_byte(uint8_t device, uint8_t reg, uint8_t* value) {
  if (m_pIicBus != nullptr) return m_pIicBus->ReadRegisters(device, reg, value, 1);
  if (m_pIicOper != nullptr) return m_pIicOper->Read(device, reg, value, 1);
  if (m_pA7Iic != nullptr) return m_pA7Iic->Read(device, reg, value, 1);
  return 0;
}

// Only the FPGA form has a decoder block; every other form answers 0 without touching anything.
uint32_t CVideoDecoderChip::GetLockStatus() {
  if (m_pFpga == nullptr) return 0;
  uint32_t bit = 0;
  // A failed bit read counts as unlocked.
  if (m_pFpga->GetRegisterBit(m_StatusRegister, decoder_block::kLockBit, &bit) == 0) return 0;
  return bit;
}

namespace {

// SDK video mode of an SDI receiver's format and picture-rate codes; false when there is none.
bool sdi_mode(uint32_t format, uint32_t rate, bool interlaced, uint32_t* mode) {
  struct Row {
    uint8_t rate, progressive, interlace;
  };
  // 1080-line formats (0, 16) by rate code; the interlace bit decides only rates 5-7.
  static constexpr Row k1080[] = {{2, 37, 37}, {3, 36, 36}, {5, 30, 31}, {6, 35, 33},
                                  {7, 34, 32}, {9, 42, 42}, {10, 43, 43}, {11, 44, 44}};
  static constexpr Row k720[] = {{2, 9, 9},   {3, 10, 10}, {5, 11, 11}, {6, 13, 13},
                                 {7, 12, 12}, {9, 14, 14}, {10, 16, 16}, {11, 15, 15}};
  // Formats 8 and 9 map straight to modes 0 and 1, whatever the rate and interlace bit.
  if (format == 8 || format == 9) {
    *mode = format - 8;
    return true;
  }
  const Row* rows = format == 0 || format == 16 ? k1080 : format == 1 ? k720 : nullptr;
  if (rows == nullptr) return false;
  // The bound is the row count of both tables, so adding or removing a row means changing it too.
  // Rate codes without a row, such as 4 and 8, fall through to false.
  for (size_t i = 0; i < 8; ++i) {
    if (rows[i].rate != rate) continue;
    *mode = interlaced ? rows[i].interlace : rows[i].progressive;
    return true;
  }
  return false;
}

}  // namespace

// Status 0x00050011 has the lock and interlace bits set, format 0 and rate 5, so the mode is 31;
// with the interlace bit clear it would be 30.
uint32_t CVideoDecoderChip::GetSdiVideoMode(uint32_t* mode) {
  if (m_pFpga == nullptr) return 0;
  uint32_t status = 0;
  // All fields are cut from this one read, so lock, format and rate belong to the same moment.
  m_pFpga->ReadRegister(m_StatusRegister, &status);
  if ((status >> decoder_block::kLockBit & 1) == 0) return 0;
  const uint32_t format = status >> decoder_block::kFormatShift & 0xFF;
  const uint32_t rate = status >> decoder_block::kRateShift & 0xFF;
  const bool interlaced = (status >> decoder_block::kInterlaceBit & 1) != 0;
  uint32_t found = 0;
  if (!sdi_mode(format, rate, interlaced, &found)) return 0;
  *mode = found;
  return 1;
}

uint32_t CVideoDecoderChip::SetLockIndicator(uint32_t state) {
  if (m_pFpga == nullptr) return 0;
  return m_pFpga->SetRegisterBit(m_ControlRegister, decoder_block::kLockIndicatorBit, state);
}

uint32_t CVideoDecoderChip::IsInputStable() {
  if (m_pFpga == nullptr) return 0;
  // Ten reads in a row, without a pause between them, must all show the bit set; the first clear
  // bit or failed read ends the test with 0.
  for (int i = 0; i < 10; ++i) {
    uint32_t bit = 0;
    if (m_pFpga->GetRegisterBit(m_StatusRegister, decoder_block::kStableBit, &bit) == 0 || bit == 0) return 0;
  }
  return 1;
}

uint32_t CVideoDecoderChip::WriteRegister(uint32_t reg, uint32_t value) {
  if (m_pIicBus != nullptr || m_pIicOper != nullptr || m_pA7Iic != nullptr) {
    // I2C carries 8-bit registers and values, so higher bits are cut off: register 0x123 goes out
    // as 0x23. The SPI branch passes both words whole.
    write_byte(m_WriteAddress, static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
  } else if (m_pSpi != nullptr) {
    m_pSpi->WriteChipRegister(reg, value);
  }
  return 1;
}

// The result is 8 bits wide over I2C, 16 bits over SPI and 0 without a bus; the return is 1 in
// each case.
uint32_t CVideoDecoderChip::ReadRegister(uint32_t reg, uint32_t* value) {
  uint32_t result = 0;
  if (m_pIicBus != nullptr || m_pIicOper != nullptr || m_pA7Iic != nullptr) {
    uint8_t byte = 0;
    read_byte(m_ReadAddress, static_cast<uint8_t>(reg), &byte);
    result = byte;
  } else if (m_pSpi != nullptr) {
    uint32_t word = 0;
    m_pSpi->ReadChipRegister(reg, &word);
    result = word & 0xFFFF;
  }
  *value = result;
  return 1;
}

// Takes the device address from the caller instead of m_WriteAddress. An object with only an SPI
// master writes nothing here and still returns 1.
uint32_t CVideoDecoderChip::WriteDeviceRegister(uint32_t device, uint32_t reg, uint32_t value) {
  write_byte(static_cast<uint8_t>(device), static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
  return 1;
}

uint32_t CVideoDecoderChip::ReadDeviceRegister(uint32_t device, uint32_t reg, uint32_t* value) {
  uint8_t byte = 0;
  read_byte(static_cast<uint8_t>(device), static_cast<uint8_t>(reg), &byte);
  *value = byte;
  return 1;
}

// Without an I2C bus nothing is read or written and the answer is 0.
uint32_t CVideoDecoderChip::ModifyRegister(uint8_t writeDevice, uint8_t readDevice, uint8_t reg, uint8_t* value,
                                           uint8_t shift, uint8_t width) {
  if (m_pIicBus == nullptr && m_pIicOper == nullptr && m_pA7Iic == nullptr) return 0;
  uint8_t old = 0;
  read_byte(readDevice, reg, &old);
  // With old 0xA5, value 3, shift 2 and width 2, the mask is 0x03, the field 0x0C and the byte
  // written 0xAD. A shift of 8 or more leaves the field empty, so the old byte is written back as
  // read.
  const uint8_t mask = static_cast<uint8_t>(width >= 8 ? 0xFF : (1u << width) - 1);
  const uint8_t field = static_cast<uint8_t>(shift >= 8 ? 0 : (mask << shift));
  const uint8_t bits = static_cast<uint8_t>(shift >= 8 ? 0 : ((*value & mask) << shift));
  const uint8_t updated = static_cast<uint8_t>((old & ~field) | bits);
  return write_byte(writeDevice, reg, updated);
}

}  // namespace iosdk
