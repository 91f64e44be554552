/*
 * Drives the video decoder by writing register tables and single registers over the bus the base
 * class was built with. Selecting an input picks a table, which load hands to WritePairTable with
 * this object as the sink, so its rows come back through WriteRow to the chip's write address. The
 * address pair and m_InputVariant decide which table fits, so both should be set before an input
 * is selected. Status, picture controls and genlock work on single registers, and the two
 * self-tests overwrite registers temporarily and put the old values back.
 */
#include "IOApi/Chips/CAdv7180.h"

#include <initializer_list>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

constexpr uint8_t R_00_INPUT_CONTROL = 0x00;
constexpr uint8_t R_04_EXT_OUTPUT_CONTROL = 0x04;  // bit 1: timing output (genlock)
constexpr uint8_t R_08_CONTRAST = 0x08;
constexpr uint8_t R_0A_BRIGHTNESS = 0x0A;
constexpr uint8_t R_0B_HUE = 0x0B;
constexpr uint8_t R_0C_DEFAULT_VALUE_Y = 0x0C;
constexpr uint8_t R_0D_DEFAULT_VALUE_C = 0x0D;
constexpr uint8_t R_0E_MAP_SELECT = 0x0E;
constexpr uint8_t R_10_STATUS_1 = 0x10;            // bit 0 lock, bits 4-6 detected standard
constexpr uint8_t R_17_SHAPING_FILTER = 0x17;
constexpr uint8_t R_27_PIXEL_DELAY = 0x27;
constexpr uint8_t R_31_VS_FIELD_CONTROL = 0x31;
constexpr uint8_t R_34_HS_POSITION_1 = 0x34;
constexpr uint8_t R_35_HS_POSITION_2 = 0x35;
constexpr uint8_t R_36_HS_POSITION_3 = 0x36;
constexpr uint8_t R_3D_MWE_CONTROL = 0x3D;
constexpr uint8_t R_3E_BLM_OPTIMISE = 0x3E;
constexpr uint8_t R_3F_BGB_OPTIMISE = 0x3F;
constexpr uint8_t R_48_TEST_A = 0x48;
constexpr uint8_t R_49_TEST_B = 0x49;
constexpr uint8_t R_4A_TEST_C = 0x4A;
constexpr uint8_t R_4B_TEST_D = 0x4B;
constexpr uint8_t R_55_ADC_CONTROL = 0x55;        // in map 1
constexpr uint8_t R_58_AFE_CONTROL = 0x58;
constexpr uint8_t R_86_STDI_CONTROL = 0x86;       // bit 3: standard identification on
constexpr uint8_t R_E3_SD_SATURATION_CB = 0xE3;
constexpr uint8_t R_E4_SD_SATURATION_CR = 0xE4;
constexpr uint8_t R_E8_TEST = 0xE8;

// Write address bytes; the matching read address has bit 0 set.
constexpr uint8_t kAddress40 = 0x40;
constexpr uint8_t kAddress42 = 0x42;

// RegPairTables. The common tail of the input tables:
#define ADV7180_TAIL                                                                         \
  R_3D_MWE_CONTROL, 0xA2,     /* manual window */                                          \
      R_3E_BLM_OPTIMISE, 0x6A, /* black-level optimisation */                              \
      R_3F_BGB_OPTIMISE, 0xA0, /* background optimisation */                               \
      R_0E_MAP_SELECT, 0x80,   /* map 1 on */                                              \
      R_55_ADC_CONTROL, 0x81,  /* ADC timing */                                            \
      R_0E_MAP_SELECT, 0x00    /* map 0 again */

// Composite A and the composite inputs on the Y, U and V connectors differ in their input select.
#define ADV7180_COMPOSITE(input)                                                             \
  {0x00, 16, R_00_INPUT_CONTROL, input, /* composite input */                                \
   R_04_EXT_OUTPUT_CONTROL, 0xD7,       /* extended output control */                        \
   R_0C_DEFAULT_VALUE_Y, 0x12,          /* default Y */                                      \
   R_0D_DEFAULT_VALUE_C, 0x88,          /* default C */                                      \
   R_27_PIXEL_DELAY, 0x58,              /* pixel delay */                                    \
   R_17_SHAPING_FILTER, 0x41,           /* shaping filter */                                 \
   R_31_VS_FIELD_CONTROL, 0x02,         /* VS and field control */                           \
   R_34_HS_POSITION_1, 0x66,            /* HS position */                                    \
   R_35_HS_POSITION_2, 0x37,            /* HS start */                                       \
   R_36_HS_POSITION_3, 0x35,            /* HS end */                                         \
   ADV7180_TAIL}
