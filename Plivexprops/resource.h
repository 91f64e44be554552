// Resource ids of the plug-in: the pages' dialog templates and title strings.
#pragma once

#include <cstddef>

#include "Platform/Win32/win32.h"

#define IDD_DEVICE_INFO 101
#define IDD_SYSTEM_SET 104
#define IDD_ADVANCED_SET 105

#define IDS_DEVICE_INFO 102
#define IDS_SYSTEM_SET 103
#define IDS_ADVANCED_SET 104

// Device information page (dialog 101).
#define IDC_DEVICE_SERIAL 1002
#define IDC_DEVICE_MODEL 1003
#define IDC_DEVICE_BOARD_VERSION 1004
#define IDC_DEVICE_FPGA_VERSION 1005
#define IDC_DEVICE_DRIVER_VERSION 1006
#define IDC_DEVICE_TEMPERATURE 1007
#define IDC_DEVICE_CHANNEL 1013

// System settings page (dialog 104).
#define IDC_SYS_LEFT 1001
#define IDC_SYS_TOP 1002
#define IDC_SYS_SYNC_SOURCE 1003
#define IDC_SYS_STANDARD 1004
#define IDC_SYS_SYNC_STATE 1005
#define IDC_SYS_VIDEO_SOURCE 1006
#define IDC_SYS_VIDEO_STATE 1007
#define IDC_SYS_AUDIO_SOURCE 1008
#define IDC_SYS_DEINTERLACE 1009
#define IDC_SYS_FLIP 1010
#define IDC_SYS_AUTO_SELECT 1011
#define IDC_SYS_RIGHT 1012
#define IDC_SYS_BOTTOM 1013
#define IDC_SYS_COLOR_RANGE 1014
#define IDC_SYS_COLOR_SPACE 1015
#define IDC_SYS_EQ_TYPE 1016
#define IDC_SYS_SPIN_LEFT 1017
#define IDC_SYS_SPIN_TOP 1018
#define IDC_SYS_SPIN_RIGHT 1019
#define IDC_SYS_SPIN_BOTTOM 1020
#define IDC_SYS_EQ_VALUE 1031
#define IDC_SYS_EQ_TEXT 1032

// Advanced settings page (dialog 105).
#define IDC_ADV_FIRMWARE_PATH 1001
#define IDC_ADV_TEST_DEVICE 1002
#define IDC_ADV_TEST_REGISTER 1003
#define IDC_ADV_TEST_VALUE 1004
#define IDC_ADV_TEST_RESULT 1005
#define IDC_ADV_AUDIO_DELAY 1006
#define IDC_ADV_START 1009
#define IDC_ADV_BROWSE 1011
#define IDC_ADV_PROGRESS 1024
#define IDC_ADV_CAP_FORMAT 1025
#define IDC_ADV_CAP_SIZE 1026
#define IDC_ADV_LINK 1027
#define IDC_ADV_CAP_RATE 1028
#define IDC_ADV_TEST 1029
#define IDC_ADV_PRE_FORMAT 1032
#define IDC_ADV_PRE_SIZE 1033
#define IDC_ADV_PRE_RATE 1034
#define IDC_ADV_CAP_CURRENT 1035
#define IDC_ADV_PRE_CURRENT 1036
#define IDC_ADV_DDC 1038
#define IDC_ADV_AUTO_DROP 1039
#define IDC_ADV_TEST_SELECTOR 1089

// The module's dialog templates.
extern const Win32DialogTemplate kPlivexpropsDialogs[];
extern const size_t kPlivexpropsDialogCount;

// The module's string table (language 2052).
extern const Win32StringResource kPlivexpropsStrings[];
extern const size_t kPlivexpropsStringCount;
