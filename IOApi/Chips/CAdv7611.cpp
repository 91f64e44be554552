/*
 * Drives an HDMI receiver over I2C: loads its register tables, measures the incoming signal, sets
 * colour and equaliser registers and tests the link. Initial must come first, because it resets
 * the chip and places the register maps that later accesses address through own(), shifted by the
 * sub-channel bit. GetInputVideoMode turns lock, size and rate readings into a mode code, and
 * SetVideoMode turns such a code into a small register table. The colour, format and test methods
 * read or write single registers on the same maps. The register log test shares one static test
 * value between objects.
 */
#include "IOApi/Chips/CAdv7611.h"

#include <array>

#include "Runtime/runtime.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

// These short names hold base addresses; the sub-channel shift is applied when a row is sent, so
// tables must not contain shifted addresses. A register number means something only together with
// its map: 0x00 is the video standard in IO and the port in HDMI.
constexpr uint8_t IO = CAdv7611::kIoMap;
constexpr uint8_t CP = CAdv7611::kCpMap;
constexpr uint8_t HD = CAdv7611::kHdmiMap;
constexpr uint8_t KSV = CAdv7611::kKsvMap;

// IO map.
constexpr uint8_t R_00_VID_STD = 0x00;
constexpr uint8_t R_01_PRIM_MODE = 0x01;
constexpr uint8_t R_02_COLOR_SPACE = 0x02;
constexpr uint8_t R_03_OUTPUT_FORMAT = 0x03;
constexpr uint8_t R_05_OUTPUT_CONTROL = 0x05;
constexpr uint8_t R_06_SYNC_POLARITY = 0x06;
constexpr uint8_t R_0B_POWER_DOWN = 0x0B;
constexpr uint8_t R_0C_POWER_CONTROL = 0x0C;
constexpr uint8_t R_14_DRIVE_STRENGTH = 0x14;
constexpr uint8_t R_15_TRISTATE = 0x15;
constexpr uint8_t R_19_LLC_DLL = 0x19;
constexpr uint8_t R_1B_MULTI_CHANNEL = 0x1B;
constexpr uint8_t R_20_HPA_MANUAL = 0x20;
constexpr uint8_t R_33_LLC_MUX = 0x33;
constexpr uint8_t R_40_INT_CONFIG = 0x40;
constexpr uint8_t R_44_INT_MASK = 0x44;
constexpr uint8_t R_46_INT2_MASK = 0x46;
constexpr uint8_t R_85_INT_CLEAR = 0x85;
constexpr uint8_t R_87_INT_CONFIG2 = 0x87;
constexpr uint8_t R_F4_CEC_MAP = 0xF4;
constexpr uint8_t R_F5_INFOFRAME_MAP = 0xF5;
constexpr uint8_t R_F8_DPLL_MAP = 0xF8;
constexpr uint8_t R_F9_KSV_MAP = 0xF9;
constexpr uint8_t R_FA_EDID_MAP = 0xFA;
constexpr uint8_t R_FB_HDMI_MAP = 0xFB;
constexpr uint8_t R_FD_CP_MAP = 0xFD;
constexpr uint8_t R_FF_MAIN_RESET = 0xFF;
// CP map.
constexpr uint8_t R_3A_CONTRAST = 0x3A;
constexpr uint8_t R_3B_SATURATION = 0x3B;
constexpr uint8_t R_3C_BRIGHTNESS = 0x3C;
constexpr uint8_t R_3D_HUE = 0x3D;
constexpr uint8_t R_3E_CP_CONTROL = 0x3E;
constexpr uint8_t R_6C_CLAMP = 0x6C;
// Bit 7 must be set before the count is used; the low 6 bits are the top of a 14-bit count whose
// low byte is in 0xB2.
constexpr uint8_t R_B1_STDI_HIGH = 0xB1;
constexpr uint8_t R_B2_STDI_LOW = 0xB2;
constexpr uint8_t R_BA_FREE_RUN_HDMI = 0xBA;
constexpr uint8_t R_BF_FREE_RUN = 0xBF;
// HDMI map.
constexpr uint8_t R_00_HDMI_PORT = 0x00;
constexpr uint8_t R_03_HDMI_MODE = 0x03;
// Bit 1 is the lock flag that GetLockStatus returns.
constexpr uint8_t R_04_HDMI_LOCK = 0x04;
// Diagnose reports bit 6 as HDCP and takes bit 7 as HDMI when set, DVI when clear.
constexpr uint8_t R_05_HDMI_STATUS = 0x05;
// Shares its byte with a flag: bit 7 must be set before the width is used, and the low 5 bits are
// the top of the width.
constexpr uint8_t R_07_LINE_WIDTH_HIGH = 0x07;
constexpr uint8_t R_08_LINE_WIDTH_LOW = 0x08;
constexpr uint8_t R_09_FIELD0_HEIGHT_HIGH = 0x09;
constexpr uint8_t R_0A_FIELD0_HEIGHT_LOW = 0x0A;
// Besides the top 5 bits of the field 1 height, bit 5 says that the input is interlaced, so the
// height must be masked with 0x1F.
constexpr uint8_t R_0B_FIELD1_HEIGHT_HIGH = 0x0B;
constexpr uint8_t R_0C_FIELD1_HEIGHT_LOW = 0x0C;
constexpr uint8_t R_1A_MUTE = 0x1A;
constexpr uint8_t R_1E_TOTAL_WIDTH_HIGH = 0x1E;
constexpr uint8_t R_20_HFRONT_HIGH = 0x20;
constexpr uint8_t R_22_HSYNC_HIGH = 0x22;
constexpr uint8_t R_24_HBACK_HIGH = 0x24;
// Field totals are 14-bit values counted in half lines, which is why GetInputTiming halves them.
constexpr uint8_t R_26_FIELD0_TOTAL_HIGH = 0x26;
constexpr uint8_t R_27_FIELD0_TOTAL_LOW = 0x27;
constexpr uint8_t R_28_FIELD1_TOTAL_HIGH = 0x28;
constexpr uint8_t R_29_FIELD1_TOTAL_LOW = 0x29;
constexpr uint8_t R_4C_NOISE = 0x4C;
constexpr uint8_t R_52_TMDS_FRACTION = 0x52;
constexpr uint8_t R_53_CS_DATA = 0x53;
constexpr uint8_t R_57_TMDS_PLL = 0x57;
constexpr uint8_t R_58_TMDS_PLL2 = 0x58;
constexpr uint8_t R_6C_HPA_CONTROL = 0x6C;
constexpr uint8_t R_6F_CABLE_DETECT = 0x6F;
constexpr uint8_t R_75_DDC_DRIVE = 0x75;
constexpr uint8_t R_83_TERMINATION = 0x83;
constexpr uint8_t R_85_EQ_CONFIG = 0x85;
constexpr uint8_t R_87_EQ_DYNAMIC = 0x87;
constexpr uint8_t R_8D_EQ_LOW = 0x8D;
constexpr uint8_t R_8E_EQ_HIGH = 0x8E;
constexpr uint8_t R_9B_ADI_REQUIRED = 0x9B;
constexpr uint8_t R_9D_EQ_ENABLE = 0x9D;
constexpr uint8_t R_C1_ADI_RECOMMENDED = 0xC1;
// KSV map.
constexpr uint8_t R_40_BCAPS = 0x40;
constexpr uint8_t R_52_EDID_SEGMENT = 0x52;
constexpr uint8_t R_53_EDID_CONFIG = 0x53;
constexpr uint8_t R_70_EDID_SPA = 0x70;
constexpr uint8_t R_74_EDID_ENABLE = 0x74;
constexpr uint8_t R_77_EDID_SIZE = 0x77;