// The second byte of a table is its number of register/value pairs, here 10 rows plus 6 from the
// tail, and must change whenever a row is added or removed. Row order matters too: 0x55 is meant
// for map 1, so it has to stay between the two map-select rows, and the last row returns to map 0
// for the register accesses that follow.
constexpr uint8_t kCompositeA[] = ADV7180_COMPOSITE(0x01);
constexpr uint8_t kCompositeY[] = ADV7180_COMPOSITE(0x00);
constexpr uint8_t kCompositeU[] = ADV7180_COMPOSITE(0x03);
constexpr uint8_t kCompositeV[] = ADV7180_COMPOSITE(0x04);
#undef ADV7180_COMPOSITE
// Same input select as kCompositeU but without the three HS position rows, so those registers keep
// what an earlier table left there.
constexpr uint8_t kCompositeB[] = {0x00, 13,
    R_00_INPUT_CONTROL, 0x03,      // composite on AIN3
    R_04_EXT_OUTPUT_CONTROL, 0xD7, // extended output control
    R_0C_DEFAULT_VALUE_Y, 0x12,    // default Y
    R_0D_DEFAULT_VALUE_C, 0x88,    // default C
    R_27_PIXEL_DELAY, 0x58,        // pixel delay
    R_17_SHAPING_FILTER, 0x41,     // shaping filter
    R_31_VS_FIELD_CONTROL, 0x02,   // VS and field control
    ADV7180_TAIL,
};
// Shorter still: the default Y and C values and the pixel delay are not written and also keep
// their earlier contents.
constexpr uint8_t kCompositeC[] = {0x00, 10,
    R_00_INPUT_CONTROL, 0x04,      // composite on AIN4
    R_04_EXT_OUTPUT_CONTROL, 0xD7, // extended output control
    R_17_SHAPING_FILTER, 0x41,     // shaping filter
    R_31_VS_FIELD_CONTROL, 0x02,   // VS and field control
    ADV7180_TAIL,
};
// Differs from the composite tables in its pixel delay, 0xD8 instead of 0x58, and has no shaping
// filter row.
constexpr uint8_t kComponent[] = {0x00, 12,
    R_00_INPUT_CONTROL, 0x09,      // YPrPb
    R_04_EXT_OUTPUT_CONTROL, 0xD7, // extended output control
    R_0C_DEFAULT_VALUE_Y, 0x12,    // default Y
    R_0D_DEFAULT_VALUE_C, 0x88,    // default C
    R_27_PIXEL_DELAY, 0xD8,        // pixel delay
    R_31_VS_FIELD_CONTROL, 0x02,   // VS and field control
    ADV7180_TAIL,
};
// Spells out the tail rows because the AFE control row comes between them, before the switch to
// map 1.
#define ADV7180_SVIDEO(input)                                                                \
  {0x00, 13, R_00_INPUT_CONTROL, input, /* Y/C input pair */                                 \
   R_04_EXT_OUTPUT_CONTROL, 0xD7,       /* extended output control */                        \
   R_0C_DEFAULT_VALUE_Y, 0x12,          /* default Y */                                      \
   R_0D_DEFAULT_VALUE_C, 0x88,          /* default C */                                      \
   R_27_PIXEL_DELAY, 0x58,              /* pixel delay */                                    \
   R_31_VS_FIELD_CONTROL, 0x02,         /* VS and field control */                           \
   R_3D_MWE_CONTROL, 0xA2,              /* manual window */                                  \
   R_3E_BLM_OPTIMISE, 0x6A,             /* black-level optimisation */                       \
   R_3F_BGB_OPTIMISE, 0xA0,             /* background optimisation */                        \
   R_58_AFE_CONTROL, 0x04,              /* AFE control */                                    \
   R_0E_MAP_SELECT, 0x80,               /* map 1 on */                                       \
   R_55_ADC_CONTROL, 0x81,              /* ADC timing */                                     \
   R_0E_MAP_SELECT, 0x00}               /* map 0 again */
constexpr uint8_t kSvideo0[] = ADV7180_SVIDEO(0x08);
constexpr uint8_t kSvideo1[] = ADV7180_SVIDEO(0x06);
constexpr uint8_t k525Line[] = {0x00, 1,
    R_04_EXT_OUTPUT_CONTROL, 0xD7, // 525-line output timing
};
#undef ADV7180_SVIDEO
#undef ADV7180_TAIL

