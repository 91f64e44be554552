#include "IOApi/Chips/CAdv7842.h"

#include "Runtime/runtime.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

namespace {

using namespace adv;
constexpr uint8_t HD = CAdvMultiReceiver::kHdmiMap;
constexpr uint8_t RP = CAdvMultiReceiver::kRepeaterMap;
constexpr uint8_t SDP = CAdv7842::kSdpMap;
constexpr uint8_t SIO = CAdv7842::kSdpIoMap;

// IO map.
constexpr uint8_t R_05_OUTPUT_CONTROL = 0x05;
constexpr uint8_t R_0C_POWER = 0x0C;
constexpr uint8_t R_14_DRIVE_STRENGTH = 0x14;
constexpr uint8_t R_15_TRISTATE = 0x15;
constexpr uint8_t R_20_HPA = 0x20;            // bit 5: manual hot-plug level
constexpr uint8_t R_40_INT_CONFIG = 0x40;
constexpr uint8_t R_44_INT_MASK = 0x44;
constexpr uint8_t R_46_INT2_MASK = 0x46;
constexpr uint8_t R_85_INT_CLEAR = 0x85;
constexpr uint8_t R_87_INT_CONFIG2 = 0x87;
constexpr uint8_t R_DD_LLC_DIVIDER = 0xDD;
constexpr uint8_t R_F1_SDP_MAP = 0xF1;
constexpr uint8_t R_F2_SDPIO_MAP = 0xF2;
constexpr uint8_t R_F3_AVLINK_MAP = 0xF3;
constexpr uint8_t R_F4_CEC_MAP = 0xF4;
constexpr uint8_t R_F5_INFOFRAME_MAP = 0xF5;
constexpr uint8_t R_F8_AFE_MAP = 0xF8;
constexpr uint8_t R_F9_REPEATER_MAP = 0xF9;
constexpr uint8_t R_FA_EDID_MAP = 0xFA;
constexpr uint8_t R_FB_HDMI_MAP = 0xFB;
constexpr uint8_t R_FD_CP_MAP = 0xFD;
constexpr uint8_t R_FE_VDP_MAP = 0xFE;
constexpr uint8_t R_FF_MAIN_RESET = 0xFF;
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
constexpr uint8_t R_B5_AFE_HDMI = 0xB5;
// SDP IO map.
constexpr uint8_t R_60_SDPIO_MEMORY = 0x60;
constexpr uint8_t R_7A_SDPIO_CONFIG = 0x7A;
constexpr uint8_t R_7B_SDPIO_CONFIG2 = 0x7B;
constexpr uint8_t R_97_SDPIO_FILTER = 0x97;
constexpr uint8_t R_AA_SDPIO_YC = 0xAA;
constexpr uint8_t R_B0_SDPIO_YC2 = 0xB0;
constexpr uint8_t R_B2_SDPIO_OUTPUT = 0xB2;
// SDP map.
constexpr uint8_t R_00_SDP_STANDARD = 0x00;
constexpr uint8_t R_01_SDP_STANDARD2 = 0x01;
constexpr uint8_t R_03_SDP_INPUT = 0x03;
constexpr uint8_t R_04_SDP_FILTER = 0x04;
constexpr uint8_t R_05_SDP_FILTER2 = 0x05;
constexpr uint8_t R_06_SDP_FILTER3 = 0x06;
constexpr uint8_t R_12_SDP_FRAME_TBC = 0x12;
constexpr uint8_t R_52_SDP_STANDARD_STATUS = 0x52;  // bits 0-3: detected standard
constexpr uint8_t R_5A_SDP_LOCK_STATUS = 0x5A;      // bit 0: locked
constexpr uint8_t R_A7_SDP_MEMORY = 0xA7;
// CP map.
constexpr uint8_t R_26_CP_LL_HIGH = 0x26;
constexpr uint8_t R_27_CP_LL_LOW = 0x27;
constexpr uint8_t R_28_CP_LINES_HIGH = 0x28;
constexpr uint8_t R_29_CP_LINES_LOW = 0x29;
constexpr uint8_t R_40_CP_CLAMP = 0x40;
constexpr uint8_t R_4B_LCF_HIGH = 0x4B;
constexpr uint8_t R_4C_LCF_LOW = 0x4C;
constexpr uint8_t R_6C_CP_CLAMP2 = 0x6C;
constexpr uint8_t R_73_CP_GAIN_0 = 0x73;
constexpr uint8_t R_74_CP_GAIN_1 = 0x74;
constexpr uint8_t R_75_CP_GAIN_2 = 0x75;
constexpr uint8_t R_76_CP_GAIN_3 = 0x76;
constexpr uint8_t R_85_CP_SYNC_SOURCE = 0x85;
constexpr uint8_t R_BA_FREE_RUN_HDMI = 0xBA;
constexpr uint8_t R_3E_CP_CONTROL = 0x3E;
constexpr uint8_t R_C3_CP_AUTO = 0xC3;
constexpr uint8_t R_C8_CP_FREE_RUN = 0xC8;
// HDMI map.
constexpr uint8_t R_00_HDMI_PORT = 0x00;
constexpr uint8_t R_01_HDMI_MUX = 0x01;
constexpr uint8_t R_0D_HDMI_FILTER = 0x0D;
constexpr uint8_t R_1A_HDMI_MUTE = 0x1A;
constexpr uint8_t R_3D_HDMI_PLL = 0x3D;
constexpr uint8_t R_44_HDMI_PLL2 = 0x44;
constexpr uint8_t R_46_HDMI_PLL3 = 0x46;
constexpr uint8_t R_53_HDMI_CS = 0x53;           // bits 0-3: input colour-space code
constexpr uint8_t R_57_TMDS_PLL = 0x57;
constexpr uint8_t R_58_TMDS_PLL2 = 0x58;
constexpr uint8_t R_60_HDMI_TERM = 0x60;
constexpr uint8_t R_61_HDMI_TERM2 = 0x61;
constexpr uint8_t R_67_HDMI_AUDIO = 0x67;
constexpr uint8_t R_69_HPA_CONTROL = 0x69;       // 0xA3 manual hot plug, 0xA2 automatic
constexpr uint8_t R_6C_HDMI_HPA = 0x6C;
constexpr uint8_t R_75_DDC_DRIVE = 0x75;
constexpr uint8_t R_85_EQ_CONFIG = 0x85;
constexpr uint8_t R_87_EQ_DYNAMIC = 0x87;
constexpr uint8_t R_89_EQ_DYNAMIC1 = 0x89;
constexpr uint8_t R_8A_EQ_DYNAMIC2 = 0x8A;
constexpr uint8_t R_8D_EQ_DEFAULT_LOW = 0x8D;
constexpr uint8_t R_8E_EQ_DEFAULT_HIGH = 0x8E;
constexpr uint8_t R_90_EQ_LOW = 0x90;
constexpr uint8_t R_91_EQ_HIGH = 0x91;
constexpr uint8_t R_93_EQ_DYNAMIC3 = 0x93;
constexpr uint8_t R_94_EQ_DYNAMIC4 = 0x94;
constexpr uint8_t R_96_EQ_MANUAL = 0x96;
constexpr uint8_t R_99_HDMI_ADI = 0x99;
constexpr uint8_t R_9B_HDMI_ADI2 = 0x9B;
constexpr uint8_t R_9D_HDMI_ADI3 = 0x9D;
constexpr uint8_t R_C0_HDMI_RECOMMENDED = 0xC0;
constexpr uint8_t R_C1_HDMI_RECOMMENDED = 0xC1;
constexpr uint8_t R_C2_HDMI_RECOMMENDED = 0xC2;
constexpr uint8_t R_C3_HDMI_RECOMMENDED = 0xC3;
constexpr uint8_t R_C4_HDMI_RECOMMENDED = 0xC4;
constexpr uint8_t R_C5_HDMI_RECOMMENDED = 0xC5;
constexpr uint8_t R_C6_HDMI_RECOMMENDED = 0xC6;
constexpr uint8_t R_C9_HDMI_RECOMMENDED = 0xC9;
// Repeater map.
constexpr uint8_t R_77_EDID_CONTROL = 0x77;
// HDMI timing read-out.
constexpr uint8_t R_07_WIDTH_HIGH = 0x07;
constexpr uint8_t R_09_HEIGHT0_HIGH = 0x09;
constexpr uint8_t R_0B_HEIGHT1_HIGH = 0x0B;
constexpr uint8_t R_1E_TOTAL_WIDTH_HIGH = 0x1E;
constexpr uint8_t R_20_HFRONT_HIGH = 0x20;
constexpr uint8_t R_22_HSYNC_HIGH = 0x22;
constexpr uint8_t R_24_HBACK_HIGH = 0x24;
constexpr uint8_t R_26_TOTAL0_HIGH = 0x26;
constexpr uint8_t R_28_TOTAL1_HIGH = 0x28;

// Every input table and LockInit's begin here: reset, then the maps' places.
constexpr AdvTable Prologue() {
  return AdvTable()
      .Row(IO, R_FF_MAIN_RESET, 0x80)     // reset all maps
      .Row(IO, R_F1_SDP_MAP, 0x90)        // SDP map at 0x90
      .Row(IO, R_F2_SDPIO_MAP, 0x94)      // SDP IO map at 0x94
      .Row(IO, R_F3_AVLINK_MAP, 0x84)     // AVLink map at 0x84
      .Row(IO, R_F4_CEC_MAP, 0x80)        // CEC map at 0x80
      .Row(IO, R_F5_INFOFRAME_MAP, 0x7C)  // InfoFrame map at 0x7C
      .Row(IO, R_F8_AFE_MAP, 0x4C)        // AFE map at 0x4C
      .Row(IO, R_F9_REPEATER_MAP, 0x64)   // repeater map at 0x64
      .Row(IO, R_FA_EDID_MAP, 0x6C)       // EDID map at 0x6C
      .Row(IO, R_FB_HDMI_MAP, 0x68)       // HDMI map at 0x68
      .Row(IO, R_FD_CP_MAP, 0x44)         // CP map at 0x44
      .Row(IO, R_FE_VDP_MAP, 0x48);       // VDP map at 0x48
}

// The SDP front end shared by composite and S-video (after their first IO rows).
constexpr AdvTable kCvbsTable = Prologue()
    .Row(IO, R_00_VID_STD, 0x01)           // composite standard
    .Row(IO, R_01_PRIM_MODE, 0x00)         // SDP mode
    .Row(IO, R_02_COLOR_SPACE, 0xF4)       // YCbCr output
    .Row(IO, R_03_OUTPUT_FORMAT, 0x00)     // 8-bit 4:2:2
    .Row(IO, R_0C_POWER, 0x40)             // cores powered
    .Row(IO, R_15_TRISTATE, 0xB0)          // outputs driven
    .Row(IO, R_19_LLC_DLL, 0x83)           // LLC DLL on, phase 3
    .Row(IO, R_33_LLC_MUX, 0x40)           // LLC DLL mux on
    .Row(AFE, R_0C_AFE_ADC, 0x1F)          // ADC set-up
    .Row(AFE, R_12_AFE_FILTER, 0x63)       // anti-alias filter
    .Row(AFE, R_00_AFE_POWER, 0x0E)        // ADC0 on
    .Row(AFE, R_02_AFE_MUX, 0x80)          // composite on AIN
    .Row(AFE, R_03_AFE_MUX2, 0xB0)
    .Row(SIO, R_7A_SDPIO_CONFIG, 0xA5)     // SDP memory configuration
    .Row(SIO, R_7B_SDPIO_CONFIG2, 0x8F)
    .Row(SIO, R_60_SDPIO_MEMORY, 0x01)     // SDP memory on
    .Row(SIO, R_97_SDPIO_FILTER, 0x00)     // hue filter off
    .Row(SIO, R_B2_SDPIO_OUTPUT, 0x6C)     // output timing
    .Row(SDP, R_00_SDP_STANDARD, 0x7F)     // standard autodetect
    .Row(SDP, R_01_SDP_STANDARD2, 0x00)
    .Row(SDP, R_03_SDP_INPUT, 0xE4)        // composite input
    .Row(SDP, R_04_SDP_FILTER, 0x0B)       // luma filter
    .Row(SDP, R_05_SDP_FILTER2, 0xC3)      // chroma filter
    .Row(SDP, R_06_SDP_FILTER3, 0xFE)
    .Row(SDP, R_12_SDP_FRAME_TBC, 0x00)    // frame TBC off
    .Row(SDP, R_A7_SDP_MEMORY, 0x00);      // 3D comb off

constexpr AdvTable kYcTable = Prologue()
    .Row(IO, R_00_VID_STD, 0x09)           // S-video standard
    .Row(IO, R_01_PRIM_MODE, 0x00)         // SDP mode
    .Row(IO, R_02_COLOR_SPACE, 0xF4)       // YCbCr output
    .Row(IO, R_03_OUTPUT_FORMAT, 0x00)     // 8-bit 4:2:2
    .Row(IO, R_0C_POWER, 0x40)             // cores powered
    .Row(IO, R_15_TRISTATE, 0xB0)          // outputs driven
    .Row(IO, R_19_LLC_DLL, 0x83)           // LLC DLL on, phase 3
    .Row(IO, R_33_LLC_MUX, 0x40)           // LLC DLL mux on
    .Row(AFE, R_0C_AFE_ADC, 0x1F)          // ADC set-up
    .Row(AFE, R_12_AFE_FILTER, 0x63)       // anti-alias filter
    .Row(AFE, R_00_AFE_POWER, 0x0A)        // ADC0 and ADC2 on
    .Row(AFE, R_02_AFE_MUX, 0x86)          // luma and chroma on AIN
    .Row(AFE, R_03_AFE_MUX2, 0xA0)
    .Row(AFE, R_04_AFE_MUX3, 0xC0)
    .Row(SIO, R_7A_SDPIO_CONFIG, 0xA5)     // SDP memory configuration
    .Row(SIO, R_7B_SDPIO_CONFIG2, 0x8F)
    .Row(SIO, R_60_SDPIO_MEMORY, 0x01)     // SDP memory on
    .Row(SIO, R_97_SDPIO_FILTER, 0x00)     // hue filter off
    .Row(SIO, R_AA_SDPIO_YC, 0x05)         // Y/C mode
    .Row(SIO, R_B0_SDPIO_YC2, 0xCC)
    .Row(SIO, R_B2_SDPIO_OUTPUT, 0x6C)     // output timing
    .Row(SDP, R_00_SDP_STANDARD, 0x7F)     // standard autodetect
    .Row(SDP, R_01_SDP_STANDARD2, 0x00)
    .Row(SDP, R_03_SDP_INPUT, 0xE3)        // Y/C input
    .Row(SDP, R_04_SDP_FILTER, 0xE8)       // luma filter
    .Row(SDP, R_05_SDP_FILTER2, 0xC4)      // chroma filter
    .Row(SDP, R_06_SDP_FILTER3, 0xDC)
    .Row(SDP, R_12_SDP_FRAME_TBC, 0x00)    // frame TBC off
    .Row(SDP, R_A7_SDP_MEMORY, 0x00);      // 3D comb off

constexpr AdvTable kYuvTable = Prologue()
    .Row(IO, R_02_COLOR_SPACE, 0xF4)       // YCbCr output
    .Row(IO, R_03_OUTPUT_FORMAT, 0x81)     // 16-bit 4:2:2
    .Row(IO, R_05_OUTPUT_CONTROL, 0x2C)    // AV codes on
    .Row(IO, R_06_SYNC_POLARITY, 0xA6)     // sync polarities
    .Row(IO, R_0C_POWER, 0x40)             // cores powered
    .Row(IO, R_15_TRISTATE, 0xB0)          // outputs driven
    .Row(CP, R_40_CP_CLAMP, 0x5C)          // clamp on
    .Row(CP, R_C3_CP_AUTO, 0x33)           // auto graphics off
    .Row(AFE, R_0C_AFE_ADC, 0x1F)          // ADC set-up
    .Row(AFE, R_12_AFE_FILTER, 0x63)       // anti-alias filter
    .Row(AFE, R_00_AFE_POWER, 0x80)        // ADCs on
    .Row(AFE, R_02_AFE_MUX, 0x01)          // component on AIN
    .Row(AFE, R_05_AFE_CLAMP, 0x07)        // clamps
    .Row(IO, R_00_VID_STD, 0x14)           // 1080i component standard
    .Row(IO, R_01_PRIM_MODE, 0x11)         // component mode, 50 Hz
    .Row(CP, R_73_CP_GAIN_0, 0xEA)         // manual gain
    .Row(CP, R_74_CP_GAIN_1, 0x8A)
    .Row(CP, R_75_CP_GAIN_2, 0xA2)
    .Row(CP, R_76_CP_GAIN_3, 0xA8)
    .Row(IO, R_40_INT_CONFIG, 0xF1)        // interrupt: active high, drive
    .Row(IO, R_87_INT_CONFIG2, 0x4A)       // interrupt 2 configuration
    .Row(IO, R_46_INT2_MASK, 0x9D);        // interrupt 2 mask

constexpr AdvTable kVgaTable = Prologue()
    .Row(IO, R_02_COLOR_SPACE, 0xF4)       // YCbCr output
    .Row(IO, R_03_OUTPUT_FORMAT, 0x81)     // 16-bit 4:2:2
    .Row(IO, R_05_OUTPUT_CONTROL, 0x2C)    // AV codes on
    .Row(IO, R_0C_POWER, 0x40)             // cores powered
    .Row(IO, R_15_TRISTATE, 0xB0)          // outputs driven
    .Row(CP, R_85_CP_SYNC_SOURCE, 0x0B)    // sync source: separate syncs
    .Row(CP, R_C3_CP_AUTO, 0x39)           // auto graphics
    .Row(AFE, R_0C_AFE_ADC, 0x1F)          // ADC set-up
    .Row(AFE, R_12_AFE_FILTER, 0x63)       // anti-alias filter
    .Row(AFE, R_00_AFE_POWER, 0x80)        // ADCs on
    .Row(AFE, R_02_AFE_MUX, 0x00)          // graphics on AIN
    .Row(IO, R_00_VID_STD, 0x07)           // manual graphics standard
    .Row(IO, R_01_PRIM_MODE, 0x82)         // graphics mode
    .Row(IO, R_16_PLL_DIV_HIGH, 0xC3)      // PLL on, divider 0x35A
    .Row(IO, R_17_PLL_DIV_LOW, 0x5A)
    .Row(CP, R_81_CP_MODE, 0xD0)           // CP manual graphics mode
    .Row(CP, R_91_CP_INTERLACE, 0x00)      // progressive
    .Row(IO, R_19_LLC_DLL, 0x83)           // LLC DLL on, phase 3
    .Row(IO, R_33_LLC_MUX, 0x40)           // LLC DLL mux on
    .Row(AFE, R_C8_DLL_PHASE, 0x33)        // sampling phase
    .Row(CP, R_73_CP_GAIN_0, 0xEA)         // manual gain
    .Row(CP, R_74_CP_GAIN_1, 0x8A)
    .Row(CP, R_75_CP_GAIN_2, 0xA2)
    .Row(CP, R_76_CP_GAIN_3, 0xA8)
    .Row(IO, R_40_INT_CONFIG, 0xF1)        // interrupt: active high, drive
    .Row(IO, R_87_INT_CONFIG2, 0x4A)       // interrupt 2 configuration
    .Row(IO, R_46_INT2_MASK, 0x9D);        // interrupt 2 mask

constexpr AdvTable kHdmiTable = Prologue()
    .Row(IO, R_00_VID_STD, 0x02)           // HDMI standard
    .Row(IO, R_01_PRIM_MODE, 0x06)         // HDMI graphics mode
    .Row(IO, R_02_COLOR_SPACE, 0xF4)       // YCbCr output
    .Row(IO, R_05_OUTPUT_CONTROL, 0x2C)    // AV codes on
    .Row(HD, R_C1_HDMI_RECOMMENDED, 0xFF)  // recommended settings
    .Row(HD, R_C2_HDMI_RECOMMENDED, 0xFF)
    .Row(HD, R_C3_HDMI_RECOMMENDED, 0xFF)
    .Row(HD, R_C4_HDMI_RECOMMENDED, 0xFF)
    .Row(HD, R_C5_HDMI_RECOMMENDED, 0x00)
    .Row(HD, R_C6_HDMI_RECOMMENDED, 0x00)
    .Row(HD, R_C0_HDMI_RECOMMENDED, 0xFF)
    .Row(IO, R_0C_POWER, 0x40)             // cores powered
    .Row(IO, R_14_DRIVE_STRENGTH, 0x3F)    // drive strength
    .Row(IO, R_15_TRISTATE, 0x80)          // outputs driven
    .Row(IO, R_33_LLC_MUX, 0x43)           // LLC DLL mux on
    .Row(CP, R_BA_FREE_RUN_HDMI, 0x01)     // HDMI free run
    .Row(CP, R_3E_CP_CONTROL, 0x00)        // colour controls off
    .Row(AFE, R_00_AFE_POWER, 0xFF)        // ADCs off
    .Row(AFE, R_01_AFE_POWER2, 0xFE)
    .Row(AFE, R_B5_AFE_HDMI, 0x01)         // HDMI clock path
    .Row(HD, R_00_HDMI_PORT, 0x32)         // port A
    .Row(HD, R_01_HDMI_MUX, 0x18)
    .Row(HD, R_0D_HDMI_FILTER, 0x34)       // filters
    .Row(HD, R_1A_HDMI_MUTE, 0x8A)         // unmute audio
    .Row(HD, R_3D_HDMI_PLL, 0x10)          // PLL settings
    .Row(HD, R_44_HDMI_PLL2, 0x85)
    .Row(HD, R_46_HDMI_PLL3, 0x1F)
    .Row(HD, R_60_HDMI_TERM, 0x88)         // termination
    .Row(HD, R_61_HDMI_TERM2, 0x88)
    .Row(HD, R_6C_HDMI_HPA, 0x18)          // hot-plug assert
    .Row(HD, R_57_TMDS_PLL, 0xB6)          // TMDS PLL
    .Row(HD, R_58_TMDS_PLL2, 0x03)
    .Row(HD, R_67_HDMI_AUDIO, 0x20)        // audio
    .Row(HD, R_75_DDC_DRIVE, 0x10)         // DDC drive strength
    .Row(HD, R_85_EQ_CONFIG, 0x1F)         // equaliser configuration
    .Row(HD, R_87_EQ_DYNAMIC, 0x70)        // dynamic equaliser
    .Row(HD, R_89_EQ_DYNAMIC1, 0x04)
    .Row(HD, R_8A_EQ_DYNAMIC2, 0x1E)
    .Row(HD, R_93_EQ_DYNAMIC3, 0x04)
    .Row(HD, R_94_EQ_DYNAMIC4, 0x1E)
    .Row(HD, R_9D_HDMI_ADI3, 0x02)         // ADI-required settings
    .Row(HD, R_99_HDMI_ADI, 0xA1)
    .Row(HD, R_9B_HDMI_ADI2, 0x09)
    .Row(HD, R_C9_HDMI_RECOMMENDED, 0x01)
    .Row(IO, R_03_OUTPUT_FORMAT, 0x81)     // 16-bit 4:2:2
    .Row(IO, R_19_LLC_DLL, 0x80)           // LLC DLL on, phase 0
    .Row(IO, R_40_INT_CONFIG, 0xF1)        // interrupt: active high, drive
    .Row(IO, R_87_INT_CONFIG2, 0x4A)       // interrupt 2 configuration
    .Row(IO, R_46_INT2_MASK, 0x9D)         // interrupt 2 mask
    .Row(CP, R_6C_CP_CLAMP2, 0x00)         // ADI-required clamp
    .Row(HD, R_91_EQ_HIGH, 0x1E);          // equaliser high band

constexpr AdvTable kYuvAutoTable = Prologue()
    .Row(IO, R_02_COLOR_SPACE, 0xF4)       // YCbCr output
    .Row(IO, R_03_OUTPUT_FORMAT, 0x81)     // 16-bit 4:2:2
    .Row(IO, R_05_OUTPUT_CONTROL, 0x2C)    // AV codes on
    .Row(IO, R_0C_POWER, 0x40)             // cores powered
    .Row(IO, R_15_TRISTATE, 0xB0)          // outputs driven
    .Row(CP, R_85_CP_SYNC_SOURCE, 0x0B)    // sync source: separate syncs
    .Row(CP, R_C3_CP_AUTO, 0x39)           // auto graphics
    .Row(AFE, R_0C_AFE_ADC, 0x1F)          // ADC set-up
    .Row(AFE, R_12_AFE_FILTER, 0x63)       // anti-alias filter
    .Row(AFE, R_00_AFE_POWER, 0x80)        // ADCs on
    .Row(AFE, R_02_AFE_MUX, 0xC0)          // component on AIN, sync on Y
    .Row(AFE, R_03_AFE_MUX2, 0x45)
    .Row(AFE, R_04_AFE_MUX3, 0x60)
    .Row(IO, R_00_VID_STD, 0x07)           // manual standard
    .Row(IO, R_01_PRIM_MODE, 0x82)         // graphics mode
    .Row(CP, R_81_CP_MODE, 0xD0)           // CP manual mode
    .Row(CP, R_91_CP_INTERLACE, 0x00)      // progressive
    .Row(IO, R_19_LLC_DLL, 0x83)           // LLC DLL on, phase 3
    .Row(IO, R_33_LLC_MUX, 0x40)           // LLC DLL mux on
    .Row(CP, R_85_CP_SYNC_SOURCE, 0x1B)    // sync on Y
    .Row(CP, R_C3_CP_AUTO, 0x33)           // auto graphics off
    .Row(AFE, R_C8_DLL_PHASE, 0x33)        // sampling phase
    .Row(CP, R_73_CP_GAIN_0, 0xEA)         // manual gain
    .Row(CP, R_74_CP_GAIN_1, 0x8A)
    .Row(CP, R_75_CP_GAIN_2, 0xA2)
    .Row(CP, R_76_CP_GAIN_3, 0xA8)
    .Row(IO, R_16_PLL_DIV_HIGH, 0xC3)      // PLL on, divider 0x35A
    .Row(IO, R_17_PLL_DIV_LOW, 0x5A)
    .Row(IO, R_40_INT_CONFIG, 0xF1)        // interrupt: active high, drive
    .Row(IO, R_87_INT_CONFIG2, 0x4A)       // interrupt 2 configuration
    .Row(IO, R_46_INT2_MASK, 0x9D);        // interrupt 2 mask

constexpr AdvTable kYuvNoInterruptTable = Prologue()
    .Row(IO, R_02_COLOR_SPACE, 0xF4)       // YCbCr output
    .Row(IO, R_03_OUTPUT_FORMAT, 0x81)     // 16-bit 4:2:2
    .Row(IO, R_05_OUTPUT_CONTROL, 0x2C)    // AV codes on
    .Row(IO, R_06_SYNC_POLARITY, 0xA6)     // sync polarities
    .Row(IO, R_0C_POWER, 0x40)             // cores powered
    .Row(IO, R_15_TRISTATE, 0xB0)          // outputs driven
    .Row(CP, R_40_CP_CLAMP, 0x5C)          // clamp on
    .Row(CP, R_73_CP_GAIN_0, 0xEA)         // manual gain
    .Row(CP, R_74_CP_GAIN_1, 0x8A)
    .Row(CP, R_75_CP_GAIN_2, 0xA2)
    .Row(CP, R_76_CP_GAIN_3, 0xA8)
    .Row(CP, R_C3_CP_AUTO, 0x33)           // auto graphics off
    .Row(AFE, R_0C_AFE_ADC, 0x1F)          // ADC set-up
    .Row(AFE, R_12_AFE_FILTER, 0x63)       // anti-alias filter
    .Row(AFE, R_00_AFE_POWER, 0x80)        // ADCs on
    .Row(AFE, R_02_AFE_MUX, 0x01)          // component on AIN
    .Row(AFE, R_05_AFE_CLAMP, 0x07)        // clamps
    .Row(IO, R_00_VID_STD, 0x14)           // 1080i component standard
    .Row(IO, R_01_PRIM_MODE, 0x11)         // component mode, 50 Hz
    .Row(AFE, R_06_AFE_CLAMP2, 0x20)       // clamp levels
    .Row(AFE, R_07_AFE_CLAMP3, 0x1F);

// LockInit: the prologue and the HDMI core settings; written without a header.
constexpr AdvTable kLockInitTable = Prologue()
    .Row(IO, R_0C_POWER, 0x40)             // cores powered
    .Row(HD, R_C1_HDMI_RECOMMENDED, 0xFF)  // recommended settings
    .Row(HD, R_C2_HDMI_RECOMMENDED, 0xFF)
    .Row(HD, R_C3_HDMI_RECOMMENDED, 0xFF)
    .Row(HD, R_C4_HDMI_RECOMMENDED, 0xFF)
    .Row(HD, R_C5_HDMI_RECOMMENDED, 0x00)
    .Row(HD, R_C6_HDMI_RECOMMENDED, 0x00)
    .Row(HD, R_C0_HDMI_RECOMMENDED, 0xFF)
    .Row(HD, R_0D_HDMI_FILTER, 0x34)       // filters
    .Row(HD, R_3D_HDMI_PLL, 0x10)          // PLL settings
    .Row(HD, R_44_HDMI_PLL2, 0x85)
    .Row(HD, R_46_HDMI_PLL3, 0x1F)
    .Row(HD, R_60_HDMI_TERM, 0x88)         // termination
    .Row(HD, R_61_HDMI_TERM2, 0x88)
    .Row(HD, R_6C_HDMI_HPA, 0x18)          // hot-plug assert
    .Row(HD, R_57_TMDS_PLL, 0xB6)          // TMDS PLL
    .Row(HD, R_58_TMDS_PLL2, 0x03)
    .Row(HD, R_75_DDC_DRIVE, 0x10)         // DDC drive strength
    .Row(HD, R_85_EQ_CONFIG, 0x1F)         // equaliser configuration
    .Row(HD, R_87_EQ_DYNAMIC, 0x70)        // dynamic equaliser
    .Row(HD, R_89_EQ_DYNAMIC1, 0x04)
    .Row(HD, R_8A_EQ_DYNAMIC2, 0x1E)
    .Row(HD, R_93_EQ_DYNAMIC3, 0x04)
    .Row(HD, R_94_EQ_DYNAMIC4, 0x1E)
    .Row(HD, R_9D_HDMI_ADI3, 0x02)         // ADI-required settings
    .Row(HD, R_99_HDMI_ADI, 0xA1)
    .Row(HD, R_9B_HDMI_ADI2, 0x09)
    .Row(HD, R_00_HDMI_PORT, 0x32)         // port A
    .Row(HD, R_01_HDMI_MUX, 0x18)
    .Row(IO, R_15_TRISTATE, 0x80)          // outputs driven
    .Row(HD, R_91_EQ_HIGH, 0x1F);          // equaliser high band

static_assert(Prologue().Count() == 12);
static_assert(kCvbsTable.Count() == 38 && kYcTable.Count() == 41 && kYuvTable.Count() == 34);
static_assert(kVgaTable.Count() == 39 && kHdmiTable.Count() == 63 && kYuvAutoTable.Count() == 43);
static_assert(kYuvNoInterruptTable.Count() == 33 && kLockInitTable.Count() == 43);

// Output formats by hardware colour space: 4:2:2 for codes 0 and 8, 4:4:4 for 2, 3 and 7.
constexpr AdvTable kFormat422 = AdvTable()
    .Row(IO, R_03_OUTPUT_FORMAT, 0x80)     // 16-bit 4:2:2 SDR
    .Row(IO, R_05_OUTPUT_CONTROL, 0x2C)    // AV codes on, embedded syncs off
    .Row(IO, R_06_SYNC_POLARITY, 0xA0);    // LLC inverted, field polarity
constexpr AdvTable kFormat444 = AdvTable()
    .Row(IO, R_03_OUTPUT_FORMAT, 0x40)     // 24-bit 4:4:4 SDR
    .Row(IO, R_05_OUTPUT_CONTROL, 0x28)    // AV codes on, blanking
    .Row(IO, R_06_SYNC_POLARITY, 0x20);    // LLC inverted
constexpr AdvTable kDefaultEq = AdvTable()
    .Row(HD, R_96_EQ_MANUAL, 0x00)         // equaliser automatic
    .Row(HD, R_8D_EQ_DEFAULT_LOW, 0x0B)    // default low band
    .Row(HD, R_8E_EQ_DEFAULT_HIGH, 0x1E);  // default high band

// ---- per-mode tables
constexpr AdvTable kHdmiSd = HdmiSdTable();
constexpr AdvTable kHdmiMode = HdmiModeTable();
constexpr AdvTable kHdmi1080p = Hdmi1080pTable();

// Composite-rate component: standard S.
constexpr AdvTable YuvSd(uint8_t std) {
  return AdvTable()
      .Row(IO, R_00_VID_STD, std)          // SD component standard
      .Row(IO, R_01_PRIM_MODE, 0x01)       // component mode
      .Row(IO, R_03_OUTPUT_FORMAT, 0x01)   // 8-bit 4:2:2 ITU-656
      .Row(IO, R_DD_LLC_DIVIDER, 0xD0)     // LLC divided
      .Row(CP, R_85_CP_SYNC_SOURCE, 0x1B)  // sync on Y
      .Row(AFE, R_07_AFE_CLAMP3, 0x40);
}
// 1080p component at frequency F; `late_llc` puts the IO 0x14/0x19/0x33 rows after 0x03/0xDD.
constexpr AdvTable Yuv1080p(uint8_t freq, bool late_llc) {
  AdvTable t;
  t.Row(IO, R_00_VID_STD, 0x1E)                         // 1080p standard
      .Row(IO, R_01_PRIM_MODE, freq);                   // component mode, frequency
  AdvTable llc = AdvTable()
      .Row(IO, R_14_DRIVE_STRENGTH, 0x3F)               // drive strength
      .Row(IO, R_19_LLC_DLL, 0x80)                      // LLC DLL on, phase 0
      .Row(IO, R_33_LLC_MUX, 0x43);                     // LLC DLL mux on
  AdvTable out = AdvTable()
      .Row(IO, R_03_OUTPUT_FORMAT, 0x81)                // 16-bit 4:2:2
      .Row(IO, R_DD_LLC_DIVIDER, 0x00);                 // LLC not divided
  if (late_llc) t.Rows(out).Rows(llc); else t.Rows(llc).Rows(out);
  return t.Row(CP, R_85_CP_SYNC_SOURCE, 0x03)           // embedded syncs
      .Row(AFE, R_06_AFE_CLAMP2, 0x20)                  // clamp levels
      .Row(AFE, R_07_AFE_CLAMP3, 0x20);
}
// HD component: standard S, frequency F.
constexpr AdvTable YuvHd(uint8_t std, uint8_t freq) {
  return AdvTable()
      .Row(IO, R_00_VID_STD, std)          // HD standard
      .Row(IO, R_01_PRIM_MODE, freq)       // component mode, frequency
      .Row(IO, R_03_OUTPUT_FORMAT, 0x81)   // 16-bit 4:2:2
      .Row(IO, R_DD_LLC_DIVIDER, 0x00)     // LLC not divided
      .Row(CP, R_85_CP_SYNC_SOURCE, 0x03)  // embedded syncs
      .Row(AFE, R_06_AFE_CLAMP2, 0x20)     // clamp levels
      .Row(AFE, R_07_AFE_CLAMP3, 0x1F);
}
constexpr AdvTable kYuv576i = YuvSd(0x05);
constexpr AdvTable kYuv480i = YuvSd(0x04);
constexpr AdvTable kYuv1080p60 = Yuv1080p(0x01, false);
constexpr AdvTable kYuv1080p50 = Yuv1080p(0x11, false);
constexpr AdvTable kYuv1080p30 = Yuv1080p(0x21, false);
constexpr AdvTable kYuv1080p25 = Yuv1080p(0x31, true);
constexpr AdvTable kYuv1080p24 = Yuv1080p(0x41, true);
constexpr AdvTable kYuv1080i60 = YuvHd(0x14, 0x01);
constexpr AdvTable kYuv1080i50 = YuvHd(0x14, 0x11);
constexpr AdvTable kYuv720p60 = YuvHd(0x13, 0x01);
constexpr AdvTable kYuv720p50 = YuvHd(0x13, 0x11);
constexpr AdvTable kYuv720p30 = YuvHd(0x13, 0x21);
constexpr AdvTable kYuv720p25 = YuvHd(0x13, 0x31);
constexpr AdvTable kYuv720p24 = YuvHd(0x13, 0x41);
constexpr AdvTable kYuv1280x1024p50 = AdvTable()
    .Row(IO, R_00_VID_STD, 0x07)               // manual graphics standard
    .Row(IO, R_01_PRIM_MODE, 0x02)             // graphics mode, manual
    .Row(IO, R_02_COLOR_SPACE, 0x7C)           // colour space
    .Row(IO, R_16_PLL_DIV_HIGH, 0xC6)          // PLL divider 0x698
    .Row(IO, R_17_PLL_DIV_LOW, 0x98)
    .Row(CP, R_8F_FREE_RUN_LL_HIGH, 0x42)      // free-run line length
    .Row(CP, R_90_FREE_RUN_LL_LOW, 0x19)
    .Row(CP, R_AB_LCF_FREE_RUN_HIGH, 0x42)     // free-run lines per field
    .Row(CP, R_AC_LCF_FREE_RUN_LOW, 0xA0)
    .Row(CP, R_91_CP_INTERLACE, 0x00)          // progressive
    .Row(CP, R_26_CP_LL_HIGH, 0x01)            // line timing
    .Row(CP, R_27_CP_LL_LOW, 0x64)
    .Row(CP, R_28_CP_LINES_HIGH, 0x06)
    .Row(CP, R_29_CP_LINES_LOW, 0x68)
    .Row(CP, R_A8_DE_V_0, 0x42)                // DE vertical
    .Row(CP, R_A9_DE_V_1, 0xA4)
    .Row(CP, R_AA_DE_V_2, 0x51);
constexpr AdvTable kYuv800x600i50 = AdvTable()
    .Row(IO, R_00_VID_STD, 0x07)               // manual graphics standard
    .Row(IO, R_01_PRIM_MODE, 0x82)             // graphics mode
    .Row(IO, R_02_COLOR_SPACE, 0x7C)           // colour space
    .Row(IO, R_16_PLL_DIV_HIGH, 0xC3)          // PLL divider 0x3C0
    .Row(IO, R_17_PLL_DIV_LOW, 0xC0)
    .Row(CP, R_8F_FREE_RUN_LL_HIGH, 0x47)      // free-run line length
    .Row(CP, R_90_FREE_RUN_LL_LOW, 0x1D)
    .Row(CP, R_AB_LCF_FREE_RUN_HIGH, 0x27)     // free-run lines per field
    .Row(CP, R_AC_LCF_FREE_RUN_LOW, 0x50)
    .Row(CP, R_91_CP_INTERLACE, 0x40)          // interlaced
    .Row(CP, R_26_CP_LL_HIGH, 0x00)            // line timing
    .Row(CP, R_27_CP_LL_LOW, 0x6C)
    .Row(CP, R_28_CP_LINES_HIGH, 0x03)
    .Row(CP, R_29_CP_LINES_LOW, 0x90)
    .Row(CP, R_A5_VS_FIELD_0, 0x27)            // vertical sync per field
    .Row(CP, R_A6_VS_FIELD_1, 0x70)
    .Row(CP, R_A7_VS_FIELD_2, 0x0B)
    .Row(CP, R_A8_DE_V_0, 0x13)                // DE vertical
    .Row(CP, R_A9_DE_V_1, 0xC1)
    .Row(CP, R_AA_DE_V_2, 0x42);
constexpr AdvTable kYuv1280x1024p60 = AdvTable()
    .Row(CP, R_91_CP_INTERLACE, 0x00)          // progressive
    .Row(IO, R_02_COLOR_SPACE, 0x35)           // colour space
    .Row(IO, R_03_OUTPUT_FORMAT, 0x81)         // 16-bit 4:2:2
    .Row(IO, R_19_LLC_DLL, 0x83)               // LLC DLL on, phase 3
    .Row(IO, R_16_PLL_DIV_HIGH, 0xC6)          // PLL divider 0x6D7
    .Row(IO, R_17_PLL_DIV_LOW, 0xD7)
    .Row(CP, R_8F_FREE_RUN_LL_HIGH, 0x41)      // free-run line length
    .Row(CP, R_90_FREE_RUN_LL_LOW, 0xC0)
    .Row(CP, R_AB_LCF_FREE_RUN_HIGH, 0x42)     // free-run lines per field
    .Row(CP, R_AC_LCF_FREE_RUN_LOW, 0xA0)
    .Row(CP, R_C8_CP_FREE_RUN, 0x28)           // free-run threshold
    .Row(CP, R_26_CP_LL_HIGH, 0x01)            // line timing
    .Row(CP, R_27_CP_LL_LOW, 0x64)
    .Row(CP, R_28_CP_LINES_HIGH, 0x06)
    .Row(CP, R_29_CP_LINES_LOW, 0x68)
    .Row(CP, R_A5_VS_FIELD_0, 0x42)            // vertical sync per field
    .Row(CP, R_A6_VS_FIELD_1, 0xA0)
    .Row(CP, R_A7_VS_FIELD_2, 0x2A)
    .Row(CP, R_A8_DE_V_0, 0x42)                // DE vertical
    .Row(CP, R_A9_DE_V_1, 0xA0)
    .Row(CP, R_AA_DE_V_2, 0x2A);
constexpr AdvTable kIoStandard01 = AdvTable().Row(IO, R_00_VID_STD, 0x01);  // standard 1
constexpr AdvTable kIoStandard00 = AdvTable().Row(IO, R_00_VID_STD, 0x00);  // standard 0
static_assert(kYuv576i.Count() == 6 && kYuv1080p60.Count() == 10 && kYuv720p24.Count() == 7);
static_assert(kYuv1280x1024p50.Count() == 17 && kYuv800x600i50.Count() == 20 && kYuv1280x1024p60.Count() == 21);

// Graphics.
constexpr AdvTable kVga640x480 = VgaFamilyA(0x82, 0x08, 0x33, true);
constexpr AdvTable kVga800x600 = VgaFamilyA(0x82, 0x01, 0x00, true);
constexpr AdvTable kVga1024x768 = VgaFamilyA(0x82, 0x0C, 0x25, true);
constexpr AdvTable kVga1024x768p75 = VgaFamilyA(0x82, 0x0E, 0x25, true);
constexpr AdvTable kVga1280x768 = VgaFamilyA(0x82, 0x10, 0x2A, true);
constexpr AdvTable kVga1280x1024 = VgaFamilyA(0x02, 0x05, 0x00, true);
constexpr AdvTable kVga1680x1050 = VgaFamilyA(0x82, 0x18, 0x33, false);
constexpr AdvTable kVga1920x1200 = VgaFamilyA(0x82, 0x19, 0x35, false);
constexpr AdvTable kVga1600x1200 = AdvTable()
    .Row(IO, R_01_PRIM_MODE, 0x82)             // graphics mode
    .Row(IO, R_00_VID_STD, 0x16)               // 1600 x 1200 standard
    .Row(IO, R_14_DRIVE_STRENGTH, 0x3F)        // drive strength
    .Row(IO, R_19_LLC_DLL, 0x81)               // LLC DLL on, phase 1
    .Row(IO, R_33_LLC_MUX, 0x42)               // LLC DLL mux on
    .Row(AFE, R_05_AFE_CLAMP, 0x0F)            // clamps
    .Row(AFE, R_06_AFE_CLAMP2, 0x20)
    .Row(AFE, R_07_AFE_CLAMP3, 0xFF)
    .Row(AFE, R_C8_DLL_PHASE, 0x35)            // sampling phase
    .Row(IO, R_16_PLL_DIV_HIGH, 0x43)          // PLL divider from the standard
    .Row(IO, R_17_PLL_DIV_LOW, 0x5A)
    .Rows(VgaTail());
constexpr AdvTable kVga1360x768 =
    VgaFamilyBTable({0x32, 0xC7, 0x00, 0x43, 0xF8, 0x1C, 0x02, 0x58, 0x31, 0x90, 0x19, 0x18, 0xB1, 0x99, 0x31, 0xB0, false});
constexpr AdvTable kVga1366x768 =
    VgaFamilyBTable({0x32, 0xC7, 0x00, 0x43, 0xF8, 0x1C, 0x02, 0x58, 0x31, 0x90, 0x19, 0x18, 0xB1, 0x99, 0x31, 0xB0, true});
constexpr AdvTable kVga1400x1050 =
    VgaFamilyBTable({0x32, 0xC6, 0x18, 0x4C, 0x01, 0x48, 0x01, 0xBA, 0x43, 0x60, 0x1C, 0x21, 0xA2, 0x29, 0x43, 0x80, false});
constexpr AdvTable kVga1280x960 =
    VgaFamilyBTable({0x12, 0xC7, 0x08, 0x43, 0xD9, 0x53, 0x01, 0xDD, 0x3E, 0x80, 0x28, 0x1F, 0x42, 0x08, 0x3E, 0x80, false});
constexpr AdvTable kVga1440x900 =
    VgaFamilyBTable({0x32, 0xC7, 0x70, 0x43, 0xEC, 0x17, 0x01, 0xFF, 0x3A, 0x40, 0x20, 0x1D, 0x11, 0xE2, 0x3A, 0x60, false});
constexpr AdvTable kVga1280x720 = AdvTable()
    .Row(IO, R_01_PRIM_MODE, 0x82)             // graphics mode
    .Row(IO, R_00_VID_STD, 0x07)               // manual graphics standard
    .Row(IO, R_16_PLL_DIV_HIGH, 0xC6)          // PLL divider 0x672
    .Row(IO, R_17_PLL_DIV_LOW, 0x72)
    .Row(IO, R_19_LLC_DLL, 0x80)               // LLC DLL on
    .Row(IO, R_33_LLC_MUX, 0x40)               // LLC DLL mux on
    .Row(CP, R_7C_HS_ADJUST, 0xC0)             // sync adjust
    .Row(CP, R_7E_HS_END, 0x00)
    .Row(CP, R_7C_HS_ADJUST, 0xC0)
    .Row(CP, R_7D_HS_START, 0x00)
    .Row(CP, R_81_CP_MODE, 0xD0)               // CP manual graphics mode
    .Row(CP, R_8B_DE_H_ADJUST, 0x0F)           // DE horizontal start and end
    .Row(CP, R_8C_DE_H_START, 0xC6)
    .Row(CP, R_8B_DE_H_ADJUST, 0x4F)
    .Row(CP, R_8D_DE_H_END, 0xCB)
    .Row(CP, R_8F_FREE_RUN_LL_HIGH, 0x42)      // free-run line length
    .Row(CP, R_90_FREE_RUN_LL_LOW, 0x7C)
    .Row(CP, R_91_CP_INTERLACE, 0x00)          // progressive
    .Row(CP, R_AB_LCF_FREE_RUN_HIGH, 0x2E)     // free-run lines per field
    .Row(CP, R_AC_LCF_FREE_RUN_LOW, 0xE0)
    .Row(CP, R_A5_VS_FIELD_0, 0x2E)            // vertical sync
    .Row(CP, R_A6_VS_FIELD_1, 0xA0)
    .Row(CP, R_A7_VS_FIELD_2, 0x1A)
    .Row(AFE, R_C8_DLL_PHASE, 0x33);           // sampling phase
constexpr AdvTable kVga1920x1080 = AdvTable()
    .Row(IO, R_00_VID_STD, 0x07)               // manual graphics standard
    .Row(IO, R_01_PRIM_MODE, 0x82)             // graphics mode
    .Row(IO, R_16_PLL_DIV_HIGH, 0xC8)          // PLL divider 0x898
    .Row(IO, R_17_PLL_DIV_LOW, 0x98)
    .Row(IO, R_19_LLC_DLL, 0x80)               // LLC DLL on
    .Row(IO, R_33_LLC_MUX, 0x40)               // LLC DLL mux on
    .Row(CP, R_7C_HS_ADJUST, 0xC0)             // sync adjust
    .Row(CP, R_7E_HS_END, 0x00)
    .Row(CP, R_7C_HS_ADJUST, 0xC3)
    .Row(CP, R_7D_HS_START, 0xFF)
    .Row(CP, R_81_CP_MODE, 0xD0)               // CP manual graphics mode
    .Row(CP, R_8B_DE_H_ADJUST, 0x4F)           // DE horizontal start and end
    .Row(CP, R_8C_DE_H_START, 0xED)
    .Row(CP, R_8B_DE_H_ADJUST, 0x4F)
    .Row(CP, R_8D_DE_H_END, 0x20)
    .Row(CP, R_8F_FREE_RUN_LL_HIGH, 0x41)      // free-run line length
    .Row(CP, R_90_FREE_RUN_LL_LOW, 0xA8)
    .Row(CP, R_91_CP_INTERLACE, 0x00)          // progressive
    .Row(CP, R_AB_LCF_FREE_RUN_HIGH, 0x46)     // free-run lines per field
    .Row(CP, R_AC_LCF_FREE_RUN_LOW, 0x50)
    .Row(CP, R_A5_VS_FIELD_0, 0x46)            // vertical sync
    .Row(CP, R_A6_VS_FIELD_1, 0x20)
    .Row(CP, R_A7_VS_FIELD_2, 0x2A)
    .Row(CP, R_BE_FREE_RUN_0, 0x02)            // free run
    .Row(CP, R_BF_FREE_RUN_1, 0x32)
    .Row(AFE, R_C8_DLL_PHASE, 0x33);           // sampling phase
constexpr AdvTable kEmpty;
static_assert(kVga640x480.Count() == 29 && kVga1680x1050.Count() == 27 && kVga1600x1200.Count() == 33);
static_assert(kVga1360x768.Count() == 25 && kVga1280x720.Count() == 24 && kVga1920x1080.Count() == 26);

// Graphics line-rate windows at 60 Hz, in test order.
constexpr VgaWindow kVgaWindows[] = {
    {37000, 38600, 100}, {48000, 48500, 101}, {44500, 45500, 15}, {47000, 47900, 102},
    {63000, 64600, 103}, {73500, 75500, 115}, {65000, 66500, 112}, {67000, 68000, 44},
};

// Self-test checks: {map, register, value}.
constexpr uint8_t kRegTest[][3] = {
    {IO, R_00_VID_STD, 0x14},        {IO, R_01_PRIM_MODE, 0x15},
    {HD, R_C1_HDMI_RECOMMENDED, 0xFF}, {HD, R_C2_HDMI_RECOMMENDED, 0xFF},
    {IO, R_03_OUTPUT_FORMAT, 0x81},  {IO, R_19_LLC_DLL, 0x83},
};

constexpr TablePauses kOneMsPerRow{1, 0, 0};
constexpr TablePauses kAfterReset{0, 1, 10};  // 10 ms after the reset row only

uint32_t timing_pair(CAdv7842& chip, uint8_t high, uint8_t mask) {
  return (chip.ReadHdmiRegister(high) & mask) * 256 + chip.ReadHdmiRegister(static_cast<uint8_t>(high + 1));
}

}  // namespace

