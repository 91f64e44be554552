/*
 * Drives a video decoder by register writes over a shared bus object; the settings live in the
 * chip, and the class keeps no copy of them. Tables go through WritePairTable, which passes its
 * rows to WriteRow, while single settings use Write, Read and Field, which skip the bus access
 * when the pointer is null. Initial puts a fixed value in every register of its table. The mode
 * methods then overwrite whole registers that SetVcrMode, SetFastLockMode and ResetGenlock change
 * by field. So call Initial first, then a mode, then the lock speed; input and picture settings
 * can follow Initial at any point.
 */
#include "IOApi/Chips/CSaa7114.h"

#include <initializer_list>

#include "IOApi/Bus/CGpioIicMaster.h"
#include "IOApi/Core/KernelShims.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

constexpr uint8_t R_02_ANALOG_INPUT = 0x02;      // bits 0-3: input mode
constexpr uint8_t R_08_SYNC_CONTROL = 0x08;      // bits 3-4: horizontal PLL time constant
constexpr uint8_t R_09_LUMA_CONTROL = 0x09;      // bit 7: chroma trap bypass (S-video)
constexpr uint8_t R_0A_BRIGHTNESS = 0x0A;
constexpr uint8_t R_0B_CONTRAST = 0x0B;
constexpr uint8_t R_0C_SATURATION = 0x0C;
constexpr uint8_t R_0D_HUE = 0x0D;
constexpr uint8_t R_0E_CHROMA_CONTROL = 0x0E;    // bit 7: clear chroma comb / genlock reset
constexpr uint8_t R_10_FORMAT_DELAY = 0x10;
constexpr uint8_t R_13_RT_OUTPUT = 0x13;         // bit 7: real-time control output on
constexpr uint8_t R_18_RAW_GAIN = 0x18;          // register test
constexpr uint8_t R_1F_STATUS = 0x1F;            // bit 6: horizontal lock lost
constexpr uint8_t R_83_XPORT_CONTROL = 0x83;     // bits 0-1: X-port output enable
constexpr uint8_t R_88_POWER_SAVE = 0x88;        // bit 5: scaler out of reset

