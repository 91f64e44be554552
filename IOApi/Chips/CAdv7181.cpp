#include "IOApi/Chips/CAdv7181.h"

#include <initializer_list>

#include "Runtime/runtime.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

constexpr uint8_t R_00_INPUT_CONTROL = 0x00;
constexpr uint8_t R_03_OUTPUT_CONTROL = 0x03;
constexpr uint8_t R_04_EXT_OUTPUT_CONTROL = 0x04;
constexpr uint8_t R_05_PRIMARY_MODE = 0x05;
constexpr uint8_t R_06_VIDEO_STANDARD = 0x06;
constexpr uint8_t R_0C_DEFAULT_VALUE_Y = 0x0C;
constexpr uint8_t R_0E_MAP_SELECT = 0x0E;
constexpr uint8_t R_0F_POWER_MANAGEMENT = 0x0F;
constexpr uint8_t R_1D_ADI_CONTROL_2 = 0x1D;
constexpr uint8_t R_27_PIXEL_DELAY = 0x27;
constexpr uint8_t R_31_VS_FIELD_CONTROL = 0x31;
constexpr uint8_t R_3A_ADC_POWER = 0x3A;
constexpr uint8_t R_3B_ADC_BIAS = 0x3B;
constexpr uint8_t R_3C_PLL_QPUMP = 0x3C;
constexpr uint8_t R_3D_MWE_CONTROL = 0x3D;
constexpr uint8_t R_3E_BLM_OPTIMISE = 0x3E;
constexpr uint8_t R_3F_BGB_OPTIMISE = 0x3F;
constexpr uint8_t R_41_RESAMPLE_CONTROL = 0x41;
constexpr uint8_t R_52_HIDDEN_52 = 0x52;
constexpr uint8_t R_54_HIDDEN_54 = 0x54;
constexpr uint8_t R_57_HIDDEN_57 = 0x57;
constexpr uint8_t R_69_SDM_SELECT = 0x69;
constexpr uint8_t R_6B_CP_OUTPUT_SELECT = 0x6B;
constexpr uint8_t R_73_CP_GAIN_1 = 0x73;
constexpr uint8_t R_74_CP_GAIN_2 = 0x74;
constexpr uint8_t R_75_CP_GAIN_3 = 0x75;
constexpr uint8_t R_76_CP_GAIN_4 = 0x76;
constexpr uint8_t R_7B_CP_CONTROL = 0x7B;
constexpr uint8_t R_7C_CP_OFFSET_1 = 0x7C;
constexpr uint8_t R_7D_CP_OFFSET_2 = 0x7D;
constexpr uint8_t R_7E_CP_OFFSET_3 = 0x7E;
constexpr uint8_t R_7F_CP_AV_CONTROL = 0x7F;
constexpr uint8_t R_81_CP_TIMING = 0x81;
constexpr uint8_t R_85_CP_DETECTION = 0x85;
constexpr uint8_t R_86_STDI_CONTROL = 0x86;
constexpr uint8_t R_87_LLC_DIVIDER_HIGH = 0x87;
constexpr uint8_t R_88_LLC_DIVIDER_LOW = 0x88;
constexpr uint8_t R_8F_FREE_RUN_LINE_HIGH = 0x8F;
constexpr uint8_t R_90_FREE_RUN_LINE_LOW = 0x90;
constexpr uint8_t R_91_CP_INTERLACE = 0x91;
constexpr uint8_t R_92_HIDDEN_92 = 0x92;
constexpr uint8_t R_93_HIDDEN_93 = 0x93;
constexpr uint8_t R_94_HIDDEN_94 = 0x94;
constexpr uint8_t R_B1_STDI_BL_HIGH = 0xB1;
constexpr uint8_t R_B5_CP_CLAMP = 0xB5;
constexpr uint8_t R_B6_HIDDEN_B6 = 0xB6;
constexpr uint8_t R_B7_CP_TIMING_2 = 0xB7;
constexpr uint8_t R_BF_CP_FREE_RUN = 0xBF;
constexpr uint8_t R_C0_CP_DEFAULT_Y = 0xC0;
constexpr uint8_t R_C1_CP_DEFAULT_U = 0xC1;
constexpr uint8_t R_C2_CP_DEFAULT_V = 0xC2;
constexpr uint8_t R_C3_ADC_SWITCH_1 = 0xC3;
constexpr uint8_t R_C4_ADC_SWITCH_2 = 0xC4;
constexpr uint8_t R_C5_CP_CLAMP_2 = 0xC5;
constexpr uint8_t R_C9_CP_SYNC = 0xC9;
constexpr uint8_t R_CF_HIDDEN_CF = 0xCF;
constexpr uint8_t R_D0_HIDDEN_D0 = 0xD0;
constexpr uint8_t R_D1_HIDDEN_D1 = 0xD1;
constexpr uint8_t R_D6_HIDDEN_D6 = 0xD6;
constexpr uint8_t R_D7_HIDDEN_D7 = 0xD7;
constexpr uint8_t R_E5_HIDDEN_E5 = 0xE5;
constexpr uint8_t R_F3_AFE_CONTROL = 0xF3;
constexpr uint8_t R_F4_DRIVE_STRENGTH = 0xF4;
constexpr uint8_t R_F6_HIDDEN_F6 = 0xF6;
constexpr uint8_t R_F9_VS_MODE = 0xF9;