const AdvReceiverInfo CAdv7842::kInfo = {
    "7842",
    0x80,
    0x80, 0x20, 0x1F, 0x3F, true, true,
    kVgaWindows, sizeof kVgaWindows / sizeof kVgaWindows[0], 120,
    true,
    {0x52, 0xCC}, false,
    kRegTest, sizeof kRegTest / sizeof kRegTest[0],
    true, 115,
};

CAdv7842::CAdv7842(CFpgaBase* fpga, CA7Iic* a7Iic, uint32_t channel) : CAdvMultiReceiver(kInfo, fpga, a7Iic, channel) {}

void CAdv7842::write_mode(const AdvTable& table, uint32_t pauseMs) {
  write_table(table.WithHeader(), TablePauses{pauseMs, 0, 0});
}

void CAdv7842::select_input(const uint8_t* table, const TablePauses& pauses, const char* text) {
  write_table(table, pauses);
  OutputDebugStringA(text);
  m_ulLockInitDone = 0;
}

// ---- inputs
void CAdv7842::SelectCvbsInput() {
  {
    CSingleLock lock(&m_InputLock, TRUE);
    m_ulSelectedInput = 1;
  }
  select_input(kCvbsTable.WithHeader(), kAfterReset, "7842-CVBS");
}

void CAdv7842::SelectYcInput() {
  {
    CSingleLock lock(&m_InputLock, TRUE);
    m_ulSelectedInput = 2;
  }
  select_input(kYcTable.WithHeader(), kAfterReset, "7842-YC");
}

