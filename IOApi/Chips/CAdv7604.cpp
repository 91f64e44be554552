/*
 * Drives the 7604 video receiver by writing constant register tables to its separately addressed
 * maps. Set-up has two stages: a Select call resets the chip, places the maps, writes the table
 * for that input and enables the interrupts, then a SetMode or Config call writes a mode table on
 * top. Mode calls do not reset anything, so they build on the registers that the matching Select
 * call left behind. LockInit writes a short port and mux table once, until m_ulLockInitDone is
 * cleared again. The EDID routines take a separate path that ends with a hot-plug toggle, so that
 * the source reads the new data.
 */
#include "IOApi/Chips/CAdv7604.h"

#include "Runtime/runtime.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Bus/CFpgaBase.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

namespace {

using namespace adv;
// Table rows pair a map with an offset, and offsets recur between maps: 0x15 is the tristate
// control in the IO map, the sync slicer in the AFE map and a packet register in the HDMI map. A
// row with the right offset and the wrong map writes an unrelated register.
constexpr uint8_t HD = CAdvMultiReceiver::kHdmiMap;

// IO map.
constexpr uint8_t R_04_CLOCK_CONFIG = 0x04;
constexpr uint8_t R_05_OUTPUT_CONTROL = 0x05;
constexpr uint8_t R_07_OUTPUT_PINS = 0x07;
constexpr uint8_t R_0B_POWER_DOWN = 0x0B;
constexpr uint8_t R_0C_POWER = 0x0C;
constexpr uint8_t R_14_DRIVE_STRENGTH = 0x14;
constexpr uint8_t R_15_TRISTATE = 0x15;
constexpr uint8_t R_40_INT_CONFIG = 0x40;
constexpr uint8_t R_44_INT_CLEAR = 0x44;
constexpr uint8_t R_46_INT_MASK = 0x46;
constexpr uint8_t R_5B_ANALOG_STATUS = 0x5B;  // bit 5: analog signal detected
constexpr uint8_t R_F8_AFE_MAP = 0xF8;
constexpr uint8_t R_F9_REPEATER_MAP = 0xF9;
constexpr uint8_t R_FA_EDID_MAP = 0xFA;
constexpr uint8_t R_FB_HDMI_MAP = 0xFB;
constexpr uint8_t R_FD_CP_MAP = 0xFD;
// AFE map.
constexpr uint8_t R_00_AFE_POWER = 0x00;
constexpr uint8_t R_01_AFE_POWER2 = 0x01;
constexpr uint8_t R_02_AFE_MUX = 0x02;
constexpr uint8_t R_03_AFE_MUX2 = 0x03;
constexpr uint8_t R_04_AFE_MUX3 = 0x04;
constexpr uint8_t R_05_AFE_CLAMP = 0x05;
constexpr uint8_t R_06_AFE_CLAMP2 = 0x06;
constexpr uint8_t R_07_AFE_CLAMP3 = 0x07;
constexpr uint8_t R_0C_AFE_ADC = 0x0C;
constexpr uint8_t R_12_AFE_FILTER = 0x12;
constexpr uint8_t R_13_AFE_FILTER2 = 0x13;
constexpr uint8_t R_15_AFE_SYNC = 0x15;
constexpr uint8_t R_A0_AFE_HDMI = 0xA0;
constexpr uint8_t R_B5_AFE_HDMI2 = 0xB5;
constexpr uint8_t R_C6_AFE_CLAMP4 = 0xC6;
// CP map.
constexpr uint8_t R_3E_CP_CONTROL = 0x3E;
constexpr uint8_t R_40_CP_CLAMP = 0x40;
constexpr uint8_t R_69_CP_CONTROL2 = 0x69;
constexpr uint8_t R_73_CP_GAIN_0 = 0x73;
constexpr uint8_t R_74_CP_GAIN_1 = 0x74;
constexpr uint8_t R_75_CP_GAIN_2 = 0x75;
constexpr uint8_t R_76_CP_GAIN_3 = 0x76;
constexpr uint8_t R_85_CP_SYNC_SOURCE = 0x85;
constexpr uint8_t R_BA_FREE_RUN_HDMI = 0xBA;
constexpr uint8_t R_C3_CP_AUTO = 0xC3;
constexpr uint8_t R_CF_CP_HDMI = 0xCF;
// HDMI map.
constexpr uint8_t R_00_HDMI_PORT = 0x00;
constexpr uint8_t R_01_HDMI_MUX = 0x01;
constexpr uint8_t R_0D_HDMI_FILTER = 0x0D;
constexpr uint8_t R_15_HDMI_PACKET = 0x15;
constexpr uint8_t R_3D_HDMI_PLL = 0x3D;
constexpr uint8_t R_3E_HDMI_PLL2 = 0x3E;
constexpr uint8_t R_48_HDMI_PLL3 = 0x48;
constexpr uint8_t R_57_TMDS_PLL = 0x57;
constexpr uint8_t R_58_TMDS_PLL2 = 0x58;
constexpr uint8_t R_59_TMDS_PLL3 = 0x59;
constexpr uint8_t R_8D_EQ_LOW = 0x8D;
constexpr uint8_t R_8E_EQ_HIGH = 0x8E;
constexpr uint8_t R_93_EQ_DYNAMIC = 0x93;
constexpr uint8_t R_94_EQ_DYNAMIC2 = 0x94;
constexpr uint8_t R_C2_HDMI_TEST = 0xC2;

// The maps this class uses, placed after each reset (the IO map answers at 0x40 from reset).
constexpr AdvTable kPlaceMaps = AdvTable()
    .Row(IO, R_FD_CP_MAP, 0x44)            // CP map at 0x44
    .Row(IO, R_F8_AFE_MAP, 0x4C)           // AFE map at 0x4C
    .Row(IO, R_F9_REPEATER_MAP, 0x64)      // repeater map at 0x64
    .Row(IO, R_FB_HDMI_MAP, 0x68)          // HDMI map at 0x68
    .Row(IO, R_FA_EDID_MAP, 0x6C);         // EDID map at 0x6C

// Standard, primary mode and output format (IO 0x00, 0x01 and 0x03) are absent here, because YuvSd
// and YuvHd supply them per mode. The input is therefore complete only after a Config_YUV call has
// followed SelectYuvInput.
constexpr AdvTable kYuvTable = AdvTable()
    .Row(IO, R_0B_POWER_DOWN, 0x44)        // CEC off
    .Row(IO, R_0C_POWER, 0x40)             // cores powered
    .Row(IO, R_02_COLOR_SPACE, 0xF4)       // YCbCr output
    .Row(IO, R_04_CLOCK_CONFIG, 0x62)      // crystal 28.63636 MHz
    .Row(IO, R_15_TRISTATE, 0x90)          // outputs driven
    .Row(IO, R_33_LLC_MUX, 0x40)           // LLC DLL mux on
    .Row(AFE, R_02_AFE_MUX, 0xC0)          // component on AIN, sync on Y
    .Row(AFE, R_03_AFE_MUX2, 0x45)
    .Row(AFE, R_04_AFE_MUX3, 0x60)
    .Row(AFE, R_05_AFE_CLAMP, 0x07)        // clamps
    .Row(AFE, R_13_AFE_FILTER2, 0x93)      // sync filter
    .Row(AFE, R_C6_AFE_CLAMP4, 0x5F)
    .Row(AFE, R_12_AFE_FILTER, 0x7B)       // anti-alias filter
    .Row(AFE, R_0C_AFE_ADC, 0x1F)          // ADC set-up
    .Row(CP, R_85_CP_SYNC_SOURCE, 0x1B)    // sync on Y
    .Row(CP, R_3E_CP_CONTROL, 0x04)        // colour controls
    .Row(CP, R_40_CP_CLAMP, 0x5C)          // clamp on
    .Row(CP, R_69_CP_CONTROL2, 0x30)
    .Row(CP, R_C3_CP_AUTO, 0x33);          // auto graphics off

// Unlike the component table this one fixes the output format, but it still leaves IO 0x00 and
// 0x01 to the mode tables. Its sync source value 0x0B differs from the component value 0x1B in bit
// 4 alone, which separates sync on Y from separate syncs.
constexpr AdvTable kVgaTable = AdvTable()
    .Row(IO, R_0C_POWER, 0x42)             // cores powered
    .Row(IO, R_02_COLOR_SPACE, 0xF4)       // YCbCr output
    .Row(IO, R_03_OUTPUT_FORMAT, 0x80)     // 16-bit 4:2:2
    .Row(IO, R_04_CLOCK_CONFIG, 0x62)      // crystal 28.63636 MHz
    .Row(IO, R_05_OUTPUT_CONTROL, 0x2C)    // AV codes on
    .Row(IO, R_06_SYNC_POLARITY, 0xA6)     // sync polarities
    .Row(IO, R_07_OUTPUT_PINS, 0x55)
    .Row(IO, R_0B_POWER_DOWN, 0x44)        // CEC off
    .Row(IO, R_14_DRIVE_STRENGTH, 0x6A)    // drive strength
    .Row(IO, R_15_TRISTATE, 0x90)          // outputs driven
    .Row(IO, R_33_LLC_MUX, 0x40)           // LLC DLL mux on
    .Row(CP, R_3E_CP_CONTROL, 0x04)        // colour controls
    .Row(CP, R_40_CP_CLAMP, 0x5C)          // clamp on
    .Row(CP, R_69_CP_CONTROL2, 0x30)
    .Row(CP, R_85_CP_SYNC_SOURCE, 0x0B)    // separate syncs
    .Row(CP, R_C3_CP_AUTO, 0x33)           // auto graphics off
    .Row(CP, R_CF_CP_HDMI, 0x00)           // analog input
    .Row(AFE, R_13_AFE_FILTER2, 0x93)      // sync filter
    .Row(AFE, R_01_AFE_POWER2, 0x06)       // ADCs on
    .Row(AFE, R_02_AFE_MUX, 0xC0)          // graphics on AIN
    .Row(AFE, R_03_AFE_MUX2, 0x78)
    .Row(AFE, R_04_AFE_MUX3, 0x90)
    .Row(AFE, R_05_AFE_CLAMP, 0x07)        // clamps
    .Row(AFE, R_06_AFE_CLAMP2, 0x20)
    .Row(AFE, R_07_AFE_CLAMP3, 0xBF)
    .Row(AFE, R_12_AFE_FILTER, 0x63)       // anti-alias filter
    .Row(AFE, R_15_AFE_SYNC, 0x0A)         // sync slicer
    .Row(AFE, R_0C_AFE_ADC, 0x1F)          // ADC set-up
    .Row(AFE, R_C6_AFE_CLAMP4, 0x5F)
    .Row(AFE, R_C8_DLL_PHASE, 0x00);       // sampling phase

// Row order matters, because two registers are written twice. IO 0x15 gets 0xBE first and 0xA0
// only after the standard and output format are in place, and HDMI 0x01 goes from 0x78 to 0x3A.
// Sorting the rows or merging duplicates would lose the tristated phase. The standard and primary
// mode are included, so an HDMI input has a mode even before a SetMode call.
constexpr AdvTable kHdmiTable = AdvTable()
    .Row(IO, R_15_TRISTATE, 0xBE)          // outputs tristated while set up
    .Row(HD, R_01_HDMI_MUX, 0x78)
    .Row(IO, R_0C_POWER, 0x42)             // cores powered
    .Row(IO, R_00_VID_STD, 0x02)           // HDMI standard
    .Row(IO, R_01_PRIM_MODE, 0x06)         // HDMI graphics mode
    .Row(IO, R_02_COLOR_SPACE, 0xF4)       // YCbCr output
    .Row(IO, R_03_OUTPUT_FORMAT, 0x80)     // 16-bit 4:2:2
    .Row(IO, R_05_OUTPUT_CONTROL, 0x2C)    // AV codes on
    .Row(IO, R_0B_POWER_DOWN, 0x44)        // CEC off
    .Row(IO, R_14_DRIVE_STRENGTH, 0x6A)    // drive strength
    .Row(IO, R_15_TRISTATE, 0xA0)          // outputs driven
    .Row(IO, R_33_LLC_MUX, 0x40)           // LLC DLL mux on
    .Row(CP, R_69_CP_CONTROL2, 0x30)
    .Row(CP, R_BA_FREE_RUN_HDMI, 0x01)     // HDMI free run
    .Row(CP, R_CF_CP_HDMI, 0x01)           // HDMI input
    .Row(AFE, R_00_AFE_POWER, 0x80)        // ADCs off
    .Row(AFE, R_01_AFE_POWER2, 0x2E)
    .Row(AFE, R_13_AFE_FILTER2, 0x93)      // sync filter
    .Row(AFE, R_A0_AFE_HDMI, 0x00)         // HDMI clock path
    .Row(AFE, R_B5_AFE_HDMI2, 0x01)
    .Row(AFE, R_C8_DLL_PHASE, 0x40)        // sampling phase
    .Row(HD, R_00_HDMI_PORT, 0x03)         // port A
    .Row(HD, R_01_HDMI_MUX, 0x3A)
    .Row(HD, R_0D_HDMI_FILTER, 0x84)       // filters
    .Row(HD, R_15_HDMI_PACKET, 0x03)
    .Row(HD, R_3D_HDMI_PLL, 0x10)          // PLL settings
    .Row(HD, R_3E_HDMI_PLL2, 0x39)
    .Row(HD, R_48_HDMI_PLL3, 0x06)
    .Row(HD, R_57_TMDS_PLL, 0xB6)          // TMDS PLL
    .Row(HD, R_58_TMDS_PLL2, 0x03)
    .Row(HD, R_59_TMDS_PLL3, 0xA3)
    .Row(HD, R_8D_EQ_LOW, 0x18)            // equaliser
    .Row(HD, R_8E_EQ_HIGH, 0x34)
    .Row(HD, R_93_EQ_DYNAMIC, 0x8B)
    .Row(HD, R_94_EQ_DYNAMIC2, 0x2D);

// LockInit: the HDMI port and the analog sync inputs of the board variant.
constexpr AdvTable LockInitTable(uint8_t mux2, uint8_t mux3) {
  // The variants differ only in the two mux bytes; port, power and the first mux register are
  // common to both.
  return AdvTable()
      .Row(IO, R_0C_POWER, 0x40)           // cores powered
      .Row(HD, R_00_HDMI_PORT, 0x03)       // port A
      .Row(HD, R_01_HDMI_MUX, 0x3A)
      .Row(AFE, R_02_AFE_MUX, 0xC0)        // analog inputs of the variant
      .Row(AFE, R_03_AFE_MUX2, mux2)
      .Row(AFE, R_04_AFE_MUX3, mux3);
}
// Variant 0 carries the same mux pair, 0x45 and 0x60, as kYuvTable.
constexpr AdvTable kLockInit0 = LockInitTable(0x45, 0x60);
// Variant 1 carries the same mux pair, 0x78 and 0x90, as kVgaTable.
constexpr AdvTable kLockInit1 = LockInitTable(0x78, 0x90);
// Stops the build when a row is added or dropped by accident. Only the number of rows is checked,
// so a changed value or a swapped pair still compiles; update the count together with a deliberate
// edit.
static_assert(kYuvTable.Count() == 19 && kVgaTable.Count() == 30 && kHdmiTable.Count() == 35);
// Checking one variant is enough, since both come from LockInitTable and so have the same number
// of rows.
static_assert(kLockInit0.Count() == 6);

// ---- per-mode tables
constexpr AdvTable kHdmiSd = HdmiSdTable();
// Shared by the 720p and 1080i modes, by 1080p up to 30 Hz and by the HDMI PC mode, so switching
// between those modes rewrites identical values.
constexpr AdvTable kHdmiMode = HdmiModeTable();
// Used for 1080p at 50 and 60 Hz only; the slower 1080p rates use kHdmiMode.
constexpr AdvTable kHdmi1080p = Hdmi1080pTable();

// The standard byte alone tells the two SD modes apart: 0x05 gives 576i and 0x04 gives 480i, both
// with primary mode 0x81. The sync adjust registers written here are not touched by YuvHd, so
// after a change from SD to HD they keep these values until the chip is reset.
constexpr AdvTable YuvSd(uint8_t std) {
  return AdvTable()
      .Row(IO, R_00_VID_STD, std)          // SD component standard
      .Row(IO, R_01_PRIM_MODE, 0x81)       // component mode
      .Row(IO, R_03_OUTPUT_FORMAT, 0x00)   // 8-bit 4:2:2
      .Row(AFE, R_15_AFE_SYNC, 0x0F)       // sync slicer
      .Row(CP, R_7C_HS_ADJUST, 0xC3)       // sync adjust
      .Row(CP, R_7D_HS_START, 0xFF);
}
// The standard selects the raster and the upper digit of freq the frame rate: 0x8 is 60 Hz, 0x9 is
// 50, 0xA is 30, 0xB is 25 and 0xC is 24, while the lower digit stays 1 for component mode. 720p25
// is thus YuvHd(0x13, 0xB1). The manual gain, third clamp and free-run rows have no counterpart in
// YuvSd, so they outlast a change to an SD mode unless SelectYuvInput resets the chip in between.
constexpr AdvTable YuvHd(uint8_t std, uint8_t freq) {
  return AdvTable()
      .Row(IO, R_00_VID_STD, std)          // HD standard
      .Row(IO, R_01_PRIM_MODE, freq)       // component mode, frequency
      .Row(IO, R_03_OUTPUT_FORMAT, 0x80)   // 16-bit 4:2:2
      .Row(AFE, R_07_AFE_CLAMP3, 0xE0)     // clamps
      .Row(AFE, R_15_AFE_SYNC, 0x05)       // sync slicer
      .Row(CP, R_73_CP_GAIN_0, 0xE9)       // manual gain
      .Row(CP, R_74_CP_GAIN_1, 0x3A)
      .Row(CP, R_75_CP_GAIN_2, 0x4E)
      .Row(CP, R_76_CP_GAIN_3, 0x93)
      .Row(CP, R_BE_FREE_RUN_0, 0x02)      // free run
      .Row(CP, R_BF_FREE_RUN_1, 0x32);
}
constexpr AdvTable kYuv576i = YuvSd(0x05);
constexpr AdvTable kYuv480i = YuvSd(0x04);
constexpr AdvTable kYuv1080p60 = YuvHd(0x1E, 0x81);
constexpr AdvTable kYuv1080p50 = YuvHd(0x1E, 0x91);
constexpr AdvTable kYuv1080p30 = YuvHd(0x1E, 0xA1);
constexpr AdvTable kYuv1080p25 = YuvHd(0x1E, 0xB1);
constexpr AdvTable kYuv1080p24 = YuvHd(0x1E, 0xC1);
constexpr AdvTable kYuv1080i60 = YuvHd(0x14, 0x81);
constexpr AdvTable kYuv1080i50 = YuvHd(0x14, 0x91);
constexpr AdvTable kYuv720p60 = YuvHd(0x13, 0x81);
constexpr AdvTable kYuv720p50 = YuvHd(0x13, 0x91);
constexpr AdvTable kYuv720p30 = YuvHd(0x13, 0xA1);
constexpr AdvTable kYuv720p25 = YuvHd(0x13, 0xB1);
constexpr AdvTable kYuv720p24 = YuvHd(0x13, 0xC1);

// Graphics family D: standard S, PLL divider, free-run and timing values.
struct VgaFamilyD {
  // Filled by position, so the order of these members must match the initialiser lists below. All
  // are bytes: a list that is one value short still compiles, with the last member silently zero,
  // and shifts every value after the gap into the wrong register.
  uint8_t s, x, y, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o;
};
// Lays the 18 bytes out over 19 rows; the extra row is the primary mode, fixed at 0x82 for
// graphics. Every register of the family is written even when its value is zero, so a mode change
// leaves nothing from an earlier VgaD mode. Mux, clamps and sync source are not included and must
// come from kVgaTable.
constexpr AdvTable VgaD(const VgaFamilyD& v) {
  return AdvTable()
      .Row(IO, R_00_VID_STD, v.s)              // the mode's standard
      .Row(IO, R_01_PRIM_MODE, 0x82)           // graphics mode
      .Row(IO, R_16_PLL_DIV_HIGH, v.x)         // PLL divider
      .Row(IO, R_17_PLL_DIV_LOW, v.y)
      .Row(CP, R_8F_FREE_RUN_LL_HIGH, v.a)     // free-run line length
      .Row(CP, R_90_FREE_RUN_LL_LOW, v.b)
      .Row(CP, R_AB_LCF_FREE_RUN_HIGH, v.c)    // free-run lines per field
      .Row(CP, R_AC_LCF_FREE_RUN_LOW, v.d)
      .Row(CP, R_81_CP_MODE, v.e)              // CP graphics mode
      .Row(CP, R_91_CP_INTERLACE, v.f)         // progressive
      .Row(CP, R_A2_VS_ADJUST_0, v.g)          // vertical sync adjust
      .Row(CP, R_A3_VS_ADJUST_1, v.h)
      .Row(CP, R_A4_VS_ADJUST_2, v.i)
      .Row(CP, R_A5_VS_FIELD_0, v.j)           // vertical sync per field
      .Row(CP, R_A6_VS_FIELD_1, v.k)
      .Row(CP, R_A7_VS_FIELD_2, v.l)
      .Row(CP, R_A8_DE_V_0, v.m)               // DE vertical
      .Row(CP, R_A9_DE_V_1, v.n)
      .Row(CP, R_AA_DE_V_2, v.o);
}
// For rasters the chip knows as a standard: CP mode 0xC0 is the automatic setting, so only the
// standard byte varies. The zeros are needed, as they overwrite explicit timing from a mode such
// as 1360x768, whose free-run and vertical sync values would otherwise remain in force.
constexpr AdvTable VgaDStandard(uint8_t s) {
  return VgaD({s, 0x43, 0x5A, 0, 0, 0, 0, 0xC0, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}
constexpr AdvTable kVga640x480 = VgaFamilyA(0x82, 0x08, 0x33, true);
constexpr AdvTable kVga1024x768p75 = VgaFamilyA(0x82, 0x0E, 0x25, true);
constexpr AdvTable kVga800x600 = VgaDStandard(0x01);
constexpr AdvTable kVga1024x768 = VgaDStandard(0x0C);
constexpr AdvTable kVga1280x768 = VgaDStandard(0x10);
constexpr AdvTable kVga1280x1024 = VgaDStandard(0x05);
constexpr AdvTable kVga1600x1200 = VgaDStandard(0x16);
constexpr AdvTable kVga1680x1050 = VgaDStandard(0x18);
// Explicit timing under the manual standard 0x07. The divider 0x87, 0x00 holds 0x700, or 1792
// clocks per line. The free-run line length 0x0258 is 600 crystal periods, which at 28.63636 MHz
// is about 47.7 kHz. The lines per field sit in the upper 12 bits of 0x31, 0xB0: 0x31B, or 795.
constexpr AdvTable kVga1360x768 =
    VgaD({0x07, 0x87, 0x00, 0x02, 0x58, 0x31, 0xB0, 0x96, 0x10, 0x16, 0xC6, 0xC0, 0x31, 0x90, 0x19, 0x18, 0xB1, 0x99});
// Packed like 1360x768: 0x690 gives 1680 clocks per line, 0x0240 gives 576 crystal periods and
// 0x33F gives 831 lines.
constexpr AdvTable kVga1280x800 =
    VgaD({0x07, 0x86, 0x90, 0x02, 0x40, 0x33, 0xF0, 0x96, 0x10, 0x14, 0x46, 0x48, 0x33, 0xD0, 0x1D, 0x19, 0xD1, 0xAD});
// Packed the same way: 0x770 gives 1904 clocks per line, 0x01FF gives 511 crystal periods and
// 0x3A6 gives 934 lines.
constexpr AdvTable kVga1440x900 =
    VgaD({0x07, 0x87, 0x70, 0x01, 0xFF, 0x3A, 0x60, 0x96, 0x10, 0x17, 0xC7, 0x20, 0x3A, 0x40, 0x20, 0x1D, 0x11, 0xE2});
constexpr AdvTable kVga1366x768 =
    VgaFamilyBTable({0x32, 0xC7, 0x00, 0x43, 0xF8, 0x1C, 0x02, 0x58, 0x31, 0x90, 0x19, 0x18, 0xB1, 0x99, 0x31, 0xB0, true});
constexpr AdvTable kVga1400x1050 =
    VgaFamilyBTable({0x32, 0xC6, 0x18, 0x4C, 0x01, 0x48, 0x01, 0xBA, 0x43, 0x60, 0x1C, 0x21, 0xA2, 0x29, 0x43, 0x80, false});
constexpr AdvTable kVga1280x960 =
    VgaFamilyBTable({0x12, 0xC7, 0x08, 0x43, 0xD9, 0x53, 0x01, 0xDD, 0x3E, 0x80, 0x28, 0x1F, 0x42, 0x08, 0x3E, 0x80, false});
// Treats the graphics signal as 720p component video, hence primary mode 0x81 instead of 0x82. It
// also changes the colour space register to 0x1C. VgaD tables do not write that register, so the
// value stays until an input table such as kVgaTable puts 0xF4 back.
constexpr AdvTable kVga1280x720 = AdvTable()
    .Row(IO, R_00_VID_STD, 0x13)               // 720p standard
    .Row(IO, R_01_PRIM_MODE, 0x81)             // component mode
    .Row(IO, R_02_COLOR_SPACE, 0x1C)           // colour space
    .Row(IO, R_16_PLL_DIV_HIGH, 0x43)          // PLL divider from the standard
    .Row(IO, R_17_PLL_DIV_LOW, 0x5A)
    .Row(CP, R_8F_FREE_RUN_LL_HIGH, 0x00)      // free run from the standard
    .Row(CP, R_90_FREE_RUN_LL_LOW, 0x00)
    .Row(CP, R_AB_LCF_FREE_RUN_HIGH, 0x00)
    .Row(CP, R_AC_LCF_FREE_RUN_LOW, 0x00)
    .Row(CP, R_81_CP_MODE, 0xC0)               // CP auto mode
    .Row(CP, R_91_CP_INTERLACE, 0x50)          // progressive
    .Row(CP, R_A2_VS_ADJUST_0, 0x00)           // vertical adjust 0
    .Row(CP, R_A3_VS_ADJUST_1, 0x00)
    .Row(CP, R_A4_VS_ADJUST_2, 0x00)
    .Row(CP, R_A5_VS_FIELD_0, 0x00)
    .Row(CP, R_A6_VS_FIELD_1, 0x00)
    .Row(CP, R_A7_VS_FIELD_2, 0x00)
    .Row(CP, R_A8_DE_V_0, 0x00)
    .Row(CP, R_A9_DE_V_1, 0x00)
    .Row(CP, R_AA_DE_V_2, 0x00);
// Divider 0x898 is 2200 clocks per line, 0x01A8 is 424 crystal periods (28.63636 MHz / 67.5 kHz)
// and 0x465 is 1125 lines. The DE vertical registers 0xA8 to 0xAA are not part of this table, so
// they hold whatever the reset or the previous mode table left.
constexpr AdvTable kVga1920x1080 = AdvTable()
    .Row(IO, R_00_VID_STD, 0x07)               // manual graphics standard
    .Row(IO, R_01_PRIM_MODE, 0x82)             // graphics mode
    .Row(IO, R_16_PLL_DIV_HIGH, 0x88)          // PLL divider 0x898
    .Row(IO, R_17_PLL_DIV_LOW, 0x98)
    .Row(CP, R_8F_FREE_RUN_LL_HIGH, 0x01)      // free-run line length
    .Row(CP, R_90_FREE_RUN_LL_LOW, 0xA8)
    .Row(CP, R_AB_LCF_FREE_RUN_HIGH, 0x46)     // free-run lines per field
    .Row(CP, R_AC_LCF_FREE_RUN_LOW, 0x50)
    .Row(CP, R_81_CP_MODE, 0x96)               // CP manual graphics mode
    .Row(CP, R_91_CP_INTERLACE, 0x10)          // progressive
    .Row(CP, R_A2_VS_ADJUST_0, 0x0B)           // vertical sync adjust
    .Row(CP, R_A3_VS_ADJUST_1, 0xC8)
    .Row(CP, R_A4_VS_ADJUST_2, 0x40)
    .Row(CP, R_A5_VS_FIELD_0, 0x46)            // vertical sync per field
    .Row(CP, R_A6_VS_FIELD_1, 0x20)
    .Row(CP, R_A7_VS_FIELD_2, 0x2A);
// Stands for a mode without rows of its own: the 1920x1035 call goes through write_mode like the
// others but changes no register.
constexpr AdvTable kEmpty;
// One representative per table shape is checked, which covers the other tables made by the same
// builder function.
static_assert(kVga800x600.Count() == 19 && kVga1280x720.Count() == 20 && kVga1920x1080.Count() == 16);
static_assert(kYuv576i.Count() == 6 && kYuv1080p60.Count() == 11 && kVga1366x768.Count() == 25);

// Graphics line-rate windows at 60 Hz, in test order.
constexpr VgaWindow kVgaWindows[] = {
    {37000, 38600, 100}, {47901, 49000, 101}, {44000, 46000, 15},  {46800, 47900, 102},
    {59000, 61000, 104}, {63000, 65000, 103}, {55000, 56500, 110}, {73800, 75400, 107},
    {65100, 65500, 112}, {67000, 68400, 44},  {49500, 50000, 109}, {65400, 65900, 112},
};

// Self-test checks: {map, register, value}.
constexpr uint8_t kRegTest[][3] = {
    {IO, R_00_VID_STD, 0x14}, {IO, R_01_PRIM_MODE, 0x15}, {IO, R_03_OUTPUT_FORMAT, 0x81}};

// Gives mode and input tables the same 1 ms spacing that the EDID loops make with Sleep(1). A
// 35-row table such as kHdmiTable therefore takes at least about 35 ms, with the register lock
// held throughout.
constexpr TablePauses kOneMsPerRow{1, 0, 0};

}  // namespace

// Tells the shared base class how this chip differs from its relatives. The values are positional,
// so keep their order. Both array counts are computed with sizeof, so a line-rate window or
// self-test check can be added to its array without an edit here.
const AdvReceiverInfo CAdv7604::kInfo = {
    "7604",
    0x84,
    0x40, 0x10, 0x0F, 0x1F, false, false,
    kVgaWindows, sizeof kVgaWindows / sizeof kVgaWindows[0], 121,
    false,
    {0x51, 0x8E}, true,
    kRegTest, sizeof kRegTest / sizeof kRegTest[0],
    false, 112,
};

// Either bus object may be absent for some operations: ResetChip and ToggleHotPlug test the FPGA
// pointer and ReSetInterrupt tests the A7 pointer before relying on it.
CAdv7604::CAdv7604(CFpgaBase* fpga, CA7Iic* a7Iic, uint32_t channel) : CAdvMultiReceiver(kInfo, fpga, a7Iic, channel) {}

// Holds the register lock for the whole table, so that other code taking the lock cannot slip its
// own writes between the rows. There is no result, so a caller cannot learn from this method
// whether the rows arrived.
void CAdv7604::write_mode(const AdvTable& table) {
  CSingleLock lock(&m_RegisterLock, TRUE);
  WriteMapTable(*this, table.Rows(), RowCount::kFixed, table.Count(), kOneMsPerRow);
}

// Must run before any CP, AFE or HDMI map row is written, since those maps answer at the expected
// addresses only after this. It takes no lock itself.
void CAdv7604::place_maps() {
  WriteMapTable(*this, kPlaceMaps.Rows(), RowCount::kFixed, kPlaceMaps.Count());
}

// Without an FPGA object no reset pulse is given: the method then only waits and places the maps
// again, and registers keep their earlier values. The result is 1 in both cases.
uint32_t CAdv7604::ResetChip() {
  if (m_pFpga != nullptr) {
    // The reset line is active low: 0 holds the chip in reset and 1 releases it, so the order of
    // the two writes matters.
    m_pFpga->SetRegisterBit(m_ControlRegister, decoder_block::kResetBit, 0);
    m_pFpga->SetRegisterBit(m_ControlRegister, decoder_block::kResetBit, 1);
  }
  // Gives the chip time to come out of reset before place_maps makes the first register access.
  Sleep(10);
  place_maps();
  return 1;
}

// A source reads the EDID again when hot plug drops and returns, so this belongs after the last
// EDID write. Without an FPGA object the line is not moved, yet the result is still 1.
uint32_t CAdv7604::ToggleHotPlug() {
  if (m_pFpga != nullptr) {
    m_pFpga->SetRegisterBit(m_ControlRegister, decoder_block::kHotPlugBit, 0);
    m_pFpga->SetRegisterBit(m_ControlRegister, decoder_block::kHotPlugBit, 1);
  }
  Sleep(1);
  return 1;
}

// The reset pulse comes first, outside the register lock; the interrupt enable after it.
uint32_t CAdv7604::select_input(const AdvTable& table, const char* text) {
  // The input tables rely on this reset to undo the previous input. kHdmiTable, for example,
  // switches the ADCs off through AFE 0x00 and sets CP 0xCF to HDMI; kYuvTable writes neither
  // register and needs both back at their reset values.
  ResetChip();
  {
    CSingleLock lock(&m_RegisterLock, TRUE);
    WriteMapTable(*this, table.Rows(), RowCount::kFixed, table.Count(), kOneMsPerRow);
    // The text doubles as a switch. Component and VGA pass one, which also clears the LockInit
    // flag so that the next LockInit call writes its table again. HDMI passes null and leaves the
    // flag as it is.
    if (text != nullptr) {
      OutputDebugStringA(text);
      m_ulLockInitDone = 0;
    }
  }
  // The result reflects the interrupt set-up only, not the table writes. The public Select methods
  // return nothing, so m_ulSelectResult is where the outcome can be read afterwards.
  m_ulSelectResult = EnableInterrupt();
  return m_ulSelectResult;
}

void CAdv7604::SelectYuvInput() { select_input(kYuvTable, "7604-YUV"); }
void CAdv7604::SelectVgaInput() { select_input(kVgaTable, "7604-VGA"); }
void CAdv7604::SelectHdmiInput() { select_input(kHdmiTable, nullptr); }

// Does nothing while the flag is set, so repeated calls are cheap and do not disturb the current
// input's mux settings.
void CAdv7604::LockInit() {
  if (m_ulLockInitDone != 0) return;
  CSingleLock lock(&m_RegisterLock, TRUE);
  // Any non-zero variant selects the second table, not just 1.
  const AdvTable& table = m_ulLockInitVariant == 0 ? kLockInit0 : kLockInit1;
  WriteMapTable(*this, table.Rows(), RowCount::kFixed, table.Count(), kOneMsPerRow);
  g_SdkLogger.WriteFormat("7604-LockInit");
  m_ulLockInitDone = 1;
}

// The maps come first because the LockInit table contains HDMI and AFE rows. SelectHdmiInput then
// resets the chip and places the maps a second time.
void CAdv7604::Initial() {
  place_maps();
  LockInit();
  SelectHdmiInput();
  // SelectHdmiInput does not touch the flag, so it is cleared here; otherwise the 1 set by
  // LockInit would turn later LockInit calls into no-ops.
  m_ulLockInitDone = 0;
}

// Moves bit 5 down to give exactly 0 or 1: a status of 0x20 yields 1 and 0xDF yields 0. It reports
// the analog detector, not the presence of an HDMI signal.
uint32_t CAdv7604::IsSignalDetected() { return (read_status(kIoMap, R_5B_ANALOG_STATUS) >> 5) & 1; }

// Accepts a single digit value and returns upper-case ASCII: 7 becomes '7' and 11 becomes 'B'.
// Values of 16 and above return 0xFF, which is not an ASCII character, so the caller has to mask
// the nibble first or test for it.
uint8_t CAdv7604::HexDigit(uint8_t nibble) {
  if (nibble < 10) return static_cast<uint8_t>('0' + nibble);
  if (nibble < 16) return static_cast<uint8_t>('A' + nibble - 10);
  return 0xFF;
}

// ---- EDID and interrupts
uint32_t CAdv7604::UpdateEdid(uint32_t product, uint32_t serial, uint32_t year, uint32_t week, uint8_t* copy) {
  CSingleLock lock(&m_RegisterLock, TRUE);
  uint8_t rows[kEdidTableRows][3];
  patched_edid_rows(rows, product, serial, year, week);
  for (size_t n = 0; n < kEdidTableRows; ++n) {
    WriteDeviceRegister(rows[n][0], rows[n][1], rows[n][2]);
    Sleep(1);
    if (copy != nullptr) copy[n] = rows[n][2];
  }
  // Comes after the loop so that the source does not read a half-written EDID.
  ToggleHotPlug();
  return 1;
}

// Sends an EDID supplied by the caller. The image is patched in place, so the caller's buffer
// changes; it must be writable, not null and at least kEdidBytes long.
uint32_t CAdv7604::WriteEdidBuffer(uint8_t* image, uint32_t product, uint32_t serial, uint32_t year, uint32_t week) {
  CSingleLock lock(&m_RegisterLock, TRUE);
  PatchEdid(image, product, serial, year, week);
  for (size_t n = 0; n < kEdidBytes; ++n) {
    WriteDeviceRegister(kEdidMap, static_cast<uint32_t>(n), image[n]);
    Sleep(1);
  }
  // The repeater rows follow the complete EDID contents and come before the hot-plug toggle, so
  // the source is prompted only once both are written.
  for (const auto& row : kRepeaterTable) {
    WriteDeviceRegister(row[0], row[1], row[2]);
    Sleep(1);
  }
  ToggleHotPlug();
  return 1;
}

uint32_t CAdv7604::ReSetInterrupt() {
  if (m_pA7Iic == nullptr) {
    g_SdkLogger.WriteFormat("7604 ReSetInterrupt Failed");
    return 0;
  }
  // Clears bits 2 to 4, the same 0x1C that EnableInterrupt writes to the mask register. Keep the
  // two values in step, or an enabled interrupt would never be cleared here.
  write(kIoMap, R_44_INT_CLEAR, 0x1C);
  return 1;
}

// Configures the interrupt first and unmasks the sources second. Only the result of the mask write
// is returned and logged; that of the configuration write is dropped.
uint32_t CAdv7604::EnableInterrupt() {
  write(kIoMap, R_40_INT_CONFIG, 0xD1);
  const uint32_t result = write(kIoMap, R_46_INT_MASK, 0x1C);
  g_SdkLogger.WriteFormat("7604 EnableInterrupt res: %d", result);
  return result;
}

uint32_t CAdv7604::DisableInterrupt() { return 0; }

// ---- per-mode tables
void CAdv7604::SetModePal() { write_mode(kHdmiSd); }
// Same table as PAL: for SD over HDMI the two standards need no different register values here.
void CAdv7604::SetModeNtsc() { write_mode(kHdmiSd); }
void CAdv7604::SetMode720p60() { write_mode(kHdmiMode); }
// The 59.94, 29.97 and 23.98 Hz variants use the tables of their whole-number rates, as no
// register in this set-up distinguishes them.
void CAdv7604::SetMode720p5994() { write_mode(kHdmiMode); }
void CAdv7604::SetMode720p50() { write_mode(kHdmiMode); }
void CAdv7604::SetMode720p30() { write_mode(kHdmiMode); }
void CAdv7604::SetMode720p25() { write_mode(kHdmiMode); }
void CAdv7604::SetMode1080i60() { write_mode(kHdmiMode); }
void CAdv7604::SetMode1080i5994() { write_mode(kHdmiMode); }
void CAdv7604::SetMode1080i50() { write_mode(kHdmiMode); }
void CAdv7604::SetMode1080p30() { write_mode(kHdmiMode); }
void CAdv7604::SetMode1080p2997() { write_mode(kHdmiMode); }
void CAdv7604::SetMode1080p25() { write_mode(kHdmiMode); }
void CAdv7604::SetMode1080p24() { write_mode(kHdmiMode); }
void CAdv7604::SetMode1080p2398() { write_mode(kHdmiMode); }
void CAdv7604::Config_HDMI_PC_60HZ() { write_mode(kHdmiMode); }
void CAdv7604::Config_HDMI_1920_1080P_60HZ() { write_mode(kHdmi1080p); }
void CAdv7604::Config_HDMI_1920_1080P_50HZ() { write_mode(kHdmi1080p); }
// These calls expect SelectVgaInput to have run, and a new Select call discards the mode, so
// repeat the Config call after each selection.
void CAdv7604::Config_VGA_640_480P_60HZ() { write_mode(kVga640x480); }
void CAdv7604::Config_VGA_800_600P_60HZ() { write_mode(kVga800x600); }
void CAdv7604::Config_VGA_1024_768P_60HZ() { write_mode(kVga1024x768); }
void CAdv7604::Config_VGA_1024_768P_75HZ() { write_mode(kVga1024x768p75); }
void CAdv7604::Config_VGA_1280_720P_60HZ() { write_mode(kVga1280x720); }
void CAdv7604::Config_VGA_1280_768P_60HZ() { write_mode(kVga1280x768); }
void CAdv7604::Config_VGA_1280_1024P_60HZ() { write_mode(kVga1280x1024); }
void CAdv7604::Config_VGA_1360_768P_60HZ() { write_mode(kVga1360x768); }
void CAdv7604::Config_VGA_1366_768P_60HZ() { write_mode(kVga1366x768); }
void CAdv7604::Config_VGA_1920_1080P_60HZ() { write_mode(kVga1920x1080); }
void CAdv7604::Config_VGA_1400_1050P_60HZ() { write_mode(kVga1400x1050); }
void CAdv7604::Config_VGA_1600_1200P_60HZ() { write_mode(kVga1600x1200); }
void CAdv7604::Config_VGA_1920_1035P_60HZ() { write_mode(kEmpty); }
void CAdv7604::Config_VGA_1280_800P_60HZ() { write_mode(kVga1280x800); }
void CAdv7604::Config_VGA_1280_960P_60HZ() { write_mode(kVga1280x960); }
void CAdv7604::Config_VGA_1440_900P_60HZ() {
  g_SdkLogger.WriteFormat("7604 Config_VGA_1440_900P_60HZ");
  write_mode(kVga1440x900);
}
void CAdv7604::Config_VGA_1680_1050P_60HZ() {
  g_SdkLogger.WriteFormat("7604 Config_VGA_1680_1050P_60HZ");
  write_mode(kVga1680x1050);
}
// The component modes likewise build on SelectYuvInput, which provides the mux, clamps and sync
// source that their tables omit or only partly set.
void CAdv7604::Config_YUV_720_576I_50HZ() { write_mode(kYuv576i); }
void CAdv7604::Config_YUV_720_480I_60HZ() { write_mode(kYuv480i); }
void CAdv7604::Config_YUV_1920_1080P_60HZ() { write_mode(kYuv1080p60); }
void CAdv7604::Config_YUV_1920_1080P_50HZ() { write_mode(kYuv1080p50); }
void CAdv7604::Config_YUV_1920_1080P_30HZ() { write_mode(kYuv1080p30); }
void CAdv7604::Config_YUV_1920_1080P_25HZ() { write_mode(kYuv1080p25); }
void CAdv7604::Config_YUV_1920_1080P_24HZ() { write_mode(kYuv1080p24); }
void CAdv7604::Config_YUV_1920_1080I_60HZ() { write_mode(kYuv1080i60); }
// Writes the same table as the call without the suffix, so either one gives the same register
// state.
void CAdv7604::Config_YUV_1920_1080I_60HZ_B() { write_mode(kYuv1080i60); }
void CAdv7604::Config_YUV_1920_1080I_50HZ() { write_mode(kYuv1080i50); }
void CAdv7604::Config_YUV_1280_720P_60HZ() { write_mode(kYuv720p60); }
void CAdv7604::Config_YUV_1280_720P_50HZ() { write_mode(kYuv720p50); }
void CAdv7604::Config_YUV_1280_720P_30HZ() { write_mode(kYuv720p30); }
void CAdv7604::Config_YUV_1280_720P_25HZ() { write_mode(kYuv720p25); }
void CAdv7604::Config_YUV_1280_720P_24HZ() { write_mode(kYuv720p24); }

}  // namespace iosdk
