/*
 * Controls a video decoder that is reached at one address for both reading and writing. Initial
 * sends a table with a pause after the chip's reset, and later calls change single registers or
 * fields on top of it. All access passes through write, read and field, which skip the bus when
 * the pointer is null and drop its results. The mode methods set only the line start, and input
 * selection keeps three registers in step. Running Initial again puts the line start back to the
 * 625-line value and the input register back to composite.
 */
#include "IOApi/Chips/CTvp5147.h"

#include <initializer_list>

#include "IOApi/Bus/CGpioIicMaster.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

constexpr uint8_t R_00_INPUT_SELECT = 0x00;
constexpr uint8_t R_02_OPERATION_MODE = 0x02;
constexpr uint8_t R_03_MISC_CONTROL = 0x03;
constexpr uint8_t R_04_AUTOSWITCH_MASK = 0x04;
constexpr uint8_t R_05_SOFTWARE_RESET = 0x05;
constexpr uint8_t R_06_COLOR_KILLER = 0x06;
constexpr uint8_t R_07_LUMA_CONTROL_1 = 0x07;    // bits 6-7: luma signal path
constexpr uint8_t R_08_LUMA_CONTROL_2 = 0x08;
constexpr uint8_t R_09_BRIGHTNESS = 0x09;
constexpr uint8_t R_0A_CONTRAST = 0x0A;
constexpr uint8_t R_0B_SATURATION = 0x0B;
constexpr uint8_t R_0C_HUE = 0x0C;
constexpr uint8_t R_0D_OUTPUT_FORMAT = 0x0D;     // bit 3: YCbCr separate path
constexpr uint8_t R_0E_CHROMA_CONTROL = 0x0E;
constexpr uint8_t R_1E_LINE_START_A = 0x1E;
constexpr uint8_t R_1F_LINE_START_B = 0x1F;
constexpr uint8_t R_2D_AVID_START = 0x2D;
constexpr uint8_t R_2E_AVID_STOP = 0x2E;
constexpr uint8_t R_31_GENLOCK_RTC = 0x31;       // bits 0-2: genlock / real-time control mode
constexpr uint8_t R_33_OUTPUT_CONTROL_1 = 0x33;
constexpr uint8_t R_34_OUTPUT_CONTROL_2 = 0x34;
constexpr uint8_t R_35_OUTPUT_CONTROL_3 = 0x35;
constexpr uint8_t R_36_OUTPUT_CONTROL_4 = 0x36;
constexpr uint8_t R_3A_STATUS_1 = 0x3A;          // bits 1-2: horizontal and vertical lock
constexpr uint8_t R_75_VERTICAL_LINE_COUNT = 0x75;  // bit 4: fast lock
// A data byte goes to the address held in 0xE8-0xEA, low byte first, so those three must be loaded
// before it. The table reloads all three ahead of each data write.
constexpr uint8_t R_E0_VBUS_DATA = 0xE0;
constexpr uint8_t R_E8_VBUS_ADDRESS_0 = 0xE8;    // register test
constexpr uint8_t R_E9_VBUS_ADDRESS_1 = 0xE9;
constexpr uint8_t R_EA_VBUS_ADDRESS_2 = 0xEA;

// Bits 1 and 2 together; GetLockStatus compares against the whole mask, so horizontal lock alone
// (0x02) does not count as locked.
constexpr uint8_t kLocked = 0x06;

