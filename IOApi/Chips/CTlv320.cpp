#include "IOApi/Chips/CTlv320.h"

#include <initializer_list>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

constexpr uint8_t R_01_RESET = 0x01;
constexpr uint8_t R_07_DATA_PATH = 0x07;
constexpr uint8_t R_09_INTERFACE = 0x09;
constexpr uint8_t R_0F_LEFT_PGA = 0x0F;
constexpr uint8_t R_10_RIGHT_PGA = 0x10;
constexpr uint8_t R_11_MIC3_LEFT = 0x11;
constexpr uint8_t R_12_MIC3_RIGHT = 0x12;
constexpr uint8_t R_13_LINE1L_LEFT_ADC = 0x13;
constexpr uint8_t R_16_LINE1R_RIGHT_ADC = 0x16;
constexpr uint8_t R_19_MICBIAS = 0x19;
constexpr uint8_t R_24_ADC_FLAGS = 0x24;

// RegPairTable: the first table (line inputs).
constexpr uint8_t kFirstTable[] = {0x00, 11,
    R_01_RESET, 0x80,              // software reset
    R_07_DATA_PATH, 0x00,          // fs 48 kHz, data paths off
    R_09_INTERFACE, 0x20,          // I2S, 24-bit
    R_19_MICBIAS, 0x80,            // mic bias 2.0 V
    R_11_MIC3_LEFT, 0x1F,          // MIC3L to the left ADC at 0 dB, MIC3R not routed
    R_12_MIC3_RIGHT, 0xF1,         // MIC3 to right ADC off
    R_13_LINE1L_LEFT_ADC, 0xFC,    // LINE1L to left ADC, ADC powered
    R_16_LINE1R_RIGHT_ADC, 0xFC,   // LINE1R to right ADC, ADC powered
    R_0F_LEFT_PGA, 0x00,           // left PGA 0 dB, unmuted
    R_10_RIGHT_PGA, 0x00,          // right PGA 0 dB, unmuted
    R_24_ADC_FLAGS, 0xCC,          // ADC flag setting
};
// The second table (input kind 2: microphone inputs).
constexpr uint8_t kSecondTable[] = {0x00, 11,
    R_01_RESET, 0x80,              // software reset
    R_07_DATA_PATH, 0x00,          // fs 48 kHz, data paths off
    R_09_INTERFACE, 0x20,          // I2S, 24-bit
    R_19_MICBIAS, 0x80,            // mic bias 2.0 V
    R_11_MIC3_LEFT, 0xFF,          // MIC3 not routed to the left ADC
    R_12_MIC3_RIGHT, 0xFF,         // MIC3 not routed to the right ADC
    R_13_LINE1L_LEFT_ADC, 0x0C,    // LINE1L not routed, ADC powered
    R_16_LINE1R_RIGHT_ADC, 0x0C,   // LINE1R not routed, ADC powered
    R_0F_LEFT_PGA, 0x00,           // left PGA 0 dB, unmuted
    R_10_RIGHT_PGA, 0x00,          // right PGA 0 dB, unmuted
    R_24_ADC_FLAGS, 0xCC,          // ADC flag setting
};

constexpr TablePauses kOneMsPerRow{1, 0, 0};

}  // namespace

CTlv320::CTlv320(CA7Iic* a7Iic) {
  m_pA7Iic = a7Iic;
  m_WriteAddress = kAddress;
  m_ReadAddress = kAddress;
}

uint32_t CTlv320::WriteRow(uint8_t device, uint32_t reg, uint32_t value) {
  if (m_pA7Iic == nullptr) return 0;
  const uint8_t byte = static_cast<uint8_t>(value);
  return m_pA7Iic->Write(device, static_cast<uint8_t>(reg), &byte, 1);
}

void CTlv320::Initial() { WritePairTable(*this, m_WriteAddress, kFirstTable, kOneMsPerRow); }

uint32_t CTlv320::SetSource(uint32_t kind) {
  if (kind == 2) {
    WritePairTable(*this, m_WriteAddress, kSecondTable, kOneMsPerRow);
  } else {
    Initial();
  }
  return 1;
}

uint32_t CTlv320::ReadRegister(uint32_t reg, uint32_t* value) {
  if (m_pA7Iic == nullptr) return 0;
  uint8_t byte = static_cast<uint8_t>(*value);
  m_pA7Iic->Read(m_ReadAddress, static_cast<uint8_t>(reg), &byte, 1);
  *value = (*value & ~0xFFu) | byte;
  return 1;
}

uint32_t CTlv320::WriteRegister(uint32_t reg, uint32_t value) {
  if (m_pA7Iic == nullptr) return 0;
  WriteRow(m_WriteAddress, reg, value);
  return 1;
}

// Register 9 gets its value back on every exit.
uint32_t CTlv320::RegTest() {
  constexpr uint32_t kTestRegister = R_09_INTERFACE;
  CString message;
  message.Format("TLV320 Wr %x error!!", m_WriteAddress);
  uint32_t kept = 0;
  ReadRegister(kTestRegister, &kept);
  uint32_t result = 1;
  for (int round = 0; round < 100 && result != 0; ++round) {
    for (uint32_t value : {0x55u, 0xAAu}) {
      WriteRegister(kTestRegister, value);
      uint32_t back = value ^ 0xFF;
      ReadRegister(kTestRegister, &back);
      if (back != value) {
        AfxMessageBox(message);
        result = 0;
        break;
      }
    }
  }
  WriteRegister(kTestRegister, kept);
  return result;
}

}  // namespace iosdk
