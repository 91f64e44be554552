// Headless dialogs: template controls, text and list messages, and the notifications the dialog
// procedure gets for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Win32/win32.h"
#include "Platform/Win32/win32_sim.h"

namespace {

const Win32DialogControl kControls[] = {
    {IDC_STATIC, Win32ControlKind::kStatic, u"Label:", 0, 0, 0, 10, 10},
    {10, Win32ControlKind::kEdit, u"start", ES_READONLY, 0, 0, 10, 10},
    {11, Win32ControlKind::kComboBox, nullptr, WS_DISABLED, 0, 0, 10, 10},
    {12, Win32ControlKind::kCheckBox, u"Check", 0, 0, 0, 10, 10},
};
const Win32DialogTemplate kTemplates[] = {{7, 100, 50, u"MS Shell Dlg", 9, kControls, 4}};
int g_module_tag;
HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(&g_module_tag);

std::vector<std::pair<UINT, WPARAM>> g_messages;
INT_PTR record(HWND /*hwnd*/, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  g_messages.push_back({message, wParam});
  return 0;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    Win32RegisterDialogResources(kModule, kTemplates, 1);
    dialog_ = CreateDialogParamW(kModule, MAKEINTRESOURCEW(7), nullptr, record, 42);
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    if (dialog_) EXPECT_TRUE(DestroyWindow(dialog_));
    EXPECT_TRUE(win32sim::dialogs().empty());
    Win32RegisterDialogResources(kModule, nullptr, 0);
  }
  HWND dialog_ = nullptr;
};

TEST_F(DialogTest, BuiltFromTheTemplateWithInitDialogFirstAndDestroyLast) {
  EXPECT_EQ(CreateDialogParamW(kModule, MAKEINTRESOURCEW(8), nullptr, record, 0), nullptr);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].first, WM_INITDIALOG);
  std::vector<win32sim::ControlState> controls = win32sim::controls(dialog_);
  ASSERT_EQ(controls.size(), 4u);
  EXPECT_EQ(win32sim::narrow(controls[1].text), "start");
  EXPECT_TRUE(controls[1].read_only);
  EXPECT_FALSE(controls[2].enabled);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, 11)));
  EXPECT_EQ(GetDlgItem(dialog_, 99), nullptr);
  LONG cx = 0, cy = 0;
  EXPECT_TRUE(Win32DialogSize(kModule, 7, &cx, &cy));
  EXPECT_EQ(cx, 100);
  EXPECT_EQ(cy, 50);
  HWND edit = GetDlgItem(dialog_, 10);
  ASSERT_TRUE(DestroyWindow(dialog_));
  dialog_ = nullptr;
  EXPECT_EQ(g_messages.back().first, WM_DESTROY);
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_FALSE(SetDlgItemTextW(nullptr, 10, u"x"));
}

TEST_F(DialogTest, EditTextSendsChangeOthersSendNothing) {
  g_messages.clear();
  EXPECT_TRUE(SetDlgItemTextW(dialog_, 10, u"温度"));
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].first, WM_COMMAND);
  EXPECT_EQ(g_messages[0].second, MAKEWPARAM(10, EN_CHANGE));
  WCHAR buffer[3];
  EXPECT_EQ(GetDlgItemTextW(dialog_, 10, buffer, 3), 2u);
  EXPECT_EQ(std::u16string(buffer), u"温度");
  EXPECT_EQ(GetDlgItemTextW(dialog_, 10, buffer, 2), 1u);  // truncated, null-terminated
  EXPECT_EQ(std::u16string(buffer), u"温");
  EXPECT_TRUE(SetDlgItemTextA(dialog_, 12, "Grabix \xE2\x84\x83"));
  win32sim::ControlState check;
  ASSERT_TRUE(win32sim::control(dialog_, 12, &check));
  EXPECT_EQ(check.text, u"Grabix ℃");
  SendDlgItemMessageW(dialog_, 12, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendDlgItemMessageW(dialog_, 12, BM_GETCHECK, 0, 0), BST_CHECKED);
  SendDlgItemMessageW(dialog_, 11, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a"));
  SendDlgItemMessageW(dialog_, 11, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(g_messages.size(), 1u);
}

TEST_F(DialogTest, ComboListAndSelection) {
  auto send = [&](UINT m, WPARAM w, LPARAM l = 0) { return SendDlgItemMessageW(dialog_, 11, m, w, l); };
  EXPECT_EQ(send(CB_GETCURSEL, 0), CB_ERR);
  EXPECT_EQ(send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"SDI")), 0);
  EXPECT_EQ(send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"HDMI")), 1);
  EXPECT_EQ(send(CB_SETITEMDATA, 1, 128), 0);
  EXPECT_EQ(send(CB_GETITEMDATA, 1), 128);
  EXPECT_EQ(send(CB_SETCURSEL, 1), 1);
  EXPECT_EQ(send(CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"Internal")), 0);
  EXPECT_EQ(send(CB_GETCURSEL, 0), 2);  // the selected item moved down
  EXPECT_EQ(send(CB_GETLBTEXTLEN, 2), 4);
  WCHAR item[5];
  EXPECT_EQ(send(CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item)), 4);
  EXPECT_EQ(std::u16string(item), u"HDMI");
  EXPECT_EQ(send(CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(item)), CB_ERR);
  EXPECT_EQ(send(CB_SETCURSEL, 5), CB_ERR);
  EXPECT_EQ(send(CB_GETCURSEL, 0), CB_ERR);
  EXPECT_EQ(send(CB_GETCOUNT, 0), 3);
  EXPECT_EQ(send(CB_RESETCONTENT, 0), 0);
  EXPECT_EQ(send(CB_GETCOUNT, 0), 0);
}

}  // namespace