constexpr uint8_t kCompositeTable[] = {0x00, 41,
    R_0F_POWER_MANAGEMENT, 0xA0,  // power management
    R_00_INPUT_CONTROL, 0x00,  // input select
    R_03_OUTPUT_CONTROL, 0x00,  // output control
    R_04_EXT_OUTPUT_CONTROL, 0xD6,  // extended output control
    R_05_PRIMARY_MODE, 0x00,  // primary mode
    R_06_VIDEO_STANDARD, 0x02,  // video standard
    R_0C_DEFAULT_VALUE_Y, 0x36,  // default value Y
    R_1D_ADI_CONTROL_2, 0x40,  // clock and output drive
    R_31_VS_FIELD_CONTROL, 0x02,  // VS and field control
    R_3A_ADC_POWER, 0x17,  // ADC power-down control
    R_41_RESAMPLE_CONTROL, 0x01,  // resample control
    R_C3_ADC_SWITCH_1, 0x01,  // ADC input switch 1
    R_C4_ADC_SWITCH_2, 0x80,  // ADC input switch 2
    R_3B_ADC_BIAS, 0x81,  // ADC bias
    R_3D_MWE_CONTROL, 0xA2,  // manual window
    R_3E_BLM_OPTIMISE, 0x6A,  // black-level optimisation
    R_3F_BGB_OPTIMISE, 0xA0,  // background optimisation
    R_86_STDI_CONTROL, 0x0B,  // standard identification control
    R_F3_AFE_CONTROL, 0x01,  // AFE control
    R_F9_VS_MODE, 0x03,  // VS mode control
    R_0E_MAP_SELECT, 0x80,  // map 1 on
    R_52_HIDDEN_52, 0x46,  // map 1: AFE tuning
    R_54_HIDDEN_54, 0x00,  // map 1: AFE tuning
    R_7F_CP_AV_CONTROL, 0xFF,  // component AV control
    R_81_CP_TIMING, 0x30,  // component timing
    R_90_FREE_RUN_LINE_LOW, 0xC9,  // free-run line length low
    R_91_CP_INTERLACE, 0x40,  // interlaced or progressive
    R_92_HIDDEN_92, 0x3C,  // map 1: AFE tuning
    R_93_HIDDEN_93, 0xCA,  // map 1: AFE tuning
    R_94_HIDDEN_94, 0xD5,  // map 1: AFE tuning
    R_B1_STDI_BL_HIGH, 0xFF,  // block length high
    R_B6_HIDDEN_B6, 0x08,  // map 1: AFE tuning
    R_C0_CP_DEFAULT_Y, 0x9A,  // component default colour Y
    R_CF_HIDDEN_CF, 0x50,  // map 1: AFE tuning
    R_D0_HIDDEN_D0, 0x4E,  // map 1: AFE tuning
    R_D1_HIDDEN_D1, 0xB9,  // map 1: AFE tuning
    R_D6_HIDDEN_D6, 0xDD,  // map 1: AFE tuning
    R_D7_HIDDEN_D7, 0xE2,  // map 1: AFE tuning
    R_E5_HIDDEN_E5, 0x51,  // map 1: AFE tuning
    R_F6_HIDDEN_F6, 0x3B,  // map 1: AFE tuning
    R_0E_MAP_SELECT, 0x00,  // map 0 again
};
constexpr uint8_t kSvideoTable[] = {0x00, 41,
    R_0F_POWER_MANAGEMENT, 0xA0,  // power management
    R_03_OUTPUT_CONTROL, 0x00,  // output control
    R_04_EXT_OUTPUT_CONTROL, 0xD6,  // extended output control
    R_05_PRIMARY_MODE, 0x00,  // primary mode
    R_06_VIDEO_STANDARD, 0x02,  // video standard
    R_0C_DEFAULT_VALUE_Y, 0x36,  // default value Y
    R_1D_ADI_CONTROL_2, 0x40,  // clock and output drive
    R_31_VS_FIELD_CONTROL, 0x02,  // VS and field control
    R_3A_ADC_POWER, 0x13,  // ADC power-down control
    R_41_RESAMPLE_CONTROL, 0x01,  // resample control
    R_C3_ADC_SWITCH_1, 0xC2,  // ADC input switch 1
    R_C4_ADC_SWITCH_2, 0x80,  // ADC input switch 2
    R_69_SDM_SELECT, 0x03,  // S-video input routing
    R_3B_ADC_BIAS, 0x81,  // ADC bias
    R_3D_MWE_CONTROL, 0xA2,  // manual window
    R_3E_BLM_OPTIMISE, 0x6A,  // black-level optimisation
    R_3F_BGB_OPTIMISE, 0xA0,  // background optimisation
    R_86_STDI_CONTROL, 0x0B,  // standard identification control
    R_F3_AFE_CONTROL, 0x03,  // AFE control
    R_F9_VS_MODE, 0x03,  // VS mode control
    R_0E_MAP_SELECT, 0x80,  // map 1 on
    R_52_HIDDEN_52, 0x46,  // map 1: AFE tuning
    R_54_HIDDEN_54, 0x00,  // map 1: AFE tuning
    R_7F_CP_AV_CONTROL, 0xFF,  // component AV control
    R_81_CP_TIMING, 0x30,  // component timing
    R_90_FREE_RUN_LINE_LOW, 0xC9,  // free-run line length low
    R_91_CP_INTERLACE, 0x40,  // interlaced or progressive
    R_92_HIDDEN_92, 0x3C,  // map 1: AFE tuning
    R_93_HIDDEN_93, 0xCA,  // map 1: AFE tuning
    R_94_HIDDEN_94, 0xD5,  // map 1: AFE tuning
    R_B1_STDI_BL_HIGH, 0xFF,  // block length high
    R_B6_HIDDEN_B6, 0x08,  // map 1: AFE tuning
    R_C0_CP_DEFAULT_Y, 0x9A,  // component default colour Y
    R_CF_HIDDEN_CF, 0x50,  // map 1: AFE tuning
    R_D0_HIDDEN_D0, 0x4E,  // map 1: AFE tuning
    R_D1_HIDDEN_D1, 0xB9,  // map 1: AFE tuning
    R_D6_HIDDEN_D6, 0xDD,  // map 1: AFE tuning
    R_D7_HIDDEN_D7, 0xE2,  // map 1: AFE tuning
    R_E5_HIDDEN_E5, 0x51,  // map 1: AFE tuning
    R_F6_HIDDEN_F6, 0x3B,  // map 1: AFE tuning
    R_0E_MAP_SELECT, 0x00,  // map 0 again
};
constexpr uint8_t kComponentTable[] = {0x00, 45,
    R_0F_POWER_MANAGEMENT, 0xA0,  // power management
    R_00_INPUT_CONTROL, 0x09,  // input select
    R_03_OUTPUT_CONTROL, 0x00,  // output control
    R_04_EXT_OUTPUT_CONTROL, 0xD6,  // extended output control
    R_05_PRIMARY_MODE, 0x00,  // primary mode
    R_06_VIDEO_STANDARD, 0x02,  // video standard
    R_0C_DEFAULT_VALUE_Y, 0x36,  // default value Y
    R_1D_ADI_CONTROL_2, 0x40,  // clock and output drive
    R_31_VS_FIELD_CONTROL, 0x02,  // VS and field control
    R_3A_ADC_POWER, 0x11,  // ADC power-down control
    R_41_RESAMPLE_CONTROL, 0x01,  // resample control
    R_6B_CP_OUTPUT_SELECT, 0xC0,  // component output selection
    R_7B_CP_CONTROL, 0x1E,  // component clamp control
    R_C3_ADC_SWITCH_1, 0x46,  // ADC input switch 1
    R_C4_ADC_SWITCH_2, 0xB5,  // ADC input switch 2
    R_27_PIXEL_DELAY, 0xD8,  // pixel delay control
    R_3B_ADC_BIAS, 0x81,  // ADC bias
    R_3D_MWE_CONTROL, 0xA2,  // manual window
    R_3E_BLM_OPTIMISE, 0x6A,  // black-level optimisation
    R_3F_BGB_OPTIMISE, 0xA0,  // background optimisation
    R_86_STDI_CONTROL, 0x0B,  // standard identification control
    R_B5_CP_CLAMP, 0x00,  // component clamp
    R_F3_AFE_CONTROL, 0x07,  // AFE control
    R_F9_VS_MODE, 0x03,  // VS mode control
    R_0E_MAP_SELECT, 0x80,  // map 1 on
    R_52_HIDDEN_52, 0x46,  // map 1: AFE tuning
    R_54_HIDDEN_54, 0x00,  // map 1: AFE tuning
    R_7F_CP_AV_CONTROL, 0xFF,  // component AV control
    R_81_CP_TIMING, 0x30,  // component timing
    R_90_FREE_RUN_LINE_LOW, 0xC9,  // free-run line length low
    R_91_CP_INTERLACE, 0x40,  // interlaced or progressive
    R_92_HIDDEN_92, 0x3C,  // map 1: AFE tuning
    R_93_HIDDEN_93, 0xCA,  // map 1: AFE tuning
    R_94_HIDDEN_94, 0xD5,  // map 1: AFE tuning
    R_7E_CP_OFFSET_3, 0x73,  // component offset 3
    R_B1_STDI_BL_HIGH, 0xFF,  // block length high
    R_B6_HIDDEN_B6, 0x08,  // map 1: AFE tuning
    R_C0_CP_DEFAULT_Y, 0x9A,  // component default colour Y
    R_CF_HIDDEN_CF, 0x50,  // map 1: AFE tuning
    R_D0_HIDDEN_D0, 0x4E,  // map 1: AFE tuning
    R_D1_HIDDEN_D1, 0xB9,  // map 1: AFE tuning
    R_D6_HIDDEN_D6, 0xDD,  // map 1: AFE tuning
    R_E5_HIDDEN_E5, 0x51,  // map 1: AFE tuning
    R_F6_HIDDEN_F6, 0x3B,  // map 1: AFE tuning
    R_0E_MAP_SELECT, 0x00,  // map 0 again
};
constexpr uint8_t k720p60Table[] = {0x00, 12,
    R_0F_POWER_MANAGEMENT, 0xA0,  // power management
    R_05_PRIMARY_MODE, 0x01,  // primary mode
    R_06_VIDEO_STANDARD, 0x0A,  // video standard
    R_27_PIXEL_DELAY, 0xD8,  // pixel delay control
    R_C3_ADC_SWITCH_1, 0x46,  // ADC input switch 1
    R_C4_ADC_SWITCH_2, 0xB5,  // ADC input switch 2
    R_1D_ADI_CONTROL_2, 0x40,  // clock and output drive
    R_31_VS_FIELD_CONTROL, 0x02,  // VS and field control
    R_3A_ADC_POWER, 0x21,  // ADC power-down control
    R_41_RESAMPLE_CONTROL, 0x01,  // resample control
    R_6B_CP_OUTPUT_SELECT, 0x81,  // component output selection
    R_7B_CP_CONTROL, 0x1E,  // component clamp control
};
constexpr uint8_t k720p50Table[] = {0x00, 41,
    R_0F_POWER_MANAGEMENT, 0xA0,  // power management
    R_05_PRIMARY_MODE, 0x01,  // primary mode
    R_06_VIDEO_STANDARD, 0x0A,  // video standard
    R_27_PIXEL_DELAY, 0xD8,  // pixel delay control
    R_C3_ADC_SWITCH_1, 0x46,  // ADC input switch 1
    R_C4_ADC_SWITCH_2, 0xB5,  // ADC input switch 2
    R_1D_ADI_CONTROL_2, 0x40,  // clock and output drive
    R_31_VS_FIELD_CONTROL, 0x02,  // VS and field control
    R_3A_ADC_POWER, 0x21,  // ADC power-down control
    R_41_RESAMPLE_CONTROL, 0x01,  // resample control
    R_6B_CP_OUTPUT_SELECT, 0x81,  // component output selection
    R_7B_CP_CONTROL, 0x1E,  // component clamp control
    R_3B_ADC_BIAS, 0x81,  // ADC bias
    R_3C_PLL_QPUMP, 0x5D,  // PLL charge pump
    R_C9_CP_SYNC, 0x00,  // component sync
    R_73_CP_GAIN_1, 0xCF,  // component manual gain 1
    R_74_CP_GAIN_2, 0xA3,  // component manual gain 2
    R_75_CP_GAIN_3, 0xE8,  // component manual gain 3
    R_76_CP_GAIN_4, 0xFA,  // component manual gain 4
    R_7C_CP_OFFSET_1, 0x00,  // component offset 1
    R_7D_CP_OFFSET_2, 0x00,  // component offset 2
    R_7E_CP_OFFSET_3, 0x00,  // component offset 3
    R_7F_CP_AV_CONTROL, 0x00,  // component AV control
    R_85_CP_DETECTION, 0x19,  // component detection control
    R_86_STDI_CONTROL, 0x0B,  // standard identification control
    R_87_LLC_DIVIDER_HIGH, 0xE7,  // line-locked clock divider high
    R_88_LLC_DIVIDER_LOW, 0xBC,  // line-locked clock divider low
    R_8F_FREE_RUN_LINE_HIGH, 0x02,  // free-run line length high
    R_90_FREE_RUN_LINE_LOW, 0xFC,  // free-run line length low
    R_BF_CP_FREE_RUN, 0x06,  // component free run
    R_C0_CP_DEFAULT_Y, 0x40,  // component default colour Y
    R_C1_CP_DEFAULT_U, 0xF0,  // component default colour U
    R_C2_CP_DEFAULT_V, 0x80,  // component default colour V
    R_C5_CP_CLAMP_2, 0x01,  // component clamp 2
    R_F4_DRIVE_STRENGTH, 0x3F,  // output drive strength
    R_0E_MAP_SELECT, 0x80,  // map 1 on
    R_52_HIDDEN_52, 0x46,  // map 1: AFE tuning
    R_54_HIDDEN_54, 0x00,  // map 1: AFE tuning
    R_57_HIDDEN_57, 0x01,  // map 1: AFE tuning
    R_F6_HIDDEN_F6, 0x3B,  // map 1: AFE tuning
    R_0E_MAP_SELECT, 0x00,  // map 0 again
};
constexpr uint8_t k720p30Table[] = {0x00, 41,
    R_0F_POWER_MANAGEMENT, 0xA0,  // power management
    R_05_PRIMARY_MODE, 0x01,  // primary mode
    R_06_VIDEO_STANDARD, 0x0A,  // video standard
    R_27_PIXEL_DELAY, 0xD8,  // pixel delay control
    R_C3_ADC_SWITCH_1, 0x46,  // ADC input switch 1
    R_C4_ADC_SWITCH_2, 0xB5,  // ADC input switch 2
    R_1D_ADI_CONTROL_2, 0x40,  // clock and output drive
    R_31_VS_FIELD_CONTROL, 0x02,  // VS and field control
    R_3A_ADC_POWER, 0x21,  // ADC power-down control
    R_41_RESAMPLE_CONTROL, 0x01,  // resample control
    R_6B_CP_OUTPUT_SELECT, 0x81,  // component output selection
    R_7B_CP_CONTROL, 0x1E,  // component clamp control
    R_3B_ADC_BIAS, 0x81,  // ADC bias
    R_3C_PLL_QPUMP, 0x5D,  // PLL charge pump
    R_C9_CP_SYNC, 0x00,  // component sync
    R_73_CP_GAIN_1, 0xCF,  // component manual gain 1
    R_74_CP_GAIN_2, 0xA3,  // component manual gain 2
    R_75_CP_GAIN_3, 0xE8,  // component manual gain 3
    R_76_CP_GAIN_4, 0xFA,  // component manual gain 4
    R_7C_CP_OFFSET_1, 0x00,  // component offset 1
    R_7D_CP_OFFSET_2, 0x00,  // component offset 2
    R_7E_CP_OFFSET_3, 0x00,  // component offset 3
    R_7F_CP_AV_CONTROL, 0x00,  // component AV control
    R_85_CP_DETECTION, 0x19,  // component detection control
    R_86_STDI_CONTROL, 0x0B,  // standard identification control
    R_87_LLC_DIVIDER_HIGH, 0xEC,  // line-locked clock divider high
    R_88_LLC_DIVIDER_LOW, 0xE4,  // line-locked clock divider low
    R_8F_FREE_RUN_LINE_HIGH, 0x02,  // free-run line length high
    R_90_FREE_RUN_LINE_LOW, 0xFC,  // free-run line length low
    R_BF_CP_FREE_RUN, 0x06,  // component free run
    R_C0_CP_DEFAULT_Y, 0x40,  // component default colour Y
    R_C1_CP_DEFAULT_U, 0xF0,  // component default colour U
    R_C2_CP_DEFAULT_V, 0x80,  // component default colour V
    R_C5_CP_CLAMP_2, 0x01,  // component clamp 2
    R_F4_DRIVE_STRENGTH, 0x3F,  // output drive strength
    R_0E_MAP_SELECT, 0x80,  // map 1 on
    R_52_HIDDEN_52, 0x46,  // map 1: AFE tuning
    R_54_HIDDEN_54, 0x00,  // map 1: AFE tuning
    R_57_HIDDEN_57, 0x01,  // map 1: AFE tuning
    R_F6_HIDDEN_F6, 0x3B,  // map 1: AFE tuning
    R_0E_MAP_SELECT, 0x00,  // map 0 again
};
constexpr uint8_t k720p25Table[] = {0x00, 41,
    R_0F_POWER_MANAGEMENT, 0xA0,  // power management
    R_05_PRIMARY_MODE, 0x01,  // primary mode
    R_06_VIDEO_STANDARD, 0x0A,  // video standard
    R_27_PIXEL_DELAY, 0xD8,  // pixel delay control
    R_C3_ADC_SWITCH_1, 0x46,  // ADC input switch 1
    R_C4_ADC_SWITCH_2, 0xB5,  // ADC input switch 2
    R_1D_ADI_CONTROL_2, 0x40,  // clock and output drive
    R_31_VS_FIELD_CONTROL, 0x02,  // VS and field control
    R_3A_ADC_POWER, 0x21,  // ADC power-down control
    R_41_RESAMPLE_CONTROL, 0x01,  // resample control
    R_6B_CP_OUTPUT_SELECT, 0x81,  // component output selection
    R_7B_CP_CONTROL, 0x1E,  // component clamp control
    R_3B_ADC_BIAS, 0x81,  // ADC bias
    R_3C_PLL_QPUMP, 0x5D,  // PLL charge pump
    R_C9_CP_SYNC, 0x00,  // component sync
    R_73_CP_GAIN_1, 0xCF,  // component manual gain 1
    R_74_CP_GAIN_2, 0xA3,  // component manual gain 2
    R_75_CP_GAIN_3, 0xE8,  // component manual gain 3
    R_76_CP_GAIN_4, 0xFA,  // component manual gain 4
    R_7C_CP_OFFSET_1, 0x00,  // component offset 1
    R_7D_CP_OFFSET_2, 0x00,  // component offset 2
    R_7E_CP_OFFSET_3, 0x00,  // component offset 3
    R_7F_CP_AV_CONTROL, 0x00,  // component AV control
    R_85_CP_DETECTION, 0x19,  // component detection control
    R_86_STDI_CONTROL, 0x0B,  // standard identification control
    R_87_LLC_DIVIDER_HIGH, 0xEF,  // line-locked clock divider high
    R_88_LLC_DIVIDER_LOW, 0x78,  // line-locked clock divider low
    R_8F_FREE_RUN_LINE_HIGH, 0x02,  // free-run line length high
    R_90_FREE_RUN_LINE_LOW, 0xFC,  // free-run line length low
    R_BF_CP_FREE_RUN, 0x06,  // component free run
    R_C0_CP_DEFAULT_Y, 0x40,  // component default colour Y
    R_C1_CP_DEFAULT_U, 0xF0,  // component default colour U
    R_C2_CP_DEFAULT_V, 0x80,  // component default colour V
    R_C5_CP_CLAMP_2, 0x01,  // component clamp 2
    R_F4_DRIVE_STRENGTH, 0x3F,  // output drive strength
    R_0E_MAP_SELECT, 0x80,  // map 1 on
    R_52_HIDDEN_52, 0x46,  // map 1: AFE tuning
    R_54_HIDDEN_54, 0x00,  // map 1: AFE tuning
    R_57_HIDDEN_57, 0x01,  // map 1: AFE tuning
    R_F6_HIDDEN_F6, 0x3B,  // map 1: AFE tuning
    R_0E_MAP_SELECT, 0x00,  // map 0 again
};
constexpr uint8_t k1080i60Table[] = {0x00, 28,
    R_0F_POWER_MANAGEMENT, 0xA0,  // power management
    R_05_PRIMARY_MODE, 0x01,  // primary mode
    R_06_VIDEO_STANDARD, 0x0C,  // video standard
    R_27_PIXEL_DELAY, 0xD8,  // pixel delay control
    R_C3_ADC_SWITCH_1, 0x46,  // ADC input switch 1
    R_C4_ADC_SWITCH_2, 0xB5,  // ADC input switch 2
    R_1D_ADI_CONTROL_2, 0x40,  // clock and output drive
    R_31_VS_FIELD_CONTROL, 0x02,  // VS and field control
    R_3A_ADC_POWER, 0x21,  // ADC power-down control
    R_41_RESAMPLE_CONTROL, 0x01,  // resample control
    R_6B_CP_OUTPUT_SELECT, 0x81,  // component output selection
    R_7B_CP_CONTROL, 0x1E,  // component clamp control
    R_3B_ADC_BIAS, 0x81,  // ADC bias
    R_3C_PLL_QPUMP, 0x5D,  // PLL charge pump
    R_85_CP_DETECTION, 0x19,  // component detection control
    R_86_STDI_CONTROL, 0x0B,  // standard identification control
    R_87_LLC_DIVIDER_HIGH, 0x60,  // line-locked clock divider high
    R_B7_CP_TIMING_2, 0x1B,  // component timing 2
    R_BF_CP_FREE_RUN, 0x06,  // component free run
    R_C0_CP_DEFAULT_Y, 0x40,  // component default colour Y
    R_C1_CP_DEFAULT_U, 0xF0,  // component default colour U
    R_C2_CP_DEFAULT_V, 0x80,  // component default colour V
    R_0E_MAP_SELECT, 0x80,  // map 1 on
    R_52_HIDDEN_52, 0x46,  // map 1: AFE tuning
    R_54_HIDDEN_54, 0x00,  // map 1: AFE tuning
    R_F6_HIDDEN_F6, 0x3B,  // map 1: AFE tuning
    R_0E_MAP_SELECT, 0x00,  // map 0 again
    R_91_CP_INTERLACE, 0x50,  // interlaced or progressive
};
constexpr uint8_t k1080i50Table[] = {0x00, 43,
    R_0F_POWER_MANAGEMENT, 0xA0,  // power management
    R_05_PRIMARY_MODE, 0x01,  // primary mode
    R_06_VIDEO_STANDARD, 0x0C,  // video standard
    R_27_PIXEL_DELAY, 0xD8,  // pixel delay control
    R_C3_ADC_SWITCH_1, 0x46,  // ADC input switch 1
    R_C4_ADC_SWITCH_2, 0xB5,  // ADC input switch 2
    R_1D_ADI_CONTROL_2, 0x40,  // clock and output drive
    R_31_VS_FIELD_CONTROL, 0x02,  // VS and field control
    R_3A_ADC_POWER, 0x21,  // ADC power-down control
    R_41_RESAMPLE_CONTROL, 0x01,  // resample control
    R_6B_CP_OUTPUT_SELECT, 0x81,  // component output selection
    R_7B_CP_CONTROL, 0x1E,  // component clamp control
    R_3B_ADC_BIAS, 0x81,  // ADC bias
    R_3C_PLL_QPUMP, 0x5D,  // PLL charge pump
    R_C9_CP_SYNC, 0x00,  // component sync
    R_73_CP_GAIN_1, 0xCF,  // component manual gain 1
    R_74_CP_GAIN_2, 0xA3,  // component manual gain 2
    R_75_CP_GAIN_3, 0xE8,  // component manual gain 3
    R_76_CP_GAIN_4, 0xFA,  // component manual gain 4
    R_7B_CP_CONTROL, 0x1E,  // component clamp control
    R_7C_CP_OFFSET_1, 0x93,  // component offset 1
    R_7D_CP_OFFSET_2, 0xD4,  // component offset 2
    R_7E_CP_OFFSET_3, 0x2D,  // component offset 3
    R_85_CP_DETECTION, 0x19,  // component detection control
    R_86_STDI_CONTROL, 0x0B,  // standard identification control
    R_87_LLC_DIVIDER_HIGH, 0xEA,  // line-locked clock divider high
    R_88_LLC_DIVIDER_LOW, 0x50,  // line-locked clock divider low
    R_8F_FREE_RUN_LINE_HIGH, 0x03,  // free-run line length high
    R_90_FREE_RUN_LINE_LOW, 0xFA,  // free-run line length low
    R_B7_CP_TIMING_2, 0x1B,  // component timing 2
    R_BF_CP_FREE_RUN, 0x06,  // component free run
    R_C0_CP_DEFAULT_Y, 0x40,  // component default colour Y
    R_C1_CP_DEFAULT_U, 0xF0,  // component default colour U
    R_C2_CP_DEFAULT_V, 0x80,  // component default colour V
    R_C5_CP_CLAMP_2, 0x01,  // component clamp 2
    R_F4_DRIVE_STRENGTH, 0x3F,  // output drive strength
    R_0E_MAP_SELECT, 0x80,  // map 1 on
    R_52_HIDDEN_52, 0x46,  // map 1: AFE tuning
    R_54_HIDDEN_54, 0x00,  // map 1: AFE tuning
    R_57_HIDDEN_57, 0x01,  // map 1: AFE tuning
    R_F6_HIDDEN_F6, 0x3B,  // map 1: AFE tuning
    R_0E_MAP_SELECT, 0x00,  // map 0 again
    R_91_CP_INTERLACE, 0x50,  // interlaced or progressive
};
constexpr uint8_t k1080p30Table[] = {0x00, 15,
    R_0F_POWER_MANAGEMENT, 0xA0,  // power management
    R_05_PRIMARY_MODE, 0x01,  // primary mode
    R_06_VIDEO_STANDARD, 0x0C,  // video standard
    R_27_PIXEL_DELAY, 0xD8,  // pixel delay control
    R_C3_ADC_SWITCH_1, 0x46,  // ADC input switch 1
    R_C4_ADC_SWITCH_2, 0xB5,  // ADC input switch 2
    R_1D_ADI_CONTROL_2, 0x40,  // clock and output drive
    R_31_VS_FIELD_CONTROL, 0x02,  // VS and field control
    R_3A_ADC_POWER, 0x21,  // ADC power-down control
    R_41_RESAMPLE_CONTROL, 0x01,  // resample control
    R_6B_CP_OUTPUT_SELECT, 0x81,  // component output selection
    R_7B_CP_CONTROL, 0x1E,  // component clamp control
    R_87_LLC_DIVIDER_HIGH, 0x20,  // line-locked clock divider high
    R_BF_CP_FREE_RUN, 0x06,  // component free run
    R_91_CP_INTERLACE, 0x10,  // interlaced or progressive
};
constexpr uint8_t k1080p25Table[] = {0x00, 20,
    R_0F_POWER_MANAGEMENT, 0xA0,  // power management
    R_05_PRIMARY_MODE, 0x01,  // primary mode
    R_06_VIDEO_STANDARD, 0x0C,  // video standard
    R_27_PIXEL_DELAY, 0xD8,  // pixel delay control
    R_C3_ADC_SWITCH_1, 0x46,  // ADC input switch 1
    R_C4_ADC_SWITCH_2, 0xB5,  // ADC input switch 2
    R_1D_ADI_CONTROL_2, 0x40,  // clock and output drive
    R_31_VS_FIELD_CONTROL, 0x02,  // VS and field control
    R_3A_ADC_POWER, 0x21,  // ADC power-down control
    R_41_RESAMPLE_CONTROL, 0x01,  // resample control
    R_6B_CP_OUTPUT_SELECT, 0x81,  // component output selection
    R_7B_CP_CONTROL, 0x1E,  // component clamp control
    R_85_CP_DETECTION, 0x19,  // component detection control
    R_86_STDI_CONTROL, 0x0B,  // standard identification control
    R_87_LLC_DIVIDER_HIGH, 0xEA,  // line-locked clock divider high
    R_88_LLC_DIVIDER_LOW, 0x50,  // line-locked clock divider low
    R_8F_FREE_RUN_LINE_HIGH, 0x03,  // free-run line length high
    R_90_FREE_RUN_LINE_LOW, 0xFA,  // free-run line length low
    R_BF_CP_FREE_RUN, 0x06,  // component free run
    R_91_CP_INTERLACE, 0x10,  // interlaced or progressive
};
constexpr uint8_t k1080p24Table[] = {0x00, 20,
    R_0F_POWER_MANAGEMENT, 0xA0,  // power management
    R_05_PRIMARY_MODE, 0x01,  // primary mode
    R_06_VIDEO_STANDARD, 0x0C,  // video standard
    R_27_PIXEL_DELAY, 0xD8,  // pixel delay control
    R_C3_ADC_SWITCH_1, 0x46,  // ADC input switch 1
    R_C4_ADC_SWITCH_2, 0xB5,  // ADC input switch 2
    R_1D_ADI_CONTROL_2, 0x40,  // clock and output drive
    R_31_VS_FIELD_CONTROL, 0x02,  // VS and field control
    R_3A_ADC_POWER, 0x21,  // ADC power-down control
    R_41_RESAMPLE_CONTROL, 0x01,  // resample control
    R_6B_CP_OUTPUT_SELECT, 0x81,  // component output selection
    R_7B_CP_CONTROL, 0x1E,  // component clamp control
    R_85_CP_DETECTION, 0x19,  // component detection control
    R_86_STDI_CONTROL, 0x0B,  // standard identification control
    R_87_LLC_DIVIDER_HIGH, 0xEA,  // line-locked clock divider high
    R_88_LLC_DIVIDER_LOW, 0xBE,  // line-locked clock divider low
    R_8F_FREE_RUN_LINE_HIGH, 0x04,  // free-run line length high
    R_90_FREE_RUN_LINE_LOW, 0x25,  // free-run line length low
    R_BF_CP_FREE_RUN, 0x06,  // component free run
    R_91_CP_INTERLACE, 0x10,  // interlaced or progressive
};

