#include "IOApi/Chips/CGenlock1983.h"

#include <initializer_list>

#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Bus/IIC_Oper.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

constexpr uint8_t R_02_STATUS = 0x02;          // bit 0 or 4: reference present
constexpr uint8_t R_05_LOCK_MODE = 0x05;       // 0x2F genlock on, 0x27 off
constexpr uint8_t R_07_REFERENCE_FORMAT = 0x07;
constexpr uint8_t R_09_CLOCK_CHOICE = 0x09;    // 0x12 integer rates and 25/50, 0x13 the 1000/1001 rates
constexpr uint8_t R_0A_CLOCK_SETUP = 0x0A;
constexpr uint8_t R_0C_SETUP = 0x0C;
constexpr uint8_t R_0E_SETUP = 0x0E;
constexpr uint8_t R_10_SETUP = 0x10;
constexpr uint8_t R_11_OUTPUT = 0x11;
constexpr uint8_t R_19_SETUP = 0x19;
constexpr uint8_t R_1A_FREE_RUN = 0x1A;        // 0x00 genlock on, 0x03 off
constexpr uint8_t R_1D_SETUP = 0x1D;
constexpr uint8_t R_30_TEST = 0x30;
constexpr uint8_t R_34_REFERENCE_INPUT = 0x34;

constexpr uint8_t kGenlockOn = 0x2F;
constexpr uint8_t kGenlockOff = 0x27;
constexpr uint8_t kIntegerClock = 0x12;
constexpr uint8_t kFractionalClock = 0x13;

// RegPairTable.
constexpr uint8_t kInitialTable[] = {0x00, 7,
    R_05_LOCK_MODE, 0x80,          // reset the lock logic
    R_34_REFERENCE_INPUT, 0x30,    // reference input select
    R_05_LOCK_MODE, kGenlockOff,   // free running
    R_09_CLOCK_CHOICE, kIntegerClock,
    R_11_OUTPUT, 0x24,             // clock outputs on
    R_1A_FREE_RUN, 0x03,           // free-run clock source
    R_0A_CLOCK_SETUP, 0x0E,        // clock set-up
};

constexpr uint8_t kLogTestRegisters[] = {R_0A_CLOCK_SETUP, R_19_SETUP, R_1D_SETUP, R_0C_SETUP,
                                         R_0E_SETUP,       R_10_SETUP, R_30_TEST};

}  // namespace

uint8_t CGenlock1983::s_test_value = 0;

CGenlock1983::CGenlock1983(IIC_Oper* iicOper) : CVideoDecoderChip(iicOper) {
  m_WriteAddress = kWriteAddress;
  m_ReadAddress = kReadAddress;
}

CGenlock1983::CGenlock1983(CA7Iic* a7Iic) : CVideoDecoderChip(a7Iic) {
  m_WriteAddress = kWriteAddress;
  m_ReadAddress = kReadAddress;
}

void CGenlock1983::write(uint8_t reg, uint8_t value) {
  if (m_pIicOper != nullptr) {
    m_pIicOper->Write(m_WriteAddress, reg, &value, 1);
  } else if (m_pA7Iic != nullptr) {
    m_pA7Iic->Write(m_WriteAddress, reg, &value, 1);
  }
}

uint8_t CGenlock1983::read(uint8_t reg, uint8_t preset) {
  uint8_t value = preset;
  if (m_pIicOper != nullptr) {
    m_pIicOper->Read(m_ReadAddress, reg, &value, 1);
  } else if (m_pA7Iic != nullptr) {
    m_pA7Iic->Read(m_ReadAddress, reg, &value, 1);
  }
  return value;
}

