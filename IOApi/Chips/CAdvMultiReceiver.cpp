/*
 * Measures the incoming signal, turns the measurement into a mode number and runs the chip method
 * that sets the receiver up for that mode. The three detectors read raw counts from the HDMI or CP
 * map and match them against window tables; SetSourceVideoMode then takes a mode and a source and
 * calls a virtual method through the dispatch table. Chip differences such as masks, windows and
 * optional rows come from m_info, so the same code serves several receivers. Register access goes
 * through small read and write helpers that differ in what they return when the bus fails, and
 * tables are written under m_RegisterLock. The EDID part builds a patched copy of the built-in
 * image as register rows, followed by the repeater rows that switch it on.
 */
#include "IOApi/Chips/CAdvMultiReceiver.h"

#include <cmath>
#include <initializer_list>

#include "Runtime/runtime.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

namespace {

constexpr uint8_t IO = CAdvMultiReceiver::kIoMap;
constexpr uint8_t CP = CAdvMultiReceiver::kCpMap;
constexpr uint8_t HD = CAdvMultiReceiver::kHdmiMap;
constexpr uint8_t RP = CAdvMultiReceiver::kRepeaterMap;

// IO map.
constexpr uint8_t R_06_SYNC_POLARITY = 0x06;
constexpr uint8_t R_5B_ANALOG_STATUS = 0x5B;  // bit 5: analog input locked
constexpr uint8_t R_6F_IO_STATUS = 0x6F;      // bit 1
// CP map.
constexpr uint8_t R_3A_CONTRAST = 0x3A;
constexpr uint8_t R_3B_SATURATION = 0x3B;
constexpr uint8_t R_3C_BRIGHTNESS = 0x3C;
constexpr uint8_t R_3D_HUE = 0x3D;
constexpr uint8_t R_3E_CP_CONTROL = 0x3E;
constexpr uint8_t R_49_BL_HIGH = 0x49;        // graphics block length, 8 lines of the reference clock
constexpr uint8_t R_4A_BL_LOW = 0x4A;
constexpr uint8_t R_4B_LCF_HIGH = 0x4B;       // lines per field
constexpr uint8_t R_4C_LCF_LOW = 0x4C;
constexpr uint8_t R_4D_FCL_HIGH = 0x4D;       // field length in 256 reference clocks
constexpr uint8_t R_4E_FCL_LOW = 0x4E;
constexpr uint8_t R_4F_SYNC_STATUS = 0x4F;    // bits 4 and 6: graphics syncs locked
constexpr uint8_t R_B1_HDMI_BL_HIGH = 0xB1;   // HDMI block length
constexpr uint8_t R_B2_HDMI_BL_LOW = 0xB2;
// HDMI map.
constexpr uint8_t R_04_HDMI_LOCK = 0x04;      // bit 1: TMDS locked
constexpr uint8_t R_07_WIDTH_HIGH = 0x07;     // valid flag, active width
constexpr uint8_t R_08_WIDTH_LOW = 0x08;
constexpr uint8_t R_09_HEIGHT_HIGH = 0x09;    // field 0 active height
constexpr uint8_t R_0A_HEIGHT_LOW = 0x0A;
constexpr uint8_t R_0B_FIELD1_HIGH = 0x0B;    // interlaced flag
constexpr uint8_t R_26_TOTAL0_HIGH = 0x26;    // field 0 total, half-lines
constexpr uint8_t R_27_TOTAL0_LOW = 0x27;
constexpr uint8_t R_28_TOTAL1_HIGH = 0x28;    // field 1 total, half-lines
constexpr uint8_t R_29_TOTAL1_LOW = 0x29;
constexpr uint8_t R_3B_TMDS_FRACTION_2 = 0x3B;  // bits 4-5: TMDS MHz fraction in 1/4
constexpr uint8_t R_52_TMDS_FRACTION_7 = 0x52;  // bits 0-6: TMDS MHz fraction in 1/128
constexpr uint8_t R_C2_TEST = 0xC2;
// Repeater map.
constexpr uint8_t R_70_SPA_PORT_A_HIGH = 0x70;
constexpr uint8_t R_71_SPA_PORT_A_LOW = 0x71;
constexpr uint8_t R_72_SPA_PORT_B_HIGH = 0x72;
constexpr uint8_t R_73_SPA_PORT_B_LOW = 0x73;
constexpr uint8_t R_74_SPA_PORT_C_HIGH = 0x74;
constexpr uint8_t R_75_SPA_PORT_C_LOW = 0x75;
constexpr uint8_t R_76_SPA_LOCATION = 0x76;
constexpr uint8_t R_77_EDID_CONTROL = 0x77;

// Divided by the measured block length this gives lines per second: a count of 3393 gives 67518,
// close to the 67500 of 1080p60.
constexpr double kHdmiClockBlock = 229090880.0;   // 8 lines of 28.63636 MHz clocks
constexpr double kVgaClockBlock = 229090904.0;
// Both no-match numbers lie above the modes in the window tables and have no dispatch row, so
// passing one to SetSourceVideoMode returns 0 and programs nothing.
constexpr uint32_t kHdmiNoMatch = 120;
constexpr uint32_t kYuvNoMatch = 121;

// ---- HDMI windows
enum class Rule : uint8_t {
  kFixed,   // the row's mode
  k1080,    // 1920 x 1080 by rate, interlace and fraction
  k2048,    // 2048 x 1080 at 24
  k720,     // 1280 x 720 by rate and fraction
  kIP,      // interlaced `mode`, progressive `alt`
  kRate75,  // 75 Hz `mode`, 60 Hz `alt`
};
struct HdmiWindow {
  // The height must match exactly, while low and high are inclusive limits for the width. For
  // interlaced input the height is that of the whole frame.
  uint32_t height, low, high;
  Rule rule;
  // The k1080, k2048 and k720 rules ignore both fields, which is why those rows hold 0 there; 0 is
  // also a real mode in the 480-line row.
  uint32_t mode, alt;
  bool row_47;  // only on chips with the 800 x 600 interlaced window
};
constexpr HdmiWindow kHdmiWindows[] = {
    {1080, 1910, 1930, Rule::k1080, 0, 0, false},
    {1080, 2038, 2058, Rule::k2048, 0, 0, false},
    {720, 1270, 1290, Rule::k720, 0, 0, false},
    {480, 710, 730, Rule::kIP, 0, 3, false},
    {576, 710, 730, Rule::kIP, 1, 2, false},
    {480, 630, 650, Rule::kFixed, 90, 0, false},
    {540, 950, 970, Rule::kFixed, 91, 0, false},
    {600, 790, 810, Rule::kFixed, 100, 0, false},
    {768, 1014, 1034, Rule::kFixed, 101, 0, false},
    {768, 1270, 1290, Rule::kFixed, 102, 0, false},
    {800, 1270, 1290, Rule::kFixed, 109, 0, false},
    {960, 1270, 1290, Rule::kFixed, 104, 0, false},
    {1024, 1270, 1290, Rule::kFixed, 103, 0, false},
    {768, 1350, 1370, Rule::kRate75, 119, 105, false},
    {768, 1356, 1376, Rule::kRate75, 118, 106, false},
    {768, 1358, 1378, Rule::kRate75, 117, 106, false},
    {1050, 1390, 1410, Rule::kFixed, 108, 0, false},
    {900, 1430, 1450, Rule::kFixed, 110, 0, false},
    {1080, 1430, 1450, Rule::kFixed, 114, 0, false},
    {900, 1590, 1610, Rule::kFixed, 116, 0, false},
    {1200, 1590, 1610, Rule::kFixed, 107, 0, false},
    {1050, 1670, 1690, Rule::kFixed, 112, 0, false},
    {1035, 1910, 1930, Rule::kFixed, 111, 0, false},
    {1200, 1910, 1930, Rule::kFixed, 115, 0, false},
    {800, 590, 610, Rule::kFixed, 47, 0, true},
};

// The mode of a window at rate r; the "other" mode where the rate has none (as the ADV7611
// detector, a rate outside the window's list is an unknown signal). `plus` is F > 0.2.
uint32_t window_mode(const HdmiWindow& w, uint32_t r, bool interlaced, double f) {
  constexpr uint32_t kNone = kHdmiNoMatch;
  // The fraction of the TMDS clock separates true rates from their 1000/1001 versions: 74.25 MHz
  // leaves 0.25 and 74.176 MHz leaves about 0.18, so 0.2 lies between them.
  const bool plus = f > 0.2;
  switch (w.rule) {
    case Rule::kFixed:
      return w.mode;
    case Rule::kIP:
      return interlaced ? w.mode : w.alt;
    case Rule::kRate75:
      return r == 75 ? w.mode : r == 60 ? w.alt : kNone;
    case Rule::k2048:
      return r == 24 ? (plus ? 45 : 46) : kNone;
    case Rule::k720:
      switch (r) {
        case 24: return plus ? 10 : 9;
        case 25: return 11;
        case 30: return plus ? 12 : 13;
        // The rate was cut down to a whole number, so a 50 Hz signal can arrive as 49. With 1125
        // lines, a block length of 4073 gives 56246 / 1125 = 49, while 4072 gives 50.
        case 49: case 50: return 14;
        case 59: return 16;
        case 60: return plus ? 15 : 16;
        default: return kNone;
      }
    case Rule::k1080:
      switch (r) {
        case 23: case 24: return plus ? 36 : 37;
        case 25: return interlaced ? 31 : 30;
        // A 30 Hz signal can be cut down to 29, so the rate alone cannot tell 30 from 29.97 and
        // the clock fraction decides.
        case 28: case 29: case 30: return interlaced ? (plus ? 32 : 33) : (plus ? 34 : 35);
        case 49: case 50: return interlaced ? 31 : 42;
        case 59: return interlaced ? 33 : 43;
        // Progressive 60 Hz runs at twice the clock: 148.5 MHz leaves 0.5 and 148.35 MHz leaves
        // 0.35, so the limit is 0.4 here. Both would pass the 0.2 test. Interlaced input runs at
        // 74.25 MHz and keeps the lower limit.
        case 60: return interlaced ? (plus ? 32 : 33) : (f > 0.4 ? 44 : 43);
        default: return kNone;
      }
  }
  // Each rule above returns inside the switch; this covers a value outside the enum.
  return kNone;
}

// ---- component rows
struct YuvRow {
  // All four limits are inclusive, and lines per field and field length must both fit.
  uint32_t lcf_low, lcf_high, fcl_low, fcl_high, mode;
  bool pc_row;  // only on chips with the component PC rows
};
// The field length windows are centred on 28.63636 MHz / 256 / rate: about 2237 at 50 Hz, 1864 at
// 60 Hz and 4661 at 24 Hz. At 59.94 Hz the length is about 1866, inside the 60 Hz window, so the
// two rates share a row.
constexpr YuvRow kYuvRows[] = {
    {745, 755, 4425, 4525, 11, false},   {745, 755, 3675, 3775, 12, false},   {745, 755, 2185, 2285, 14, false},
    {745, 755, 1815, 1915, 15, false},   {553, 573, 2185, 2285, 31, false},   {553, 573, 1815, 1915, 32, false},
    {1115, 1135, 4610, 4710, 36, false}, {1115, 1135, 4425, 4525, 30, false}, {1115, 1135, 3675, 3775, 34, false},
    {306, 316, 2185, 2285, 1, false},    {256, 266, 1815, 1915, 0, false},    {1070, 1100, 1480, 1620, 88, true},
    {1060, 1070, 1815, 1915, 103, true},
};

// Field rate of the graphics input by field length, first match; anything else 60.
struct FieldRate {
  uint32_t low, high, rate;
};
// The limits follow from about 111861 units per second, one unit being 256 reference clocks:
// 111861 / 75 is 1491 and 111861 / 85 is 1316. A 50 Hz field, about 2237 long, fits no row and is
// therefore treated as 60.
constexpr FieldRate kFieldRates[] = {
    {1306, 1326, 85}, {1470, 1510, 75}, {1544, 1564, 72}, {1588, 1608, 70}, {1800, 1900, 60}, {1987, 2007, 56},
};

// ---- dispatcher
using R = CAdvMultiReceiver;
using V = CVideoDecoderChip;
constexpr uint8_t kFullRow = AdvReceiverInfo::kFullRow;
constexpr uint8_t kFullYuv = AdvReceiverInfo::kFullYuv;
constexpr uint8_t kFullHdmi = AdvReceiverInfo::kFullHdmi;
constexpr uint8_t kYuvLog = AdvReceiverInfo::kYuvLog;
// {mode, component, HDMI, VGA, other}; a VGA or other cell equal to the HDMI cell is "as HDMI".
const ModeDispatchRow kDispatch[] = {
    {0, &R::Config_YUV_720_480I_60HZ, &V::SetModeNtsc, nullptr, nullptr, 0},
    {1, &R::Config_YUV_720_576I_50HZ, &V::SetModePal, nullptr, nullptr, 0},
    {11, &R::Config_YUV_1280_720P_25HZ, &V::SetMode720p25, &V::SetMode720p25, &V::SetMode720p25, 0},
    {12, &R::Config_YUV_1280_720P_30HZ, &V::SetMode720p30, &V::SetMode720p30, &V::SetMode720p30, 0},
    {14, &R::Config_YUV_1280_720P_50HZ, &V::SetMode720p50, &V::SetMode720p50, &V::SetMode720p50, 0},
    {15, &R::Config_YUV_1280_720P_60HZ, &V::SetMode720p60, &R::Config_VGA_1280_720P_60HZ, nullptr, 0},
    {16, &R::Config_YUV_1280_720P_60HZ, &V::SetMode720p5994, &R::Config_VGA_1280_720P_60HZ, nullptr, 0},
    {30, &R::Config_YUV_1920_1080P_25HZ, &V::SetMode1080p25, &V::SetMode1080p25, &V::SetMode1080p25, 0},
    {31, &R::Config_YUV_1920_1080I_50HZ, &V::SetMode1080i50, nullptr, nullptr, 0},
    {32, &R::Config_YUV_1920_1080I_60HZ, &V::SetMode1080i60, nullptr, nullptr, 0},
    {33, &R::Config_YUV_1920_1080I_60HZ, &V::SetMode1080i5994, nullptr, nullptr, 0},
    {34, &R::Config_YUV_1920_1080P_30HZ, &V::SetMode1080p30, &V::SetMode1080p30, &V::SetMode1080p30, 0},
    {35, &R::Config_YUV_1920_1080P_30HZ, &V::SetMode1080p2997, &V::SetMode1080p2997, &V::SetMode1080p2997, 0},
    {36, &R::Config_YUV_1920_1080P_24HZ, &V::SetMode1080p24, &V::SetMode1080p24, &V::SetMode1080p24, 0},
    {42, &R::Config_YUV_1920_1080P_50HZ, &R::Config_HDMI_1920_1080P_50HZ, &R::Config_HDMI_1920_1080P_50HZ,
     &R::Config_HDMI_1920_1080P_50HZ, 0},
    {44, &R::Config_YUV_1920_1080P_60HZ, &R::Config_HDMI_1920_1080P_60HZ, &R::Config_VGA_1920_1080P_60HZ, nullptr,
     0},
    {47, &R::Config_YUV_800_600I_50HZ, nullptr, nullptr, nullptr, kFullRow},
    {88, &R::Config_YUV_1280_1024P_50HZ, nullptr, nullptr, nullptr, kFullRow},
    {89, nullptr, nullptr, &R::Config_VGA_1024_768P_75HZ, nullptr, 0},
    {90, nullptr, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_640_480P_60HZ, nullptr, 0},
    {100, nullptr, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_800_600P_60HZ, nullptr, 0},
    {101, nullptr, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_1024_768P_60HZ, nullptr, 0},
    {102, nullptr, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_1280_768P_60HZ, nullptr, 0},
    {103, &R::Config_YUV_1280_1024P_60HZ, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_1280_1024P_60HZ, nullptr,
     kFullYuv | kYuvLog},
    {104, nullptr, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_1280_960P_60HZ, nullptr, 0},
    {105, nullptr, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_1360_768P_60HZ, nullptr, 0},
    {106, nullptr, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_1366_768P_60HZ, nullptr, 0},
    {107, nullptr, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_1600_1200P_60HZ, nullptr, 0},
    {108, nullptr, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_1400_1050P_60HZ, nullptr, 0},
    {109, nullptr, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_1280_800P_60HZ, nullptr, 0},
    {110, nullptr, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_1440_900P_60HZ, nullptr, 0},
    {111, nullptr, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_1920_1035P_60HZ, nullptr, 0},
    {112, nullptr, &R::Config_HDMI_PC_60HZ, &R::Config_VGA_1680_1050P_60HZ, nullptr, kFullHdmi},
    {115, nullptr, nullptr, &R::Config_VGA_1920_1200P_60HZ, nullptr, kFullRow},
};

// ---- EDID: version 1.3 base block and one CEA-861 extension; the ADV7842's manufacturer id,
// name "TVL-7000", checksums valid.
constexpr uint8_t kEdid[CAdvMultiReceiver::kEdidBytes] = {
    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x52, 0xCC, 0x37, 0x30, 0x4E, 0x61, 0xBC, 0x00,
    0x01, 0x19, 0x01, 0x03, 0x80, 0x30, 0x1B, 0x78, 0x07, 0xEE, 0x95, 0xA3, 0x54, 0x4C, 0x99, 0x26,
    0x0F, 0x50, 0x54, 0xFF, 0xFF, 0x80, 0x81, 0xC0, 0x81, 0x00, 0x81, 0x40, 0x95, 0x00, 0xA9, 0x40,
    0xB3, 0x00, 0xD1, 0xC0, 0xD1, 0x00, 0xF3, 0x39, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58, 0x2C,
    0x45, 0x00, 0xC4, 0x8E, 0x21, 0x00, 0x00, 0x1A, 0x28, 0x3C, 0x80, 0xA0, 0x70, 0xB0, 0x23, 0x40,
    0x30, 0x20, 0x36, 0x00, 0xC4, 0x8E, 0x21, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00, 0xFC, 0x00, 0x54,
    0x56, 0x4C, 0x2D, 0x37, 0x30, 0x30, 0x30, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x00, 0x00, 0x00, 0xFD,
    0x00, 0x19, 0x78, 0x0C, 0x78, 0x11, 0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x01, 0x36,
    0x02, 0x03, 0x27, 0x71, 0x50, 0x01, 0x02, 0x03, 0x04, 0x05, 0x90, 0x11, 0x12, 0x13, 0x14, 0x1F,
    0x20, 0x21, 0x22, 0x06, 0x15, 0x26, 0x0F, 0x7F, 0x07, 0x09, 0x7F, 0x07, 0x83, 0x2F, 0x00, 0x00,
    0x66, 0x03, 0x0C, 0x00, 0x20, 0x00, 0x80, 0xF3, 0x39, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
    0x2C, 0x45, 0x00, 0xC4, 0x8E, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x66,};

constexpr TablePauses kOneMsPerRow{1, 0, 0};

// The mask removes flag bits that share the high register before the two bytes are joined. For
// example, 0x07 and 0x48 with mask 0x1F give 7 * 256 + 72 = 1864.
uint32_t pair(uint8_t high, uint8_t mask, uint8_t low) { return (high & mask) * 256u + low; }

}  // namespace