// The IO rows that place a map: their value gets the sub-channel offset too.
constexpr uint8_t kMapPlacingRegisters[] = {R_F4_CEC_MAP, R_F5_INFOFRAME_MAP, R_F8_DPLL_MAP, R_F9_KSV_MAP,
                                            R_FA_EDID_MAP, R_FB_HDMI_MAP, R_FD_CP_MAP};

// The initial table has no header, so this count is passed along with it and also sizes the array.
// Too many rows will not compile, but too few would leave zero rows at the end that still count as
// rows. The order matters: the reset comes first, then the rows that place the maps, and then the
// rows addressed to those maps.
constexpr uint32_t kInitialRows = 55;
// Initialisation: 55 rows, no header.
constexpr uint8_t kInitialTable[kInitialRows * 3] = {
    IO, R_FF_MAIN_RESET, 0x80,      // reset all maps
    IO, R_F4_CEC_MAP, 0x80,         // CEC map at 0x80
    IO, R_F5_INFOFRAME_MAP, 0x7C,   // InfoFrame map at 0x7C
    IO, R_F8_DPLL_MAP, 0x4C,        // DPLL map at 0x4C
    IO, R_F9_KSV_MAP, 0x64,         // KSV map at 0x64
    IO, R_FA_EDID_MAP, 0x6C,        // EDID map at 0x6C
    IO, R_FB_HDMI_MAP, 0x68,        // HDMI map at 0x68
    IO, R_FD_CP_MAP, 0x44,          // CP map at 0x44
    IO, R_00_VID_STD, 0x02,         // video standard 2
    IO, R_01_PRIM_MODE, 0x06,       // HDMI graphics mode
    IO, R_0B_POWER_DOWN, 0x44,      // CEC power down
    IO, R_0C_POWER_CONTROL, 0x42,   // power up the cores
    IO, R_14_DRIVE_STRENGTH, 0x7F,  // maximum drive strength
    IO, R_15_TRISTATE, 0x88,        // outputs driven, audio tristated
    IO, R_19_LLC_DLL, 0x80,         // LLC DLL on, phase 0
    IO, R_33_LLC_MUX, 0x40,         // LLC DLL mux on
    CP, R_BA_FREE_RUN_HDMI, 0x01,   // HDMI free run on
    KSV, R_40_BCAPS, 0x81,          // BCAPS: HDMI, fast I2C
    KSV, R_70_EDID_SPA, 0x9E,       // SPA location
    KSV, R_74_EDID_ENABLE, 0x00,    // EDID RAM off
    HD, R_9B_ADI_REQUIRED, 0x03,    // required setting
    HD, 0xC1, 0x01,                 // recommended settings 0xC1-0xCC
    HD, 0xC2, 0x01,
    HD, 0xC3, 0x01,
    HD, 0xC4, 0x01,
    HD, 0xC5, 0x01,
    HD, 0xC6, 0x01,
    HD, 0xC7, 0x01,
    HD, 0xC8, 0x01,
    HD, 0xC9, 0x01,
    HD, 0xCA, 0x01,
    HD, 0xCB, 0x01,
    HD, 0xCC, 0x01,
    HD, R_00_HDMI_PORT, 0x00,       // port A
    HD, R_83_TERMINATION, 0xFE,     // clock termination on port A
    HD, R_85_EQ_CONFIG, 0x1F,       // equaliser configuration
    HD, R_87_EQ_DYNAMIC, 0x70,      // dynamic equaliser
    HD, R_1A_MUTE, 0x8A,            // unmute audio
    HD, R_57_TMDS_PLL, 0xDA,        // TMDS PLL setting
    HD, R_58_TMDS_PLL2, 0x01,       // TMDS PLL setting
    HD, R_75_DDC_DRIVE, 0x10,       // DDC drive strength
    IO, R_40_INT_CONFIG, 0xF1,      // interrupt: active high, drive
    IO, R_87_INT_CONFIG2, 0x4A,     // interrupt 2 configuration
    IO, R_46_INT2_MASK, 0x1C,       // interrupt 2 mask
    CP, R_6C_CLAMP, 0x00,           // ADI-required clamp setting
    HD, R_8D_EQ_LOW, 0x04,          // equaliser low band
    HD, R_8E_EQ_HIGH, 0x1E,         // equaliser high band
    HD, R_03_HDMI_MODE, 0x98,       // 24-bit output
    HD, R_4C_NOISE, 0x44,           // noise filter
    HD, R_9D_EQ_ENABLE, 0x02,       // equaliser manual
    HD, R_6F_CABLE_DETECT, 0x08,    // cable detect on
    IO, R_02_COLOR_SPACE, 0xF5,     // YCbCr limited output
    IO, R_03_OUTPUT_FORMAT, 0x80,   // 16-bit 4:2:2 SDR
    IO, R_05_OUTPUT_CONTROL, 0x2C,  // embedded syncs off, AV codes on
    CP, R_3E_CP_CONTROL, 0x80,      // CP colour controls on
};

