#include "IOApi/Chips/CAudioCodec34.h"

namespace iosdk {

namespace {

// Register bytes carry the codec's 7-bit register number shifted left (bit 0 is data bit 8).
constexpr uint8_t R_00_LEFT_LINE_IN = 0x00;
constexpr uint8_t R_02_RIGHT_LINE_IN = 0x02;
constexpr uint8_t R_08_ANALOG_PATH = 0x08;
constexpr uint8_t R_0A_DIGITAL_PATH = 0x0A;
constexpr uint8_t R_0C_POWER_DOWN = 0x0C;
constexpr uint8_t R_0E_INTERFACE_FORMAT = 0x0E;
constexpr uint8_t R_10_SAMPLING = 0x10;
constexpr uint8_t R_12_ACTIVE = 0x12;
constexpr uint8_t R_1E_RESET = 0x1E;

constexpr uint32_t kRows = 9;
// MapRegTable without header: {device, register, value}.
constexpr uint8_t kInitialTable[kRows * 3] = {
    CAudioCodec34::kAddress, R_1E_RESET, 0x00,             // reset
    CAudioCodec34::kAddress, R_00_LEFT_LINE_IN, 0x17,      // left line in 0 dB, unmuted
    CAudioCodec34::kAddress, R_02_RIGHT_LINE_IN, 0x17,     // right line in 0 dB, unmuted
    CAudioCodec34::kAddress, R_08_ANALOG_PATH, 0x08,       // line in to ADC, DAC selected
    CAudioCodec34::kAddress, R_0A_DIGITAL_PATH, 0x06,      // de-emphasis 48 kHz, soft mute off
    CAudioCodec34::kAddress, R_0C_POWER_DOWN, 0x00,        // everything powered
    CAudioCodec34::kAddress, R_0E_INTERFACE_FORMAT, 0x0A,  // I2S, 24-bit, slave
    CAudioCodec34::kAddress, R_10_SAMPLING, 0x00,          // normal mode, 48 kHz
    CAudioCodec34::kAddress, R_12_ACTIVE, 0x01,            // interface active
};

}  // namespace

CAudioCodec34::CAudioCodec34(CA7Iic* a7Iic) {
  m_pA7Iic = a7Iic;
  m_WriteAddress = kAddress;
  m_ReadAddress = kAddress;
}

uint32_t CAudioCodec34::WriteRow(uint8_t device, uint32_t reg, uint32_t value) {
  if (m_pA7Iic == nullptr) return 0;
  const uint8_t byte = static_cast<uint8_t>(value);
  return m_pA7Iic->Write(device, static_cast<uint8_t>(reg), &byte, 1);
}

void CAudioCodec34::Initial() {
  WriteMapTable(*this, kInitialTable, RowCount::kFixed, kRows, TablePauses{1, 1, 100});
}

uint32_t CAudioCodec34::SetSource(uint32_t /*kind*/) {
  Initial();
  return 1;
}

uint32_t CAudioCodec34::WriteRegister(uint32_t reg, uint32_t value) {
  if (m_pA7Iic == nullptr) return 0;
  WriteRow(m_ReadAddress, reg, value);
  return 1;
}

}  // namespace iosdk