// RegPairTable; a 10 ms pause after row 18 (the chip's reset).
constexpr uint8_t kInitialTable[] = {0x00, 43,
    R_E8_VBUS_ADDRESS_0, 0x02, R_E9_VBUS_ADDRESS_1, 0x00, R_EA_VBUS_ADDRESS_2, 0x80,  // VBUS 0x800002
    R_E0_VBUS_DATA, 0x01,                                                             // = 0x01
    R_E8_VBUS_ADDRESS_0, 0x60, R_E9_VBUS_ADDRESS_1, 0x00, R_EA_VBUS_ADDRESS_2, 0xB0,  // VBUS 0xB00060
    R_E0_VBUS_DATA, 0x01,                                                             // = 0x01
    R_E8_VBUS_ADDRESS_0, 0x16, R_E9_VBUS_ADDRESS_1, 0x00, R_EA_VBUS_ADDRESS_2, 0xA0,  // VBUS 0xA00016
    R_E0_VBUS_DATA, 0x16,                                                             // = 0x16
    R_E8_VBUS_ADDRESS_0, 0x60, R_E9_VBUS_ADDRESS_1, 0x00, R_EA_VBUS_ADDRESS_2, 0xB0,  // VBUS 0xB00060
    R_E0_VBUS_DATA, 0x00,                                                             // = 0x00
    R_03_MISC_CONTROL, 0x01,       // reset on
    R_03_MISC_CONTROL, 0x00,       // reset off
    R_00_INPUT_SELECT, 0x0C,       // composite input
    R_02_OPERATION_MODE, 0x00,     // normal operation
    R_04_AUTOSWITCH_MASK, 0x23,    // standards the autoswitch tries
    R_05_SOFTWARE_RESET, 0x04,     // software reset control
    R_06_COLOR_KILLER, 0x00,       // colour killer automatic
    R_07_LUMA_CONTROL_1, 0x04,     // luma path
    R_08_LUMA_CONTROL_2, 0x00,     // luma filter
    R_0E_CHROMA_CONTROL, 0x0E,     // chroma filter
    R_1E_LINE_START_A, 0x70,       // line start (625 lines)
    R_1F_LINE_START_B, 0x02,       // line start high bits
    R_2D_AVID_START, 0x00,         // active video start
    R_2E_AVID_STOP, 0x8A,          // active video stop
    R_33_OUTPUT_CONTROL_1, 0x40,   // output format
    R_34_OUTPUT_CONTROL_2, 0x11,   // output enables
    R_35_OUTPUT_CONTROL_3, 0x6A,   // output pin functions
    R_36_OUTPUT_CONTROL_4, 0xAF,   // clock and sync outputs
    R_75_VERTICAL_LINE_COUNT, 0x16,  // vertical line count and fast-lock off
    R_E8_VBUS_ADDRESS_0, 0x61, R_E9_VBUS_ADDRESS_1, 0x00, R_EA_VBUS_ADDRESS_2, 0x80,  // VBUS 0x800061
    R_E0_VBUS_DATA, 0x11,                                                             // = 0x11
    R_E8_VBUS_ADDRESS_0, 0x4D, R_E9_VBUS_ADDRESS_1, 0x00, R_EA_VBUS_ADDRESS_2, 0x80,  // VBUS 0x80004D
    R_E0_VBUS_DATA, 0x08,                                                             // = 0x08
};
// No pause after ordinary rows, and 10 ms after row 18. Rows count from 1: four groups of four
// VBUS rows make 16, then reset on is row 17 and reset off is row 18. A row added or removed
// before that point means changing this number too.
constexpr TablePauses kAfterReset{0, 18, 10};

}  // namespace

CTvp5147::CTvp5147(CGpioIicMaster* bus) : CVideoDecoderChip(bus) {
  m_WriteAddress = kAddress;
  m_ReadAddress = kAddress;
}

void CTvp5147::write(uint8_t reg, uint8_t value) {
  if (m_pIicBus != nullptr) m_pIicBus->WriteRegisters(m_WriteAddress, reg, &value, 1);
}

// Returns the preset when there is no bus. GetLockStatus relies on the default 0 and then reports
// not locked, while RegTest passes a value that cannot match.
uint8_t CTvp5147::read(uint8_t reg, uint8_t preset) {
  uint8_t value = preset;
  if (m_pIicBus != nullptr) m_pIicBus->ReadRegisters(m_ReadAddress, reg, &value, 1);
  return value;
}

void CTvp5147::field(uint8_t reg, uint8_t value, uint8_t shift, uint8_t width) {
  if (m_pIicBus != nullptr) m_pIicBus->UpdateRegisterField(m_WriteAddress, m_ReadAddress, reg, &value, shift, width);
}