uint32_t CGenlock1983::WriteRow(uint8_t /*device*/, uint32_t reg, uint32_t value) {
  write(static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
  return 1;
}

void CGenlock1983::Initial() { WritePairTable(*this, m_WriteAddress, kInitialTable); }

uint32_t CGenlock1983::IsSignalPresent() { return (read(R_02_STATUS) & 0x11) != 0 ? 1 : 0; }

void CGenlock1983::EnableGenlockOutput() {
  write(R_05_LOCK_MODE, kGenlockOn);
  write(R_1A_FREE_RUN, 0x00);
}

void CGenlock1983::DisableGenlockOutput() {
  write(R_05_LOCK_MODE, kGenlockOff);
  write(R_1A_FREE_RUN, 0x03);
}

void CGenlock1983::GetGenlockState(uint32_t* state) {
  const uint8_t mode = read(R_05_LOCK_MODE);
  *state = mode == kGenlockOff ? 0 : mode == kGenlockOn ? 1 : kUnknownState;
}

void CGenlock1983::integer_clock() { write(R_09_CLOCK_CHOICE, kIntegerClock); }
void CGenlock1983::fractional_clock() { write(R_09_CLOCK_CHOICE, kFractionalClock); }

void CGenlock1983::SetModePal() {
  write(R_07_REFERENCE_FORMAT, 0x01);
  integer_clock();
}

void CGenlock1983::SetModeNtsc() {
  write(R_07_REFERENCE_FORMAT, 0x00);
  integer_clock();
}

void CGenlock1983::SetMode1080i50() {
  write(R_07_REFERENCE_FORMAT, 0x16);
  integer_clock();
}

uint32_t CGenlock1983::SetVideoMode(uint32_t mode) {
  switch (mode) {
    case 0: SetModeNtsc(); break;
    case 1: SetModePal(); break;
    case 9: SetMode720p2398(); break;
    case 10: SetMode720p24(); break;
    case 11: SetMode720p25(); break;
    case 12: SetMode720p30(); break;
    case 13: SetMode720p2997(); break;
    case 14: SetMode720p50(); break;
    case 15: SetMode720p60(); break;
    case 16: SetMode720p5994(); break;
    case 30: SetMode1080p25(); break;
    case 31: SetMode1080i50(); break;
    case 32: SetMode1080i60(); break;
    case 33: SetMode1080i5994(); break;
    case 34: case 42: case 44: SetMode1080p30(); break;
    case 35: case 43: SetMode1080p2997(); break;
    case 36: SetMode1080p24(); break;
    case 37: SetMode1080p2398(); break;
    default: break;
  }
  return 0;
}

uint32_t CGenlock1983::RegTest() {
  if (!has_bus()) return 1;
  CString message;
  message.Format("1983 Wr %x error!!", m_WriteAddress);
  const uint8_t kept = read(R_30_TEST);
  uint32_t result = 1;
  for (int round = 0; round < 100 && result != 0; ++round) {
    for (uint8_t value : {uint8_t{0x55}, uint8_t{0xAA}}) {
      write(R_30_TEST, value);
      if (read(R_30_TEST, static_cast<uint8_t>(value ^ 0xFF)) != value) {
        AfxMessageBox(message);
        result = 0;
        break;
      }
    }
  }
  write(R_30_TEST, kept);
  return result;
}

uint32_t CGenlock1983::RegLogTest(uint32_t stopOnError, CString& text) {
  if (!has_bus()) {
    s_test_value++;
    return 1;
  }
  constexpr size_t kCount = sizeof kLogTestRegisters;
  uint8_t kept[kCount];
  for (size_t i = 0; i < kCount; ++i) kept[i] = read(kLogTestRegisters[i]);
  auto restore = [&] {
    for (size_t i = 0; i < kCount; ++i) write(kLogTestRegisters[i], kept[i]);
  };
  const uint8_t value = s_test_value;
  for (uint8_t reg : kLogTestRegisters) {
    write(reg, value);
    const uint8_t back = read(reg, 0xAA);
    if (back == value) continue;
    text.Format("%02d-%02d %02d:%02d:%02d 1983(0xce) 地址0x%x读取与写入不一致,读取值:0x%x, 写入值:0x%x！\n", 0, 0, 0, 0,
                0, reg, back, value);
    if (FILE* file = fopen("c:/1983_IIC_Error.txt", "a+")) fclose(file);
    if (stopOnError != 0) {
      restore();
      return 0;
    }
  }
  restore();
  s_test_value++;
  return 1;
}

}  // namespace iosdk