void CAdv7842::SelectYuvInput() { select_input(kYuvTable.WithHeader(), kOneMsPerRow, "7842-YUV"); }
void CAdv7842::SelectHdmiInput() { select_input(kHdmiTable.WithHeader(), kOneMsPerRow, "7842-HDMI"); }
void CAdv7842::YUVAuto() { select_input(kYuvAutoTable.WithHeader(), kOneMsPerRow, "7842-YUVAuto"); }
void CAdv7842::SelectYuvInputNoInterrupt() { write_table(kYuvNoInterruptTable.WithHeader(), kOneMsPerRow); }

void CAdv7842::SelectVgaInput() {
  {
    CSingleLock lock(&m_RegisterLock, TRUE);
    const uint32_t divider = (read(kIoMap, R_16_PLL_DIV_HIGH) & 0x1F) * 256u + read(kIoMap, R_17_PLL_DIV_LOW);
    WriteMapTable(*this, kVgaTable.WithHeader(), RowCount::kMapHeaderLow, 0, kOneMsPerRow);
    m_ulLockInitDone = 0;
    Sleep(100);
    write(kIoMap, R_17_PLL_DIV_LOW, static_cast<uint8_t>(divider & 0xFF));
    write(kIoMap, R_16_PLL_DIV_HIGH, static_cast<uint8_t>(((divider >> 8) & 0x1F) + 0xC0));
    const uint32_t lines = (read(kCpMap, R_4B_LCF_HIGH) & 0x07) * 256u + read(kCpMap, R_4C_LCF_LOW);
    if (lines != 0) {
      const uint32_t n = static_cast<uint32_t>(28636.36 * (16.7 / lines));
      write(kCpMap, R_90_FREE_RUN_LL_LOW, static_cast<uint8_t>(n & 0xFF));
      write(kCpMap, R_8F_FREE_RUN_LL_HIGH, static_cast<uint8_t>((n >> 8) & 0x07));
      write(kCpMap, R_AC_LCF_FREE_RUN_LOW, static_cast<uint8_t>((lines & 0x0F) << 4));
      write(kCpMap, R_AB_LCF_FREE_RUN_HIGH, static_cast<uint8_t>(lines >> 4));
    } else {
      write(kCpMap, R_8F_FREE_RUN_LL_HIGH, 0x41);
      write(kCpMap, R_90_FREE_RUN_LL_LOW, 0x81);
      write(kCpMap, R_AB_LCF_FREE_RUN_HIGH, 0x4D);
      write(kCpMap, R_AC_LCF_FREE_RUN_LOW, 0x30);
    }
  }
  OutputDebugStringA("7842-VGA");
  Sleep(100);
}