// The same rule holds as for kInitialRows: change the count together with the rows.
// InitialFixedMap sends this table without a sub-channel offset, so the maps land at exactly the
// addresses listed.
constexpr uint32_t kFixedMapRows = 45;
// Fixed-map initialisation: 45 rows at the base addresses.
constexpr uint8_t kFixedMapTable[kFixedMapRows * 3] = {
    IO, R_FF_MAIN_RESET, 0x80,      // reset all maps
    IO, R_F4_CEC_MAP, 0x80,         // CEC map at 0x80
    IO, R_F5_INFOFRAME_MAP, 0x7C,   // InfoFrame map at 0x7C
    IO, R_F8_DPLL_MAP, 0x4C,        // DPLL map at 0x4C
    IO, R_F9_KSV_MAP, 0x64,         // KSV map at 0x64
    IO, R_FA_EDID_MAP, 0x6C,        // EDID map at 0x6C
    IO, R_FB_HDMI_MAP, 0x68,        // HDMI map at 0x68
    IO, R_FD_CP_MAP, 0x44,          // CP map at 0x44
    IO, R_00_VID_STD, 0x01,         // video standard 1
    IO, R_01_PRIM_MODE, 0x05,       // HDMI component mode
    IO, R_02_COLOR_SPACE, 0xF5,     // YCbCr limited output
    IO, R_03_OUTPUT_FORMAT, 0x80,   // 16-bit 4:2:2 SDR
    IO, R_0B_POWER_DOWN, 0x44,      // CEC power down
    IO, R_0C_POWER_CONTROL, 0x42,   // power up the cores
    IO, R_14_DRIVE_STRENGTH, 0x7F,  // maximum drive strength
    IO, R_15_TRISTATE, 0x80,        // outputs driven
    IO, R_19_LLC_DLL, 0x83,         // LLC DLL on, phase 3
    IO, R_33_LLC_MUX, 0x40,         // LLC DLL mux on
    IO, R_40_INT_CONFIG, 0xF1,      // interrupt: active high, drive
    IO, R_46_INT2_MASK, 0x1C,       // interrupt 2 mask
    CP, R_BA_FREE_RUN_HDMI, 0x03,   // HDMI free run on, forced
    KSV, R_40_BCAPS, 0x81,          // BCAPS: HDMI, fast I2C
    KSV, R_77_EDID_SIZE, 0x00,      // EDID size default
    HD, R_9B_ADI_REQUIRED, 0x03,    // required setting
    HD, 0xC1, 0x01,                 // recommended settings 0xC1-0xCC
    HD, 0xC2, 0x01,
    HD, 0xC3, 0x01,
    HD, 0xC4, 0x01,
    HD, 0xC5, 0x01,
    HD, 0xC6, 0x01,
    HD, 0xC7, 0x01,
    HD, 0xC8, 0x01,
    HD, 0xC9, 0x01,
    HD, 0xCA, 0x01,
    HD, 0xCB, 0x01,
    HD, 0xCC, 0x01,
    HD, R_00_HDMI_PORT, 0x00,       // port A
    HD, R_83_TERMINATION, 0xFE,     // clock termination on port A
    HD, R_6F_CABLE_DETECT, 0x0C,    // cable detect on, 5 V detect
    HD, R_85_EQ_CONFIG, 0x1F,       // equaliser configuration
    HD, R_87_EQ_DYNAMIC, 0x70,      // dynamic equaliser
    HD, R_1A_MUTE, 0x8A,            // unmute audio
    HD, R_57_TMDS_PLL, 0xDA,        // TMDS PLL setting
    HD, R_58_TMDS_PLL2, 0x01,       // TMDS PLL setting
    HD, R_75_DDC_DRIVE, 0x10,       // DDC drive strength
};

// One per-mode table: header {0, 0, 4}, then IO 0x00 (video standard), 0x01 (primary mode and
// frequency), 0x03 (output format) and 0x19 (LLC DLL).
struct ModeInfo {
  // The tables below fill these fields by position, so their order must not change. In prim_mode
  // the high nibble follows the refresh rate: the 1080p tables use 0x05 for 60 Hz, 0x15 for 50,
  // 0x25 for 30, 0x35 for 25 and 0x45 for 24.
  uint8_t vid_std, prim_mode, output_format, llc;
};
using ModeTable = std::array<uint8_t, 15>;
// Builds the 15 bytes at compile time: a 3-byte header whose last byte is the row count, then 4
// rows of 3 bytes. Mode({0x13, 0x05, 0x80, 0x83}) gives 0, 0, 4, then IO 00 13, IO 01 05, IO 03 80
// and IO 19 83. A further row needs a new count and a larger ModeTable.
constexpr ModeTable Mode(ModeInfo m) {
  return {0x00, 0x00, 4, IO, R_00_VID_STD, m.vid_std, IO, R_01_PRIM_MODE, m.prim_mode,
          IO, R_03_OUTPUT_FORMAT, m.output_format, IO, R_19_LLC_DLL, m.llc};
}
// A row count of 0 makes this a valid table that writes nothing, so a mode that uses it leaves the
// registers of the previous mode in place.
constexpr uint8_t kEmptyModeTable[3] = {0x00, 0x00, 0};
// The two interlaced SD modes use output format 0x00 with LLC value 0xC3, while the HD and most PC
// tables pair 0x80 with 0x83. Keep the two values of a pair together.
constexpr ModeTable kModeNtsc = Mode({0x00, 0x05, 0x00, 0xC3});
constexpr ModeTable kModePal = Mode({0x01, 0x05, 0x00, 0xC3});
constexpr ModeTable kMode576p50 = Mode({0x0B, 0x05, 0x80, 0x83});
constexpr ModeTable kMode480p60 = Mode({0x05, 0x0A, 0x80, 0x83});
constexpr ModeTable kMode720p50 = Mode({0x13, 0x15, 0x80, 0x83});
constexpr ModeTable kMode720p60 = Mode({0x13, 0x05, 0x80, 0x83});
constexpr ModeTable kMode1080p25 = Mode({0x1E, 0x35, 0x80, 0x83});
constexpr ModeTable kMode1080i50 = Mode({0x14, 0x15, 0x80, 0x83});
constexpr ModeTable kMode1080i60 = Mode({0x14, 0x05, 0x80, 0x83});
constexpr ModeTable kMode1080p30 = Mode({0x1E, 0x25, 0x80, 0x83});
constexpr ModeTable kMode1080p24 = Mode({0x1E, 0x45, 0x80, 0x83});
constexpr ModeTable kMode1080p50 = Mode({0x1E, 0x15, 0x80, 0x83});
constexpr ModeTable kMode1080p60 = Mode({0x1E, 0x05, 0x80, 0x83});
constexpr ModeTable kMode800x600 = Mode({0x01, 0x06, 0x80, 0x83});
constexpr ModeTable kMode1024x768 = Mode({0x0C, 0x06, 0x80, 0x83});
constexpr ModeTable kMode1280x768 = Mode({0x10, 0x06, 0x80, 0x83});
// 1280x1024, 1280x960, 1280x800 and 1440x900 hold the same four values but are separate tables, so
// a change to one does not reach the others.
constexpr ModeTable kMode1280x1024 = Mode({0x05, 0x06, 0x80, 0x83});
constexpr ModeTable kMode1280x960 = Mode({0x05, 0x06, 0x80, 0x83});
constexpr ModeTable kMode1360x768 = Mode({0x12, 0x06, 0x80, 0x83});
constexpr ModeTable kMode1366x768 = Mode({0x13, 0x06, 0x80, 0x83});
constexpr ModeTable kMode1280x800 = Mode({0x05, 0x06, 0x80, 0x83});
constexpr ModeTable kMode1440x900 = Mode({0x05, 0x06, 0x80, 0x83});
constexpr ModeTable kModeStd08 = Mode({0x08, 0x06, 0x00, 0xC3});
constexpr ModeTable kModeStd18 = Mode({0x18, 0x06, 0x80, 0x83});
constexpr ModeTable kModeStd15 = Mode({0x15, 0x05, 0x80, 0x83});

// Output formats: header {0, 0, 3}, IO 0x03, 0x05, 0x06.
constexpr uint8_t kFormatA[] = {
    0x00, 0x00, 3,
    IO, R_03_OUTPUT_FORMAT, 0x40,   // 24-bit 4:4:4 SDR
    IO, R_05_OUTPUT_CONTROL, 0x28,  // AV codes on, blanking
    IO, R_06_SYNC_POLARITY, 0x20,   // LLC inverted
};
constexpr uint8_t kFormatB[] = {
    0x00, 0x00, 3,
    IO, R_03_OUTPUT_FORMAT, 0x80,   // 16-bit 4:2:2 SDR
    IO, R_05_OUTPUT_CONTROL, 0x2C,  // AV codes on, embedded syncs off
    IO, R_06_SYNC_POLARITY, 0xA0,   // LLC inverted, field polarity
};