// The device argument is unused because write takes m_WriteAddress itself, the same address
// Initial hands to WritePairTable.
uint32_t CTvp5147::WriteRow(uint8_t /*device*/, uint32_t reg, uint32_t value) {
  write(static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
  return 1;
}

uint32_t CTvp5147::GetLockStatus() { return (read(R_3A_STATUS_1) & kLocked) == kLocked ? 1 : 0; }

void CTvp5147::Initial() { WritePairTable(*this, m_WriteAddress, kInitialTable, kAfterReset); }

// The line start spans two registers, low byte first: 0x70 and 0x02 make 0x270, or 624, while the
// NTSC pair makes 2. The autoswitch mask in 0x04 is left alone.
void CTvp5147::SetModePal() {
  write(R_1E_LINE_START_A, 0x70);
  write(R_1F_LINE_START_B, 0x02);
}

void CTvp5147::SetModeNtsc() {
  write(R_1E_LINE_START_A, 0x02);
  write(R_1F_LINE_START_B, 0x00);
}

// Puts 5 into the three-bit mode field and keeps bits 3-7. The initial table has no row for this
// register, so Initial does not change the mode.
void CTvp5147::EnableGenlockOutput() { field(R_31_GENLOCK_RTC, 5, 0, 3); }
void CTvp5147::DisableGenlockOutput() { field(R_31_GENLOCK_RTC, 0, 0, 3); }

// The input register whole, then the luma path and the output path fields.
void CTvp5147::select_input(uint8_t input, uint8_t luma, uint8_t format) {
  field(R_00_INPUT_SELECT, input, 0, 8);
  field(R_07_LUMA_CONTROL_1, luma, 6, 2);
  field(R_0D_OUTPUT_FORMAT, format, 3, 1);
}

// Composite sets the luma path and format fields back to 0, undoing what the other two inputs set,
// so inputs can be selected in any order. S-video and YUV differ only in the input code.
void CTvp5147::SelectCvbsInput() { select_input(0x0C, 0, 0); }
void CTvp5147::SelectYcInput() { select_input(0x55, 2, 1); }
void CTvp5147::SelectYuvInput() { select_input(0x96, 2, 1); }
void CTvp5147::SetFastLockMode() { field(R_75_VERTICAL_LINE_COUNT, 1, 4, 1); }

void CTvp5147::SetContrast(uint8_t value) { write(R_0A_CONTRAST, value); }
void CTvp5147::SetBrightness(uint8_t value) { write(R_09_BRIGHTNESS, value); }
// Flipping the top bit equals subtracting 128 in 8 bits: 128 gives 0x00, 0 gives 0x80 and 255
// gives 0x7F.
void CTvp5147::SetHue(uint8_t value) { write(R_0C_HUE, value ^ 0x80); }
void CTvp5147::SetSaturation(uint8_t value) { write(R_0B_SATURATION, value); }

// Uses the low VBUS address byte and never writes 0xE0, so no data byte is sent to the addresses
// formed by the patterns.
uint32_t CTvp5147::RegTest() {
  CString message;
  message.Format("Tvp5147 Wr %x error!!", m_WriteAddress);
  const uint8_t kept = read(R_E8_VBUS_ADDRESS_0);
  uint32_t result = 1;
  for (int round = 0; round < 100 && result != 0; ++round) {
    for (uint8_t value : {uint8_t{0x55}, uint8_t{0xAA}}) {
      write(R_E8_VBUS_ADDRESS_0, value);
      // The preset is the complement of the pattern, so a missing bus or a read that delivers
      // nothing fails at once.
      if (read(R_E8_VBUS_ADDRESS_0, static_cast<uint8_t>(value ^ 0xFF)) != value) {
        AfxMessageBox(message);
        result = 0;
        break;
      }
    }
  }
  // Reached after success and failure alike, so the address byte read at the start is written back
  // in both cases.
  write(R_E8_VBUS_ADDRESS_0, kept);
  return result;
}

}  // namespace iosdk