void CAdv7842::LockInit() {
  if (m_ulLockInitDone != 0) return;
  CSingleLock lock(&m_RegisterLock, TRUE);
  WriteMapTable(*this, kLockInitTable.Rows(), RowCount::kFixed, kLockInitTable.Count(), kOneMsPerRow);
  g_SdkLogger.WriteFormat("7842-LockInit");
  m_ulLockInitDone = 1;
}

void CAdv7842::Initial() {
  SelectHdmiInput();
  m_ulLockInitDone = 0;
}

// ---- status
uint32_t CAdv7842::GetLockStatus() {
  const uint8_t status = read(kSdpMap, R_5A_SDP_LOCK_STATUS);
  return status < 0xFF && (status & 1) != 0 ? 1 : 0;
}

uint32_t CAdv7842::GetInputStandard(uint32_t* standard) {
  if (GetLockStatus() == 0) return 0;
  switch (read(kSdpMap, R_52_SDP_STANDARD_STATUS) & 0x0F) {
    case 0: case 2:
      *standard = 0;
      return 1;
    case 4: case 6: case 12: case 14:
      *standard = 1;
      return 1;
    default:
      return 0;
  }
}

uint32_t CAdv7842::GetYuvLockStatus() {
  if ((read_status(kIoMap, 0x5B) & 0x20) == 0) return 0;
  if ((read_status(kHdmiMap, 0x04) & 0x02) != 0) return 0;
  return (read_status(kCpMap, 0x4F) & 0x50) == 0x50 ? 0 : 1;
}