constexpr uint8_t R_08_CONTRAST = 0x08;
constexpr uint8_t R_0A_BRIGHTNESS = 0x0A;
constexpr uint8_t R_0B_HUE = 0x0B;
constexpr uint8_t R_10_STATUS_1 = 0x10;         // bit 0 lock, bits 4-6 detected standard
constexpr uint8_t R_12_STATUS_3 = 0x12;         // 0x80: HD component lock
constexpr uint8_t R_B2_STDI_BL_LOW = 0xB2;
constexpr uint8_t R_B3_STDI_LCF_HIGH = 0xB3;
constexpr uint8_t R_B4_STDI_LCF_LOW = 0xB4;
constexpr uint8_t R_CA_STDI_FCL_HIGH = 0xCA;
constexpr uint8_t R_CB_STDI_FCL_LOW = 0xCB;
constexpr uint8_t R_E1_SATURATION_CB = 0xE1;
constexpr uint8_t R_E2_SATURATION_CR = 0xE2;
constexpr uint8_t R_E3_SATURATION_CB_2 = 0xE3;
constexpr uint8_t R_E4_SATURATION_CR_2 = 0xE4;
constexpr uint8_t R_E8_TEST = 0xE8;

constexpr uint8_t kStdiSelect = 0x08;            // 0x86 bit 3
constexpr uint8_t kInputReset = 0x80;            // 0x0F written before an input table
constexpr uint32_t kInputResetMs = 40;
constexpr TablePauses kAfterFirstRow{0, 1, 40};
constexpr uint8_t kLogTestRegisters[] = {R_08_CONTRAST, R_0A_BRIGHTNESS, R_0B_HUE};

