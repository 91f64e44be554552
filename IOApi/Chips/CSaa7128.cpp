/*
 * Sets up a video encoder with tables of whole-register writes, followed by field updates for
 * registers that hold unrelated bits. Initial loads a 625-line set-up with the DACs powered down
 * and both locks off, so output also needs EnableDacOutputs. A later mode change replaces gains,
 * subcarrier and active window but leaves DAC power and the lock bits as they are. Bus access uses
 * the pointer directly, so the object needs a non-null bus. Apart from WriteRow and RegTest, the
 * methods that return a number return 1 whatever the bus reports.
 */
#include "IOApi/Chips/CSaa7128.h"

#include <initializer_list>

#include "IOApi/Bus/CGpioIicMaster.h"

namespace iosdk {

namespace {

constexpr uint8_t kAddress = 0x88;
constexpr uint8_t kAlternateAddress = 0x8C;

constexpr uint8_t R_26_TEST = 0x26;               // wide-screen signalling; free for the self-test
constexpr uint8_t R_28_BURST_START = 0x28;        // bits 0-5
constexpr uint8_t R_2D_OUTPUT_PORT = 0x2D;        // bits 0-2: DAC outputs on
constexpr uint8_t R_3A_INPUT_PORT = 0x3A;         // bit 7: colour bars, bit 3: input port format
constexpr uint8_t R_5A_CHROMA_PHASE = 0x5A;
constexpr uint8_t R_5D_BLACK_LEVEL = 0x5D;        // bits 0-5
constexpr uint8_t R_5E_BLANKING = 0x5E;           // bits 0-5, bit 6: field sequence lock
constexpr uint8_t R_5F_CROSS_COLOUR = 0x5F;       // bits 0-5
constexpr uint8_t R_61_STANDARD = 0x61;           // bit 7: DAC power-down, 4: 525 lines, 1: PAL, 0: 525 timing
constexpr uint8_t R_62_RTC = 0x62;                // bit 7: real-time control, bits 0-6: burst amplitude
constexpr uint8_t R_6E_CONTROL = 0x6E;            // bit 6: blanking off

}  // namespace

// 104 rows: everything cleared, 625-line output set up.
const uint8_t CSaa7128::kInitialTable[] = {0x00, 104,
    0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00,  // reserved
    0x08, 0x00, 0x09, 0x00, 0x0A, 0x00, 0x0B, 0x00, 0x0C, 0x00, 0x0D, 0x00, 0x0E, 0x00,
    0x0F, 0x00, 0x10, 0x00, 0x11, 0x00, 0x12, 0x00, 0x13, 0x00, 0x14, 0x00, 0x15, 0x00,
    0x16, 0x00, 0x17, 0x00, 0x18, 0x00, 0x19, 0x00, 0x1A, 0x00, 0x1B, 0x00, 0x1C, 0x00,
    0x1D, 0x00, 0x1E, 0x00, 0x1F, 0x00, 0x20, 0x00, 0x21, 0x00, 0x22, 0x00, 0x23, 0x00,
    0x24, 0x00, 0x25, 0x00, 0x26, 0x00, 0x27, 0x00,  // wide-screen signalling off
    R_28_BURST_START, 0x21,                          // burst start
    0x29, 0x1D,                                      // burst end
    0x2A, 0x00, 0x2B, 0x00, 0x2C, 0x00,              // copy generation off
    R_2D_OUTPUT_PORT, 0x38,                          // output port, DACs off
    0x2E, 0x00, 0x2F, 0x00, 0x30, 0x00, 0x31, 0x00, 0x32, 0x00, 0x33, 0x00, 0x34, 0x00,  // closed captions off
    0x35, 0x00, 0x36, 0x00, 0x37, 0x00,
    0x38, 0x1A,                                      // gain Y
    0x39, 0x1A,                                      // gain C
    R_3A_INPUT_PORT, 0x1B,                           // input port format
    0x4E, 0x00,                                      // VPS off
    0x50, 0x00,
    0x54, 0x0C,                                      // VPS
    0x55, 0x00, 0x56, 0x00, 0x57, 0x00, 0x58, 0x00, 0x59, 0x00,
    R_5A_CHROMA_PHASE, 0x0F,                         // chroma phase
    0x5B, 0x7D,                                      // gain U
    0x5C, 0xAF,                                      // gain V
    R_5D_BLACK_LEVEL, 0x33,                          // black level
    R_5E_BLANKING, 0x35,                             // blanking level
    R_5F_CROSS_COLOUR, 0x35,                         // cross-colour
    0x60, 0x00,
    R_61_STANDARD, 0x86,                             // DACs powered down, PAL
    R_62_RTC, 0x33,                                  // burst amplitude
    0x63, 0xCB, 0x64, 0x8A, 0x65, 0x09, 0x66, 0x2A,  // 625-line subcarrier
    0x67, 0x00, 0x68, 0x00, 0x69, 0x00, 0x6A, 0x00, 0x6B, 0x00,
    0x6C, 0x02,                                      // horizontal trigger
    0x6D, 0x20,
    R_6E_CONTROL, 0xA0,                              // blanking on
    0x6F, 0x14,
    0x70, 0x49, 0x71, 0x49, 0x72, 0x00,              // first active line
    0x73, 0x42,                                      // first active line, 625 lines
    0x74, 0x08,
    0x75, 0x03,
    0x76, 0x05, 0x77, 0x16, 0x78, 0x04, 0x79, 0x16,  // active window, 625 lines
    0x7A, 0x00, 0x7B, 0x00, 0x7C, 0x00, 0x7D, 0x00, 0x7E, 0x00, 0x7F, 0x00,
};

// 12 rows each: gains, subcarrier, active window.
const uint8_t CSaa7128::kPalTable[] = {0x00, 12,
    R_5A_CHROMA_PHASE, 0x0F, 0x5B, 0x7D, 0x5C, 0xAF,
    0x63, 0xCB, 0x64, 0x8A, 0x65, 0x09, 0x66, 0x2A,  // subcarrier 4.43 MHz
    0x73, 0x42, 0x76, 0x05, 0x77, 0x16, 0x78, 0x04, 0x79, 0x16,
};
// Lists the same twelve registers as the PAL table, so each mode fully replaces the other's
// values. Registers 0x63-0x66 hold the subcarrier step with the low byte first: 0x21F07C1F is
// about 0.1326 of 2^32, which at a 27 MHz clock gives 3.58 MHz.
const uint8_t CSaa7128::kNtscTable[] = {0x00, 12,
    R_5A_CHROMA_PHASE, 0x35, 0x5B, 0x76, 0x5C, 0xA5,
    0x63, 0x1F, 0x64, 0x7C, 0x65, 0xF0, 0x66, 0x21,  // subcarrier 3.58 MHz
    0x73, 0x54, 0x76, 0x06, 0x77, 0x10, 0x78, 0x05, 0x79, 0x10,
};

// Two header bytes plus two bytes per row: 104 rows make 210 bytes and 12 rows make 26. The checks
// cover the array sizes but not the count inside the header, so a new row means changing both.
// They must stand below the definitions, because the class declares the arrays without bounds.
static_assert(sizeof(CSaa7128::kInitialTable) == 2 + 2 * 104);
static_assert(sizeof(CSaa7128::kPalTable) == 2 + 2 * 12 && sizeof(CSaa7128::kNtscTable) == 2 + 2 * 12);

namespace {

// Field changes after the mode tables: {register, value, lowest bit, width}.
constexpr uint8_t kPalFields[8][4] = {
    {R_28_BURST_START, 0x21, 0, 6}, {R_5D_BLACK_LEVEL, 0x33, 0, 6}, {R_5E_BLANKING, 0x35, 0, 6},
    {R_5F_CROSS_COLOUR, 0x35, 0, 6}, {R_61_STANDARD, 0, 4, 1},       {R_61_STANDARD, 1, 1, 1},
    {R_61_STANDARD, 0, 0, 1},        {R_62_RTC, 0x33, 0, 7},
};
// These registers also hold bits that a mode change must not touch: DAC power-down in 0x61 bit 7,
// field sequence lock in 0x5E bit 6 and real-time control in 0x62 bit 7. The widths stop short of
// them. Starting from 0x86, the three updates of 0x61 give 0x96, 0x94 and 0x95; the PAL rows lead
// back to 0x86.
constexpr uint8_t kNtscFields[8][4] = {
    {R_28_BURST_START, 0x19, 0, 6}, {R_5D_BLACK_LEVEL, 0x3A, 0, 6}, {R_5E_BLANKING, 0x2E, 0, 6},
    {R_5F_CROSS_COLOUR, 0x2E, 0, 6}, {R_61_STANDARD, 1, 4, 1},       {R_61_STANDARD, 0, 1, 1},
    {R_61_STANDARD, 1, 0, 1},        {R_62_RTC, 0x42, 0, 7},
};

}  // namespace

CSaa7128::CSaa7128(CGpioIicMaster* bus) : CVideoEncoderChip(bus) {
  m_WriteAddress = kAddress;
  m_ReadAddress = kAddress;
}

// Lets the two addresses differ; each is cut to its low 8 bits.
CSaa7128::CSaa7128(CGpioIicMaster* bus, uint32_t writeAddress, uint32_t readAddress) : CVideoEncoderChip(bus) {
  m_WriteAddress = static_cast<uint8_t>(writeAddress);
  m_ReadAddress = static_cast<uint8_t>(readAddress);
}

// Receives the table rows from WritePairTable and also serves single writes. Unlike the public
// setters, it passes on the bus result.
uint32_t CSaa7128::WriteRow(uint8_t device, uint32_t reg, uint32_t value) {
  const uint8_t byte = static_cast<uint8_t>(value);
  return m_pIicBus->WriteRegisters(device, static_cast<uint8_t>(reg), &byte, 1);
}

// The value is right-aligned and moved up by the shift. Most callers read at m_ReadAddress, while
// set_mode and the first step of Uninitial read at the write address; this matters only when the
// constructor was given two different addresses.
void CSaa7128::field(uint8_t readAddress, uint8_t reg, uint8_t value, uint8_t shift, uint8_t width) {
  m_pIicBus->UpdateRegisterField(m_WriteAddress, readAddress, reg, &value, shift, width);
}

// Also clears the real-time control and field sequence lock bits and powers the DACs down, so
// repeat EnableExternalLock and EnableDacOutputs after it where they are wanted.
uint32_t CSaa7128::Initial() {
  WritePairTable(*this, m_WriteAddress, kInitialTable);
  return 1;
}

uint32_t CSaa7128::set_mode(const uint8_t* table, const uint8_t (*fields)[4]) {
  WritePairTable(*this, m_WriteAddress, table);
  // The pointer type carries no row count, so each field array must have exactly the eight rows
  // this loop reads.
  for (int i = 0; i < 8; i++) field(m_WriteAddress, fields[i][0], fields[i][1], fields[i][2], fields[i][3]);
  return 1;
}

uint32_t CSaa7128::SetModePal() { return set_mode(kPalTable, kPalFields); }
uint32_t CSaa7128::SetModeNtsc() { return set_mode(kNtscTable, kNtscFields); }

// Sets bit 6 of 0x6E, turning the initial 0xA0 into 0xE0, before the DACs go off. EnableDacOutputs
// does not undo that bit; of the methods here, only Initial writes 0x6E again.
uint32_t CSaa7128::Uninitial() {
  field(m_WriteAddress, R_6E_CONTROL, 1, 6, 1);
  DisableDacOutputs();
  return 1;
}

// Undoes both halves of EnableExternalLock. The burst amplitude and blanking level in the same
// registers stay as they are.
uint32_t CSaa7128::SetInternalSync() {
  DisableSubcarrierLock();
  DisableFieldSequenceLock();
  return 1;
}

uint32_t CSaa7128::DisableSubcarrierLock() {
  field(m_ReadAddress, R_62_RTC, 0, 7, 1);
  return 1;
}

uint32_t CSaa7128::EnableFieldSequenceLock() {
  field(m_ReadAddress, R_5E_BLANKING, 1, 6, 1);
  return 1;
}

uint32_t CSaa7128::DisableFieldSequenceLock() {
  field(m_ReadAddress, R_5E_BLANKING, 0, 6, 1);
  return 1;
}

// Writes the whole register, which both mode tables also load (0x0F for PAL, 0x35 for NTSC), so a
// custom phase has to be set after the mode.
uint32_t CSaa7128::SetChromaPhase(uint8_t phase) {
  WriteRow(m_WriteAddress, R_5A_CHROMA_PHASE, phase);
  return 1;
}

uint32_t CSaa7128::EnableColorBars() {
  field(m_ReadAddress, R_3A_INPUT_PORT, 1, 7, 1);
  return 1;
}

uint32_t CSaa7128::DisableColorBars() {
  field(m_ReadAddress, R_3A_INPUT_PORT, 0, 7, 1);
  return 1;
}

// Changes only the addresses this object uses and sends nothing on the bus. Later calls go to
// 0x8C, and a chip there still needs Initial.
uint32_t CSaa7128::SetAlternateAddress() {
  m_WriteAddress = kAlternateAddress;
  m_ReadAddress = kAlternateAddress;
  return 1;
}

// Clears the power-down bit first, then switches on the three outputs: after Initial, 0x61 goes
// from 0x86 to 0x06 and 0x2D from 0x38 to 0x3F.
uint32_t CSaa7128::EnableDacOutputs() {
  field(m_ReadAddress, R_61_STANDARD, 0, 7, 1);
  field(m_ReadAddress, R_2D_OUTPUT_PORT, 7, 0, 3);
  return 1;
}

uint32_t CSaa7128::ConfigureInputPort() {
  field(m_ReadAddress, R_3A_INPUT_PORT, 1, 3, 1);
  return 1;
}

uint32_t CSaa7128::DisableDacOutputs() {
  field(m_ReadAddress, R_61_STANDARD, 1, 7, 1);
  field(m_ReadAddress, R_2D_OUTPUT_PORT, 0, 0, 3);
  return 1;
}

// Bits 7 and 6 share register 0x2D with the three DAC bits, so they are changed one at a time by
// field: setting bit 7 turns 0x38 into 0xB8 and leaves the DAC bits alone.
uint32_t CSaa7128::SetOutputPortBit7() {
  field(m_ReadAddress, R_2D_OUTPUT_PORT, 1, 7, 1);
  return 1;
}

uint32_t CSaa7128::ClearOutputPortBit7() {
  field(m_ReadAddress, R_2D_OUTPUT_PORT, 0, 7, 1);
  return 1;
}

uint32_t CSaa7128::SetOutputPortBit6() {
  field(m_ReadAddress, R_2D_OUTPUT_PORT, 1, 6, 1);
  return 1;
}

uint32_t CSaa7128::ClearOutputPortBit6() {
  field(m_ReadAddress, R_2D_OUTPUT_PORT, 0, 6, 1);
  return 1;
}

// Opposite of ConfigureInputPort. The initial value 0x1B already has this bit set, and clearing it
// gives 0x13.
uint32_t CSaa7128::ClearInputPortBit3() {
  field(m_ReadAddress, R_3A_INPUT_PORT, 0, 3, 1);
  return 1;
}

uint32_t CSaa7128::EnableRealTimeControl() {
  field(m_ReadAddress, R_62_RTC, 1, 7, 1);
  return 1;
}

uint32_t CSaa7128::EnableExternalLock() {
  EnableRealTimeControl();
  EnableFieldSequenceLock();
  return 1;
}

// The test register gets its value back on every exit.
uint32_t CSaa7128::RegTest() {
  uint8_t kept = 0;
  m_pIicBus->ReadRegisters(m_ReadAddress, R_26_TEST, &kept, 1);
  CString message;
  message.Format("Saa7128 Wr %x error!!", m_WriteAddress);
  uint32_t result = 1;
  for (int round = 0; round < 100 && result != 0; ++round) {
    for (uint8_t value : {uint8_t{0x55}, uint8_t{0xAA}}) {
      WriteRow(m_WriteAddress, R_26_TEST, value);
      // Starts as the complement of the written value, so a read that leaves the buffer untouched
      // is seen as a mismatch and not as a success.
      uint8_t back = static_cast<uint8_t>(~value);
      m_pIicBus->ReadRegisters(m_ReadAddress, R_26_TEST, &back, 1);
      if (back != value) {
        AfxMessageBox(message);
        result = 0;
        break;
      }
    }
  }
  // Runs after a failure as well, because the break above leaves only the inner loop and the zero
  // result stops the outer one.
  WriteRow(m_WriteAddress, R_26_TEST, kept);
  return result;
}

}  // namespace iosdk