// ---- colour space, PLL, equaliser, timing
void CAdv7842::IsColorSpaceSupported(uint32_t* flag) { *flag = 1; }

void CAdv7842::SetColorSpace(uint32_t colorSpace, uint32_t range) {
  uint32_t input_space = 0xFFFFFFFF, input_range = 0xFFFFFFFF;
  CAdv7611::DecodeInputColorSpace(read(kHdmiMap, R_53_HDMI_CS) % 16, &input_space, &input_range);
  if (colorSpace == 0) colorSpace = input_space;
  if (range == 0) range = input_range;
  uint8_t value = 0xF5;
  if ((colorSpace == 1 || colorSpace == 2) && range == 1) value = 0xF0;
  else if (colorSpace == 3 && range == 1) value = 0xF2;
  else if (colorSpace == 3 && range == 2) value = 0xF7;
  write(kIoMap, R_02_COLOR_SPACE, value);
}

void CAdv7842::GetColorSpace(uint32_t* colorSpace, uint32_t* range) {
  switch (read(kIoMap, R_02_COLOR_SPACE)) {
    case 0xF0: *colorSpace = 1; *range = 1; break;
    case 0xF7: *colorSpace = 3; *range = 2; break;
    case 0xF2: *colorSpace = 3; *range = 1; break;
    default: *colorSpace = 1; *range = 2; break;
  }
}