// The repeater rows written after the EDID bytes.
const uint8_t CAdvMultiReceiver::kRepeaterTable[kRepeaterRows][3] = {
    {RP, R_77_EDID_CONTROL, 0x00},    // EDID RAM off while it is set up
    {RP, R_70_SPA_PORT_A_HIGH, 0x20},  // port A physical address 2.0.0.0
    {RP, R_71_SPA_PORT_A_LOW, 0x00},
    {RP, R_72_SPA_PORT_B_HIGH, 0x30},  // port B physical address 3.0.0.0
    {RP, R_73_SPA_PORT_B_LOW, 0x00},
    {RP, R_74_SPA_PORT_C_HIGH, 0x40},  // port C physical address 4.0.0.0
    {RP, R_75_SPA_PORT_C_LOW, 0x00},
    {RP, R_76_SPA_LOCATION, 0x9E},     // physical address offset in the extension
    {RP, R_77_EDID_CONTROL, 0x0F},     // EDID RAM on for every port
};

CAdvMultiReceiver::CAdvMultiReceiver(const AdvReceiverInfo& info, CFpgaBase* fpga, CA7Iic* a7Iic, uint32_t channel)
    : CVideoDecoderChip(fpga, a7Iic, nullptr, channel), m_info(info) {
  // The addresses are in 8-bit I2C form, where bit 0 set means a read, hence the + 1 for the read
  // address.
  m_WriteAddress = kCpMap;
  m_ReadAddress = kCpMap + 1;
}

