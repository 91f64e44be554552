#include "Plivexprops/resource.h"

const Win32StringResource kPlivexpropsStrings[] = {
    {IDS_DEVICE_INFO, u"设备信息"},
    {IDS_SYSTEM_SET, u"系统设置"},
    {IDS_ADVANCED_SET, u"高级设置"},
};
const size_t kPlivexpropsStringCount = sizeof kPlivexpropsStrings / sizeof kPlivexpropsStrings[0];