// RegLogTest writes arbitrary bytes to these registers. Do not add the reset register or one that
// places a map: some test values would reset the chip or move a map in the middle of the test.
constexpr uint8_t kIoTestRegisters[] = {R_00_VID_STD, R_01_PRIM_MODE, R_02_COLOR_SPACE, R_03_OUTPUT_FORMAT};
constexpr uint8_t kHdmiTestRegisters[] = {R_8D_EQ_LOW, R_8E_EQ_HIGH, R_9B_ADI_REQUIRED};
// Counted in registers, not calls: a clean RegLogTest run adds 4 + 3 = 7, so from zero the success
// text comes after 3528 / 7 = 504 clean runs, just under two sweeps of the 256 test values.
constexpr uint32_t kPassThreshold = 3528;

constexpr TablePauses kOneMsPerRow{1, 0, 0};

}  // namespace

// Shared by all objects of the class, so runs on several chips advance the same value.
uint8_t CAdv7611::s_test_value = 0;

// No sub-channel is passed here, so the CP addresses are the unshifted ones. The read address is
// the write address plus 1, because I2C carries the read flag in bit 0.
CAdv7611::CAdv7611(IIC_Oper* iicOper) : CVideoDecoderChip(iicOper) {
  m_WriteAddress = kCpMap;
  m_ReadAddress = kCpMap + 1;
}

// The own addresses follow the sub-channel like every own-map access.
CAdv7611::CAdv7611(CFpgaBase* fpga, CA7Iic* a7Iic, uint32_t channel, uint32_t subChannel)
    : CVideoDecoderChip(fpga, a7Iic, nullptr, channel), m_ulSubChannel(subChannel), m_ulSubChannelBit(subChannel & 1) {
  // own() depends on m_ulSubChannelBit, which the initialiser list has already set. Just the low
  // bit of the sub-channel selects the address, so sub-channels 0 and 2 share one; the full number
  // is kept for RegTest's message.
  m_WriteAddress = own(kCpMap);
  m_ReadAddress = static_cast<uint8_t>(own(kCpMap) + 1);
}

uint32_t CAdv7611::WriteRow(uint8_t device, uint32_t reg, uint32_t value) {
  return WriteDeviceRegister(device, reg, value);
}

// The map must already be shifted with own(). The status of the bus read is dropped: if the call
// leaves the value untouched the result is 0, which GetLockStatus, for one, then reports as
// unlocked.
uint8_t CAdv7611::read(uint8_t map, uint8_t reg) {
  uint32_t value = 0;
  ReadDeviceRegister(map, reg, &value);
  return static_cast<uint8_t>(value);
}

void CAdv7611::write(uint8_t map, uint8_t reg, uint8_t value) { WriteDeviceRegister(map, reg, value); }

uint32_t CAdv7611::ReadHdmiMapRegister(uint32_t reg) { return read(own(kHdmiMap), static_cast<uint8_t>(reg)); }
uint32_t CAdv7611::ReadCpMapRegister(uint32_t reg) { return read(own(kCpMap), static_cast<uint8_t>(reg)); }

// Isolates bit 1, so a register value of 0x02 gives 1 and 0x01 gives 0.
uint32_t CAdv7611::GetLockStatus() { return (ReadHdmiMapRegister(R_04_HDMI_LOCK) >> 1) & 1; }

// Writes the same register as the mode tables and SetVideoChannelFormat, so the last call wins:
// after format A has set 0x40, a lock report puts 0x80 back.
uint32_t CAdv7611::OnLockStatus(uint32_t locked) {
  write(own(kIoMap), R_03_OUTPUT_FORMAT, locked != 0 ? 0x80 : 0x00);
  return 1;
}

void CAdv7611::Initial() {
  // The offset applies to the device address of the rows and also to the values of the rows that
  // place maps. With bit 1 set, the CEC row goes out with 0x82 instead of 0x80, so two chips on
  // one bus get separate maps.
  const MapOffset offset{static_cast<uint8_t>(2 * m_ulSubChannelBit), kIoMap, kMapPlacingRegisters,
                         sizeof kMapPlacingRegisters};
  // The multi-channel register is handled after the table because the table begins with a reset of
  // all maps.
  WriteMapTable(*this, kInitialTable, RowCount::kFixed, kInitialRows, kOneMsPerRow, offset);
  InitialMultiChannel();
}

uint32_t CAdv7611::InitialMultiChannel() {
  const uint8_t value = read(own(kIoMap), R_1B_MULTI_CHANNEL);
  CString line;
  line.Format("7611 InitialMultiChannel: m_ulSubChannel=%d ulReadVal=%d \n", m_ulSubChannelBit, value);
  OutputDebugStringW(line);
  // Writes 1 only when the register reads 0; another value is taken as already set up and left
  // alone.
  if (value == 0) write(own(kIoMap), R_1B_MULTI_CHANNEL, 0x01);
  return 1;
}

// Passes no offset, unlike Initial, and does not touch the multi-channel register.
void CAdv7611::InitialFixedMap() {
  WriteMapTable(*this, kFixedMapTable, RowCount::kFixed, kFixedMapRows, kOneMsPerRow);
}

// Takes the row count from the table's own header, so one call serves the 4-row tables and the
// empty one. Do not pass kInitialTable or kFixedMapTable: they have no header, and their first row
// would be read as one.
size_t CAdv7611::write_mode_table(const uint8_t* table) {
  return WriteMapTable(*this, table, RowCount::kMapHeaderLow, 0, kOneMsPerRow, own_maps());
}

void CAdv7611::SetModeNtsc() { write_mode_table(kModeNtsc.data()); }
void CAdv7611::SetModePal() { write_mode_table(kModePal.data()); }
void CAdv7611::SetMode576p50() { write_mode_table(kMode576p50.data()); }
void CAdv7611::SetMode480p60() { write_mode_table(kMode480p60.data()); }
// 720p25 and 720p30 send the empty table, so the chip stays in whatever mode was set before.
void CAdv7611::SetMode720p25() { write_mode_table(kEmptyModeTable); }
void CAdv7611::SetMode720p30() { write_mode_table(kEmptyModeTable); }
void CAdv7611::SetMode720p50() { write_mode_table(kMode720p50.data()); }
void CAdv7611::SetMode720p60() { write_mode_table(kMode720p60.data()); }
// The fractional rates use the table of the whole rate next to them: 59.94 that of 60, 29.97 that
// of 30 and 23.98 that of 24.
void CAdv7611::SetMode720p5994() { write_mode_table(kMode720p60.data()); }
void CAdv7611::SetMode1080p25() { write_mode_table(kMode1080p25.data()); }
void CAdv7611::SetMode1080i50() { write_mode_table(kMode1080i50.data()); }
void CAdv7611::SetMode1080i60() { write_mode_table(kMode1080i60.data()); }
void CAdv7611::SetMode1080i5994() { write_mode_table(kMode1080i60.data()); }
void CAdv7611::SetMode1080p30() { write_mode_table(kMode1080p30.data()); }
void CAdv7611::SetMode1080p2997() { write_mode_table(kMode1080p30.data()); }
void CAdv7611::SetMode1080p24() { write_mode_table(kMode1080p24.data()); }
void CAdv7611::SetMode1080p2398() { write_mode_table(kMode1080p24.data()); }
void CAdv7611::SetMode1080p50() { write_mode_table(kMode1080p50.data()); }
void CAdv7611::SetMode1080p60() { write_mode_table(kMode1080p60.data()); }
// No code in SetVideoMode leads to this table, nor to ModeStd18 and ModeStd15; a caller has to use
// these methods directly.
void CAdv7611::SetModeStd08() { write_mode_table(kModeStd08.data()); }
void CAdv7611::SetMode800x600() { write_mode_table(kMode800x600.data()); }
void CAdv7611::SetMode1024x768() { write_mode_table(kMode1024x768.data()); }
void CAdv7611::SetMode1280x768() { write_mode_table(kMode1280x768.data()); }
void CAdv7611::SetMode1280x1024() { write_mode_table(kMode1280x1024.data()); }
void CAdv7611::SetMode1360x768() { write_mode_table(kMode1360x768.data()); }
void CAdv7611::SetMode1366x768() { write_mode_table(kMode1366x768.data()); }
void CAdv7611::SetModeStd18() { write_mode_table(kModeStd18.data()); }
void CAdv7611::SetModeStd15() { write_mode_table(kModeStd15.data()); }
void CAdv7611::SetMode1280x800() { write_mode_table(kMode1280x800.data()); }
void CAdv7611::SetMode1280x960() { write_mode_table(kMode1280x960.data()); }
void CAdv7611::SetMode1440x900() { write_mode_table(kMode1440x900.data()); }

