/*
 * Programs an ADV7513 HDMI transmitter and can keep it configured through a periodic timer. A mode
 * setter writes the common initialisation table, lays the mode's timing table over it, then reads
 * the timing rows back to check them. The monitor polls the chip, and when its settings appear
 * lost it reapplies either the alternate table or the mode in m_ulVideoMode. Register 0x15 is
 * shared by the tables, SetInputFormat and both register tests, so the last writer decides the
 * input format. StartMonitor hands the object's address to the timer, so Uninitial has to run
 * before the object goes away.
 */
#include "IOApi/Chips/CAdv7513.h"

#include <initializer_list>

#include "Runtime/runtime.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

// The pair is the 7-bit I2C address 0x39 shifted left by one, with the low bit set for a read.
constexpr uint8_t kWriteAddress = 0x72;
constexpr uint8_t kReadAddress = 0x73;

// The audio N value is spread over three registers, high part first: 0x00, 0x18, 0x00 is 0x001800,
// or 6144, the usual HDMI value for 48 kHz audio.
constexpr uint8_t R_01_N_HIGH = 0x01;
// Also serves as the marker for a configured chip: both initialisation tables write 0x18 here, no
// mode table touches it, and NeedsReconfigure compares against it. Changing N in the tables means
// changing that comparison too.
constexpr uint8_t R_02_N_MID = 0x02;
constexpr uint8_t R_03_N_LOW = 0x03;
// Every mode table writes this register, so a value set through SetInputFormat lasts only until
// the next mode call. The low digit is the input ID: 0x22 in the HD tables, 0x24 in the SD ones.
constexpr uint8_t R_15_INPUT_FORMAT = 0x15;
constexpr uint8_t R_16_OUTPUT_FORMAT = 0x16;
constexpr uint8_t R_17_SYNC_ASPECT = 0x17;
constexpr uint8_t R_18_CSC_ENABLE = 0x18;
// The placement is 10 bits: this byte, then the top two bits of 0x31. For 1080p60, 0x16 and 0x02
// give 22 * 4 + 0 = 88 pixels; for 720p60, 0x1B and 0x82 give 27 * 4 + 2 = 110.
constexpr uint8_t R_30_HSYNC_PLACEMENT_HIGH = 0x30;
constexpr uint8_t R_31_HSYNC_PLACEMENT = 0x31;
// The duration takes the low six bits of 0x31 and the top four of this register. For 1080p60, 0x02
// and 0xC0 give 2 * 16 + 12 = 44 pixels; for 720p60, 0x02 and 0x80 give 40.
constexpr uint8_t R_32_HSYNC_DURATION = 0x32;
// The low four bits of 0x32 and the top six of this register give the line count, so 0x10 means 4
// lines and 0x14 means 5. The low two bits belong to the duration that continues in 0x34.
constexpr uint8_t R_33_VSYNC_PLACEMENT = 0x33;
constexpr uint8_t R_34_VSYNC_DURATION = 0x34;
// The horizontal delay is this byte and the top two bits of 0x36; the low six bits of 0x36 are the
// vertical delay. For 1080p, 0x2F and 0xE9 give 47 * 4 + 3 = 191 pixels and 41 lines.
constexpr uint8_t R_35_HDE_DELAY_HIGH = 0x35;
constexpr uint8_t R_36_HDE_DELAY = 0x36;
// The active width is the low five bits here followed by the top seven of 0x38. 0x0F, 0x00 is 15 *
// 128 = 1920; 0x0A, 0x00 is 1280; 0x05, 0xA0 is 640 + 80 = 720.
constexpr uint8_t R_37_HDE_WIDTH_HIGH = 0x37;
constexpr uint8_t R_38_HDE_WIDTH = 0x38;
// The active height is this byte and the top four bits of 0x3A: 0x43, 0x80 is 0x438 = 1080 lines.
// Interlaced modes give the height of one field: 0x21, 0xC0 is 540, PAL's 0x12, 0x00 is 288 and
// NTSC's 0x0F, 0x00 is 240.
constexpr uint8_t R_39_VDE_HEIGHT_HIGH = 0x39;
constexpr uint8_t R_3A_VDE_HEIGHT = 0x3A;
constexpr uint8_t R_40_PACKET_ENABLE = 0x40;
// The initialisation writes 0x10, with sync adjustment off, and the NTSC table then raises this to
// 0x12 and sets 0xDC to 0x20. Other modes need no rows to undo that, because set_mode runs Initial
// first.
constexpr uint8_t R_41_POWER = 0x41;
constexpr uint8_t R_42_STATUS = 0x42;
constexpr uint8_t R_48_VIDEO_INPUT_JUSTIFY = 0x48;
constexpr uint8_t R_49_BIT_TRIMMING = 0x49;
constexpr uint8_t R_4C_COLOR_DEPTH = 0x4C;
constexpr uint8_t R_55_AVI_Y = 0x55;
constexpr uint8_t R_56_AVI_ASPECT = 0x56;
constexpr uint8_t R_96_INTERRUPTS = 0x96;
constexpr uint8_t R_98_FIXED_98 = 0x98;
constexpr uint8_t R_99_FIXED_99 = 0x99;
constexpr uint8_t R_9C_FIXED_9C = 0x9C;
constexpr uint8_t R_9D_CLOCK_DIVIDE = 0x9D;
constexpr uint8_t R_A2_FIXED_A2 = 0xA2;
constexpr uint8_t R_A3_FIXED_A3 = 0xA3;
constexpr uint8_t R_A5_FIXED_A5 = 0xA5;
constexpr uint8_t R_AB_FIXED_AB = 0xAB;
constexpr uint8_t R_AF_HDMI_MODE = 0xAF;
constexpr uint8_t R_BA_CLOCK_DELAY = 0xBA;
constexpr uint8_t R_D1_FIXED_D1 = 0xD1;
// The five registers from here to 0xDB use the same bit packing as 0x30 to 0x34: in the 1080p24
// table, 0x9F and 0x82 give 159 * 4 + 2 = 638 pixels. They are separate registers, so a change to
// one group has no effect on the other.
constexpr uint8_t R_D7_FIXED_HSYNC_HIGH = 0xD7;
constexpr uint8_t R_D8_FIXED_HSYNC = 0xD8;
constexpr uint8_t R_D9_FIXED_HSYNC_WIDTH = 0xD9;
constexpr uint8_t R_DA_FIXED_VSYNC = 0xDA;
constexpr uint8_t R_DB_FIXED_VSYNC_WIDTH = 0xDB;
constexpr uint8_t R_DC_OFFSET = 0xDC;
constexpr uint8_t R_DD_FIXED_DD = 0xDD;
constexpr uint8_t R_DE_FIXED_DE = 0xDE;
constexpr uint8_t R_E4_FIXED_E4 = 0xE4;
constexpr uint8_t R_FA_FIXED_FA = 0xFA;
constexpr uint8_t R_FB_LOW_REFRESH = 0xFB;