// Measurement windows, bounds exclusive, tried in order.
struct Window {
  uint16_t bl_low, bl_high, lcf_low, lcf_high, fcl_low, fcl_high;
  uint8_t mode;
};
constexpr Window kWindows[] = {
    {14512, 14592, 236, 286, 1812, 1912, 0},   {14614, 14694, 287, 337, 2190, 2290, 1},
    {6051, 6151, 700, 800, 2187, 2287, 14},     {5033, 5133, 699, 799, 1814, 1914, 16},
    {8088, 8188, 512, 612, 2189, 2289, 31},     {6730, 6830, 512, 612, 1812, 1912, 33},
    {6730, 6830, 1075, 1175, 3678, 3778, 35},   {8087, 8187, 1075, 1175, 4424, 4524, 30},
    {8397, 8497, 1075, 1175, 4610, 4710, 37},
};

bool inside(uint32_t value, uint32_t low, uint32_t high) { return value > low && value < high; }

}  // namespace

uint8_t CAdv7181::s_test_value = 0;

CAdv7181::CAdv7181(IIC_Oper* iicOper, uint32_t routing) : CVideoDecoderChip(iicOper), m_RoutingVariant(routing) {
  m_WriteAddress = kWriteAddress;
  m_ReadAddress = kReadAddress;
}