// Takes the codes that GetInputVideoMode reports, but not every reported code has a case: 90, 107
// or 120, for example, fall to the default and write nothing. The result is 1 even then, so it
// does not show that a mode was set.
uint32_t CAdv7611::SetVideoMode(uint32_t mode) {
  switch (mode) {
    case 0: SetModeNtsc(); break;
    case 1: SetModePal(); break;
    case 2: SetMode576p50(); break;
    case 3: SetMode480p60(); break;
    case 10: SetMode720p24(); break;
    case 11: SetMode720p25(); break;
    case 12: SetMode720p30(); break;
    case 13: SetMode720p2997(); break;
    case 14: SetMode720p50(); break;
    case 15: SetMode720p60(); break;
    case 16: SetMode720p5994(); break;
    case 30: SetMode1080p25(); break;
    case 31: SetMode1080i50(); break;
    case 32: SetMode1080i60(); break;
    case 33: SetMode1080i5994(); break;
    case 34: SetMode1080p30(); break;
    case 35: SetMode1080p2997(); break;
    case 36: SetMode1080p24(); break;
    case 37: SetMode1080p2398(); break;
    case 42: SetMode1080p50(); break;
    // Detection separates 43 and 44 by the clock fraction, but both are received with the same
    // 1080p60 table.
    case 43:
    case 44: SetMode1080p60(); break;
    case 100: SetMode800x600(); break;
    case 101: SetMode1024x768(); break;
    case 102: SetMode1280x768(); break;
    case 103: SetMode1280x1024(); break;
    case 104: SetMode1280x960(); break;
    case 105: SetMode1360x768(); break;
    case 106: SetMode1366x768(); break;
    case 109: SetMode1280x800(); break;
    case 110: SetMode1440x900(); break;
    default: break;
  }
  return 1;
}

namespace {

// Reported for a signal that no window or rate of the detector matches.
constexpr uint32_t kModeOther = 120;

// Height comes first in the rows, before width. The height must match exactly; the tolerance
// applies to the width alone.
struct Window {
  uint32_t height, width, mode;
};
// Rule D, first match wins; each window is the nominal width +/- 10. Where the 1360 and 1366
// windows overlap, the nearer nominal width decides (see detect_by_size).
constexpr Window kWindows[] = {
    {480, 640, 90},    {600, 800, 100},   {540, 960, 91},    {768, 1024, 101},  {768, 1280, 102},
    {800, 1280, 109},  {960, 1280, 104},  {1024, 1280, 103}, {768, 1360, 105},  {768, 1366, 106},
    {1050, 1400, 108}, {900, 1440, 110},  {1080, 1440, 114}, {900, 1600, 116},  {1200, 1600, 107},
    {1050, 1680, 112}, {1035, 1920, 111}, {1200, 1920, 115},
};

// Adding 10 on either side instead of subtracting keeps the unsigned values from wrapping below
// zero. For a nominal 720 the accepted widths are 710 to 730, both ends included.
bool in_window(uint32_t w, uint32_t nominal) { return w + 10 >= nominal && w <= nominal + 10; }

// Classifies by size alone; the refresh rate plays no part, and interlacing matters just for the
// 480 and 576 line formats, which have separate codes for it.
uint32_t detect_by_size(uint32_t w, uint32_t h, bool interlaced) {
  if (h == 480 && in_window(w, 720)) return interlaced ? 0 : 3;
  if (h == 576 && in_window(w, 720)) return interlaced ? 1 : 2;
  // The windows are 1350 to 1370 and 1356 to 1376, so widths 1356 to 1370 fit both. The midpoint
  // decides: 1363 gives 105 and 1364 gives 106. This has to run before the loop, which would give
  // 105 to the whole overlap.
  if (h == 768 && in_window(w, 1360) && in_window(w, 1366)) return w <= 1363 ? 105 : 106;
  for (const Window& win : kWindows)
    if (h == win.height && in_window(w, win.width)) return win.mode;
  return kModeOther;
}

}  // namespace