// Initialisation: 33 rows.
constexpr uint8_t kInitial[] = {0x00, 33,
    R_01_N_HIGH, 0x00,                 // audio N = 0x001800 (48 kHz)
    R_02_N_MID, 0x18,
    R_03_N_LOW, 0x00,
    R_15_INPUT_FORMAT, 0x22,           // 48 kHz I2S, input ID 2 (4:2:2 separate syncs)
    R_16_OUTPUT_FORMAT, 0xD9,          // 4:2:2 out, 8-bit, style 2, YCbCr input
    R_17_SYNC_ASPECT, 0x01,            // 16:9, syncs as input
    R_18_CSC_ENABLE, 0x46,             // converter off, coefficient set kept
    R_37_HDE_WIDTH_HIGH, 0x2F,         // DE width high
    R_40_PACKET_ENABLE, 0x80,          // GC packet on
    R_41_POWER, 0x10,                  // powered up, sync adjustment off
    R_48_VIDEO_INPUT_JUSTIFY, 0x00,    // evenly distributed input
    R_49_BIT_TRIMMING, 0x00,           // no truncation
    R_4C_COLOR_DEPTH, 0x00,            // colour depth not indicated
    R_55_AVI_Y, 0x20,                  // AVI: YCbCr 4:2:2
    R_56_AVI_ASPECT, 0x08,             // AVI: same aspect as picture
    R_96_INTERRUPTS, 0x20,             // clear the HPD interrupt
    R_98_FIXED_98, 0x03,               // required value
    R_99_FIXED_99, 0x02,               // required value
    R_9C_FIXED_9C, 0x30,               // required value
    R_9D_CLOCK_DIVIDE, 0x60,           // input clock not divided
    R_A2_FIXED_A2, 0xA4,               // required value
    R_A3_FIXED_A3, 0xA4,               // required value
    R_A5_FIXED_A5, 0x04,               // required value
    R_AB_FIXED_AB, 0x40,               // required value
    R_AF_HDMI_MODE, 0x16,              // HDMI mode, HDCP frame encryption off
    R_BA_CLOCK_DELAY, 0x60,            // clock delay 0
    R_D1_FIXED_D1, 0xFF,               // required value
    R_DC_OFFSET, 0x00,                 // no sync offset
    R_DD_FIXED_DD, 0x00,               // required value
    R_DE_FIXED_DE, 0xD8,               // required value
    R_E4_FIXED_E4, 0x60,               // VCO swing
    R_FA_FIXED_FA, 0x00,               // required value
    R_FB_LOW_REFRESH, 0x00,            // no low refresh rate
};

// Alternate initialisation: 29 rows, stored without the count byte.
constexpr uint32_t kAlternateRows = 29;
// Without the two header bytes this array cannot go through WritePairTable or VerifyTable, which
// expect them. The bound is 58 bytes: extra rows fail to compile unless kAlternateRows grows,
// while missing rows would leave zero pairs that are sent as writes to register 0.
constexpr uint8_t kAlternate[kAlternateRows * 2] = {
    R_01_N_HIGH, 0x00,                 // audio N = 0x001800
    R_02_N_MID, 0x18,
    R_03_N_LOW, 0x00,
    R_15_INPUT_FORMAT, 0x21,           // 48 kHz I2S, input ID 1 (4:2:2 embedded syncs)
    R_16_OUTPUT_FORMAT, 0x99,          // 4:2:2 out, 8-bit, style 2
    R_17_SYNC_ASPECT, 0x02,            // 16:9, sync polarity from the input
    R_18_CSC_ENABLE, 0x46,             // converter off
    R_40_PACKET_ENABLE, 0x80,          // GC packet on
    R_41_POWER, 0x10,                  // powered up
    R_48_VIDEO_INPUT_JUSTIFY, 0x00,    // evenly distributed input
    R_49_BIT_TRIMMING, 0xA8,           // truncate to 8 bits
    R_4C_COLOR_DEPTH, 0x00,            // colour depth not indicated
    R_55_AVI_Y, 0x20,                  // AVI: YCbCr 4:2:2
    R_56_AVI_ASPECT, 0x08,             // AVI: same aspect as picture
    R_96_INTERRUPTS, 0x20,             // clear the HPD interrupt
    R_98_FIXED_98, 0x03,               // required value
    R_99_FIXED_99, 0x02,               // required value
    R_9C_FIXED_9C, 0x30,               // required value
    R_9D_CLOCK_DIVIDE, 0x61,           // input clock divided by 2
    R_A2_FIXED_A2, 0xA4,               // required value
    R_A3_FIXED_A3, 0xA4,               // required value
    R_A5_FIXED_A5, 0x04,               // required value
    R_AB_FIXED_AB, 0x40,               // required value
    R_AF_HDMI_MODE, 0x16,              // HDMI mode
    R_BA_CLOCK_DELAY, 0x60,            // clock delay 0
    R_D1_FIXED_D1, 0xFF,               // required value
    R_DE_FIXED_DE, 0x9C,               // required value
    R_E4_FIXED_E4, 0x60,               // VCO swing
    R_FA_FIXED_FA, 0x00,               // required value
};