// The second header byte is the row count and must change with the rows: 29 + 31 + 15 + 48 + 48 =
// 171. The values leave the input mode at 0 (0xC0), the real-time control output on (0x90 has bit
// 7 set) and the X-port field at 1 (0x05).
constexpr uint8_t kInitialTable[] = {0x00, 171,
    // 0x01-0x1D: decoder part
    0x01, 0x08, 0x02, 0xC0, 0x03, 0x33, 0x04, 0x00, 0x05, 0x00, 0x06, 0xEB, 0x07, 0xE0, 0x08, 0xB0, 0x09, 0x47,
    0x0A, 0x80, 0x0B, 0x43, 0x0C, 0x42, 0x0D, 0x00, 0x0E, 0x01, 0x0F, 0x0F, 0x10, 0x06, 0x11, 0x00, 0x12, 0x55,
    0x13, 0x90, 0x14, 0x00, 0x15, 0x11, 0x16, 0xFE, 0x17, 0xCC, 0x18, 0x40, 0x19, 0x80, 0x1A, 0x77, 0x1B, 0x42,
    0x1C, 0xA9, 0x1D, 0x01,
    // 0x40-0x5E: line-21 and VBI slicer
    0x40, 0x20, 0x41, 0xFF, 0x42, 0xFF, 0x43, 0xFF, 0x44, 0xFF, 0x45, 0xFF, 0x46, 0xFF, 0x47, 0xFF, 0x48, 0xFF,
    0x49, 0xFF, 0x4A, 0xFF, 0x4B, 0xFF, 0x4C, 0xFF, 0x4D, 0xFF, 0x4E, 0xFF, 0x4F, 0xFF, 0x50, 0xFF, 0x51, 0xFF,
    0x52, 0xFF, 0x53, 0xFF, 0x54, 0xFF, 0x55, 0xFF, 0x56, 0xFF, 0x57, 0xFF, 0x58, 0x00, 0x59, 0x00, 0x5A, 0x07,
    0x5B, 0x00, 0x5C, 0x00, 0x5D, 0x00, 0x5E, 0x00,
    // 0x80-0x8E: X-port, I-port and global scaler set-up
    0x80, 0x00, 0x81, 0x00, 0x82, 0x00, 0x83, 0x05, 0x84, 0xF0, 0x85, 0x00, 0x86, 0x40, 0x87, 0x01, 0x88, 0xF8,
    0x89, 0x00, 0x8A, 0x00, 0x8B, 0x00, 0x8C, 0x00, 0x8D, 0x00, 0x8E, 0x00,
    // 0x90-0xBF: scaler task A
    0x90, 0x01, 0x91, 0x08, 0x92, 0x20, 0x93, 0x80, 0x94, 0x02, 0x95, 0x00, 0x96, 0xD0, 0x97, 0x02, 0x98, 0x14,
    0x99, 0x00, 0x9A, 0x22, 0x9B, 0x01, 0x9C, 0xD0, 0x9D, 0x02, 0x9E, 0x20, 0x9F, 0x01, 0xA0, 0x01, 0xA1, 0x00,
    0xA2, 0x00, 0xA3, 0x00, 0xA4, 0x80, 0xA5, 0x40, 0xA6, 0x40, 0xA7, 0x00, 0xA8, 0x00, 0xA9, 0x04, 0xAA, 0x00,
    0xAB, 0x00, 0xAC, 0x00, 0xAD, 0x02, 0xAE, 0x00, 0xAF, 0x00, 0xB0, 0x00, 0xB1, 0x04, 0xB2, 0x00, 0xB3, 0x04,
    0xB4, 0x00, 0xB5, 0x00, 0xB6, 0x00, 0xB7, 0x00, 0xB8, 0x00, 0xB9, 0x00, 0xBA, 0x00, 0xBB, 0x00, 0xBC, 0x00,
    0xBD, 0x00, 0xBE, 0x00, 0xBF, 0x00,
    // 0xC0-0xEF: scaler task B
    0xC0, 0x01, 0xC1, 0x08, 0xC2, 0x20, 0xC3, 0x80, 0xC4, 0x02, 0xC5, 0x00, 0xC6, 0xD0, 0xC7, 0x02, 0xC8, 0x14,
    0xC9, 0x00, 0xCA, 0x22, 0xCB, 0x01, 0xCC, 0xD0, 0xCD, 0x02, 0xCE, 0x20, 0xCF, 0x01, 0xD0, 0x01, 0xD1, 0x00,
    0xD2, 0x00, 0xD3, 0x00, 0xD4, 0x80, 0xD5, 0x40, 0xD6, 0x40, 0xD7, 0x00, 0xD8, 0x00, 0xD9, 0x04, 0xDA, 0x00,
    0xDB, 0x00, 0xDC, 0x00, 0xDD, 0x02, 0xDE, 0x00, 0xDF, 0x00, 0xE0, 0x00, 0xE1, 0x04, 0xE2, 0x00, 0xE3, 0x04,
    0xE4, 0x00, 0xE5, 0x00, 0xE6, 0x00, 0xE7, 0x00, 0xE8, 0x00, 0xE9, 0x00, 0xEA, 0x00, 0xEB, 0x00, 0xEC, 0x00,
    0xED, 0x00, 0xEE, 0x00, 0xEF, 0x00,
};
// 625-line and 525-line set-ups (RegPairTable).
constexpr uint8_t k625Table[] = {0x00, 3,
    R_08_SYNC_CONTROL, 0xB0,       // 50 Hz field
    R_0E_CHROMA_CONTROL, 0x81,     // PAL
    R_10_FORMAT_DELAY, 0x06,     // 625-line format and delay
};
// Both mode tables list the same three registers, so either mode fully replaces the other.
// Register 0x08 is written whole, and its time constant in bits 3-4 becomes 3 here (0x59) and 2 in
// the 625-line table (0xB0), whatever was set before.
constexpr uint8_t k525Table[] = {0x00, 3,
    R_08_SYNC_CONTROL, 0x59,       // 60 Hz field
    R_0E_CHROMA_CONTROL, 0x89,     // NTSC
    R_10_FORMAT_DELAY, 0x0E,     // 525-line format and delay
};

}  // namespace