uint32_t CAdv7842::GetInputColorSpace(uint32_t /*value*/, uint32_t* out) {
  *out = read(kHdmiMap, R_53_HDMI_CS);
  return 1;
}

uint32_t CAdv7842::GetInputFormatCode(uint32_t* out) {
  uint32_t space = 0xFFFFFFFF, range = 0xFFFFFFFF;
  CAdv7611::DecodeInputColorSpace(read(kHdmiMap, R_53_HDMI_CS) % 16, &space, &range);
  *out = space == 3 ? 7 : 0;
  return 1;
}

void CAdv7842::SetPllDivider(uint32_t divider) {
  write(kIoMap, R_17_PLL_DIV_LOW, static_cast<uint8_t>(divider & 0xFF));
  write(kIoMap, R_16_PLL_DIV_HIGH, static_cast<uint8_t>(((divider >> 8) & 0x1F) + 0xC0));
}

void CAdv7842::GetPllDivider(uint32_t* divider) {
  *divider = (read(kIoMap, R_16_PLL_DIV_HIGH) & 0x1F) * 256u + read(kIoMap, R_17_PLL_DIV_LOW);
}

uint32_t CAdv7842::SetEq(EqSettings* eq) {
  if (eq->enable == 0) {
    WriteDeviceRegister(kHdmiMap, R_96_EQ_MANUAL, 0x00);
    WriteDeviceRegister(kHdmiMap, R_8D_EQ_DEFAULT_LOW, 0x0B);
    WriteDeviceRegister(kHdmiMap, R_8E_EQ_DEFAULT_HIGH, 0x1E);
    return 1;
  }
  WriteDeviceRegister(kHdmiMap, R_96_EQ_MANUAL, 0x01);
  if (eq->value > 23) eq->value = 23;
  if (eq->kind == 1) {
    WriteDeviceRegister(kHdmiMap, R_90_EQ_LOW, eq->value);
    WriteDeviceRegister(kHdmiMap, R_91_EQ_HIGH, 0x1E);
  } else if (eq->kind == 2) {
    WriteDeviceRegister(kHdmiMap, R_90_EQ_LOW, 0x0B);
    WriteDeviceRegister(kHdmiMap, R_91_EQ_HIGH, eq->value);
  }
  return 1;
}