// RGB output: 26 rows, the converter from YCbCr 709 to RGB.
constexpr uint8_t kRgbOutput[] = {0x00, 26,
    R_16_OUTPUT_FORMAT, 0x19,          // 4:4:4 out, 8-bit, style 2
    R_55_AVI_Y, 0x00,                  // AVI: RGB
    R_18_CSC_ENABLE, 0xAC,             // converter on, A1 high
    0x19, 0x53,                        // A1 low
    0x1A, 0x08,                        // A2
    0x1B, 0x00,
    0x1C, 0x00,                        // A3
    0x1D, 0x00,
    0x1E, 0x19,                        // A4
    0x1F, 0xD6,
    0x20, 0x1C,                        // B1
    0x21, 0x56,
    0x22, 0x08,                        // B2
    0x23, 0x00,
    0x24, 0x1E,                        // B3
    0x25, 0x88,
    0x26, 0x02,                        // B4
    0x27, 0x91,
    0x28, 0x1F,                        // C1
    0x29, 0xFF,
    0x2A, 0x08,                        // C2
    0x2B, 0x00,
    0x2C, 0x0E,                        // C3
    0x2D, 0x85,
    0x2E, 0x18,                        // C4
    0x2F, 0xBE,
};

// Per-mode timing: sync placement and duration, DE window, input format, aspect, and the fixed
// sync generator 0xD7-0xDB.
// 43, 44 (1080p 59.94/60)
constexpr uint8_t kMode1080p60[] = {0x00, 18,
    R_30_HSYNC_PLACEMENT_HIGH, 0x16,
    R_31_HSYNC_PLACEMENT, 0x02,
    R_32_HSYNC_DURATION, 0xC0,
    R_33_VSYNC_PLACEMENT, 0x10,
    R_34_VSYNC_DURATION, 0x05,
    R_35_HDE_DELAY_HIGH, 0x2F,
    R_36_HDE_DELAY, 0xE9,
    R_37_HDE_WIDTH_HIGH, 0x0F,
    R_38_HDE_WIDTH, 0x00,
    R_39_VDE_HEIGHT_HIGH, 0x43,
    R_3A_VDE_HEIGHT, 0x80,
    R_15_INPUT_FORMAT, 0x22,
    R_17_SYNC_ASPECT, 0x01,
    R_D7_FIXED_HSYNC_HIGH, 0x16,
    R_D8_FIXED_HSYNC, 0x02,
    R_D9_FIXED_HSYNC_WIDTH, 0xC0,
    R_DA_FIXED_VSYNC, 0x10,
    R_DB_FIXED_VSYNC_WIDTH, 0x05,
};
// 42 (1080p 50)
constexpr uint8_t kMode1080p50[] = {0x00, 18,
    R_30_HSYNC_PLACEMENT_HIGH, 0x84,
    R_31_HSYNC_PLACEMENT, 0x02,
    R_32_HSYNC_DURATION, 0xC0,
    R_33_VSYNC_PLACEMENT, 0x10,
    R_34_VSYNC_DURATION, 0x05,
    R_35_HDE_DELAY_HIGH, 0x2F,
    R_36_HDE_DELAY, 0xE9,
    R_37_HDE_WIDTH_HIGH, 0x0F,
    R_38_HDE_WIDTH, 0x00,
    R_39_VDE_HEIGHT_HIGH, 0x43,
    R_3A_VDE_HEIGHT, 0x80,
    R_15_INPUT_FORMAT, 0x22,
    R_17_SYNC_ASPECT, 0x01,
    R_D7_FIXED_HSYNC_HIGH, 0x84,
    R_D8_FIXED_HSYNC, 0x02,
    R_D9_FIXED_HSYNC_WIDTH, 0xC0,
    R_DA_FIXED_VSYNC, 0x10,
    R_DB_FIXED_VSYNC_WIDTH, 0x05,
};
// 32, 33 (1080i 60/59.94)
constexpr uint8_t kMode1080i60[] = {0x00, 18,
    R_30_HSYNC_PLACEMENT_HIGH, 0x16,
    R_31_HSYNC_PLACEMENT, 0x02,
    R_32_HSYNC_DURATION, 0xC0,
    R_33_VSYNC_PLACEMENT, 0x10,
    R_34_VSYNC_DURATION, 0x05,
    R_35_HDE_DELAY_HIGH, 0x2F,
    R_36_HDE_DELAY, 0xD4,
    R_37_HDE_WIDTH_HIGH, 0x0F,
    R_38_HDE_WIDTH, 0x00,
    R_39_VDE_HEIGHT_HIGH, 0x21,
    R_3A_VDE_HEIGHT, 0xC0,
    R_15_INPUT_FORMAT, 0x22,
    R_17_SYNC_ASPECT, 0x01,
    R_D7_FIXED_HSYNC_HIGH, 0x16,
    R_D8_FIXED_HSYNC, 0x02,
    R_D9_FIXED_HSYNC_WIDTH, 0xC0,
    R_DA_FIXED_VSYNC, 0x08,
    R_DB_FIXED_VSYNC_WIDTH, 0x05,
};
// 31 (1080i 50)
constexpr uint8_t kMode1080i50[] = {0x00, 18,
    R_30_HSYNC_PLACEMENT_HIGH, 0x84,
    R_31_HSYNC_PLACEMENT, 0x02,
    R_32_HSYNC_DURATION, 0xC0,
    R_33_VSYNC_PLACEMENT, 0x08,
    R_34_VSYNC_DURATION, 0x05,
    R_35_HDE_DELAY_HIGH, 0x2F,
    R_36_HDE_DELAY, 0xD4,
    R_37_HDE_WIDTH_HIGH, 0x0F,
    R_38_HDE_WIDTH, 0x00,
    R_39_VDE_HEIGHT_HIGH, 0x21,
    R_3A_VDE_HEIGHT, 0xC0,
    R_15_INPUT_FORMAT, 0x22,
    R_17_SYNC_ASPECT, 0x01,
    R_D7_FIXED_HSYNC_HIGH, 0x84,
    R_D8_FIXED_HSYNC, 0x02,
    R_D9_FIXED_HSYNC_WIDTH, 0xC0,
    R_DA_FIXED_VSYNC, 0x08,
    R_DB_FIXED_VSYNC_WIDTH, 0x05,
};
// 34, 35 (1080p 30/29.97)
constexpr uint8_t kMode1080p30[] = {0x00, 18,
    R_30_HSYNC_PLACEMENT_HIGH, 0x16,
    R_31_HSYNC_PLACEMENT, 0x02,
    R_32_HSYNC_DURATION, 0xC0,
    R_33_VSYNC_PLACEMENT, 0x10,
    R_34_VSYNC_DURATION, 0x05,
    R_35_HDE_DELAY_HIGH, 0x2F,
    R_36_HDE_DELAY, 0xE9,
    R_37_HDE_WIDTH_HIGH, 0x0F,
    R_38_HDE_WIDTH, 0x00,
    R_39_VDE_HEIGHT_HIGH, 0x43,
    R_3A_VDE_HEIGHT, 0x80,
    R_15_INPUT_FORMAT, 0x22,
    R_17_SYNC_ASPECT, 0x01,
    R_D7_FIXED_HSYNC_HIGH, 0x9F,
    R_D8_FIXED_HSYNC, 0x82,
    R_D9_FIXED_HSYNC_WIDTH, 0xC0,
    R_DA_FIXED_VSYNC, 0x10,
    R_DB_FIXED_VSYNC_WIDTH, 0x05,
};
// 30 (1080p 25)
constexpr uint8_t kMode1080p25[] = {0x00, 18,
    R_30_HSYNC_PLACEMENT_HIGH, 0x84,
    R_31_HSYNC_PLACEMENT, 0x02,
    R_32_HSYNC_DURATION, 0xC0,
    R_33_VSYNC_PLACEMENT, 0x10,
    R_34_VSYNC_DURATION, 0x05,
    R_35_HDE_DELAY_HIGH, 0x2F,
    R_36_HDE_DELAY, 0xE9,
    R_37_HDE_WIDTH_HIGH, 0x0F,
    R_38_HDE_WIDTH, 0x00,
    R_39_VDE_HEIGHT_HIGH, 0x43,
    R_3A_VDE_HEIGHT, 0x80,
    R_15_INPUT_FORMAT, 0x22,
    R_17_SYNC_ASPECT, 0x01,
    R_D7_FIXED_HSYNC_HIGH, 0x9F,
    R_D8_FIXED_HSYNC, 0x82,
    R_D9_FIXED_HSYNC_WIDTH, 0xC0,
    R_DA_FIXED_VSYNC, 0x10,
    R_DB_FIXED_VSYNC_WIDTH, 0x05,
};
// 36, 37 (1080p 24/23.98)
constexpr uint8_t kMode1080p24[] = {0x00, 18,
    R_30_HSYNC_PLACEMENT_HIGH, 0x9F,
    R_31_HSYNC_PLACEMENT, 0x82,
    R_32_HSYNC_DURATION, 0xC0,
    R_33_VSYNC_PLACEMENT, 0x10,
    R_34_VSYNC_DURATION, 0x05,
    R_35_HDE_DELAY_HIGH, 0x2F,
    R_36_HDE_DELAY, 0xE9,
    R_37_HDE_WIDTH_HIGH, 0x0F,
    R_38_HDE_WIDTH, 0x00,
    R_39_VDE_HEIGHT_HIGH, 0x43,
    R_3A_VDE_HEIGHT, 0x80,
    R_15_INPUT_FORMAT, 0x22,
    R_17_SYNC_ASPECT, 0x01,
    R_D7_FIXED_HSYNC_HIGH, 0x9F,
    R_D8_FIXED_HSYNC, 0x82,
    R_D9_FIXED_HSYNC_WIDTH, 0xC0,
    R_DA_FIXED_VSYNC, 0x10,
    R_DB_FIXED_VSYNC_WIDTH, 0x05,
};
// 15, 16 (720p 60/59.94)
constexpr uint8_t kMode720p60[] = {0x00, 18,
    R_30_HSYNC_PLACEMENT_HIGH, 0x1B,
    R_31_HSYNC_PLACEMENT, 0x82,
    R_32_HSYNC_DURATION, 0x80,
    R_33_VSYNC_PLACEMENT, 0x14,
    R_34_VSYNC_DURATION, 0x05,
    R_35_HDE_DELAY_HIGH, 0x40,
    R_36_HDE_DELAY, 0xD9,
    R_37_HDE_WIDTH_HIGH, 0x0A,
    R_38_HDE_WIDTH, 0x00,
    R_39_VDE_HEIGHT_HIGH, 0x2D,
    R_3A_VDE_HEIGHT, 0x00,
    R_15_INPUT_FORMAT, 0x22,
    R_17_SYNC_ASPECT, 0x01,
    R_D7_FIXED_HSYNC_HIGH, 0x1B,
    R_D8_FIXED_HSYNC, 0x82,
    R_D9_FIXED_HSYNC_WIDTH, 0x80,
    R_DA_FIXED_VSYNC, 0x14,
    R_DB_FIXED_VSYNC_WIDTH, 0x05,
};
// 14 (720p 50)
constexpr uint8_t kMode720p50[] = {0x00, 18,
    R_30_HSYNC_PLACEMENT_HIGH, 0x6E,
    R_31_HSYNC_PLACEMENT, 0x02,
    R_32_HSYNC_DURATION, 0x80,
    R_33_VSYNC_PLACEMENT, 0x14,
    R_34_VSYNC_DURATION, 0x05,
    R_35_HDE_DELAY_HIGH, 0x40,
    R_36_HDE_DELAY, 0xD9,
    R_37_HDE_WIDTH_HIGH, 0x0A,
    R_38_HDE_WIDTH, 0x00,
    R_39_VDE_HEIGHT_HIGH, 0x2D,
    R_3A_VDE_HEIGHT, 0x00,
    R_15_INPUT_FORMAT, 0x22,
    R_17_SYNC_ASPECT, 0x01,
    R_D7_FIXED_HSYNC_HIGH, 0x6E,
    R_D8_FIXED_HSYNC, 0x02,
    R_D9_FIXED_HSYNC_WIDTH, 0x80,
    R_DA_FIXED_VSYNC, 0x14,
    R_DB_FIXED_VSYNC_WIDTH, 0x05,
};
// 12, 13 (720p 30/29.97)
constexpr uint8_t kMode720p30[] = {0x00, 18,
    R_30_HSYNC_PLACEMENT_HIGH, 0x1B,
    R_31_HSYNC_PLACEMENT, 0x82,
    R_32_HSYNC_DURATION, 0x80,
    R_33_VSYNC_PLACEMENT, 0x14,
    R_34_VSYNC_DURATION, 0x05,
    R_35_HDE_DELAY_HIGH, 0x40,
    R_36_HDE_DELAY, 0xD9,
    R_37_HDE_WIDTH_HIGH, 0x0A,
    R_38_HDE_WIDTH, 0x00,
    R_39_VDE_HEIGHT_HIGH, 0x2D,
    R_3A_VDE_HEIGHT, 0x00,
    R_15_INPUT_FORMAT, 0x22,
    R_17_SYNC_ASPECT, 0x01,
    R_D7_FIXED_HSYNC_HIGH, 0x1B,
    R_D8_FIXED_HSYNC, 0x82,
    R_D9_FIXED_HSYNC_WIDTH, 0x80,
    R_DA_FIXED_VSYNC, 0x14,
    R_DB_FIXED_VSYNC_WIDTH, 0x05,
};
// 11 (720p 25)
constexpr uint8_t kMode720p25[] = {0x00, 18,
    R_30_HSYNC_PLACEMENT_HIGH, 0x6E,
    R_31_HSYNC_PLACEMENT, 0x02,
    R_32_HSYNC_DURATION, 0x80,
    R_33_VSYNC_PLACEMENT, 0x14,
    R_34_VSYNC_DURATION, 0x05,
    R_35_HDE_DELAY_HIGH, 0x40,
    R_36_HDE_DELAY, 0xD9,
    R_37_HDE_WIDTH_HIGH, 0x0A,
    R_38_HDE_WIDTH, 0x00,
    R_39_VDE_HEIGHT_HIGH, 0x2D,
    R_3A_VDE_HEIGHT, 0x00,
    R_15_INPUT_FORMAT, 0x22,
    R_17_SYNC_ASPECT, 0x01,
    R_D7_FIXED_HSYNC_HIGH, 0x6E,
    R_D8_FIXED_HSYNC, 0x02,
    R_D9_FIXED_HSYNC_WIDTH, 0x80,
    R_DA_FIXED_VSYNC, 0x14,
    R_DB_FIXED_VSYNC_WIDTH, 0x05,
};
// 9, 10 (720p 23.98/24)
constexpr uint8_t kMode720p24[] = {0x00, 13,
    R_35_HDE_DELAY_HIGH, 0x40,
    R_36_HDE_DELAY, 0xD9,
    R_37_HDE_WIDTH_HIGH, 0x0A,
    R_38_HDE_WIDTH, 0x00,
    R_39_VDE_HEIGHT_HIGH, 0x2D,
    R_3A_VDE_HEIGHT, 0x00,
    R_15_INPUT_FORMAT, 0x22,
    R_17_SYNC_ASPECT, 0x01,
    R_D7_FIXED_HSYNC_HIGH, 0x16,
    R_D8_FIXED_HSYNC, 0x02,
    R_D9_FIXED_HSYNC_WIDTH, 0xC0,
    R_DA_FIXED_VSYNC, 0x10,
    R_DB_FIXED_VSYNC_WIDTH, 0x05,
};
// 1 (PAL)
constexpr uint8_t kModePal[] = {0x00, 18,
    R_30_HSYNC_PLACEMENT_HIGH, 0x03,
    R_31_HSYNC_PLACEMENT, 0x03,
    R_32_HSYNC_DURATION, 0xF0,
    R_33_VSYNC_PLACEMENT, 0x08,
    R_34_VSYNC_DURATION, 0x03,
    R_35_HDE_DELAY_HIGH, 0x20,
    R_36_HDE_DELAY, 0xD6,
    R_37_HDE_WIDTH_HIGH, 0x05,
    R_38_HDE_WIDTH, 0xA0,
    R_39_VDE_HEIGHT_HIGH, 0x12,
    R_3A_VDE_HEIGHT, 0x00,
    R_15_INPUT_FORMAT, 0x24,
    R_17_SYNC_ASPECT, 0x61,
    R_D7_FIXED_HSYNC_HIGH, 0x03,
    R_D8_FIXED_HSYNC, 0x03,
    R_D9_FIXED_HSYNC_WIDTH, 0xF0,
    R_DA_FIXED_VSYNC, 0x08,
    R_DB_FIXED_VSYNC_WIDTH, 0x03,
};
// 0 (NTSC)
constexpr uint8_t kModeNtsc[] = {0x00, 20,
    R_30_HSYNC_PLACEMENT_HIGH, 0x04,
    R_31_HSYNC_PLACEMENT, 0xC3,
    R_32_HSYNC_DURATION, 0xE0,
    R_33_VSYNC_PLACEMENT, 0x10,
    R_34_VSYNC_DURATION, 0x03,
    R_35_HDE_DELAY_HIGH, 0x1D,
    R_36_HDE_DELAY, 0x8F,
    R_37_HDE_WIDTH_HIGH, 0x05,
    R_38_HDE_WIDTH, 0xA0,
    R_39_VDE_HEIGHT_HIGH, 0x0F,
    R_3A_VDE_HEIGHT, 0x00,
    R_15_INPUT_FORMAT, 0x24,
    R_17_SYNC_ASPECT, 0x61,
    R_D7_FIXED_HSYNC_HIGH, 0x04,
    R_D8_FIXED_HSYNC, 0xC3,
    R_D9_FIXED_HSYNC_WIDTH, 0xE0,
    R_DA_FIXED_VSYNC, 0x10,
    R_DB_FIXED_VSYNC_WIDTH, 0x03,
    R_41_POWER, 0x12,
    R_DC_OFFSET, 0x20,
};