CAdv7181::CAdv7181(CFpgaBase* fpga, CA7Iic* a7Iic, uint32_t channel, uint32_t /*ignored*/, uint32_t routing)
    : CVideoDecoderChip(fpga, a7Iic, nullptr, channel), m_RoutingVariant(routing) {
  m_WriteAddress = kWriteAddress;
  m_ReadAddress = kReadAddress;
}

uint32_t CAdv7181::WriteRow(uint8_t device, uint32_t reg, uint32_t value) {
  return WriteDeviceRegister(device, reg, value);
}

uint8_t CAdv7181::read(uint8_t reg, uint8_t preset) {
  uint32_t value = preset;
  ReadRegister(reg, &value);
  return static_cast<uint8_t>(value);
}

void CAdv7181::load(const uint8_t* table) { WritePairTable(*this, m_WriteAddress, table, kAfterFirstRow); }

void CAdv7181::load_routed(const uint8_t* table) {
  load(table);
  if (m_RoutingVariant != 0) ApplyAdcRouting();
}

uint32_t CAdv7181::ApplyAdcRouting() {
  write(R_C3_ADC_SWITCH_1, 0xC1);
  write(R_C4_ADC_SWITCH_2, 0xB2);
  return 1;
}

uint32_t CAdv7181::GetLockStatus() { return read(R_10_STATUS_1) & 1; }

