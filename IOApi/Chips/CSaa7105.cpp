#include "IOApi/Chips/CSaa7105.h"

#include <initializer_list>

#include "IOApi/Bus/CGpioIicMaster.h"

namespace iosdk {

namespace {

constexpr uint8_t kAddress = 0x88;

constexpr uint8_t R_17_DAC_CR = 0x17;           // DAC gain of the Cr/R output
constexpr uint8_t R_18_DAC_Y = 0x18;            // DAC gain of the Y/G output
constexpr uint8_t R_19_DAC_CB = 0x19;           // DAC gain of the Cb/B output
constexpr uint8_t R_26_TEST = 0x26;             // wide-screen signalling; free for the self-test
constexpr uint8_t R_28_BURST_START = 0x28;
constexpr uint8_t R_29_BURST_END = 0x29;
constexpr uint8_t R_2D_OUTPUT_PORT = 0x2D;      // output format and DAC routing
constexpr uint8_t R_3A_INPUT_PORT = 0x3A;       // bit 7: colour bars
constexpr uint8_t R_5A_CHROMA_PHASE = 0x5A;
constexpr uint8_t R_61_STANDARD = 0x61;         // bits 0-1 standard, bit 4: 525 lines, bit 6: DACs off
constexpr uint8_t R_62_RTC = 0x62;              // bit 7: real-time control, bits 0-6: burst amplitude

constexpr uint8_t kWhole = 8;

}  // namespace

// 123 rows, registers ascending, 625-line output.
const uint8_t CSaa7105::kInitialTable[] = {0x00, 123,
    0x14, 0x00, 0x15, 0x00,                          // reserved
    0x16, 0x00,                                      // DAC fine adjustment
    R_17_DAC_CR, 0x1B, R_18_DAC_Y, 0x1B, R_19_DAC_CB, 0x1F,  // DAC gains
    0x1A, 0x00, 0x1B, 0x00, 0x1C, 0x00, 0x1D, 0x00,  // monitor sense off
    0x1E, 0x00, 0x1F, 0x00,
    R_26_TEST, 0x00, 0x27, 0x00,                     // wide-screen signalling off
    R_28_BURST_START, 0x21, R_29_BURST_END, 0x1D,
    0x2A, 0x00, 0x2B, 0x00, 0x2C, 0x00,              // copy generation off
    R_2D_OUTPUT_PORT, 0x72,                          // CVBS and Y/C on the DACs
    0x2E, 0x00, 0x2F, 0x00, 0x30, 0x00, 0x31, 0x00, 0x32, 0x00, 0x33, 0x00, 0x34, 0x00,  // closed captions off
    0x35, 0x00, 0x36, 0x00, 0x37, 0x00,
    0x38, 0x1A, 0x39, 0x1A,                          // luminance and colour-difference gains
    R_3A_INPUT_PORT, 0x1D,                           // 4:2:2 input, no colour bars
    0x54, 0x00, 0x55, 0x00, 0x56, 0x00, 0x57, 0x00, 0x58, 0x00, 0x59, 0x00,  // VPS off
    R_5A_CHROMA_PHASE, 0x88,
    0x5B, 0x7D, 0x5C, 0xAF,                          // gains U and V
    0x5D, 0x33, 0x5E, 0x35, 0x5F, 0x35,             // black level, blanking, cross-colour
    0x60, 0x00,
    R_61_STANDARD, 0x06,                             // PAL, DACs on
    R_62_RTC, 0x33,                                  // burst amplitude
    0x63, 0xCB, 0x64, 0x8A, 0x65, 0x09, 0x66, 0x2A,  // 625-line subcarrier
    0x67, 0x00, 0x68, 0x00, 0x69, 0x00, 0x6A, 0x00,  // line 21 data off
    0x6B, 0x00,                                      // real-time control port
    0x6C, 0x00, 0x6D, 0x00, 0x6E, 0x00, 0x6F, 0x00,  // trigger
    0x70, 0x16, 0x71, 0x92, 0x72, 0x61, 0x73, 0x42,  // first active line, 625 lines
    0x74, 0x00, 0x75, 0x00,
    0x76, 0x05, 0x77, 0x16, 0x78, 0x04, 0x79, 0x16,  // active window
    0x7A, 0x00, 0x7B, 0x36, 0x7C, 0x00, 0x7D, 0x00,
    0x7E, 0x00, 0x7F, 0x00,
    0x80, 0x00, 0x81, 0x73, 0x82, 0x5A, 0x83, 0x1B,  // pixel clock, 625 lines
    0x84, 0x00, 0x85, 0x00, 0x86, 0x00, 0x87, 0x00,  // input path
    0x88, 0x00, 0x89, 0x00, 0x8A, 0x00, 0x8B, 0x00,
    0x8C, 0x00, 0x8D, 0x00, 0x8E, 0x00, 0x8F, 0x00,
    0x90, 0x00, 0x91, 0xBE, 0x92, 0x00, 0x93, 0x00,  // horizontal scaler
    0x94, 0x00, 0x95, 0x00, 0x96, 0x00, 0x97, 0x00,
    0x98, 0xBF, 0x99, 0x06, 0x9A, 0x00, 0x9B, 0x00,  // vertical scaler
    0x9C, 0x00, 0x9D, 0x00, 0x9E, 0x00, 0x9F, 0x00,
    0xF0, 0x00, 0xF1, 0x00, 0xF2, 0x00, 0xF3, 0x00,  // cursor position
    0xF4, 0x00, 0xF5, 0x00, 0xF6, 0x00, 0xF7, 0x00,
    0xF8, 0xEB, 0xF9, 0xFF, 0xFA, 0x07,              // cursor colours
    0xFB, 0xFF, 0xFC, 0x03, 0xFD, 0x93,
};
static_assert(sizeof(CSaa7105::kInitialTable) == 2 + 2 * 123);

namespace {

// Mode set-ups: {register, value, lowest bit, width}, in order.
constexpr uint8_t kPalFields[29][4] = {
    {R_28_BURST_START, 0x21, 0, 6}, {R_29_BURST_END, 0x1D, 0, 6}, {0x5B, 0x7D, 0, kWhole}, {0x5C, 0xAF, 0, kWhole},
    {0x5D, 0x33, 0, kWhole},        {0x5E, 0x35, 0, kWhole},       {0x5F, 0x35, 0, kWhole}, {R_61_STANDARD, 0x02, 0, 2},
    {R_61_STANDARD, 0x00, 4, 1},    {R_62_RTC, 0x33, 0, 7},        {0x63, 0xCB, 0, kWhole}, {0x64, 0x8A, 0, kWhole},
    {0x65, 0x09, 0, kWhole},        {0x66, 0x2A, 0, kWhole},       {0x70, 0x16, 0, kWhole}, {0x71, 0x92, 0, kWhole},
    {0x72, 0x61, 0, kWhole},        {0x73, 0x42, 0, kWhole},       {0x76, 0x05, 0, kWhole}, {0x77, 0x16, 0, kWhole},
    {0x78, 0x04, 0, kWhole},        {0x79, 0x16, 0, kWhole},       {0x7B, 0x36, 0, kWhole}, {0x81, 0x73, 0, kWhole},
    {0x82, 0x5A, 0, kWhole},        {0x83, 0x1B, 0, kWhole},       {0x91, 0xBE, 0, kWhole}, {0x98, 0xBF, 0, kWhole},
    {0x99, 0x06, 0, 4},
};
constexpr uint8_t kNtscFields[29][4] = {
    {R_28_BURST_START, 0x19, 0, 6}, {R_29_BURST_END, 0x1D, 0, 6}, {0x5B, 0x76, 0, kWhole}, {0x5C, 0xA5, 0, kWhole},
    {0x5D, 0x3A, 0, kWhole},        {0x5E, 0x2E, 0, kWhole},       {0x5F, 0x2E, 0, kWhole}, {R_61_STANDARD, 0x01, 0, 2},
    {R_61_STANDARD, 0x01, 4, 1},    {R_62_RTC, 0x43, 0, 7},        {0x63, 0x1F, 0, kWhole}, {0x64, 0x7C, 0, kWhole},
    {0x65, 0xF0, 0, kWhole},        {0x66, 0x21, 0, kWhole},       {0x70, 0x14, 0, kWhole}, {0x71, 0xA0, 0, kWhole},
    {0x72, 0x61, 0, kWhole},        {0x73, 0x54, 0, kWhole},       {0x76, 0x06, 0, kWhole}, {0x77, 0x10, 0, kWhole},
    {0x78, 0x05, 0, kWhole},        {0x79, 0x10, 0, kWhole},       {0x7B, 0x02, 0, kWhole}, {0x81, 0x3B, 0, kWhole},
    {0x82, 0xF6, 0, kWhole},        {0x83, 0x20, 0, kWhole},       {0x91, 0xC6, 0, kWhole}, {0x98, 0xB3, 0, kWhole},
    {0x99, 0x06, 0, 4},
};

// Output selects: output port, then the three DAC gains, as whole bytes.
constexpr uint8_t kCvbsOutput[4][4] = {
    {R_2D_OUTPUT_PORT, 0xB0, 0, kWhole}, {R_17_DAC_CR, 0x1B, 0, kWhole}, {R_18_DAC_Y, 0x1B, 0, kWhole},
    {R_19_DAC_CB, 0x1F, 0, kWhole}};
constexpr uint8_t kYuvOutput[4][4] = {
    {R_2D_OUTPUT_PORT, 0x80, 0, kWhole}, {R_17_DAC_CR, 0x1B, 0, kWhole}, {R_18_DAC_Y, 0x1B, 0, kWhole},
    {R_19_DAC_CB, 0x1B, 0, kWhole}};

}  // namespace

CSaa7105::CSaa7105(CGpioIicMaster* bus) : CVideoEncoderChip(bus) {
  m_WriteAddress = kAddress;
  m_ReadAddress = kAddress;
}

uint32_t CSaa7105::WriteRow(uint8_t device, uint32_t reg, uint32_t value) {
  const uint8_t byte = static_cast<uint8_t>(value);
  return m_pIicBus->WriteRegisters(device, static_cast<uint8_t>(reg), &byte, 1);
}

void CSaa7105::field(uint8_t reg, uint8_t value, uint8_t shift, uint8_t width) {
  m_pIicBus->UpdateRegisterField(m_WriteAddress, m_ReadAddress, reg, &value, shift, width);
}

uint32_t CSaa7105::Initial() {
  WritePairTable(*this, m_WriteAddress, kInitialTable);
  return 1;
}

uint32_t CSaa7105::Uninitial() {
  field(R_61_STANDARD, 1, 6, 1);
  return 1;
}

uint32_t CSaa7105::SetModePal() {
  fields(kPalFields);
  return 1;
}

uint32_t CSaa7105::SetModeNtsc() {
  fields(kNtscFields);
  return 1;
}

uint32_t CSaa7105::SetInternalSync() {
  DisableSubcarrierLock();
  DisableFieldSequenceLock();
  return 1;
}

uint32_t CSaa7105::DisableSubcarrierLock() {
  field(R_62_RTC, 0, 7, 1);
  return 1;
}

uint32_t CSaa7105::SetChromaPhase(uint8_t phase) {
  WriteRow(m_WriteAddress, R_5A_CHROMA_PHASE, phase);
  return 1;
}

uint32_t CSaa7105::EnableColorBars() {
  field(R_3A_INPUT_PORT, 1, 7, 1);
  return 1;
}

uint32_t CSaa7105::DisableColorBars() {
  field(R_3A_INPUT_PORT, 0, 7, 1);
  return 1;
}

uint32_t CSaa7105::SelectCvbsOutput() {
  fields(kCvbsOutput);
  return 1;
}

uint32_t CSaa7105::SelectYuvOutput() {
  fields(kYuvOutput);
  return 1;
}

uint32_t CSaa7105::EnableRealTimeControl() {
  field(R_62_RTC, 1, 7, 1);
  return 1;
}

// The field sequence lock has no effect on this chip.
uint32_t CSaa7105::EnableExternalLock() {
  EnableRealTimeControl();
  EnableFieldSequenceLock();
  return 1;
}

// The test register gets its value back on every exit; reads go to the single address.
uint32_t CSaa7105::RegTest() {
  uint8_t kept = 0;
  m_pIicBus->ReadRegisters(m_WriteAddress, R_26_TEST, &kept, 1);
  CString message;
  message.Format("Saa7105 Wr %x error!!", m_WriteAddress);
  uint32_t result = 1;
  for (int round = 0; round < 100 && result != 0; ++round) {
    for (uint8_t value : {uint8_t{0x55}, uint8_t{0xAA}}) {
      WriteRow(m_WriteAddress, R_26_TEST, value);
      uint8_t back = static_cast<uint8_t>(~value);
      m_pIicBus->ReadRegisters(m_WriteAddress, R_26_TEST, &back, 1);
      if (back != value) {
        AfxMessageBox(message);
        result = 0;
        break;
      }
    }
  }
  WriteRow(m_WriteAddress, R_26_TEST, kept);
  return result;
}

}  // namespace iosdk