// Number of matching RegLogTest calls after which a success text is reported and the count starts
// again.
constexpr uint32_t kPassThreshold = 505;
// Has the value of TIME_PERIODIC in the Windows multimedia timer interface, so the event repeats
// until it is killed.
constexpr UINT kTimePeriodic = 1;

}  // namespace

// Pattern for RegLogTest, shared by all objects of the class, so testing several chips in turn
// gives each a different value.
uint8_t CAdv7513::s_test_value = 0;

CAdv7513::CAdv7513(IIC_Oper* iicOper) : CVideoEncoderChip(iicOper) {
  m_WriteAddress = kWriteAddress;
  m_ReadAddress = kReadAddress;
}

CAdv7513::CAdv7513(CA7Iic* a7Iic) : CVideoEncoderChip(a7Iic) {
  m_WriteAddress = kWriteAddress;
  m_ReadAddress = kReadAddress;
}

// WritePairTable and WritePairRows send each table row through here, with the device address their
// caller gave them.
uint32_t CAdv7513::WriteRow(uint8_t device, uint32_t reg, uint32_t value) {
  return WriteDeviceRegister(device, reg, value);
}

// A read that stores nothing yields 0. VerifyTable then reports a mismatch for any row that
// expects a nonzero value, and RegTest fails because neither of its patterns is 0.
uint8_t CAdv7513::read(uint8_t reg) {
  uint32_t value = 0;
  ReadDeviceRegister(m_ReadAddress, reg, &value);
  return static_cast<uint8_t>(value);
}