namespace saa711x {

void Write(CGpioIicMaster* bus, uint8_t device, uint8_t reg, uint8_t value) {
  if (bus != nullptr) bus->WriteRegisters(device, reg, &value, 1);
}

// The preset is what comes back when there is no bus, so a caller can choose the value that stands
// for "nothing was read".
uint8_t Read(CGpioIicMaster* bus, uint8_t device, uint8_t reg, uint8_t preset) {
  uint8_t value = preset;
  if (bus != nullptr) bus->ReadRegisters(device, reg, &value, 1);
  return value;
}

// The value is given right-aligned and the shift places it: value 1, shift 7, width 1 sets bit 7
// and leaves the other seven bits as they were.
void Field(CGpioIicMaster* bus, uint8_t writeDevice, uint8_t readDevice, uint8_t reg, uint8_t value, uint8_t shift,
           uint8_t width) {
  if (bus != nullptr) bus->UpdateRegisterField(writeDevice, readDevice, reg, &value, shift, width);
}

void ScalerResetPulse(CGpioIicMaster* bus, uint8_t writeDevice, uint8_t readDevice) {
  // Both writes are built from this single read, so the other bits keep their state through the
  // pulse: 0xF8 from the initial table goes to 0xD8 and back to 0xF8.
  const uint8_t value = Read(bus, readDevice, R_88_POWER_SAVE);
  Write(bus, writeDevice, R_88_POWER_SAVE, static_cast<uint8_t>(value & ~0x20));
  Write(bus, writeDevice, R_88_POWER_SAVE, static_cast<uint8_t>(value | 0x20));
}

// The message needs exactly one integer conversion such as %x, which receives the write address.
// The two patterns are complements, so each bit is tested both as 0 and as 1.
uint32_t RegisterTest(CGpioIicMaster* bus, uint8_t writeDevice, uint8_t readDevice, uint8_t reg, const char* message) {
  CString text;
  text.Format(message, writeDevice);
  const uint8_t kept = Read(bus, readDevice, reg);
  uint32_t result = 1;
  for (int round = 0; round < 100 && result != 0; ++round) {
    for (uint8_t value : {uint8_t{0x55}, uint8_t{0xAA}}) {
      Write(bus, writeDevice, reg, value);
      // The preset is the complement of the expected value, so a read that delivers nothing counts
      // as a mismatch: for 0x55 it is 0xAA. With a null bus the test therefore fails in its first
      // round.
      if (Read(bus, readDevice, reg, static_cast<uint8_t>(value ^ 0xFF)) != value) {
        AfxMessageBox(text);
        result = 0;
        // This leaves only the inner loop; the zero result ends the outer one, and the kept value
        // is still written back below.
        break;
      }
    }
  }
  Write(bus, writeDevice, reg, kept);
  return result;
}

}  // namespace saa711x

using namespace saa711x;

CSaa7114::CSaa7114(CGpioIicMaster* bus) : CVideoDecoderChip(bus) {
  m_WriteAddress = kWriteAddress;
  m_ReadAddress = kReadAddress;
}

// Called back by WritePairTable for the table rows. It reports 1 whatever the bus did, so a failed
// row does not show in the result.
uint32_t CSaa7114::WriteRow(uint8_t device, uint32_t reg, uint32_t value) {
  Write(m_pIicBus, device, static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
  return 1;
}

// Bit 6 means lock lost, so the test is inverted: a status of 0x40 gives 0 and 0x00 gives 1.
// Without a bus the preset 0 also gives 1.
uint32_t CSaa7114::GetLockStatus() { return (Read(m_pIicBus, m_ReadAddress, R_1F_STATUS) & 0x40) == 0 ? 1 : 0; }

void CSaa7114::Initial() {
  Write(m_pIicBus, m_WriteAddress, 0x01, 0x08);
  WritePairTable(*this, m_WriteAddress, kInitialTable);
}

void CSaa7114::SetModePal() {
  WritePairTable(*this, m_WriteAddress, k625Table);
  // The pulse comes after the table, so the scaler leaves reset with the new line format already
  // in place.
  ScalerResetPulse(m_pIicBus, m_WriteAddress, m_ReadAddress);
}

void CSaa7114::SetModeNtsc() {
  WritePairTable(*this, m_WriteAddress, k525Table);
  ScalerResetPulse(m_pIicBus, m_WriteAddress, m_ReadAddress);
}

void CSaa7114::EnableGenlockOutput() { Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_13_RT_OUTPUT, 1, 7, 1); }
void CSaa7114::DisableGenlockOutput() { Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_13_RT_OUTPUT, 0, 7, 1); }

