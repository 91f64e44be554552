#include "IOApi/Chips/CCs4265.h"

#include <initializer_list>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

constexpr uint8_t R_02_POWER_CONTROL = 0x02;  // bit 0: power down
constexpr uint8_t R_03_DAC_CONTROL = 0x03;
constexpr uint8_t R_04_ADC_CONTROL = 0x04;
constexpr uint8_t R_05_MCLK_FREQUENCY = 0x05;
constexpr uint8_t R_06_SIGNAL_SELECTION = 0x06;

// RegPairTable.
constexpr uint8_t kInitialTable[] = {0x00, 6,
    R_02_POWER_CONTROL, 0x0F,      // everything powered down while configuring
    R_03_DAC_CONTROL, 0x10,        // DAC: I2S, 24-bit
    R_04_ADC_CONTROL, 0x10,        // ADC: I2S, 24-bit, single speed
    R_05_MCLK_FREQUENCY, 0x00,     // MCLK divider 1
    R_06_SIGNAL_SELECTION, 0x00,   // serial data in to the DAC, no loopback
    R_02_POWER_CONTROL, 0x00,      // power up
};

}  // namespace

uint32_t CCs4265::s_test_value = 0;

CCs4265::CCs4265(IIC_Oper* iicOper) {
  m_pIicOper = iicOper;
  m_WriteAddress = kWriteAddress;
  m_ReadAddress = kReadAddress;
}

CCs4265::CCs4265(CA7Iic* a7Iic) {
  m_pA7Iic = a7Iic;
  m_WriteAddress = kWriteAddress;
  m_ReadAddress = kReadAddress;
}

uint32_t CCs4265::WriteRow(uint8_t /*device*/, uint32_t reg, uint32_t value) { return WriteRegister(reg, value); }

void CCs4265::Initial() { WritePairTable(*this, m_WriteAddress, kInitialTable); }

uint32_t CCs4265::ReadRegister(uint32_t reg, uint32_t* value) {
  uint8_t byte = 0;
  if (m_pIicOper != nullptr) {
    m_pIicOper->Read(m_ReadAddress, static_cast<uint8_t>(reg), &byte, 1);
  } else if (m_pA7Iic != nullptr) {
    m_pA7Iic->Read(m_ReadAddress, static_cast<uint8_t>(reg), &byte, 1);
  }
  *value = byte;
  return 1;
}

uint32_t CCs4265::WriteRegister(uint32_t reg, uint32_t value) {
  const uint8_t byte = static_cast<uint8_t>(value);
  if (m_pIicOper != nullptr) {
    m_pIicOper->Write(m_WriteAddress, static_cast<uint8_t>(reg), &byte, 1);
  } else if (m_pA7Iic != nullptr) {
    m_pA7Iic->Write(m_WriteAddress, static_cast<uint8_t>(reg), &byte, 1);
  }
  return 1;
}

uint32_t CCs4265::RegTest() {
  CString message;
  message.Format("CS4265 Wr %x error!!", m_WriteAddress);
  uint32_t kept = 0;
  ReadRegister(R_03_DAC_CONTROL, &kept);
  uint32_t result = 1;
  for (int round = 0; round < 100 && result != 0; ++round) {
    for (uint32_t value : {0x55u, 0xAAu}) {
      WriteRegister(R_03_DAC_CONTROL, value);
      uint32_t back = value ^ 0xFF;
      ReadRegister(R_03_DAC_CONTROL, &back);
      if (back != value) {
        AfxMessageBox(message);
        result = 0;
        break;
      }
    }
  }
  WriteRegister(R_03_DAC_CONTROL, kept);
  return result;
}

// The power register gets its value back on every exit, so the test never silences the codec.
uint32_t CCs4265::RegLogTest(uint32_t stopOnError, CString& text) {
  uint32_t kept = 0;
  ReadRegister(R_02_POWER_CONTROL, &kept);
  const uint8_t value = static_cast<uint8_t>(s_test_value);
  WriteRegister(R_02_POWER_CONTROL, value);
  uint32_t back = 0xAA;
  ReadRegister(R_02_POWER_CONTROL, &back);
  WriteRegister(R_02_POWER_CONTROL, kept);
  if (back != value) {
    text.Format("%02d-%02d %02d:%02d:%02d CS4265(0x9c) 地址0x%x读取与写入不一致,读取值:0x%x, 写入值:0x%x！\n", 0, 0, 0,
                0, 0, R_02_POWER_CONTROL, back, value);
    if (stopOnError != 0) return 0;
  }
  s_test_value++;
  return 1;
}

}  // namespace iosdk