// RegLogTest sizes its save buffer from this list with sizeof, which works because the entries are
// single bytes. Each entry also adds one to the pass count of a good run.
constexpr uint8_t kLogTestRegisters[] = {R_08_CONTRAST, R_0A_BRIGHTNESS, R_0B_HUE,    R_48_TEST_A,
                                         R_49_TEST_B,   R_4A_TEST_C,     R_4B_TEST_D, R_E8_TEST};

}  // namespace

// Shared by all objects of the class, so runs on different chips advance the same test pattern.
uint8_t CAdv7180::s_test_value = 0;

CAdv7180::CAdv7180(CGpioIicMaster* bus) : CVideoDecoderChip(bus) { UseAddress40(); }

// Variant 1 together with address 0x42 makes SelectCvbsInput load kCompositeC and SelectYcInput
// load kSvideo1.
CAdv7180::CAdv7180(CFpgaBase* fpga, CA7Iic* a7Iic, uint32_t channel)
    : CVideoDecoderChip(fpga, a7Iic, nullptr, channel), m_InputVariant(1) {
  UseAddress42();
}

// The two addresses must change together, since bit 0 of an I2C address byte marks a read. The
// write address also steers the table choice in SelectCvbsInput.
void CAdv7180::UseAddress40() {
  m_WriteAddress = kAddress40;
  m_ReadAddress = kAddress40 | 1;
}

void CAdv7180::UseAddress42() {
  m_WriteAddress = kAddress42;
  m_ReadAddress = kAddress42 | 1;
}

// Sink side of load: receives the table's rows and passes the result of the bus write back.
uint32_t CAdv7180::WriteRow(uint8_t device, uint32_t reg, uint32_t value) {
  return WriteDeviceRegister(device, reg, value);
}

// Returns preset if the bus read stores nothing, so a caller can choose what a failed read looks
// like.
uint8_t CAdv7180::read(uint8_t device, uint8_t reg, uint8_t preset) {
  uint32_t value = preset;
  ReadDeviceRegister(device, reg, &value);
  return static_cast<uint8_t>(value);
}

// Changes width bits of reg starting at bit shift; genlock uses shift 1 and width 1.
void CAdv7180::field(uint8_t reg, uint8_t value, uint8_t shift, uint8_t width) {
  ModifyRegister(m_WriteAddress, m_ReadAddress, reg, &value, shift, width);
}

// With the default preset of 0, a read that stores nothing counts as unlocked.
uint32_t CAdv7180::GetLockStatus() { return read(m_ReadAddress, R_10_STATUS_1) & 1; }

// Writes a single row, so the selected input stays as it was.
void CAdv7180::SetModeNtsc() { load(k525Line); }
void CAdv7180::EnableGenlockOutput() { field(R_04_EXT_OUTPUT_CONTROL, 1, 1, 1); }
// Lasts only until the next table load: the tables here write 0xD7 to this register, which has bit
// 1 set.
void CAdv7180::DisableGenlockOutput() { field(R_04_EXT_OUTPUT_CONTROL, 0, 1, 1); }

// Any other write address loads nothing. At 0x42 with variant 0 the result is the same table as
// SelectCvbs2Input.
void CAdv7180::SelectCvbsInput() {
  if (m_WriteAddress == kAddress40) {
    load(kCompositeA);
  } else if (m_WriteAddress == kAddress42) {
    load(m_InputVariant == 1 ? kCompositeC : kCompositeB);
  }
}

void CAdv7180::SelectYCvbsInput() { load(kCompositeY); }
void CAdv7180::SelectUCvbsInput() { load(kCompositeU); }
void CAdv7180::SelectVCvbsInput() { load(kCompositeV); }
// Chosen by variant alone, whatever the address.
void CAdv7180::SelectYcInput() { load(m_InputVariant == 1 ? kSvideo1 : kSvideo0); }
void CAdv7180::SelectYuvInput() { load(kComponent); }
void CAdv7180::SelectCvbs2Input() { load(kCompositeB); }