void CSaa7114::SetXPortOutput() { Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_83_XPORT_CONTROL, 1, 0, 2); }
void CSaa7114::ClearXPortOutput() { Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_83_XPORT_CONTROL, 0, 0, 2); }

// The bit is taken low first because the mode tables leave it at 1 (0x81 and 0x89); writing 1
// alone would then change nothing. The low level is held for at least about 1 ms.
void CSaa7114::ResetGenlock() {
  Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_0E_CHROMA_CONTROL, 0, 7, 1);
  Sleep(1);
  Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_0E_CHROMA_CONTROL, 1, 7, 1);
}

void CSaa7114::SelectCvbsInput() {
  Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_02_ANALOG_INPUT, 0, 0, 4);
  Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_09_LUMA_CONTROL, 0, 7, 1);
}

void CSaa7114::SelectCvbs2Input() {
  Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_02_ANALOG_INPUT, 2, 0, 4);
  Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_09_LUMA_CONTROL, 0, 7, 1);
}

// Input mode and chroma trap have to change together, which is why the composite methods clear the
// bit that this one sets. From the initial values, 0x02 goes from 0xC0 to 0xC9 and 0x09 from 0x47
// to 0xC7.
void CSaa7114::SelectYcInput() {
  Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_02_ANALOG_INPUT, 9, 0, 4);
  Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_09_LUMA_CONTROL, 1, 7, 1);
}

// Call this after the mode has been set, since the mode tables rewrite bits 3-4. After the
// 625-line table, 0xB0 becomes 0xA8 here and 0xB8 in SetFastLockMode.
void CSaa7114::SetVcrMode() { Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_08_SYNC_CONTROL, 1, 3, 2); }
void CSaa7114::SetFastLockMode() { Field(m_pIicBus, m_WriteAddress, m_ReadAddress, R_08_SYNC_CONTROL, 3, 3, 2); }

// Two straight lines that meet at mid-scale: 0 gives 0, 64 gives 34, 127 gives 67, 128 gives 68
// and 255 gives 128. The products are formed in 32 bits, and the result never exceeds 128.
uint8_t CSaa7114::ContrastCurve(uint8_t value) {
  const uint32_t v = value;
  return static_cast<uint8_t>(v < 128 ? v * 68 / 128 : (v - 128) * 60 / 127 + 68);
}

void CSaa7114::SetContrast(uint8_t value) { Write(m_pIicBus, m_WriteAddress, R_0B_CONTRAST, ContrastCurve(value)); }
void CSaa7114::SetBrightness(uint8_t value) { Write(m_pIicBus, m_WriteAddress, R_0A_BRIGHTNESS, value); }
// Moves the control's middle to zero in two's complement: 128 gives 0x00, 0 gives 0x80 (-128) and
// 255 gives 0x7F (+127).
void CSaa7114::SetHue(uint8_t value) { Write(m_pIicBus, m_WriteAddress, R_0D_HUE, static_cast<uint8_t>(value - 128)); }
// Halving keeps bit 7 clear: 128 gives 64 and 255 gives 127.
void CSaa7114::SetSaturation(uint8_t value) { Write(m_pIicBus, m_WriteAddress, R_0C_SATURATION, value / 2); }

uint32_t CSaa7114::RegTest() {
  return RegisterTest(m_pIicBus, m_WriteAddress, m_ReadAddress, R_18_RAW_GAIN, "Saa7114 Wr %x error!!");
}

}  // namespace iosdk