// Returns 0 with *mode at 0 when there is no lock or no usable measurement. Since 0 is also the
// code for NTSC, the caller must test the result before using the mode. A result of 1 with mode
// 120 means a stable signal that fits no known format.
uint32_t CAdv7611::GetInputVideoMode(uint32_t* mode, uint32_t* width, uint32_t* height, uint8_t* rate,
                                     uint32_t* interlaced) {
  *mode = 0;
  if (GetLockStatus() == 0) {
    OutputDebugStringA("7611 GetInputVideoMode Unlock");
    return 0;
  }
  const uint32_t a = ReadHdmiMapRegister(R_07_LINE_WIDTH_HIGH);
  const uint32_t b = ReadCpMapRegister(R_B1_STDI_HIGH);
  // Both valid flags must be set, one for the HDMI size and one for the CP line measurement,
  // because the rate below combines the two sources.
  if ((a & 0x80) == 0 || (b & 0x80) == 0) return 0;
  const bool interlace = (ReadHdmiMapRegister(R_0B_FIELD1_HEIGHT_HIGH) >> 5) & 1;
  // The high byte is masked to drop the flag: 0x87 and 0x80 give 7 * 256 + 128 = 1920.
  const uint32_t w = (a & 0x1F) * 256 + ReadHdmiMapRegister(R_08_LINE_WIDTH_LOW);
  uint32_t h = (ReadHdmiMapRegister(R_09_FIELD0_HEIGHT_HIGH) & 0x1F) * 256 + ReadHdmiMapRegister(R_0A_FIELD0_HEIGHT_LOW);
  // The register holds the height of one field, so 540 becomes 1080; the size tests below expect
  // full frame heights.
  if (interlace) h *= 2;
  if (w == 0 || h == 0) return 0;
  const uint32_t f0 = (ReadHdmiMapRegister(R_26_FIELD0_TOTAL_HIGH) & 0x3F) * 256 + ReadHdmiMapRegister(R_27_FIELD0_TOTAL_LOW);
  const uint32_t f1 = (ReadHdmiMapRegister(R_28_FIELD1_TOTAL_HIGH) & 0x3F) * 256 + ReadHdmiMapRegister(R_29_FIELD1_TOTAL_LOW);
  // One division by 2 turns half lines into lines, the other averages the two fields. If both
  // totals read 2250, the result is 4500 / 4 = 1125. For interlaced input it is the length of a
  // field, so the rate below is the field rate.
  const uint32_t lines = (f0 + f1) / 4;
  const uint32_t bl = (ReadCpMapRegister(R_B1_STDI_HIGH) & 0x3F) * 256 + ReadCpMapRegister(R_B2_STDI_LOW);
  // Must come before the division: converting the infinite result of a division by zero to an
  // integer is undefined.
  if (bl == 0) return 0;
  const uint32_t line_rate = static_cast<uint32_t>(229090880.0 / bl);
  if (lines == 0) return 0;
  // Both divisions truncate, so a nominal rate can come out one lower. With 1125 lines, a count of
  // 3394 gives a line rate of 67498 and a rate of 59, while 3393 gives 67518 and 60. That is why
  // the cases below accept neighbours such as 49 and 50.
  const uint32_t r = line_rate / lines;
  const float fraction = static_cast<float>(ReadHdmiMapRegister(R_52_TMDS_FRACTION) & 0x7F) / 128.0f;
  const double fr = fraction;
  // Separates whole from fractional rates, which the truncated rate cannot do. A 74.25 MHz pixel
  // clock has a fraction of 0.25, above the limit; its 1/1.001 variant, about 74.176 MHz, has
  // about 0.18, below it.
  const bool above_02 = fr > 0.2;

  // A rate that no row of rules A-C knows is a signal outside the table, not NTSC.
  uint32_t found = kModeOther;
  // The branch is chosen by size before rate, so a 1920x1080 signal with an unlisted rate stays at
  // kModeOther and does not go on to detect_by_size.
  if (h == 1080 && in_window(w, 1920)) {
    switch (r) {
      case 23: case 24: found = above_02 ? 36 : 37; break;
      case 25: found = interlace ? 31 : 30; break;
      case 28: case 29: case 30:
        found = interlace ? (above_02 ? 32 : 33) : (above_02 ? 34 : 35);
        break;
      case 49: case 50: found = interlace ? 31 : 42; break;
      case 59: found = interlace ? 33 : 43; break;
      // Progressive 1080 at 60 Hz runs at 148.5 MHz, or about 148.35 for 59.94. Both fractions
      // exceed 0.2, so a band from 0.3 to 0.45 picks out the lower clock as 43.
      case 60: found = interlace ? (above_02 ? 32 : 33) : ((fr > 0.3 && fr < 0.45) ? 43 : 44); break;
      default: break;
    }
  } else if (h == 1080 && w >= 2038 && w <= 2058) {
    // Covers widths within 10 of 2048; a rate other than 24 leaves the mode at kModeOther.
    if (r == 24) found = above_02 ? 45 : 46;
  } else if (h == 720 && in_window(w, 1280)) {
    switch (r) {
      case 24: found = above_02 ? 10 : 9; break;
      case 25: found = 11; break;
      case 30: found = 12; break;
      case 49: case 50: found = 14; break;
      case 59: found = 16; break;
      case 60: found = above_02 ? 15 : 16; break;
      case 23: found = 9; break;
      default: break;
    }
  } else {
    found = detect_by_size(w, h, interlace);
  }
  *mode = found;
  // The width pointer stands for all four optional outputs: pass either all of them or a null
  // width. On the early returns above none of them is written, so they keep the caller's values.
  if (width != nullptr) {
    *width = w;
    *height = h;
    *rate = static_cast<uint8_t>(r);
    *interlaced = interlace ? 1 : 0;
  }
  return 1;
}

// Reads the registers as they stand, without testing lock or the valid flags, so the caller should
// first have a successful GetInputVideoMode.
void CAdv7611::GetInputTiming(InputTimingInfo* info) {
  // Relies on the low byte sitting at the register right after the high one. The mask strips flag
  // bits: 0x08 and 0x98 give 8 * 256 + 152 = 2200.
  auto pair = [this](uint8_t high, uint8_t mask) {
    return (ReadHdmiMapRegister(high) & mask) * 256 + ReadHdmiMapRegister(static_cast<uint8_t>(high + 1));
  };
  info->total_width = pair(R_1E_TOTAL_WIDTH_HIGH, 0x3F);
  info->active_width = pair(R_07_LINE_WIDTH_HIGH, 0x1F);
  info->h_front_porch = pair(R_20_HFRONT_HIGH, 0x1F);
  info->h_sync_width = pair(R_22_HSYNC_HIGH, 0x1F);
  info->h_back_porch = pair(R_24_HBACK_HIGH, 0x1F);
  // The totals count half lines, so 2250 becomes 1125 and an odd 1125 becomes 562. The active
  // heights are already in lines and stay as read.
  info->field0_total_height = pair(R_26_FIELD0_TOTAL_HIGH, 0x3F) / 2;
  info->field0_active_height = pair(R_09_FIELD0_HEIGHT_HIGH, 0x1F);
  info->field1_total_height = pair(R_28_FIELD1_TOTAL_HIGH, 0x3F) / 2;
  info->field1_active_height = pair(R_0B_FIELD1_HEIGHT_HIGH, 0x1F);
}

uint32_t CAdv7611::ReSetInterrupt() {
  write(own(kIoMap), R_85_INT_CLEAR, 0x4A);
  write(own(kIoMap), R_44_INT_MASK, 0x1C);
  return 1;
}

// The value is the whole register byte, not an on/off flag: Initial writes 0x88 here and the
// fixed-map table 0x80.
uint32_t CAdv7611::SetTristate(uint32_t value) {
  write(own(kIoMap), R_15_TRISTATE, static_cast<uint8_t>(value));
  return 1;
}

uint32_t CAdv7611::SetFreeRun(uint32_t value) {
  write(own(kCpMap), R_BF_FREE_RUN, static_cast<uint8_t>(value));
  return 1;
}

// Clears the register in which Initial switched the CP colour controls on with 0x80. The contrast,
// brightness, hue and saturation setters do not set it again.
uint32_t CAdv7611::ResetCpControl(uint32_t /*ignored*/) {
  write(own(kCpMap), R_3E_CP_CONTROL, 0x00);
  return 1;
}

// Formats 2, 3 and 7 select 24-bit 4:4:4, and 0 and 8 select 16-bit 4:2:2; other values change
// nothing. 7 and 0 are the two answers of GetPreferredVideoChannelFormat.
void CAdv7611::SetVideoChannelFormat(uint32_t format) {
  if (format == 7 || format == 3 || format == 2) {
    WriteMapTable(*this, kFormatA, RowCount::kMapHeaderLow, 0, kOneMsPerRow, own_maps());
  } else if (format == 0 || format == 8) {
    WriteMapTable(*this, kFormatB, RowCount::kMapHeaderLow, 0, kOneMsPerRow, own_maps());
  }
}

