/*
 * Drives an ADV7343 video encoder through a bit-banged I2C bus object. The PAL and NTSC setters
 * replay whole tables through WriteRow, while the sync, lock, power and colour-bar methods change
 * single registers or bit fields. Register 0x84 is shared by subcarrier lock, colour bars and the
 * self-test, so the order of those calls decides what it ends up holding. The tables begin with a
 * reset, so these settings belong after the mode call.
 */
#include "IOApi/Chips/CAdv7343.h"

#include <initializer_list>

#include "IOApi/Bus/CGpioIicMaster.h"

namespace iosdk {

namespace {

constexpr uint8_t kWriteAddress = 0x54;
constexpr uint8_t kReadAddress = 0x55;

constexpr uint8_t R_00_POWER = 0x00;           // DACs and PLL power
constexpr uint8_t R_01_MODE_SELECT = 0x01;
constexpr uint8_t R_17_SOFTWARE_RESET = 0x17;
constexpr uint8_t R_80_SD_MODE = 0x80;         // 0x10 NTSC, 0x11 PAL
constexpr uint8_t R_82_SD_OUTPUT = 0x82;       // output configuration
constexpr uint8_t R_83_SD_MODE_3 = 0x83;       // bit 3: power-down
constexpr uint8_t R_84_SD_MODE_4 = 0x84;       // bits 1-2: subcarrier lock, bit 6: colour bars; self-test
constexpr uint8_t R_87_SD_MODE_6 = 0x87;
constexpr uint8_t R_8C_FSC_0 = 0x8C;           // subcarrier frequency word, low byte first
constexpr uint8_t R_8D_FSC_1 = 0x8D;
constexpr uint8_t R_8E_FSC_2 = 0x8E;
constexpr uint8_t R_8F_FSC_3 = 0x8F;
constexpr uint8_t R_90_SD_TIMING = 0x90;       // external sync timing
constexpr uint8_t R_9C_SD_TIMING_2 = 0x9C;

// 10 rows each.
constexpr uint8_t kPalTable[] = {0x00, 10,
    R_17_SOFTWARE_RESET, 0x02,
    R_00_POWER, 0xFC,                // all DACs on
    R_01_MODE_SELECT, 0x80,          // SD, 8-bit input
    R_80_SD_MODE, 0x11,              // PAL
    R_82_SD_OUTPUT, 0xC3,            // CVBS and Y/C
    R_87_SD_MODE_6, 0x20,
    R_8C_FSC_0, 0xCB,                // 4.43 MHz subcarrier
    R_8D_FSC_1, 0x8A,
    R_8E_FSC_2, 0x09,
    R_8F_FSC_3, 0x2A,
};
// Output byte 0xCB is the PAL table's 0xC3 with bit 3 added, which is the pedestal.
constexpr uint8_t kNtscTable[] = {0x00, 10,
    R_17_SOFTWARE_RESET, 0x02,
    R_00_POWER, 0xFC,                // all DACs on
    R_01_MODE_SELECT, 0x80,          // SD, 8-bit input
    R_80_SD_MODE, 0x10,              // NTSC
    R_82_SD_OUTPUT, 0xCB,            // CVBS and Y/C, pedestal
    R_87_SD_MODE_6, 0x20,
    R_8C_FSC_0, 0x1F,                // 3.58 MHz subcarrier
    R_8D_FSC_1, 0x7C,
    R_8E_FSC_2, 0xF0,
    R_8F_FSC_3, 0x21,
};

}  // namespace

CAdv7343::CAdv7343(CGpioIicMaster* bus) : CAdv7343(bus, kWriteAddress, kReadAddress) {}

// Serves boards where the chip answers at another address pair; the one-argument constructor
// delegates here with 0x54 and 0x55.
CAdv7343::CAdv7343(CGpioIicMaster* bus, uint8_t writeAddress, uint8_t readAddress) : CVideoEncoderChip(bus) {
  m_WriteAddress = writeAddress;
  m_ReadAddress = readAddress;
}

uint32_t CAdv7343::WriteRow(uint8_t device, uint32_t reg, uint32_t value) {
  const uint8_t byte = static_cast<uint8_t>(value);
  return m_pIicBus->WriteRegisters(device, static_cast<uint8_t>(reg), &byte, 1);
}

// Takes the value unshifted: value 3 with shift 1 and width 2 stands for 0x06 in the register.
// Both addresses are passed because keeping the other bits needs a read before the write.
void CAdv7343::field(uint8_t reg, uint8_t value, uint8_t shift, uint8_t width) {
  m_pIicBus->UpdateRegisterField(m_WriteAddress, m_ReadAddress, reg, &value, shift, width);
}

uint32_t CAdv7343::SetModePal() {
  WritePairTable(*this, m_WriteAddress, kPalTable);
  return 1;
}

uint32_t CAdv7343::SetModeNtsc() {
  WritePairTable(*this, m_WriteAddress, kNtscTable);
  return 1;
}

// Sets bit 3 of 0x83, mask 0x08, to power the encoder down. ReservedOp1 adds no bus traffic.
uint32_t CAdv7343::Uninitial() {
  field(R_83_SD_MODE_3, 1, 3, 1);
  ReservedOp1();
  return 1;
}

// Mode 0 puts 3 in bits 1-2 (0x06); any other mode puts 1 there (0x02).
uint32_t CAdv7343::SetSubcarrierLockMode(uint32_t mode) {
  field(R_84_SD_MODE_4, mode != 0 ? 1 : 3, 1, 2);
  return 1;
}

uint32_t CAdv7343::DisableSubcarrierLock() {
  field(R_84_SD_MODE_4, 0, 1, 2);
  return 1;
}

// The last write replaces all of 0x84, bit 6 included, so colour bars must be enabled after the
// sync mode is chosen.
uint32_t CAdv7343::SetExternalSync(uint32_t mode) {
  SetSubcarrierLockMode(mode);
  write(R_90_SD_TIMING, 0x74);
  write(R_9C_SD_TIMING_2, 0x00);
  write(R_84_SD_MODE_4, 0x06);
  return 1;
}

// Writing zero to 0x84 at the end switches colour bars off as well as the lock.
uint32_t CAdv7343::SetInternalSync() {
  DisableSubcarrierLock();
  write(R_90_SD_TIMING, 0x00);
  write(R_9C_SD_TIMING_2, 0x00);
  write(R_84_SD_MODE_4, 0x00);
  return 1;
}

uint32_t CAdv7343::EnableColorBars() {
  field(R_84_SD_MODE_4, 1, 6, 1);
  return 1;
}

uint32_t CAdv7343::DisableColorBars() {
  field(R_84_SD_MODE_4, 0, 6, 1);
  return 1;
}

// Register 0x84 (sync and subcarrier lock) gets its value back on every exit.
uint32_t CAdv7343::RegTest() {
  uint8_t kept = 0;
  m_pIicBus->ReadRegisters(m_ReadAddress, R_84_SD_MODE_4, &kept, 1);
  CString message;
  message.Format("adv7343 Wr %x error!!", m_WriteAddress);
  uint32_t result = 1;
  // The patterns reach live bits: 0x55 has bit 6 set and so turns colour bars on for a moment, and
  // 0xAA turns them off.
  for (int round = 0; round < 100 && result != 0; ++round) {
    for (uint8_t value : {uint8_t{0x55}, uint8_t{0xAA}}) {
      write(R_84_SD_MODE_4, value);
      // Preset to the inverted pattern, so a read that stores nothing fails the comparison.
      uint8_t back = static_cast<uint8_t>(~value);
      m_pIicBus->ReadRegisters(m_ReadAddress, R_84_SD_MODE_4, &back, 1);
      if (back != value) {
        AfxMessageBox(message);
        result = 0;
        break;
      }
    }
  }
  write(R_84_SD_MODE_4, kept);
  return result;
}

}  // namespace iosdk