void CAdv7513::write(uint8_t reg, uint8_t value) { WriteDeviceRegister(m_WriteAddress, reg, value); }

// Also restores what other calls changed, such as the converter settings from SetRgbOutput and the
// NTSC sync adjustment, and that is why set_mode starts with it. It sends the rows without reading
// them back.
uint32_t CAdv7513::Initial() {
  WritePairTable(*this, m_WriteAddress, kInitial);
  return 1;
}

// The flag goes up before the timer is killed, so a callback that starts in between sees it and
// leaves the chip alone.
uint32_t CAdv7513::Uninitial() {
  m_ulMonitorStopped = 1;
  timeKillEvent(m_ulTimerId);
  return 1;
}

// Row i has its register at 2 + 2 * i and its value at 3 + 2 * i, so the first pair sits at bytes
// 2 and 3, after the header. The full byte is compared, so a mode table can list only registers
// that read back exactly as written, each of them once.
uint32_t CAdv7513::VerifyTable(const uint8_t* table) {
  const size_t rows = PairTableRows(table);
  for (size_t i = 0; i < rows; ++i) {
    const uint8_t reg = table[2 + 2 * i];
    const uint8_t value = read(reg);
    if (value != table[3 + 2 * i]) {
      CString line;
      line.Format(" ReCheck adv7513 %x =%x error", reg, value);
      OutputDebugStringW(line);
      // Stops at the first wrong row, so the debug output names one register even if several
      // differ.
      return 0;
    }
  }
  return 1;
}