uint32_t CAdv7181::GetHdLockStatus() { return read(R_12_STATUS_3) == 0x80 ? 1 : 0; }

void CAdv7181::SelectCvbsInput() {
  write(R_0F_POWER_MANAGEMENT, kInputReset);
  Sleep(kInputResetMs);
  load(kCompositeTable);
}

void CAdv7181::SelectYcInput() {
  write(R_0F_POWER_MANAGEMENT, kInputReset);
  Sleep(kInputResetMs);
  load(kSvideoTable);
}

void CAdv7181::SelectYuvInput() { load_routed(kComponentTable); }
void CAdv7181::SetMode720p60() { load_routed(k720p60Table); }
void CAdv7181::SetMode720p50() { load_routed(k720p50Table); }
void CAdv7181::SetMode720p30() { load_routed(k720p30Table); }
void CAdv7181::SetMode720p25() { load_routed(k720p25Table); }
void CAdv7181::SetMode1080i60() { load_routed(k1080i60Table); }
void CAdv7181::SetMode1080i50() { load_routed(k1080i50Table); }
void CAdv7181::SetMode1080p30() { load_routed(k1080p30Table); }
void CAdv7181::SetMode1080p25() { load_routed(k1080p25Table); }
void CAdv7181::SetMode1080p24() { load_routed(k1080p24Table); }