// Returns 0 when there is no bus object, so the higher methods can be called without one.
uint32_t CAdvMultiReceiver::write(uint8_t map, uint8_t reg, uint8_t value) {
  if (m_pA7Iic == nullptr) return 0;
  return m_pA7Iic->Write(map, reg, &value, 1);
}

// A failed transfer reads as 0xFF. In the component detector this gives 2047 lines and a field
// length of 8191, which no row accepts.
uint8_t CAdvMultiReceiver::read(uint8_t map, uint8_t reg) {
  uint8_t value = 0xFF;
  if (m_pA7Iic == nullptr || m_pA7Iic->Read(map, reg, &value, 1) == 0) return 0xFF;
  return value;
}

// For lock and status bits a failed transfer must not look like a set bit, so failure gives 0
// here, unlike read().
uint8_t CAdvMultiReceiver::read_status(uint8_t map, uint8_t reg) {
  uint8_t value = 0;
  if (m_pA7Iic == nullptr || m_pA7Iic->Read(map, reg, &value, 1) == 0) return 0;
  return value;
}

// Called back by WriteMapTable for the rows that write_table sends; register and value are cut to
// 8 bits.
uint32_t CAdvMultiReceiver::WriteRow(uint8_t device, uint32_t reg, uint32_t value) {
  return write(device, static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
}

size_t CAdvMultiReceiver::write_table(const uint8_t* table, const TablePauses& pauses) {
  // Held for the whole table, pauses included, so two tables sent this way cannot mix their rows.
  // A single write() does not take this lock.
  CSingleLock lock(&m_RegisterLock, TRUE);
  return WriteMapTable(*this, table, RowCount::kMapHeaderLow, 0, pauses);
}

// Same table format as write_table, but the local sink passes each row to WriteDeviceRegister
// instead of write(), with the fixed pauses of kOneMsPerRow. No lock is taken here.
size_t CAdvMultiReceiver::write_device_table(const uint8_t* table) {
  struct DeviceSink : RegisterSink {
    explicit DeviceSink(CVideoDecoderChip& chip) : chip_(chip) {}
    uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override {
      return chip_.WriteDeviceRegister(device, reg, value);
    }
    CVideoDecoderChip& chip_;
  } sink(*this);
  return WriteMapTable(sink, table, RowCount::kMapHeaderLow, 0, kOneMsPerRow);
}

// Gives 0 when there is no bus object, but 0xFF when the transfer itself fails, since read()
// supplies that value. The 0 makes the valid-flag test in GetInputHDMIMode fail early.
uint32_t CAdvMultiReceiver::ReadHdmiRegister(uint8_t reg) { return m_pA7Iic == nullptr ? 0 : read(kHdmiMap, reg); }
uint32_t CAdvMultiReceiver::ReadCpRegister(uint8_t reg) { return m_pA7Iic == nullptr ? 0 : read(kCpMap, reg); }

uint32_t CAdvMultiReceiver::GetHdmiLockStatus() { return (read_status(kHdmiMap, R_04_HDMI_LOCK) >> 1) & 1; }

uint32_t CAdvMultiReceiver::GetAnalogLockStatus() {
  if ((read_status(kIoMap, R_5B_ANALOG_STATUS) & 0x20) == 0) return 0;
  // Both sync bits must be set: a value of 0x10 or 0x40 alone still counts as unlocked. The CP
  // status is not read at all while the analog input is unlocked.
  return (read_status(kCpMap, R_4F_SYNC_STATUS) & 0x50) == 0x50 ? 1 : 0;
}

void CAdvMultiReceiver::WriteIoRegister06() { write(kIoMap, R_06_SYNC_POLARITY, 0xA1); }

// The return value tells whether the read worked and *out carries the bit, so a clear bit (returns
// 1) can be told from a bus failure (returns 0), although *out is 0 in both cases.
uint32_t CAdvMultiReceiver::ReadIoStatus6F(uint32_t* out) {
  uint8_t value = 0;
  if (m_pA7Iic == nullptr || m_pA7Iic->Read(kIoMap, R_6F_IO_STATUS, &value, 1) == 0) {
    *out = 0;
    return 0;
  }
  *out = (value >> 1) & 1;
  return 1;
}

// ---- picture controls: the CP colour controls are enabled before each.
void CAdvMultiReceiver::SetContrast(uint8_t value) {
  write(kCpMap, R_3E_CP_CONTROL, m_info.cp_enable);
  write(kCpMap, R_3A_CONTRAST, value);
}

void CAdvMultiReceiver::SetBrightness(uint8_t value) {
  write(kCpMap, R_3E_CP_CONTROL, m_info.cp_enable);
  // Moves the middle of the 0 to 255 scale to register value 0: 128 gives 0, 255 gives 127, and 0
  // gives 0x80, which is -128 as a signed byte.
  write(kCpMap, R_3C_BRIGHTNESS, static_cast<uint8_t>(value + 128));
}

void CAdvMultiReceiver::SetHue(uint8_t value) {
  write(kCpMap, R_3E_CP_CONTROL, m_info.cp_enable);
  // Maps 0 to 255 onto -90 to 89 as a signed byte: 0 gives -90 (0xA6), 128 gives 90 - 90 = 0, and
  // 255 gives 179 - 90 = 89.
  write(kCpMap, R_3D_HUE, static_cast<uint8_t>(((value * 180) >> 8) - 90));
}

void CAdvMultiReceiver::SetSaturationEx(uint8_t value, uint32_t component) {
  write(kCpMap, R_3E_CP_CONTROL, m_info.cp_enable);
  // Components above 1 change no saturation, though the enable register has already been written
  // by then.
  if (component <= 1) write(kCpMap, R_3B_SATURATION, value);
}

// ---- self-tests: every tested register gets its value back on every exit.
uint32_t CAdvMultiReceiver::RegTest() {
  const size_t n = m_info.reg_test_count;
  // Room for eight registers, so reg_test_count must not exceed 8.
  uint8_t saved[8] = {};
  for (size_t i = 0; i < n; ++i) saved[i] = read(m_info.reg_test[i][0], m_info.reg_test[i][1]);
  uint32_t result = 1;
  for (int round = 0; round < 100 && result != 0; ++round) {
    for (size_t i = 0; i < n; ++i) {
      const uint8_t map = m_info.reg_test[i][0], reg = m_info.reg_test[i][1], value = m_info.reg_test[i][2];
      write(map, reg, value);
      // Starts at 0, so a read that delivers nothing shows up as a mismatch for a nonzero test
      // value.
      uint8_t back = 0;
      if (m_pA7Iic != nullptr) m_pA7Iic->Read(map, reg, &back, 1);
      if (back != value) {
        CString message;
        message.Format("adv %s RegTest Error: i2c 0x%x,Subaddr 0x%x,Write 0x%x,read 0x%x", m_info.name, map, reg,
                       value, back);
        AfxMessageBox(message);
        result = 0;
        // Leaves the register loop; result being 0 then ends the rounds as well, so one message
        // box appears at most, and control goes on to the restore loop.
        break;
      }
    }
  }
  for (size_t i = 0; i < n; ++i) write(m_info.reg_test[i][0], m_info.reg_test[i][1], saved[i]);
  return result;
}

uint32_t CAdvMultiReceiver::RegLogTest(uint32_t stopOnError, CString& text) {
  const uint8_t saved = read(kHdmiMap, R_C2_TEST);
  struct Step {
    uint8_t value, start;
  };
  // The two patterns are complements, so each bit is checked both as 0 and as 1. The read buffer
  // starts with the opposite pattern, so a read that delivers nothing cannot pass for a match.
  for (const Step step : {Step{0x5A, 0xA5}, Step{0xA5, 0x5A}}) {
    write(kHdmiMap, R_C2_TEST, step.value);
    uint8_t back = step.start;
    if (m_pA7Iic != nullptr) m_pA7Iic->Read(kHdmiMap, R_C2_TEST, &back, 1);
    if (back == step.value) {
      // Counts matching patterns, not calls, so a call without errors adds two. The count is
      // carried from call to call until the success text is due.
      m_PassCount++;
      continue;
    }
    text.Format("%02d-%02d %02d:%02d:%02d %s IIC地址0x%x,Reg地址0x%x读取与写入不一致,读取值:0x%x, 写入值:0x%x！\n", 0, 0,
                0, 0, 0, m_info.name, kHdmiMap, R_C2_TEST, back, step.value);
    if (FILE* file = fopen("c:/7842_IIC_Error.txt", "a+")) fclose(file);
    // Without stopOnError the test goes on to the next pattern and the call still returns 1, so
    // the mismatch then shows only in the text. The early exit puts the saved value back first.
    if (stopOnError != 0) {
      write(kHdmiMap, R_C2_TEST, saved);
      return 0;
    }
  }
  write(kHdmiMap, R_C2_TEST, saved);
  // The text is changed only when the count reaches this value; on other calls without errors it
  // stays as the caller passed it.
  if (m_PassCount == kRegLogPassCount) {
    m_PassCount = 0;
    text.Format("%02d-%02d %02d:%02d:%02d ADV%s测试正确", 0, 0, 0, 0, 0, m_info.name);
  }
  return 1;
}

// ---- detection
uint32_t CAdvMultiReceiver::GetInputHDMIMode(uint32_t* mode, uint32_t* width, uint32_t* height, uint8_t* rate,
                                             uint32_t* interlaced) {
  *mode = 0;
  const uint32_t a = ReadHdmiRegister(R_07_WIDTH_HIGH);
  const uint32_t b = ReadCpRegister(R_B1_HDMI_BL_HIGH);
  // The valid flag sits in the same register as the high width bits, so the byte read once as a is
  // used for both. The failures from here on return 0 with *mode at 0, which is also the number of
  // 480i, so callers have to check the return value.
  if ((a & m_info.valid_bit) == 0) {
    g_SdkLogger.WriteFormat("%s GetInputHDMIMode Failed:msb = %d stdi=%d\n", m_info.name, a, b);
    return 0;
  }
  const bool i = (ReadHdmiRegister(R_0B_FIELD1_HIGH) & m_info.interlace_bit) != 0;
  const uint32_t w = pair(static_cast<uint8_t>(a), m_info.size_high_mask, ReadHdmiRegister(R_08_WIDTH_LOW));
  uint32_t h = pair(ReadHdmiRegister(R_09_HEIGHT_HIGH), m_info.size_high_mask, ReadHdmiRegister(R_0A_HEIGHT_LOW));
  // The registers give the height of one field, while the windows list frames: 540 becomes 1080.
  if (i) h *= 2;
  if (w == 0 || h == 0) {
    g_SdkLogger.WriteFormat("%s GetInputHDMIMode Failed5:width = %d,height = %d\n", m_info.name, w, h);
    return 0;
  }
  const uint32_t t0 = pair(ReadHdmiRegister(R_26_TOTAL0_HIGH), m_info.total_high_mask, ReadHdmiRegister(R_27_TOTAL0_LOW));
  const uint32_t t1 = pair(ReadHdmiRegister(R_28_TOTAL1_HIGH), m_info.total_high_mask, ReadHdmiRegister(R_29_TOTAL1_LOW));
  // The totals are in half-lines, and the average of two fields is wanted, hence 4. Two totals of
  // 2250 give 1125 lines for 1080p; two of 1125 give 562 for 1080i, so the rate below is the field
  // rate for interlaced input.
  const uint32_t s = (t0 + t1) / 4;
  const uint32_t bl = pair(ReadCpRegister(R_B1_HDMI_BL_HIGH), 0x3F, ReadCpRegister(R_B2_HDMI_BL_LOW));
  // The block length is the divisor of the line rate, so 0 has to be turned away before the
  // division. The field height gets the same check further down.
  if (bl == 0) {
    g_SdkLogger.WriteFormat("%s GetInputHDMIMode Failed6:bl_clk = %d\n", m_info.name, bl);
    return 0;
  }
  const uint32_t line_rate = static_cast<uint32_t>(kHdmiClockBlock / bl);
  if (s == 0) {
    g_SdkLogger.WriteFormat("%s GetInputHDMIMode Failed7:field_height = %d\n", m_info.name, s);
    return 0;
  }
  // Whole-number division cuts the rate down: 67498 / 1125 gives 59 for a signal that is almost
  // exactly 60 Hz. This is why window_mode accepts neighbouring rates.
  const uint32_t r = line_rate / s;
  // Chips differ in the resolution of the fraction. 0.35 reads as about 0.34 in steps of 1/128 but
  // as 0.25 in quarters; the limits 0.2 and 0.4 work with both.
  const double f = m_info.fraction_in_52 ? (ReadHdmiRegister(R_52_TMDS_FRACTION_7) & 0x7F) / 128.0
                                         : ((ReadHdmiRegister(R_3B_TMDS_FRACTION_2) >> 4) & 0x03) / 4.0;
  // Where windows overlap (768 lines, widths 1356-1370) the nearest nominal width decides; a
  // window whose rate has no mode, or no window, gives the "other" mode.
  auto distance = [w](const HdmiWindow& win) {
    const uint32_t centre = (win.low + win.high) / 2;
    return w > centre ? w - centre : centre - w;
  };
  const HdmiWindow* best = nullptr;
  for (const HdmiWindow& win : kHdmiWindows) {
    if (win.row_47 && !m_info.hdmi_row_47) continue;
    if (win.height != h || w < win.low || w > win.high) continue;
    // For 768 lines and width 1366 the distances to the centres 1360, 1366 and 1368 are 6, 0 and
    // 2, so the middle row wins. Width 1367 is 1 away from the last two, and the strict comparison
    // keeps the earlier row.
    if (best == nullptr || distance(win) < distance(*best)) best = &win;
  }
  const uint32_t found = best != nullptr ? window_mode(*best, r, i, f) : kHdmiNoMatch;
  *mode = found;
  // Width decides for all four optional outputs: if it is given, height, rate and interlaced are
  // written without a check of their own, and if it is null none of them is touched.
  if (width != nullptr) {
    *width = w;
    *height = h;
    *rate = static_cast<uint8_t>(r);
    *interlaced = i ? 1 : 0;
  }
  g_SdkLogger.WriteFormat("%s GetInputHDMIMode: hdmi video width=%d height=%d fps=%d interlact=%d  videomode=%d "
                          "tmds_freq =%f\n",
                          m_info.name, w, h, r, i ? 1 : 0, found, f);
  // A valid signal that fits no window also returns 1, with *mode at 120, whereas the VGA and
  // component detectors return 0 when nothing matches.
  return 1;
}

uint32_t CAdvMultiReceiver::GetInputVGAMode(uint32_t* mode) {
  const uint32_t bl = pair(read(kCpMap, R_49_BL_HIGH), 0x3F, read(kCpMap, R_4A_BL_LOW));
  const uint32_t lcf = pair(read(kCpMap, R_4B_LCF_HIGH), 0x07, read(kCpMap, R_4C_LCF_LOW));
  const uint32_t fcl = pair(read(kCpMap, R_4D_FCL_HIGH), 0x1F, read(kCpMap, R_4E_FCL_LOW));
  uint32_t v = 60;
  for (const FieldRate& fr : kFieldRates) {
    if (fcl >= fr.low && fcl <= fr.high) {
      v = fr.rate;
      break;
    }
  }
  // A block length of 0 measures no line rate: no window holds it.
  const double f1 = bl != 0 ? kVgaClockBlock / bl : 0.0;
  const double f2 = static_cast<double>(lcf) * v;
  // Averages two independent estimates of the line rate. For 1024 x 768 at 60 Hz, a block length
  // of 4737 gives about 48362 and 806 lines * 60 gives 48360, so the estimate is about 48361.
  const double estimate = (f1 + f2) / 2;
  uint32_t found = m_info.vga_no_match;
  uint32_t result = 0;
  // The chip's windows are searched for 60 Hz fields; the first window that holds the estimate
  // wins, so the order of overlapping windows matters.
  if (bl != 0 && v == 60) {
    for (size_t k = 0; k < m_info.vga_window_count; ++k) {
      const VgaWindow& win = m_info.vga_windows[k];
      if (estimate >= win.low && estimate <= win.high) {
        found = win.mode;
        result = 1;
        break;
      }
    }
  } else if (bl != 0 && v == 75 && estimate >= 59000 && estimate <= 61000) {
    // 1024 x 768 at 75 Hz has 800 lines in total, and 800 * 75 = 60000 is the middle of the
    // accepted range. Other field rates keep the no-match mode.
    found = 89;
    result = 1;
  }
  *mode = found;
  g_SdkLogger.WriteFormat("%s GetInputVGAMode: FCL %d, LCF %d,Fclk_1 %f,Fclk_2 %f,FieldFreq %f,Mode %d, Result %d",
                          m_info.name, fcl, lcf, f1, f2, estimate, found, result);
  return result;
}

uint32_t CAdvMultiReceiver::GetInputYUVMode(uint32_t* mode) {
  const uint32_t lcf = pair(read(kCpMap, R_4B_LCF_HIGH), 0x07, read(kCpMap, R_4C_LCF_LOW));
  const uint32_t fcl = pair(read(kCpMap, R_4D_FCL_HIGH), 0x1F, read(kCpMap, R_4E_FCL_LOW));
  uint32_t found = kYuvNoMatch;
  uint32_t result = 0;
  // The first fitting row wins. For example, 750 lines with a field length of 2237 give mode 14
  // (720p50), and 562 lines with 1864 give mode 32 (1080i60).
  for (const YuvRow& row : kYuvRows) {
    if (row.pc_row && !m_info.yuv_pc_rows) continue;
    if (lcf >= row.lcf_low && lcf <= row.lcf_high && fcl >= row.fcl_low && fcl <= row.fcl_high) {
      found = row.mode;
      result = 1;
      break;
    }
  }
  *mode = found;
  g_SdkLogger.WriteFormat("%s GetInputYUVMode: FCL %d, LCF %d,Mode %d, Result %d", m_info.name, fcl, lcf, found,
                          result);
  return result;
}

// ---- dispatcher
uint32_t CAdvMultiReceiver::SetSourceVideoMode(uint32_t source, uint32_t mode) {
  if (m_info.full_dispatch) g_SdkLogger.WriteFormat(" ulSource=%d ulVideoMode=%d \n", source, mode);
  if (mode > m_info.highest_mode) return 0;
  for (const ModeDispatchRow& row : kDispatch) {
    if (row.mode != mode) continue;
    // On chips without the full dispatcher such a row behaves as if it were absent: the result is
    // 0, as for an unknown mode.
    if ((row.flags & AdvReceiverInfo::kFullRow) != 0 && !m_info.full_dispatch) return 0;
    ModeDispatchRow::Op op = nullptr;
    if (source == kSourceYuv) {
      // The flag limits just this cell: without full_dispatch op stays null and nothing is
      // programmed, but the mode still counts as known.
      if ((row.flags & AdvReceiverInfo::kFullYuv) == 0 || m_info.full_dispatch) op = row.yuv;
      if (op != nullptr && (row.flags & AdvReceiverInfo::kYuvLog) != 0)
        g_SdkLogger.WriteFormat(" IO_VIDEO_SOURCE_YUV Config_YUV_1280_1024P_60HZ");
    } else if (source == kSourceHdmi) {
      if ((row.flags & AdvReceiverInfo::kFullHdmi) == 0 || m_info.full_dispatch) op = row.hdmi;
    } else if (source == kSourceVga) {
      op = row.vga;
    } else {
      op = row.other;
    }
    // The call through the member pointer is virtual, so the method of the actual chip class runs.
    // An empty cell, such as mode 0 from VGA, is skipped and still returns 1; the result therefore
    // means that the mode was found, not that registers were written.
    if (op != nullptr) (this->*op)();
    return 1;
  }
  return 0;
}

// ---- EDID
const uint8_t* CAdvMultiReceiver::BuiltInEdid() { return kEdid; }

// The serial and the year go through the "%x" / "%d" text round trip, which leaves them as they
// are inside the driver.
void CAdvMultiReceiver::PatchEdid(uint8_t* image, uint32_t product, uint32_t serial, uint32_t year,
                                  uint32_t week) const {
  image[8] = m_info.manufacturer[0];
  image[9] = m_info.manufacturer[1];
  // Product code and serial number are stored low byte first: product 0x7842 becomes 0x42, 0x78.
  image[10] = static_cast<uint8_t>(product);
  image[11] = static_cast<uint8_t>(product >> 8);
  for (int k = 0; k < 4; ++k) image[12 + k] = static_cast<uint8_t>(serial >> (8 * k));
  image[16] = static_cast<uint8_t>(week);
  // EDID counts years from 1990, so the year passed in counts from 2000: 15 is stored as 25,
  // meaning 2015.
  image[17] = static_cast<uint8_t>(year + 10);
  image[95] = 'T';
  image[96] = 'V';
  image[97] = 'L';
  image[98] = '-';
  for (int k = 0; k < 4; ++k) {
    const uint8_t nibble = (product >> (12 - 4 * k)) & 0xF;
    // Takes the product's hex digits from the highest down, so 0x7842 gives "7842" either way. The
    // two forms differ from 10 upwards: nibble 0xA becomes 'A' with hex_digits and ':' (0x3A)
    // without.
    image[99 + k] = m_info.hex_digits ? static_cast<uint8_t>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10)
                                      : static_cast<uint8_t>(nibble | 0x30);
  }
  // The name field is 13 bytes, 95 to 107: a shorter name ends with a line feed and is padded with
  // spaces, as EDID requires.
  image[103] = 0x0A;
  for (int k = 104; k <= 107; ++k) image[k] = 0x20;
  uint32_t sum = 0;
  for (int k = 0; k < 127; ++k) sum += image[k];
  // Must come after all other changes to the base block, because it makes the 128 bytes add up to
  // 0 modulo 256. A low sum byte of 0xCA gives 0x36; a sum byte of 0 gives 0x100, which the cast
  // turns into 0. The extension block is not changed, so its own checksum stays valid.
  image[127] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

// Each load patches its own copy: the built-in EDID is never changed.
void CAdvMultiReceiver::patched_edid_rows(uint8_t (*rows)[3], uint32_t product, uint32_t serial, uint32_t year,
                                          uint32_t week) const {
  // The caller's array has to hold kEdidBytes + kRepeaterRows rows, and each of them is filled.
  uint8_t image[kEdidBytes];
  for (size_t n = 0; n < kEdidBytes; ++n) image[n] = kEdid[n];
  PatchEdid(image, product, serial, year, week);
  for (size_t n = 0; n < kEdidBytes; ++n) {
    rows[n][0] = kEdidMap;
    // The image has 256 bytes, so each index fits the 8-bit register number exactly.
    rows[n][1] = static_cast<uint8_t>(n);
    rows[n][2] = image[n];
  }
  // These rows go last because the final one turns the EDID RAM on for the ports, and by then the
  // image and the physical addresses have to be in place.
  for (size_t k = 0; k < kRepeaterRows; ++k)
    for (int c = 0; c < 3; ++c) rows[kEdidBytes + k][c] = kRepeaterTable[k][c];
}

}  // namespace iosdk
