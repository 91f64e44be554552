/*
 * Programs an ADV7393 video encoder from register tables built at compile time, one per output
 * mode. Each mode setter goes through write_table and WritePairTable to WriteRow, which sends one
 * byte per row to the I2C master. The tables in a family come from one builder function and differ
 * in a single byte: the output configuration for SD, the standard for HD. Each begins with a
 * software reset, so the output selectors take effect only when called after the mode.
 */
#include "IOApi/Chips/CAdv7393.h"

#include <array>
#include <initializer_list>

#include "IOApi/Bus/IIC_Oper.h"

namespace iosdk {

namespace {

// The constructor stores this one value as both the read and the write address.
constexpr uint8_t kAddress = 0x56;

constexpr uint8_t R_00_POWER = 0x00;           // DACs and PLL power
constexpr uint8_t R_01_MODE_SELECT = 0x01;     // 0x00 SD, 0x10 HD
constexpr uint8_t R_17_SOFTWARE_RESET = 0x17;
constexpr uint8_t R_30_HD_MODE = 0x30;         // HD standard
constexpr uint8_t R_31_HD_MODE_2 = 0x31;
constexpr uint8_t R_80_SD_MODE = 0x80;         // 0x10 NTSC, 0x11 PAL
constexpr uint8_t R_82_SD_OUTPUT = 0x82;       // output configuration
constexpr uint8_t R_87_SD_MODE_6 = 0x87;       // the self-test register
constexpr uint8_t R_8C_FSC_0 = 0x8C;           // subcarrier frequency word, low byte first
constexpr uint8_t R_8D_FSC_1 = 0x8D;
constexpr uint8_t R_8E_FSC_2 = 0x8E;
constexpr uint8_t R_8F_FSC_3 = 0x8F;

constexpr uint8_t kCompositeOutput = 0xCB;
constexpr uint8_t kComponentOutput = 0xC9;

using SdTable = std::array<uint8_t, 2 + 2 * 5>;
// There are no subcarrier rows here, unlike in the PAL table, so the frequency word stays as the
// reset row leaves it.
constexpr SdTable ntsc_table(uint8_t output) {
  return {0x00, 5,
          R_17_SOFTWARE_RESET, 0x02,
          R_00_POWER, 0x1C,        // DACs on
          R_01_MODE_SELECT, 0x00,  // SD
          R_80_SD_MODE, 0x10,      // NTSC
          R_82_SD_OUTPUT, output};
}
// The two output bytes, 0xCB and 0xC9, differ only in bit 1. The selectors further down write the
// same two values, so they can switch between these variants without another reset.
constexpr SdTable kNtsc = ntsc_table(kCompositeOutput);
constexpr SdTable kNtscVariant = ntsc_table(kComponentOutput);

using PalTable = std::array<uint8_t, 2 + 2 * 9>;
// The count 9 has to match both the rows and the size in PalTable. The output byte is the only
// parameter; the subcarrier bytes, low one first, form 0x2A098ACB.
constexpr PalTable pal_table(uint8_t output) {
  return {0x00, 9,
          R_17_SOFTWARE_RESET, 0x02,
          R_00_POWER, 0x1C,        // DACs on
          R_01_MODE_SELECT, 0x00,  // SD
          R_80_SD_MODE, 0x11,      // PAL
          R_82_SD_OUTPUT, output,
          R_8C_FSC_0, 0xCB,        // 4.43 MHz subcarrier
          R_8D_FSC_1, 0x8A,
          R_8E_FSC_2, 0x09,
          R_8F_FSC_3, 0x2A};
}
// As in the NTSC pair, only bit 1 separates the two: 0xC3 against 0xC1.
constexpr PalTable kPal = pal_table(0xC3);
constexpr PalTable kPalVariant = pal_table(0xC1);

// HD tables, 5 rows each, differing only in the standard (register 0x30).
using HdTable = std::array<uint8_t, 2 + 2 * 5>;
// The array holds 12 bytes, two of header and five pairs. Adding a row means raising both the 5 in
// the header and the one in HdTable; too few initializers would compile and leave zero bytes
// behind.
constexpr HdTable hd_table(uint8_t standard) {
  return {0x00, 5,
          R_17_SOFTWARE_RESET, 0x02,
          R_00_POWER, 0x1C,        // DACs on
          R_01_MODE_SELECT, 0x10,  // HD
          R_30_HD_MODE, standard,
          R_31_HD_MODE_2, 0x01};   // pixel data valid
}
constexpr HdTable k720p60 = hd_table(0x2C);
constexpr HdTable k720p50 = hd_table(0x34);
constexpr HdTable k720p30 = hd_table(0x3C);
constexpr HdTable k720p25 = hd_table(0x44);
constexpr HdTable k720p24 = hd_table(0x4C);
// Continues the series in steps of 8: 0x4C for 720p24 plus 8 is 0x54. kSpare1080 follows 0x8C in
// the same way with 0x94.
constexpr HdTable kSpare720 = hd_table(0x54);
constexpr HdTable k1080i60 = hd_table(0x6C);
constexpr HdTable k1080i50 = hd_table(0x74);
constexpr HdTable k1080p30 = hd_table(0x7C);
constexpr HdTable k1080p25 = hd_table(0x84);
constexpr HdTable k1080p24 = hd_table(0x8C);
constexpr HdTable kSpare1080 = hd_table(0x94);

}  // namespace

CAdv7393::CAdv7393(IIC_Oper* iicOper) : CVideoEncoderChip(iicOper) {
  m_WriteAddress = kAddress;
  m_ReadAddress = kAddress;
}

// Narrows the value to a byte in a local variable, because the I2C master takes a buffer pointer
// and a length. Writes use m_pIicOper directly, so the object depends on the pointer given at
// construction.
uint32_t CAdv7393::WriteRow(uint8_t device, uint32_t reg, uint32_t value) {
  const uint8_t byte = static_cast<uint8_t>(value);
  return m_pIicOper->Write(device, static_cast<uint8_t>(reg), &byte, 1);
}

// Answers 1 once the table has been sent, without reading anything back.
uint32_t CAdv7393::write_table(const uint8_t* table) {
  WritePairTable(*this, m_WriteAddress, table);
  return 1;
}

uint32_t CAdv7393::SetModeNtscTable() { return write_table(kNtsc.data()); }
uint32_t CAdv7393::SetModeNtscVariant() { return write_table(kNtscVariant.data()); }
uint32_t CAdv7393::SetModePalTable() { return write_table(kPal.data()); }
uint32_t CAdv7393::SetModePalVariant() { return write_table(kPalVariant.data()); }
uint32_t CAdv7393::SetMode720p60() { return write_table(k720p60.data()); }
uint32_t CAdv7393::SetMode720p50() { return write_table(k720p50.data()); }
uint32_t CAdv7393::SetMode720p30() { return write_table(k720p30.data()); }
uint32_t CAdv7393::SetMode720p25() { return write_table(k720p25.data()); }
uint32_t CAdv7393::SetMode720p24() { return write_table(k720p24.data()); }
uint32_t CAdv7393::SetModeSpare720() { return write_table(kSpare720.data()); }
uint32_t CAdv7393::SetMode1080i60() { return write_table(k1080i60.data()); }
uint32_t CAdv7393::SetMode1080i50() { return write_table(k1080i50.data()); }
uint32_t CAdv7393::SetMode1080p30() { return write_table(k1080p30.data()); }
uint32_t CAdv7393::SetMode1080p25() { return write_table(k1080p25.data()); }
uint32_t CAdv7393::SetMode1080p24() { return write_table(k1080p24.data()); }
uint32_t CAdv7393::SetModeSpare1080() { return write_table(kSpare1080.data()); }

// Changes only 0x82 and leaves the rest of the mode standing. Every table resets the chip, and the
// SD tables also carry their own 0x82 row, so a mode call made later discards this choice.
uint32_t CAdv7393::SelectComponentOutput() {
  WriteRow(m_WriteAddress, R_82_SD_OUTPUT, kComponentOutput);
  return 1;
}

uint32_t CAdv7393::SelectCompositeOutput() {
  WriteRow(m_WriteAddress, R_82_SD_OUTPUT, kCompositeOutput);
  return 1;
}

// Register 0x87 gets its value back on every exit.
uint32_t CAdv7393::RegTest() {
  // Read before the first pattern goes out, so the value can be put back after the loop whether or
  // not the test passes.
  uint8_t kept = 0;
  m_pIicOper->Read(m_ReadAddress, R_87_SD_MODE_6, &kept, 1);
  CString message;
  message.Format("adv7393 Wr %x error!!", m_WriteAddress);
  uint32_t result = 1;
  for (int round = 0; round < 100 && result != 0; ++round) {
    // Between them the two patterns drive each bit to both levels. The break leaves this inner
    // loop, and the cleared result stops the outer one, so a fault is reported once.
    for (uint8_t value : {uint8_t{0x55}, uint8_t{0xAA}}) {
      WriteRow(m_WriteAddress, R_87_SD_MODE_6, value);
      // The inverted pattern can never equal value, so a read that stores nothing is treated as a
      // failure.
      uint8_t back = static_cast<uint8_t>(~value);
      m_pIicOper->Read(m_ReadAddress, R_87_SD_MODE_6, &back, 1);
      if (back != value) {
        AfxMessageBox(message);
        result = 0;
        break;
      }
    }
  }
  WriteRow(m_WriteAddress, R_87_SD_MODE_6, kept);
  return result;
}

}  // namespace iosdk