// The order matters: the initialisation also writes 0x15, 0x17 and 0x37, and the mode's rows have
// to land on top. For example 0x37 goes from 0x2F to 0x0F in the 1080 modes. Only the mode's own
// rows are verified.
uint32_t CAdv7513::set_mode(const uint8_t* table) {
  if (Initial() == 0) return 0;
  WritePairTable(*this, m_WriteAddress, table);
  return VerifyTable(table);
}

// Like the other mode setters, answers 0 when a timing register does not read back as written. By
// then the whole table has been sent, so the chip is not returned to its earlier mode.
uint32_t CAdv7513::SetModeNtsc() { return set_mode(kModeNtsc); }
uint32_t CAdv7513::SetModePal() { return set_mode(kModePal); }
uint32_t CAdv7513::SetMode1080p60() { return set_mode(kMode1080p60); }
uint32_t CAdv7513::SetMode1080p50() { return set_mode(kMode1080p50); }
uint32_t CAdv7513::SetMode1080i60() { return set_mode(kMode1080i60); }
uint32_t CAdv7513::SetMode1080i50() { return set_mode(kMode1080i50); }
uint32_t CAdv7513::SetMode1080p30() { return set_mode(kMode1080p30); }
uint32_t CAdv7513::SetMode1080p25() { return set_mode(kMode1080p25); }
uint32_t CAdv7513::SetMode1080p24() { return set_mode(kMode1080p24); }
uint32_t CAdv7513::SetMode720p60() { return set_mode(kMode720p60); }
uint32_t CAdv7513::SetMode720p50() { return set_mode(kMode720p50); }
uint32_t CAdv7513::SetMode720p30() { return set_mode(kMode720p30); }
uint32_t CAdv7513::SetMode720p25() { return set_mode(kMode720p25); }
uint32_t CAdv7513::SetMode720p24() { return set_mode(kMode720p24); }

