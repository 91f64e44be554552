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

// The module's string table (language 2052).
extern const Win32StringResource kPlivexpropsStrings[];
extern const size_t kPlivexpropsStringCount;