uint32_t CAdv7842::GetEq(EqSettings* eq) {
  uint32_t value = 0;
  ReadDeviceRegister(kHdmiMap, R_96_EQ_MANUAL, &value);
  if (value == 1) eq->enable = 1;
  ReadDeviceRegister(kHdmiMap, R_90_EQ_LOW, &eq->value);
  ReadDeviceRegister(kHdmiMap, R_91_EQ_HIGH, &eq->value2);
  return 1;
}

void CAdv7842::SetDefaultEq() { write_device_table(kDefaultEq.WithHeader()); }

void CAdv7842::ApplyHwColorSpace(uint32_t code) {
  if (code == 0 || code == 8) write_device_table(kFormat422.WithHeader());
  else if (code == 2 || code == 3 || code == 7) write_device_table(kFormat444.WithHeader());
}

void CAdv7842::GetInputTiming(InputTimingInfo* info) {
  info->total_width = timing_pair(*this, R_1E_TOTAL_WIDTH_HIGH, 0x3F);
  info->active_width = timing_pair(*this, R_07_WIDTH_HIGH, 0x1F);
  info->h_front_porch = timing_pair(*this, R_20_HFRONT_HIGH, 0x1F);
  info->h_sync_width = timing_pair(*this, R_22_HSYNC_HIGH, 0x1F);
  info->h_back_porch = timing_pair(*this, R_24_HBACK_HIGH, 0x1F);
  info->field0_total_height = timing_pair(*this, R_26_TOTAL0_HIGH, 0x3F) / 2;
  info->field0_active_height = timing_pair(*this, R_09_HEIGHT0_HIGH, 0x1F);
  info->field1_total_height = timing_pair(*this, R_28_TOTAL1_HIGH, 0x3F) / 2;
  info->field1_active_height = timing_pair(*this, R_0B_HEIGHT1_HIGH, 0x1F);
}

uint32_t CAdv7842::ReadI2c(uint8_t device, uint8_t reg, uint8_t* buffer, uint8_t length) {
  return m_pA7Iic->Read(device, reg, buffer, length);
}