// The return value alone cannot tell an unlisted mode from a successful one, as both give 1, so
// the caller learns through known whether anything was written.
uint32_t CAdv7513::dispatch(uint32_t mode, bool* known) {
  *known = true;
  switch (mode) {
    case 0: return SetModeNtsc();
    case 1: return SetModePal();
    case 9: case 10: return SetMode720p24();
    case 11: return SetMode720p25();
    case 12: case 13: return SetMode720p30();
    case 14: return SetMode720p50();
    case 15: case 16: return SetMode720p60();
    case 30: return SetMode1080p25();
    case 31: return SetMode1080i50();
    case 32: case 33: return SetMode1080i60();
    case 34: case 35: return SetMode1080p30();
    case 36: case 37: return SetMode1080p24();
    case 42: return SetMode1080p50();
    case 43: case 44: return SetMode1080p60();
    default: break;
  }
  *known = false;
  return 1;
}

// Falls back to 1080i50 for an unlisted number, so the chip always receives some mode. The
// read-back result is dropped, and m_ulVideoMode is not updated here, although ApplyVideoMode
// works from that field.
uint32_t CAdv7513::SetVideoMode(uint32_t mode) {
  bool known = false;
  dispatch(mode, &known);
  if (!known) SetMode1080i50();
  return 1;
}

uint32_t CAdv7513::ApplyVideoMode() {
  uint32_t result = 1;
  // The alternate input takes precedence over the stored mode, and no mode table is written in
  // that case.
  if (m_ulAlternateInput != 0) {
    result = InitialAlternate();
  } else if (m_ulVideoMode <= 44) {
    bool known = false;
    // 44 is the highest number that dispatch lists. A gap such as 20 passes the range test, but
    // writes nothing and leaves result at 1; there is no fallback to 1080i50 on this path.
    result = dispatch(m_ulVideoMode, &known);
  }
  OutputDebugStringA(result != 0 ? "lock status change adv7513" : "Set adv7513 videomode fail!");
  return result;
}

// Answers 0 without looking further while bit 6 of the status register is clear. Once it is set,
// the marker in 0x02 decides: anything but 0x18 means the initialisation values are no longer in
// the chip.
uint32_t CAdv7513::NeedsReconfigure() {
  if ((read(R_42_STATUS) & 0x40) == 0) return 0;
  uint32_t value = 0;
  ReadDeviceRegister(m_WriteAddress, R_02_N_MID, &value);
  return value != 0x18 ? 1 : 0;
}

uint32_t CAdv7513::CheckOutput() {
  if (NeedsReconfigure() == 1) {
    // Waits half a second between noticing the loss and rewriting the registers. The wait blocks
    // the calling thread, which is the timer's when the monitor is running, and stays well inside
    // the 2000 ms period.
    Sleep(500);
    // The result is not passed on. The next tick tries again only if 0x02 still differs from 0x18,
    // so a failed timing read-back alone does not trigger a retry.
    ApplyVideoMode();
  }
  return 1;
}

