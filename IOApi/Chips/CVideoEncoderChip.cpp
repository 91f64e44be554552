/*
 * Routes register access for output-side chips to the bus masters stored by the constructors.
 * Writes try CGpioIicMaster, IIC_Oper and CA7Iic in that order, while reads skip the first of
 * these. SPI is the fallback of WriteRegister and ReadRegister only, used when no I2C master is
 * present. These register methods return 1 whatever the bus reports, so their result tells a
 * caller nothing about the transfer.
 */
#include "IOApi/Chips/CVideoEncoderChip.h"

#include "IOApi/Bus/CSpiFlashAccessEx.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Bus/CGpioIicMaster.h"
#include "IOApi/Bus/IIC_Oper.h"

namespace iosdk {

CVideoEncoderChip::CVideoEncoderChip(CGpioIicMaster* bus) : m_pIicBus(bus) {}
CVideoEncoderChip::CVideoEncoderChip(IIC_Oper* iicOper) : m_pIicOper(iicOper) {}
CVideoEncoderChip::CVideoEncoderChip(CA7Iic* a7Iic) : m_pA7Iic(a7Iic) {}
CVideoEncoderChip::CVideoEncoderChip(CSpiFlashAccessEx* spi) : m_pSpi(spi) {}
CVideoEncoderChip::CVideoEncoderChip(CFpgaBase* /*fpga*/, CA7Iic* a7Iic, CSpiFlashAccessEx* spi,
                                     uint32_t /*channel*/)
    : m_pA7Iic(a7Iic), m_pSpi(spi) {}

uint32_t CVideoEncoderChip::write_byte(uint8_t device, uint8_t reg, uint8_t value) {
  if (m_pIicBus != nullptr) return m_pIicBus->WriteRegisters(device, reg, &value, 1);
  if (m_pIicOper != nullptr) return m_pIicOper->Write(device, reg, &value, 1);
  if (m_pA7Iic != nullptr) return m_pA7Iic->Write(device, reg, &value, 1);
  return 0;
}

// The encoder reads only over IIC_Oper and the A7 master.
uint32_t CVideoEncoderChip::read_byte(uint8_t device, uint8_t reg, uint8_t* value) {
  if (m_pIicOper != nullptr) return m_pIicOper->Read(device, reg, value, 1);
  if (m_pA7Iic != nullptr) return m_pA7Iic->Read(device, reg, value, 1);
  return 0;
}

uint32_t CVideoEncoderChip::WriteRegister(uint32_t reg, uint32_t value) {
  if (m_pIicBus != nullptr || m_pIicOper != nullptr || m_pA7Iic != nullptr) {
    // Register and value are cut to 8 bits for I2C; the SPI branch passes them whole.
    write_byte(m_WriteAddress, static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
  } else if (m_pSpi != nullptr) {
    m_pSpi->WriteChipRegister(reg, value);
  }
  return 1;
}

uint32_t CVideoEncoderChip::ReadRegister(uint32_t reg, uint32_t* value) {
  // Stays 0 for an object holding only m_pIicBus, which can write but not read.
  uint32_t result = 0;
  if (m_pIicOper != nullptr || m_pA7Iic != nullptr) {
    uint8_t byte = 0;
    read_byte(m_ReadAddress, static_cast<uint8_t>(reg), &byte);
    result = byte;
  } else if (m_pIicBus == nullptr && m_pSpi != nullptr) {
    // Only the low 16 bits of the SPI word reach the caller: 0x12345678 becomes 0x5678.
    uint32_t word = 0;
    m_pSpi->ReadChipRegister(reg, &word);
    result = word & 0xFFFF;
  }
  *value = result;
  return 1;
}

uint32_t CVideoEncoderChip::WriteDeviceRegister(uint32_t device, uint32_t reg, uint32_t value) {
  write_byte(static_cast<uint8_t>(device), static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
  return 1;
}

uint32_t CVideoEncoderChip::ReadDeviceRegister(uint32_t device, uint32_t reg, uint32_t* value) {
  // Starting from 0 gives the caller a defined value when no readable I2C master exists.
  uint8_t byte = 0;
  read_byte(static_cast<uint8_t>(device), static_cast<uint8_t>(reg), &byte);
  *value = byte;
  return 1;
}

}  // namespace iosdk