void CAdv7181::SetContrast(uint8_t value) { write(R_08_CONTRAST, value); }
void CAdv7181::SetBrightness(uint8_t value) { write(R_0A_BRIGHTNESS, value ^ 0x80); }
void CAdv7181::SetHue(uint8_t value) { write(R_0B_HUE, value ^ 0x80); }

void CAdv7181::SetSaturationEx(uint8_t value, uint32_t component) {
  if (component == 0) {
    write(R_E1_SATURATION_CB, value);
    write(R_E3_SATURATION_CB_2, value);
  } else if (component == 1) {
    write(R_E2_SATURATION_CR, value);
    write(R_E4_SATURATION_CR_2, value);
  }
}

uint32_t CAdv7181::SetVideoMode(uint32_t mode) {
  switch (mode) {
    case 0: SetModeNtsc(); break;
    case 1: SetModePal(); break;
    case 11: SetMode720p25(); break;
    case 12: case 13: SetMode720p30(); break;
    case 14: SetMode720p50(); break;
    case 15: case 16: SetMode720p60(); break;
    case 30: SetMode1080p25(); break;
    case 31: SetMode1080i50(); break;
    case 32: case 33: SetMode1080i60(); break;
    case 34: case 35: SetMode1080p30(); break;
    case 36: case 37: SetMode1080p24(); break;
    default: SetMode1080i50(); break;
  }
  return 1;
}

