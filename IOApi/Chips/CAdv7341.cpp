/*
 * Programs an ADV7341 video encoder over I2C by replaying constant register tables. Each mode
 * setter passes its table through write_table to WritePairTable, which sends the rows back through
 * the object's WriteRow and on to the base class's register write. Every table resets the chip
 * first, so an output selection has to follow the mode call or the reset undoes it. The two
 * register tests write patterns to live registers and then put the earlier contents back; one of
 * them takes its pattern from a counter shared by all objects.
 */
#include "IOApi/Chips/CAdv7341.h"

#include <array>

namespace iosdk {

namespace {

// 0x56 and 0x57 are the 7-bit I2C address 0x2B shifted left by one, with the low bit set for a
// read.
constexpr uint8_t kWriteAddress = 0x56;
constexpr uint8_t kReadAddress = 0x57;

constexpr uint8_t R_00_POWER = 0x00;           // DACs and PLL power
constexpr uint8_t R_01_MODE_SELECT = 0x01;     // 0x00 SD, 0x30 HD
constexpr uint8_t R_17_SOFTWARE_RESET = 0x17;
constexpr uint8_t R_30_HD_MODE = 0x30;         // HD standard
constexpr uint8_t R_31_HD_MODE_2 = 0x31;
constexpr uint8_t R_33_HD_MODE_4 = 0x33;
constexpr uint8_t R_80_SD_MODE = 0x80;         // 0x10 NTSC, 0x11 PAL
constexpr uint8_t R_82_SD_OUTPUT = 0x82;       // output configuration
constexpr uint8_t R_87_SD_MODE_6 = 0x87;       // also the self-test register
constexpr uint8_t R_88_SD_MODE_7 = 0x88;
constexpr uint8_t R_8C_FSC_0 = 0x8C;           // subcarrier frequency word, low byte first
constexpr uint8_t R_8D_FSC_1 = 0x8D;
constexpr uint8_t R_8E_FSC_2 = 0x8E;
constexpr uint8_t R_8F_FSC_3 = 0x8F;

constexpr uint8_t kCompositeOutput = 0xCB;
constexpr uint8_t kComponentOutput = 0xC9;

// 11 rows each.
constexpr uint8_t kPalTable[] = {0x00, 11,
    R_17_SOFTWARE_RESET, 0x02,
    R_00_POWER, 0xFC,                // all DACs on
    R_01_MODE_SELECT, 0x00,          // SD
    R_80_SD_MODE, 0x11,              // PAL B/D/G/H/I
    R_82_SD_OUTPUT, 0xC1,            // CVBS and Y/C, pedestal off
    R_87_SD_MODE_6, 0x20,
    R_88_SD_MODE_7, 0x10,            // 8-bit input
    R_8C_FSC_0, 0xCB,                // 4.43 MHz subcarrier
    R_8D_FSC_1, 0x8A,
    R_8E_FSC_2, 0x09,
    R_8F_FSC_3, 0x2A,
};
// The four subcarrier bytes, read from 0x8F down to 0x8C, form 0x21F07C1F; divided by 2^32 and
// multiplied by a 27 MHz clock, that is about 3.5795 MHz. The PAL bytes form 0x2A098ACB, about
// 4.4336 MHz by the same sum.
constexpr uint8_t kNtscTable[] = {0x00, 11,
    R_17_SOFTWARE_RESET, 0x02,
    R_00_POWER, 0xFC,                // all DACs on
    R_01_MODE_SELECT, 0x00,          // SD
    R_80_SD_MODE, 0x10,              // NTSC
    R_82_SD_OUTPUT, 0xC9,            // YPrPb, pedestal off
    R_87_SD_MODE_6, 0x20,
    R_88_SD_MODE_7, 0x10,            // 8-bit input
    R_8C_FSC_0, 0x1F,                // 3.58 MHz subcarrier
    R_8D_FSC_1, 0x7C,
    R_8E_FSC_2, 0xF0,
    R_8F_FSC_3, 0x21,
};

// HD tables, 6 rows each, differing only in the standard (register 0x30).
using HdTable = std::array<uint8_t, 2 + 2 * 6>;
// The row count in the header and the 6 in HdTable's size have to change together with the rows.
// An initializer shorter than the array compiles and leaves zero bytes at the end.
constexpr HdTable hd_table(uint8_t standard) {
  return {0x00, 6,
          R_17_SOFTWARE_RESET, 0x02,
          R_00_POWER, 0x1C,        // HD DACs on
          R_01_MODE_SELECT, 0x30,  // HD, 4:2:2 input
          R_30_HD_MODE, standard,
          R_31_HD_MODE_2, 0x01,    // pixel data valid
          R_33_HD_MODE_4, 0x6C};
}
constexpr HdTable k1080i60 = hd_table(0x6C);
constexpr HdTable k1080i50 = hd_table(0x74);
constexpr HdTable k1080p30 = hd_table(0x7C);
constexpr HdTable k1080p25 = hd_table(0x84);
constexpr HdTable k1080p24 = hd_table(0x8C);
constexpr HdTable k720p60 = hd_table(0x2C);
constexpr HdTable k720p50 = hd_table(0x34);
constexpr HdTable k720p30 = hd_table(0x3C);
constexpr HdTable k720p25 = hd_table(0x44);
constexpr HdTable k720p24 = hd_table(0x4C);

constexpr uint8_t kLogTestRegisters[] = {0xA0, 0xA1, 0x9C, 0x9D, 0x9E, 0x9F, R_87_SD_MODE_6};

}  // namespace

uint32_t CAdv7341::s_test_value = 0;

CAdv7341::CAdv7341(IIC_Oper* iicOper) : CVideoEncoderChip(iicOper) {
  m_WriteAddress = kWriteAddress;
  m_ReadAddress = kReadAddress;
}

CAdv7341::CAdv7341(CA7Iic* a7Iic) : CVideoEncoderChip(a7Iic) {
  m_WriteAddress = kWriteAddress;
  m_ReadAddress = kReadAddress;
}

// RegisterSink is a private base, so only code inside the class can hand the object to
// WritePairTable.
uint32_t CAdv7341::WriteRow(uint8_t device, uint32_t reg, uint32_t value) {
  return WriteDeviceRegister(device, reg, value);
}

uint32_t CAdv7341::write_table(const uint8_t* table) {
  WritePairTable(*this, m_WriteAddress, table);
  return 1;
}

// Because value starts at zero, a read that stores nothing comes back as 0.
uint8_t CAdv7341::read(uint8_t reg) {
  uint32_t value = 0;
  ReadDeviceRegister(m_ReadAddress, reg, &value);
  return static_cast<uint8_t>(value);
}

uint32_t CAdv7341::SetModePal() { return write_table(kPalTable); }
uint32_t CAdv7341::SetModeNtsc() { return write_table(kNtscTable); }
uint32_t CAdv7341::SetMode1080i60() { return write_table(k1080i60.data()); }
uint32_t CAdv7341::SetMode1080i50() { return write_table(k1080i50.data()); }
uint32_t CAdv7341::SetMode1080p30() { return write_table(k1080p30.data()); }
uint32_t CAdv7341::SetMode1080p25() { return write_table(k1080p25.data()); }
uint32_t CAdv7341::SetMode1080p24() { return write_table(k1080p24.data()); }
uint32_t CAdv7341::SetMode720p60() { return write_table(k720p60.data()); }
uint32_t CAdv7341::SetMode720p50() { return write_table(k720p50.data()); }
uint32_t CAdv7341::SetMode720p30() { return write_table(k720p30.data()); }
uint32_t CAdv7341::SetMode720p25() { return write_table(k720p25.data()); }
uint32_t CAdv7341::SetMode720p24() { return write_table(k720p24.data()); }

// Paired numbers share one table: 36 and 37 both end in SetMode1080p24, so the chip is programmed
// identically for either.
uint32_t CAdv7341::SetVideoMode(uint32_t mode) {
  switch (mode) {
    case 0: SetModeNtsc(); break;
    case 1: SetModePal(); break;
    case 10: SetMode720p24(); break;
    case 11: SetMode720p25(); break;
    case 12: case 13: SetMode720p30(); break;
    case 14: SetMode720p50(); break;
    case 15: case 16: SetMode720p60(); break;
    case 30: SetMode1080p25(); break;
    case 31: SetMode1080i50(); break;
    case 32: case 33: SetMode1080i60(); break;
    case 34: case 35: SetMode1080p30(); break;
    case 36: case 37: SetMode1080p24(); break;
    default: break;
  }
  return 1;
}

// Composite and Y/C share one configuration byte, so SelectYcOutput leaves the chip in the same
// state. Only 0x82 changes here; a later SetModePal or SetModeNtsc replaces it with 0xC1 or 0xC9.
uint32_t CAdv7341::SelectCvbsOutput() {
  write(R_82_SD_OUTPUT, kCompositeOutput);
  return 1;
}

uint32_t CAdv7341::SelectYcOutput() {
  write(R_82_SD_OUTPUT, kCompositeOutput);
  return 1;
}

uint32_t CAdv7341::SelectYuvOutput() {
  write(R_82_SD_OUTPUT, kComponentOutput);
  return 1;
}

// Register 0x87 gets its value back on every exit. The first pattern reads back at the read
// address, the second through the encoder's own read.
uint32_t CAdv7341::RegTest() {
  const uint8_t kept = read(R_87_SD_MODE_6);
  CString message;
  message.Format("adv7341 Wr %x error!!", m_WriteAddress);
  uint32_t result = 1;
  // 0x55 and 0xAA are complements, so a full round drives each bit both high and low. A mismatch
  // clears result, which ends the loop after a single message box.
  for (int round = 0; round < 100 && result != 0; ++round) {
    write(R_87_SD_MODE_6, 0x55);
    // Preset to the complement of the pattern, so a read that stores nothing counts as a mismatch.
    uint32_t back = 0xAA;
    ReadDeviceRegister(m_ReadAddress, R_87_SD_MODE_6, &back);
    if (back == 0x55) {
      write(R_87_SD_MODE_6, 0xAA);
      back = 0x55;
      ReadRegister(R_87_SD_MODE_6, &back);
      if (back == 0xAA) continue;
    }
    AfxMessageBox(message);
    result = 0;
  }
  write(R_87_SD_MODE_6, kept);
  return result;
}

// Every listed register gets its value back on every exit.
uint32_t CAdv7341::RegLogTest(uint32_t stopOnError, CString& text) {
  // Only the low byte of the counter is used: 0x1FF tests with 0xFF, and the next pass with 0x00.
  const uint8_t value = static_cast<uint8_t>(s_test_value);
  for (uint8_t reg : kLogTestRegisters) {
    const uint8_t kept = read(reg);
    write(reg, value);
    uint32_t back = 0xAA;
    ReadDeviceRegister(m_ReadAddress, reg, &back);
    // Restored before the comparison, so the early return below cannot leave the pattern in the
    // register.
    write(reg, kept);
    if (back == value) continue;
    // Format replaces the whole string, so when the test carries on after errors, only the last
    // mismatch remains in text.
    text.Format("%02d-%02d %02d:%02d:%02d 7341(0x56) 地址0x%x读取与写入不一致,读取值:0x%x, 写入值:0x%x！\n", 0, 0, 0, 0, 0,
                reg, back, value);
    // Returning here skips the counter's advance, so the next call repeats the same pattern.
    if (stopOnError != 0) return 0;
  }
  s_test_value++;
  return 1;
}

}  // namespace iosdk