void CAdv7611::SetContrast(uint8_t value) { write(own(kCpMap), R_3A_CONTRAST, value); }
// Flipping the top bit turns a 0 to 255 setting centred on 128 into a signed byte: 128 becomes
// 0x00, 255 becomes 0x7F and 0 becomes 0x80, which is -128. Hue works the same way, while contrast
// and saturation go out unchanged.
void CAdv7611::SetBrightness(uint8_t value) { write(own(kCpMap), R_3C_BRIGHTNESS, value ^ 0x80); }
void CAdv7611::SetHue(uint8_t value) { write(own(kCpMap), R_3D_HUE, value ^ 0x80); }
void CAdv7611::SetSaturationEx(uint8_t value, uint32_t component) {
  // Components 0 and 1 share one register, so the later write sets both; higher components are
  // ignored.
  if (component <= 1) write(own(kCpMap), R_3B_SATURATION, value);
}

void CAdv7611::IsColorSpaceSupported(uint32_t* flag) { *flag = 1; }

// Looks up a pair of kind and range for an input code: code 1 gives kind 3, range 1. Codes 4, 5
// and those from 8 up have no entry; both outputs then become 0xFFFFFFFF, which differs from the 0
// that SetColorSpace reads as "take it from the input".
bool CAdv7611::DecodeInputColorSpace(uint32_t code, uint32_t* kind, uint32_t* range) {
  static constexpr uint8_t kKinds[8][2] = {{3, 2}, {3, 1}, {1, 2}, {2, 2}, {0, 0}, {0, 0}, {1, 1}, {2, 1}};
  if (code >= 8 || kKinds[code][0] == 0) {
    *kind = 0xFFFFFFFF;
    *range = 0xFFFFFFFF;
    return false;
  }
  *kind = kKinds[code][0];
  *range = kKinds[code][1];
  return true;
}

void CAdv7611::SetColorSpace(uint32_t kind, uint32_t range) {
  uint32_t input_kind = 0, input_range = 0;
  // A kind or range of 0 means follow the input, and each can be left open separately. With both 0
  // and an input code of 1 the pair is 3 and 1, which writes 0xF2.
  if (kind == 0 || range == 0) DecodeInputColorSpace(ReadHdmiMapRegister(R_53_CS_DATA) & 0x0F, &input_kind, &input_range);
  if (kind == 0) kind = input_kind;
  if (range == 0) range = input_range;
  // Stays in force when no pair below matches, as with an input code that cannot be decoded.
  uint8_t value = 0xF5;
  if ((kind == 1 || kind == 2) && range == 1) value = 0xF0;
  else if ((kind == 1 || kind == 2) && range == 2) value = 0xF5;
  else if (kind == 3 && range == 1) value = 0xF2;
  else if (kind == 3 && range == 2) value = 0xF7;
  write(own(kIoMap), R_02_COLOR_SPACE, value);
}

// Reads back what SetColorSpace wrote, but kinds 1 and 2 share the same bytes, so kind 2 comes
// back as 1. 0xF5 and unknown values are reported as kind 1, range 2.
void CAdv7611::GetColorSpace(uint32_t* kind, uint32_t* range) {
  switch (read(own(kIoMap), R_02_COLOR_SPACE)) {
    case 0xF0: *kind = 1; *range = 1; break;
    case 0xF7: *kind = 3; *range = 2; break;
    case 0xF2: *kind = 3; *range = 1; break;
    default: *kind = 1; *range = 2; break;
  }
}

// Returns the raw register byte; mask it with 0x0F before passing it to DecodeInputColorSpace.
uint32_t CAdv7611::GetInputColorSpace(uint32_t /*value*/, uint32_t* out) {
  *out = ReadHdmiMapRegister(R_53_CS_DATA);
  return 1;
}

// Prefers format 7 for inputs of kind 3 and format 0 for the rest, including codes that cannot be
// decoded.
uint32_t CAdv7611::GetPreferredVideoChannelFormat(uint32_t* value) {
  uint32_t kind = 0, range = 0;
  DecodeInputColorSpace(ReadHdmiMapRegister(R_53_CS_DATA) & 0x0F, &kind, &range);
  *value = kind == 3 ? 7 : 0;
  return 1;
}

// Moves one band at a time: kind 1 sets the low band and returns the high one to 0x1E, kind 2 sets
// the high band and returns the low one to 0x04. With another kind the equaliser is enabled and
// both bands keep their values. Disabling restores both defaults, the same values that Initial
// loads.
uint32_t CAdv7611::SetEq(EqSettings* eq) {
  const uint8_t hdmi = own(kHdmiMap);
  if (eq->enable != 0) {
    write(hdmi, R_9D_EQ_ENABLE, 0x02);
    if (eq->kind == 1) {
      write(hdmi, R_8D_EQ_LOW, static_cast<uint8_t>(eq->value));
      write(hdmi, R_8E_EQ_HIGH, 0x1E);
    } else if (eq->kind == 2) {
      write(hdmi, R_8D_EQ_LOW, 0x04);
      write(hdmi, R_8E_EQ_HIGH, static_cast<uint8_t>(eq->value));
    }
  } else {
    write(hdmi, R_9D_EQ_ENABLE, 0x00);
    write(hdmi, R_8D_EQ_LOW, 0x04);
    write(hdmi, R_8E_EQ_HIGH, 0x1E);
  }
  return 1;
}

uint32_t CAdv7611::GetEq(EqSettings* eq) {
  // Sets enable to 1 but does not clear it otherwise, so the caller must zero the structure first.
  // The kind field is not filled in either.
  if (ReadHdmiMapRegister(R_9D_EQ_ENABLE) == 0x02) eq->enable = 1;
  eq->value = ReadHdmiMapRegister(R_8D_EQ_LOW);
  eq->value2 = ReadHdmiMapRegister(R_8E_EQ_HIGH);
  return 1;
}

// Writes fixed patterns to three registers and reads them back, up to 20 rounds. With 10 ms per
// check a full pass waits at least 20 * 3 * 10 = 600 ms. It changes the live video standard while
// it runs, so the picture may be disturbed.
uint32_t CAdv7611::RegTest() {
  struct Check {
    uint8_t map, reg, value;
  };
  const Check checks[] = {{own(kIoMap), R_00_VID_STD, 0x7C},
                          {own(kHdmiMap), R_9B_ADI_REQUIRED, 0x03},
                          {own(kHdmiMap), R_83_TERMINATION, 0xFE}};
  uint8_t saved[3];
  // The values are saved before the first write, so that the chip can go back to its current
  // settings rather than to the defaults.
  for (int i = 0; i < 3; ++i) saved[i] = read(checks[i].map, checks[i].reg);
  uint32_t result = 1;
  for (int round = 0; round < 20 && result != 0; ++round) {
    for (int i = 0; i < 3; ++i) {
      write(checks[i].map, checks[i].reg, checks[i].value);
      Sleep(10);
      if (read(checks[i].map, checks[i].reg) != checks[i].value) {
        CString message;
        if (i < 2) {
          message.Format("adv7611 IIC 0x%x, Sub 0x%x Test Error!", checks[i].map, checks[i].reg);
        } else {
          message.Format("adv7611 IIC channel %d,0x%x, Sub 0x%x Test Error!", m_ulSubChannel, checks[i].map,
                         checks[i].reg);
        }
        AfxMessageBox(message);
        // The break leaves just the inner loop; the zero result is what ends the rounds.
        result = 0;
        break;
      }
    }
  }
  // Runs after a failure too, but only once the message box has been closed, so the test value
  // stays in the chip until then.
  for (int i = 0; i < 3; ++i) write(checks[i].map, checks[i].reg, saved[i]);
  return result;
}