void CAdv7181::select_stdi() { write(R_86_STDI_CONTROL, read(R_86_STDI_CONTROL) | kStdiSelect); }

uint32_t CAdv7181::GetInputVideoMode(uint32_t* mode) {
  select_stdi();
  const uint32_t bl = (read(R_B1_STDI_BL_HIGH) & 0x3Fu) << 8 | read(R_B2_STDI_BL_LOW);
  const uint32_t lcf = (read(R_B3_STDI_LCF_HIGH) & 0x07u) << 8 | read(R_B4_STDI_LCF_LOW);
  const uint32_t fcl = (read(R_CA_STDI_FCL_HIGH) & 0x1Fu) << 8 | read(R_CB_STDI_FCL_LOW);
  for (const Window& w : kWindows) {
    if (inside(bl, w.bl_low, w.bl_high) && inside(lcf, w.lcf_low, w.lcf_high) && inside(fcl, w.fcl_low, w.fcl_high)) {
      *mode = w.mode;
      return 1;
    }
  }
  return 0;
}

uint32_t CAdv7181::GetInputStandard(uint32_t* mode) {
  if (GetLockStatus() == 0) return 0;
  select_stdi();
  const uint32_t standard = read(R_10_STATUS_1) >> 4 & 0x07;
  if (standard != 0 && standard != 4) return 0;
  *mode = standard == 0 ? 0 : 1;
  return 1;
}

uint32_t CAdv7181::RegTest() {
  CString message;
  message.Format("adv7181 Wr %x error!!", m_WriteAddress);
  const uint8_t kept = read(R_E8_TEST);
  uint32_t result = 1;
  for (int round = 0; round < 100 && result != 0; ++round) {
    for (uint8_t value : {uint8_t{0x55}, uint8_t{0xAA}}) {
      write(R_E8_TEST, value);
      if (read(R_E8_TEST, static_cast<uint8_t>(value ^ 0xFF)) != value) {
        AfxMessageBox(message);
        result = 0;
        break;
      }
    }
  }
  write(R_E8_TEST, kept);
  return result;
}

uint32_t CAdv7181::RegLogTest(uint32_t stopOnError, CString& text) {
  constexpr size_t kCount = sizeof kLogTestRegisters;
  uint8_t kept[kCount];
  for (size_t i = 0; i < kCount; ++i) kept[i] = read(kLogTestRegisters[i]);
  auto restore = [&] {
    for (size_t i = 0; i < kCount; ++i) write(kLogTestRegisters[i], kept[i]);
  };
  const uint8_t value = s_test_value;
  for (uint8_t reg : kLogTestRegisters) {
    write(reg, value);
    const uint8_t back = read(reg, 0xAA);
    if (back == value) {
      m_PassCount++;
      continue;
    }
    text.Format("%02d-%02d %02d:%02d:%02d 7181(0x42) 地址0x%x读取与写入不一致,读取值:0x%x, 写入值:0x%x！\n", 0, 0, 0, 0,
                0, reg, back, value);
    if (stopOnError != 0) {
      restore();
      return 0;
    }
  }
  restore();
  s_test_value++;
  if (m_PassCount >= kPassThreshold) {
    m_PassCount = 0;
    text.Format("%02d-%02d %02d:%02d:%02d ADV7181测试正确", 0, 0, 0, 0, 0);
  }
  return 1;
}

}  // namespace iosdk
