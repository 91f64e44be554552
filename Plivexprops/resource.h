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

// The module's dialog templates.
extern const Win32DialogTemplate kPlivexpropsDialogs[];
extern const size_t kPlivexpropsDialogCount;

// The module's string table (language 2052).
extern const Win32StringResource kPlivexpropsStrings[];
extern const size_t kPlivexpropsStringCount;