// Every tested register gets its value back on every exit.
uint32_t CAdv7611::RegLogTest(uint32_t stopOnError, CString& text) {
  struct Item {
    uint8_t map, reg;
  };
  // Both lists hold single bytes, so sizeof gives the number of entries: 4 + 3 = 7. A list of a
  // wider type would break this sum and the choice of message below.
  Item items[sizeof kIoTestRegisters + sizeof kHdmiTestRegisters];
  size_t n = 0;
  for (uint8_t reg : kIoTestRegisters) items[n++] = {own(kIoMap), reg};
  for (uint8_t reg : kHdmiTestRegisters) items[n++] = {own(kHdmiMap), reg};
  uint8_t saved[sizeof items / sizeof items[0]];
  for (size_t i = 0; i < n; ++i) saved[i] = read(items[i].map, items[i].reg);
  // Needed at two exits, the early one on an error and the normal one; a new return in the loop
  // has to call it as well.
  auto restore = [&] {
    for (size_t i = 0; i < n; ++i) write(items[i].map, items[i].reg, saved[i]);
  };
  const uint8_t value = s_test_value;
  for (size_t i = 0; i < n; ++i) {
    write(items[i].map, items[i].reg, value);
    uint8_t back = 0xAA;
    back = read(items[i].map, items[i].reg);
    if (back == value) {
      m_PassCount++;
      continue;
    }
    // Replaces the previous text, so with stopOnError at 0 the last mismatch is the one that
    // remains, and the function still returns 1.
    text.Format(i < sizeof kIoTestRegisters
                    ? "%02d-%02d %02d:%02d:%02d 7611(ADV_ADDR) 地址0x%x读取与写入不一致,读取值:0x%x, 写入值:0x%x！\n"
                    : "%02d-%02d %02d:%02d:%02d 7611(HDMI_ADDR) 地址0x%x读取与写入不一致,读取值:0x%x, 写入值:0x%x！\n",
                0, 0, 0, 0, 0, items[i].reg, back, value);
    if (FILE* file = fopen("c:/7611_IIC_Error.txt", "a+")) fclose(file);
    if (stopOnError != 0) {
      restore();
      return 0;
    }
  }
  restore();
  // Reached only when the run goes through to the end, so a run stopped by an error is repeated
  // with the same value. The cast wraps 255 to 0.
  s_test_value = static_cast<uint8_t>(s_test_value + 1);
  if (m_PassCount >= kPassThreshold) {
    m_PassCount = 0;
    text.Format("%02d-%02d %02d:%02d:%02d ADV7611测试正确", 0, 0, 0, 0, 0);
  }
  return 1;
}

// Compares the chip with the initial table and then describes the current signal. The result
// covers the register comparison alone, not lock. Calls that change a table register, such as a
// mode or colour space setter, make a later run return 0, so it is most telling right after
// Initial.
uint32_t CAdv7611::Diagnose(CString& text) {
  CString report;
  report.Format("7611 Diagnose\nInit Check:\n");
  bool ok = true;
  for (uint32_t i = 0; i < kInitialRows; ++i) {
    const uint8_t map = kInitialTable[3 * i];
    const uint8_t reg = kInitialTable[3 * i + 1];
    uint8_t expected = kInitialTable[3 * i + 2];
    if (map == kIoMap) {
      // The rows that place maps were sent with the sub-channel offset added to their value, so
      // the expected value must get it too; otherwise a chip with bit 1 set would show a
      // difference in those rows.
      for (uint8_t placing : kMapPlacingRegisters)
        if (placing == reg) expected = static_cast<uint8_t>(expected + 2 * m_ulSubChannelBit);
    }
    const uint8_t value = read(own(map), reg);
    if (value != expected) {
      ok = false;
      report.Format("{channel:%d,%x,%x,%x(Default:%x)}\n", m_ulSubChannelBit, own(map), reg, value, expected);
    }
  }
  const uint32_t locked = GetLockStatus();
  // Uses the same arithmetic as GetInputVideoMode, so keep the two in step. Here it runs without a
  // lock or valid check, and without lock the printed size and rate may mean nothing.
  const uint32_t a = ReadHdmiMapRegister(R_07_LINE_WIDTH_HIGH);
  const uint32_t interlace = (ReadHdmiMapRegister(R_0B_FIELD1_HEIGHT_HIGH) >> 5) & 1;
  const uint32_t w = (a & 0x1F) * 256 + ReadHdmiMapRegister(R_08_LINE_WIDTH_LOW);
  uint32_t h = (ReadHdmiMapRegister(R_09_FIELD0_HEIGHT_HIGH) & 0x1F) * 256 + ReadHdmiMapRegister(R_0A_FIELD0_HEIGHT_LOW);
  if (interlace) h *= 2;
  const uint32_t f0 = (ReadHdmiMapRegister(R_26_FIELD0_TOTAL_HIGH) & 0x3F) * 256 + ReadHdmiMapRegister(R_27_FIELD0_TOTAL_LOW);
  const uint32_t f1 = (ReadHdmiMapRegister(R_28_FIELD1_TOTAL_HIGH) & 0x3F) * 256 + ReadHdmiMapRegister(R_29_FIELD1_TOTAL_LOW);
  const uint32_t lines = (f0 + f1) / 4;
  const uint32_t bl = (ReadCpMapRegister(R_B1_STDI_HIGH) & 0x3F) * 256 + ReadCpMapRegister(R_B2_STDI_LOW);
  // Gives a rate of 0 instead of dividing by zero, because the rest of the report is still wanted
  // when there is no signal.
  const uint32_t rate = (bl == 0 || lines == 0) ? 0 : static_cast<uint32_t>(229090880.0 / bl) / lines;
  report.Format("LockStatus:%s VideoMode:%dx%d,%d,%d\n", locked ? "Lock" : "UnLock", w, h, interlace, rate);
  const uint32_t status = ReadHdmiMapRegister(R_05_HDMI_STATUS);
  report.Format("HDCP:%d {(0x%x,0x05,0x%x)}\n", (status >> 6) & 1, own(kHdmiMap), status);
  report.Format("%s\n", (ReadHdmiMapRegister(R_05_HDMI_STATUS) & 0x80) ? "HDMI" : "DVI");
  const uint32_t cs = ReadHdmiMapRegister(R_53_CS_DATA);
  const uint32_t depth = ReadHdmiMapRegister(R_0B_FIELD1_HEIGHT_HIGH);
  report.Format("{(0x%x, 0x53,0x%x),(0x%x, 0x0B,0x%x)}\n", own(kHdmiMap), cs, own(kHdmiMap), depth);
  text = report;
  return ok ? 1 : 0;
}

}  // namespace iosdk
