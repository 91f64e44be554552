// The pages' dialog templates.
#include "Plivexprops/resource.h"

namespace {

// Blocks typing only; the page can still set the text with SetDlgItemTextW.
constexpr DWORD kReadOnly = ES_READONLY;

// The last four numbers of a row are x, y, width and height. Labels and groups share IDC_STATIC
// because the page never addresses them, while the edits need their own ids. The edit texts here
// are starting values, which stay visible when the matching driver read fails.
const Win32DialogControl kDeviceInfoControls[] = {
    {IDC_STATIC, Win32ControlKind::kGroup, u"设备信息", 0, 7, 7, 294, 140},
    {IDC_STATIC, Win32ControlKind::kGroup, u"基本信息", 0, 14, 20, 140, 120},
    {IDC_STATIC, Win32ControlKind::kStatic, u"设备序列号:", 0, 20, 36, 50, 8},
    {IDC_DEVICE_SERIAL, Win32ControlKind::kEdit, u"00000000", kReadOnly, 72, 34, 76, 12},
    {IDC_STATIC, Win32ControlKind::kStatic, u"设备类型:", 0, 20, 58, 50, 8},
    {IDC_DEVICE_MODEL, Win32ControlKind::kEdit, u"", kReadOnly, 72, 56, 76, 12},
    {IDC_STATIC, Win32ControlKind::kStatic, u"通道索引号:", 0, 20, 80, 50, 8},
    {IDC_DEVICE_CHANNEL, Win32ControlKind::kEdit, u"0", kReadOnly, 72, 78, 76, 12},
    {IDC_STATIC, Win32ControlKind::kStatic, u"设备温度:", 0, 20, 102, 50, 8},
    {IDC_DEVICE_TEMPERATURE, Win32ControlKind::kEdit, u"", kReadOnly, 72, 100, 76, 12},
    {IDC_STATIC, Win32ControlKind::kGroup, u"版本", 0, 160, 20, 134, 120},
    {IDC_STATIC, Win32ControlKind::kStatic, u"设备版本号:", 0, 166, 36, 50, 8},
    {IDC_DEVICE_BOARD_VERSION, Win32ControlKind::kEdit, u"00000000", kReadOnly, 218, 34, 70, 12},
    {IDC_STATIC, Win32ControlKind::kStatic, u"固件版本号:", 0, 166, 58, 50, 8},
    {IDC_DEVICE_FPGA_VERSION, Win32ControlKind::kEdit, u"00000000", kReadOnly, 218, 56, 70, 12},
    {IDC_STATIC, Win32ControlKind::kStatic, u"驱动版本号:", 0, 166, 80, 50, 8},
    {IDC_DEVICE_DRIVER_VERSION, Win32ControlKind::kEdit, u"00000000", kReadOnly, 218, 78, 70, 12},
};

}  // namespace

// The outer group ends at 7 + 294 = 301 and 7 + 140 = 147, so 308 by 154 leaves a margin of 7 on
// each side. The control count comes from the array, so added rows are included.
const Win32DialogTemplate kPlivexpropsDialogs[] = {
    {IDD_DEVICE_INFO, 308, 154, u"MS Shell Dlg", 9, kDeviceInfoControls,
     sizeof kDeviceInfoControls / sizeof kDeviceInfoControls[0]},
};
const size_t kPlivexpropsDialogCount = sizeof kPlivexpropsDialogs / sizeof kPlivexpropsDialogs[0];