uint32_t CAdv7842::WriteI2c(uint8_t device, uint8_t reg, uint8_t* buffer, uint8_t length) {
  return m_pA7Iic->Write(device, reg, buffer, length);
}

// ---- EDID and interrupts
void CAdv7842::CycleHotPlug() {
  write(kHdmiMap, R_69_HPA_CONTROL, 0xA3);  // manual hot plug
  write(kIoMap, R_20_HPA, 0xD0);            // low
  Sleep(200);
  write(kIoMap, R_20_HPA, 0xF0);            // high
  Sleep(300);
  write(kHdmiMap, R_69_HPA_CONTROL, 0xA2);  // automatic
}

uint32_t CAdv7842::UpdateEdid(uint32_t product, uint32_t serial, uint32_t year, uint32_t week) {
  CSingleLock lock(&m_RegisterLock, TRUE);
  // The load's own copy as a table with its two-byte header {0x00, 0x01, 0x09}.
  uint8_t table[kEdidTableRows + 1][3] = {{0x00, kEdidTableRows >> 8, kEdidTableRows & 0xFF}};
  patched_edid_rows(table + 1, product, serial, year, week);
  write(kRepeaterMap, R_77_EDID_CONTROL, 0x50);
  write(kRepeaterMap, R_77_EDID_CONTROL, 0x00);
  WriteMapTable(*this, table[0], RowCount::kMapHeader, 0, kOneMsPerRow);
  CycleHotPlug();
  return 1;
}

uint32_t CAdv7842::WriteEdidBuffer(uint8_t* image, uint32_t product, uint32_t serial, uint32_t year, uint32_t week) {
  CSingleLock lock(&m_RegisterLock, TRUE);
  PatchEdid(image, product, serial, year, week);
  write(kRepeaterMap, R_77_EDID_CONTROL, 0x50);
  write(kRepeaterMap, R_77_EDID_CONTROL, 0x00);
  for (size_t n = 0; n < kEdidBytes; ++n) {
    write(kEdidMap, static_cast<uint8_t>(n), image[n]);
    Sleep(1);
  }
  WriteMapTable(*this, kRepeaterTable[0], RowCount::kFixed, kRepeaterRows, kOneMsPerRow);
  CycleHotPlug();
  return 1;
}

uint32_t CAdv7842::ReSetInterrupt() {
  if (m_pA7Iic == nullptr) {
    g_SdkLogger.WriteFormat("7842 ReSetInterrupt Failed");
    return 0;
  }
  write(kIoMap, R_85_INT_CLEAR, 0x4A);
  write(kIoMap, R_44_INT_MASK, 0x9D);
  return 1;
}

uint32_t CAdv7842::EnableInterrupt() {
  uint32_t result = write(kIoMap, R_40_INT_CONFIG, 0xF1);
  if (result != 0) {
    write(kIoMap, R_87_INT_CONFIG2, 0x4A);
    result = write(kIoMap, R_46_INT2_MASK, 0x9D);
  }
  if (result == 0) g_SdkLogger.WriteFormat("7842 EnableInterrupt Failed");
  return result;
}

uint32_t CAdv7842::DisableInterrupt() {
  uint32_t result = write(kIoMap, R_40_INT_CONFIG, 0x20);
  if (result != 0) result = write(kIoMap, R_46_INT2_MASK, 0x00);
  if (result == 0) g_SdkLogger.WriteFormat("7842 DisableInterrupt Failed");
  return result;
}

// ---- per-mode tables
void CAdv7842::SetModePal() { write_mode(kHdmiSd); }
void CAdv7842::SetModeNtsc() { write_mode(kHdmiSd); }
void CAdv7842::SetMode720p60() { write_mode(kHdmiMode); }
void CAdv7842::SetMode720p5994() { write_mode(kHdmiMode); }
void CAdv7842::SetMode720p50() { write_mode(kHdmiMode); }
void CAdv7842::SetMode720p30() { write_mode(kHdmiMode); }
void CAdv7842::SetMode720p25() { write_mode(kHdmiMode); }
void CAdv7842::SetMode1080i60() { write_mode(kHdmiMode); }
void CAdv7842::SetMode1080i5994() { write_mode(kHdmiMode); }
void CAdv7842::SetMode1080i50() { write_mode(kHdmiMode); }
void CAdv7842::SetMode1080p30() { write_mode(kHdmiMode); }
void CAdv7842::SetMode1080p2997() { write_mode(kHdmiMode); }
void CAdv7842::SetMode1080p25() { write_mode(kHdmiMode); }
void CAdv7842::SetMode1080p24() { write_mode(kHdmiMode); }
void CAdv7842::SetMode1080p2398() { write_mode(kHdmiMode); }
void CAdv7842::Config_HDMI_PC_60HZ() { write_mode(kHdmiMode); }
void CAdv7842::Config_HDMI_1920_1080P_60HZ() { write_mode(kHdmi1080p); }
void CAdv7842::Config_HDMI_1920_1080P_50HZ() { write_mode(kHdmi1080p); }
void CAdv7842::Config_VGA_640_480P_60HZ() { write_mode(kVga640x480); }
void CAdv7842::Config_VGA_800_600P_60HZ() { write_mode(kVga800x600); }
void CAdv7842::Config_VGA_1024_768P_60HZ() { write_mode(kVga1024x768); }
void CAdv7842::Config_VGA_1024_768P_75HZ() { write_mode(kVga1024x768p75); }
void CAdv7842::Config_VGA_1280_720P_60HZ() { write_mode(kVga1280x720); }
void CAdv7842::Config_VGA_1280_768P_60HZ() { write_mode(kVga1280x768); }
void CAdv7842::Config_VGA_1280_1024P_60HZ() { write_mode(kVga1280x1024); }
void CAdv7842::Config_VGA_1360_768P_60HZ() { write_mode(kVga1360x768); }
void CAdv7842::Config_VGA_1366_768P_60HZ() { write_mode(kVga1366x768); }
void CAdv7842::Config_VGA_1920_1080P_60HZ() { write_mode(kVga1920x1080); }
void CAdv7842::Config_VGA_1400_1050P_60HZ() { write_mode(kVga1400x1050); }
void CAdv7842::Config_VGA_1680_1050P_60HZ() { write_mode(kVga1680x1050); }
void CAdv7842::Config_VGA_1600_1200P_60HZ() { write_mode(kVga1600x1200); }
void CAdv7842::Config_VGA_1920_1035P_60HZ() { write_mode(kEmpty); }
void CAdv7842::Config_VGA_1280_800P_60HZ() { write_mode(kEmpty); }
void CAdv7842::Config_VGA_1280_960P_60HZ() { write_mode(kVga1280x960); }
void CAdv7842::Config_VGA_1440_900P_60HZ() { write_mode(kVga1440x900); }
void CAdv7842::Config_VGA_1920_1200P_60HZ() { write_mode(kVga1920x1200, 10); }
void CAdv7842::Config_YUV_720_576I_50HZ() { write_mode(kYuv576i); }
void CAdv7842::Config_YUV_720_480I_60HZ() { write_mode(kYuv480i); }
void CAdv7842::Config_YUV_1920_1080P_60HZ() { write_mode(kYuv1080p60); }
void CAdv7842::Config_YUV_1920_1080P_50HZ() { write_mode(kYuv1080p50); }
void CAdv7842::Config_YUV_1920_1080P_30HZ() { write_mode(kYuv1080p30); }
void CAdv7842::Config_YUV_1920_1080P_25HZ() { write_mode(kYuv1080p25); }
void CAdv7842::Config_YUV_1920_1080P_24HZ() { write_mode(kYuv1080p24); }
void CAdv7842::Config_YUV_1920_1080I_60HZ() { write_mode(kYuv1080i60); }
void CAdv7842::Config_YUV_1920_1080I_50HZ() { write_mode(kYuv1080i50); }
void CAdv7842::Config_YUV_1280_720P_60HZ() { write_mode(kYuv720p60); }
void CAdv7842::Config_YUV_1280_720P_50HZ() { write_mode(kYuv720p50); }
void CAdv7842::Config_YUV_1280_720P_30HZ() { write_mode(kYuv720p30); }
void CAdv7842::Config_YUV_1280_720P_25HZ() { write_mode(kYuv720p25); }
void CAdv7842::Config_YUV_1280_720P_24HZ() { write_mode(kYuv720p24); }
void CAdv7842::Config_YUV_1280_1024P_50HZ() {
  g_SdkLogger.WriteFormat("7842 SetYUV 1280*1224@p50");
  write_mode(kYuv1280x1024p50);
}
void CAdv7842::Config_YUV_800_600I_50HZ() {
  g_SdkLogger.WriteFormat("7842 SetYUV 800@i50");
  write_mode(kYuv800x600i50);
}
void CAdv7842::Config_YUV_1280_1024P_60HZ() {
  g_SdkLogger.WriteFormat("Config_YUV_1280_1024P_60HZ");
  write_mode(kYuv1280x1024p60);
}
void CAdv7842::SetIoVideoStandard01() { write_mode(kIoStandard01); }
void CAdv7842::SetIoVideoStandard00() { write_mode(kIoStandard00); }

}  // namespace iosdk