uint32_t CAdv7513::SetInputFormat(uint32_t value) {
  write(R_15_INPUT_FORMAT, static_cast<uint8_t>(value));
  // 0x21 is the input format of the alternate table. Setting it here changes 0x15 at once, and the
  // flag makes the next ApplyVideoMode send the remaining alternate rows; any other value returns
  // to the mode tables.
  m_ulAlternateInput = value == 0x21 ? 1 : 0;
  return 1;
}

// Uses WritePairRows with an explicit row count because kAlternate carries no header. Nothing is
// read back, so ApplyVideoMode reports success on this path.
uint32_t CAdv7513::InitialAlternate() {
  WritePairRows(*this, m_WriteAddress, kAlternate, kAlternateRows, TablePauses{1, 0, 0});
  return 1;
}

// Registers 0x18 to 0x2F hold twelve coefficients, high byte first. The first byte also carries
// the enable bit: 0xAC is 0x80, a scale setting of 0x20 and the high part 0x0C, which with 0x53
// makes A1 0x0C53. Call this after the mode is set, since both initialisation tables write 0x16,
// 0x18 and 0x55 back to YCbCr output, including when the monitor reapplies them.
uint32_t CAdv7513::SetRgbOutput() {
  WritePairTable(*this, m_WriteAddress, kRgbOutput);
  return 1;
}

uint32_t CAdv7513::StartMonitor() {
  // Cleared before the timer exists, since the callback ignores ticks while the flag is set.
  m_ulMonitorStopped = 0;
  // The callback checks its id against m_ulTimerId, which is stored when this call returns; the
  // first tick is due 2000 ms later. Pair each start with Uninitial, because a second start would
  // overwrite the only copy of the first timer's id.
  m_ulTimerId = timeSetEvent(2000, 0, &CAdv7513::OnMonitorTimer, reinterpret_cast<DWORD_PTR>(this), kTimePeriodic);
  // timeSetEvent returns 0 when it cannot create the timer, and that becomes the failure answer.
  return m_ulTimerId != 0 ? 1 : 0;
}

// Static because the timer takes a plain function pointer; the object travels in the user
// argument. It runs on a thread of the timer library, so CheckOutput can touch the chip while
// another thread is calling the same object.
void CAdv7513::OnMonitorTimer(UINT id, UINT /*message*/, DWORD_PTR user, DWORD_PTR /*reserved1*/,
                              DWORD_PTR /*reserved2*/) {
  auto* self = reinterpret_cast<CAdv7513*>(user);
  // A tick from a timer other than the current one, or one arriving after the stop flag is raised,
  // is dropped without bus traffic.
  if (self != nullptr && id == self->m_ulTimerId && self->m_ulMonitorStopped == 0) self->CheckOutput();
}

uint32_t CAdv7513::RegTest() {
  // Saves the live input format, which the patterns overwrite for the length of the test.
  const uint8_t kept = read(R_15_INPUT_FORMAT);
  CString message;
  message.Format("adv7513 Wr %x error!!", m_WriteAddress);
  uint32_t result = 1;
  for (int round = 0; round < 100 && result != 0; ++round) {
    // The two complementary patterns put each bit through both levels, up to 100 times. On a
    // mismatch the break and the cleared result end both loops, so one message box appears and
    // control still reaches the restore.
    for (uint8_t value : {uint8_t{0x55}, uint8_t{0xAA}}) {
      write(R_15_INPUT_FORMAT, value);
      if (read(R_15_INPUT_FORMAT) != value) {
        AfxMessageBox(message);
        result = 0;
        break;
      }
    }
  }
  write(R_15_INPUT_FORMAT, kept);
  return result;
}

// Register 0x15 gets its value back on every exit.
uint32_t CAdv7513::RegLogTest(uint32_t stopOnError, CString& text) {
  const uint8_t kept = read(R_15_INPUT_FORMAT);
  const uint8_t value = s_test_value;
  write(R_15_INPUT_FORMAT, value);
  // Gives the comparison and the error text a defined value if the read stores nothing.
  uint32_t back = 0xAA;
  ReadDeviceRegister(m_WriteAddress, R_15_INPUT_FORMAT, &back);
  if (back == value) {
    // Counts matches over the object's calls; a mismatch does not reset it, so the matches need
    // not be consecutive.
    m_PassCount++;
  } else {
    text.Format("%02d-%02d %02d:%02d:%02d 7513(0x72) 地址0x%x读取与写入不一致,读取值:0x%x, 写入值:0x%x！\n", 0, 0, 0, 0, 0,
                R_15_INPUT_FORMAT, back, value);
    if (FILE* file = fopen("c:/7513_IIC_Error.txt", "a+")) fclose(file);
    if (stopOnError != 0) {
      // This exit leaves the shared pattern as it was, so the next call tries the same value
      // again.
      write(R_15_INPUT_FORMAT, kept);
      return 0;
    }
  }
  write(R_15_INPUT_FORMAT, kept);
  // Wraps from 255 to 0, so 256 completed calls go through every byte value. A mismatch with
  // stopOnError at 0 also advances it and still answers 1, so the caller sees the error only in
  // text.
  s_test_value = static_cast<uint8_t>(s_test_value + 1);
  // The count rises only on a match, so the success text appears in a call that matched and does
  // not replace a mismatch message.
  if (m_PassCount >= kPassThreshold) {
    m_PassCount = 0;
    text.Format("%02d-%02d %02d:%02d:%02d ADV7513测试正确", 0, 0, 0, 0, 0);
  }
  return 1;
}

}  // namespace iosdk