void CAdv7180::SetContrast(uint8_t value) { write(R_08_CONTRAST, value); }
// Flipping bit 7 turns a 0 to 255 setting centred on 128 into a signed byte: 128 becomes 0x00, 0
// becomes 0x80 and 255 becomes 0x7F. SetHue does the same.
void CAdv7180::SetBrightness(uint8_t value) { write(R_0A_BRIGHTNESS, value ^ 0x80); }
void CAdv7180::SetHue(uint8_t value) { write(R_0B_HUE, value ^ 0x80); }

void CAdv7180::SetSaturation(uint8_t value) {
  write(R_E3_SD_SATURATION_CB, value);
  write(R_E4_SD_SATURATION_CR, value);
}

uint32_t CAdv7180::GetInputStandard(uint32_t* standard) {
  if (GetLockStatus() == 0) return 0;
  // Sets bit 3 by read and write back, so the other control bits survive.
  write(R_86_STDI_CONTROL, read(m_ReadAddress, R_86_STDI_CONTROL) | 0x08);
  // The shift binds tighter than the mask: a status of 0x41 gives 4 and so standard 1. Codes other
  // than 0 and 4 are refused before the output is written.
  const uint32_t code = read(m_ReadAddress, R_10_STATUS_1) >> 4 & 0x07;
  if (code != 0 && code != 4) return 0;
  *standard = code == 0 ? 0 : 1;
  return 1;
}

uint32_t CAdv7180::SetVideoMode(uint32_t mode) {
  if (mode == 0) {
    SetModeNtsc();
  } else if (mode == 1) {
    // Not overridden in this class, so the inherited version runs.
    SetModePal();
  }
  return 1;
}

// Reads back at the write address byte.
uint32_t CAdv7180::RegTest() {
  CString message;
  message.Format("adv7180 Wr %x error!!", m_WriteAddress);
  // Saved before the first pattern is written and put back after the loops, also after a mismatch.
  const uint8_t kept = read(m_WriteAddress, R_E8_TEST);
  uint32_t result = 1;
  for (int round = 0; round < 100 && result != 0; ++round) {
    // The two patterns are complements, so every bit is tested as both 0 and 1.
    for (uint8_t value : {uint8_t{0x55}, uint8_t{0xAA}}) {
      write(R_E8_TEST, value);
      // The preset is the complement of the expected value, so a read that stores nothing counts
      // as a mismatch instead of passing. The first mismatch shows one message and ends both
      // loops.
      if (read(m_WriteAddress, R_E8_TEST, static_cast<uint8_t>(value ^ 0xFF)) != value) {
        AfxMessageBox(message);
        result = 0;
        break;
      }
    }
  }
  write(R_E8_TEST, kept);
  return result;
}

// Writes one shared value to each listed register and reads it back. With stopOnError 0 a mismatch
// does not end the run, the result is still 1, and text holds the latest mismatch.
uint32_t CAdv7180::RegLogTest(uint32_t stopOnError, CString& text) {
  constexpr size_t kCount = sizeof kLogTestRegisters;
  uint8_t kept[kCount];
  // All registers are saved before any is changed, so restore is valid at every exit.
  for (size_t i = 0; i < kCount; ++i) kept[i] = read(m_ReadAddress, kLogTestRegisters[i]);
  auto restore = [&] {
    for (size_t i = 0; i < kCount; ++i) write(kLogTestRegisters[i], kept[i]);
  };
  const uint8_t value = s_test_value;
  for (uint8_t reg : kLogTestRegisters) {
    write(reg, value);
    const uint8_t back = read(m_ReadAddress, reg, 0xAA);
    if (back == value) {
      m_PassCount++;
      continue;
    }
    text.Format("%02d-%02d %02d:%02d:%02d 7180(0x40/0x42) 地址0x%x读取与写入不一致,读取值:0x%x, 写入值:0x%x！\n", 0, 0,
                0, 0, 0, reg, back, value);
    if (FILE* file = fopen("c:/7180_IIC_Error.txt", "a+")) fclose(file);
    if (stopOnError != 0) {
      // Leaves before s_test_value advances, so the next call repeats the failing value.
      restore();
      return 0;
    }
  }
  restore();
  // Passes add up over calls: with 8 registers, 500 clean runs reach 4000. Only then is the
  // success text written and the count restarted.
  if (m_PassCount >= kPassThreshold) {
    m_PassCount = 0;
    text.Format("%02d-%02d %02d:%02d:%02d ADV7180测试正确", 0, 0, 0, 0, 0);
  }
  // Wraps from 255 to 0, so 256 completed runs cover every byte value.
  s_test_value++;
  return 1;
}

}  // namespace iosdk
