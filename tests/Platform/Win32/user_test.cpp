// The user's side of the headless dialogs and the message loop on the kernel clock: user actions
// and their notifications, up-down / track-bar / progress state, thread timers, posted messages,
// message boxes, the open-file dialog, in-memory files and threads known to the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Win32/win32.h"
#include "Platform/Win32/win32_sim.h"
#include "tests/support/kernel_fixture.h"

namespace {

const Win32DialogControl kControls[] = {
    {20, Win32ControlKind::kComboBox, nullptr, 0, 0, 0, 10, 10},
    {21, Win32ControlKind::kEdit, u"10", 0, 0, 0, 10, 10},
    {22, Win32ControlKind::kUpDown, nullptr, 0, 0, 0, 10, 10},
    {23, Win32ControlKind::kCheckBox, u"Auto", 0, 0, 0, 10, 10},
    {24, Win32ControlKind::kTrackBar, nullptr, 0, 0, 0, 10, 10},
    {25, Win32ControlKind::kProgress, nullptr, 0, 0, 0, 10, 10},
    {26, Win32ControlKind::kButton, u"Test", 0, 0, 0, 10, 10},
    {27, Win32ControlKind::kEdit, u"", ES_READONLY, 0, 0, 10, 10},
};
const Win32DialogTemplate kTemplates[] = {{9, 100, 50, u"MS Shell Dlg", 9, kControls, 8}};
int g_module_tag;
HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(&g_module_tag);

struct Message {
  UINT message;
  int id;
  UINT code;
  int pos = 0;
  int delta = 0;
  int check = 0;
};
std::vector<Message> g_messages;
INT_PTR g_answer = 0;

INT_PTR record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    int id = LOWORD(wParam);
    g_messages.push_back({message, id, HIWORD(wParam), 0, 0, (int)IsDlgButtonChecked(hwnd, id)});
  } else if (message == WM_NOTIFY) {
    const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
    Message m{message, (int)h->idFrom, h->code};
    if (h->code == UDN_DELTAPOS) {
      m.pos = reinterpret_cast<const NMUPDOWN*>(lParam)->iPos;
      m.delta = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
    }
    m.check = (int)IsDlgButtonChecked(hwnd, (int)h->idFrom);
    g_messages.push_back(m);
    return h->code == UDN_DELTAPOS ? g_answer : 0;
  } else if (message >= WM_APP) {
    g_messages.push_back({message, (int)wParam, 0});
  }
  return 0;
}

class UserTest : public KernelTest {
 protected:
  void SetUp() override {
    g_messages.clear();
    g_answer = 0;
    win32sim::reset_user();
    Win32RegisterDialogResources(kModule, kTemplates, 1);
    dialog_ = CreateDialogParamW(kModule, MAKEINTRESOURCEW(9), nullptr, record, 0);
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    if (dialog_) EXPECT_TRUE(DestroyWindow(dialog_));
    Win32RegisterDialogResources(kModule, nullptr, 0);
    EXPECT_EQ(win32sim::open_file_handles(), 0u);
    win32sim::reset_user();
    KernelTest::TearDown();
  }
  win32sim::ControlState state(int id) {
    win32sim::ControlState s;
    EXPECT_TRUE(win32sim::control(dialog_, id, &s));
    return s;
  }
  HWND dialog_ = nullptr;
};

TEST_F(UserTest, UserActionsSendWhatTheInputSends) {
  SendDlgItemMessageW(dialog_, 20, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a"));
  SendDlgItemMessageW(dialog_, 20, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"b"));
  g_messages.clear();
  EXPECT_TRUE(win32sim::choose(dialog_, 20, 1));
  EXPECT_FALSE(win32sim::choose(dialog_, 20, 2));
  EXPECT_TRUE(win32sim::type_text(dialog_, 21, u"12"));
  EXPECT_FALSE(win32sim::type_text(dialog_, 27, u"x"));  // read-only
  EXPECT_TRUE(win32sim::click(dialog_, 23));
  EXPECT_TRUE(win32sim::click(dialog_, 26));
  ASSERT_EQ(g_messages.size(), 5u);
  EXPECT_EQ(g_messages[0].code, (UINT)CBN_SELCHANGE);
  EXPECT_EQ(state(20).selection, 1);
  EXPECT_EQ(g_messages[1].code, (UINT)EN_CHANGE);
  EXPECT_EQ(state(21).text, u"12");
  // The check box has its new state in both its notifications.
  EXPECT_EQ(g_messages[2].message, (UINT)WM_COMMAND);
  EXPECT_EQ(g_messages[2].code, (UINT)BN_CLICKED);
  EXPECT_EQ(g_messages[2].check, BST_CHECKED);
  EXPECT_EQ(g_messages[3].message, (UINT)WM_NOTIFY);
  EXPECT_EQ(g_messages[3].id, 23);
  EXPECT_EQ(g_messages[3].check, BST_CHECKED);
  EXPECT_EQ(g_messages[4].id, 26);
  EXPECT_EQ(g_messages[4].code, (UINT)BN_CLICKED);

  // Disabled or hidden controls refuse.
  g_messages.clear();
  EnableWindow(GetDlgItem(dialog_, 23), FALSE);
  ShowWindow(GetDlgItem(dialog_, 26), SW_HIDE);
  EXPECT_FALSE(win32sim::click(dialog_, 23));
  EXPECT_FALSE(win32sim::click(dialog_, 26));
  EXPECT_FALSE(win32sim::click(dialog_, 99));
  EXPECT_EQ(state(23).check, BST_CHECKED);
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(UserTest, UpDownTrackBarAndProgressKeepRangeAndPosition) {
  HWND updown = GetDlgItem(dialog_, 22);
  SendMessageW(updown, UDM_SETRANGE32, 0, 1080);
  SendMessageW(updown, UDM_SETPOS32, 0, 10);
  EXPECT_EQ(SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog_, 21)), 0), 0);
  EXPECT_EQ(state(22).buddy, 21);
  int low = -1, high = -1;
  SendMessageW(updown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 1080);
  g_messages.clear();
  EXPECT_TRUE(win32sim::spin(dialog_, 22, +1));
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].code, UDN_DELTAPOS);
  EXPECT_EQ(g_messages[0].pos, 10);
  EXPECT_EQ(g_messages[0].delta, 1);
  EXPECT_EQ(SendMessageW(updown, UDM_GETPOS32, 0, 0), 11);
  EXPECT_EQ(state(21).text, u"10");  // the buddy's text is the dialog's business
  g_answer = 1;                       // the dialog keeps the position
  EXPECT_TRUE(win32sim::spin(dialog_, 22, -1));
  EXPECT_EQ(SendMessageW(updown, UDM_GETPOS32, 0, 0), 11);

  SendDlgItemMessageW(dialog_, 24, TBM_SETRANGE, TRUE, MAKELPARAM(0, 39));
  SendDlgItemMessageW(dialog_, 24, TBM_SETPOS, TRUE, 50);
  EXPECT_EQ(SendDlgItemMessageW(dialog_, 24, TBM_GETPOS, 0, 0), 39);
  g_messages.clear();
  EXPECT_TRUE(win32sim::move_track(dialog_, 24, 17));
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].message, (UINT)WM_NOTIFY);
  EXPECT_EQ(state(24).position, 17);

  SendDlgItemMessageW(dialog_, 25, PBM_SETRANGE, 0, MAKELPARAM(0, 20));
  SendDlgItemMessageW(dialog_, 25, PBM_SETPOS, 8, 0);
  EXPECT_EQ(state(25).range_max, 20);
  EXPECT_EQ(SendDlgItemMessageW(dialog_, 25, PBM_GETPOS, 0, 0), 8);
}

std::vector<std::pair<UINT_PTR, int64_t>> g_ticks;
void on_timer(HWND /*hwnd*/, UINT message, UINT_PTR id, DWORD /*time*/) {
  EXPECT_EQ(message, (UINT)WM_TIMER);
  g_ticks.push_back({id, kernelsim::now()});
}

TEST_F(UserTest, ThreadTimersFireWhileThePumpWaitsWithoutBacklog) {
  g_ticks.clear();
  int64_t t0 = kernelsim::now();
  UINT_PTR a = SetTimer(nullptr, 101, 2000, on_timer);
  UINT_PTR b = SetTimer(nullptr, 101, 2000, on_timer);
  ASSERT_NE(a, 0u);
  EXPECT_NE(a, b);  // a new id each time
  EXPECT_TRUE(KillTimer(nullptr, b));
  EXPECT_FALSE(KillTimer(nullptr, b));
  win32sim::pump_for(1999);
  EXPECT_TRUE(g_ticks.empty());
  win32sim::pump_for(1);
  ASSERT_EQ(g_ticks.size(), 1u);
  EXPECT_EQ(g_ticks[0].second - t0, 2000LL * 10000);
  // A loop that comes late gets one message, then the period again.
  kernelsim::advance_ms(5000);
  win32sim::pump_for(0);
  EXPECT_EQ(g_ticks.size(), 2u);
  win32sim::pump_for(1000);
  EXPECT_EQ(g_ticks.size(), 3u);
  EXPECT_TRUE(KillTimer(nullptr, a));
  win32sim::pump_for(10000);
  EXPECT_EQ(g_ticks.size(), 3u);
  EXPECT_EQ(win32sim::live_timers(), 0u);
}

struct Reader {
  HWND dialog;
  std::atomic<bool> run{true};
  int steps = 0;
};

DWORD reader_main(LPVOID p) {
  Reader* r = static_cast<Reader*>(p);
  while (r->run) {
    Sleep(100);
    r->steps++;
    PostMessageW(r->dialog, WM_APP, (WPARAM)r->steps, 0);
  }
  return 0;
}

TEST_F(UserTest, ThreadsSleepOnTheClockAndPostToTheDialog) {
  Reader r{dialog_};
  HANDLE thread = CreateThread(nullptr, 0, reader_main, &r, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  int64_t t0 = kernelsim::now();
  win32sim::pump_for(1000);
  EXPECT_EQ(kernelsim::now() - t0, 1000LL * 10000);
  EXPECT_EQ(g_messages.size(), 10u);
  for (size_t i = 0; i < g_messages.size(); i++) EXPECT_EQ(g_messages[i].id, (int)i + 1);
  r.run = false;
  t0 = kernelsim::now();
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_LE(kernelsim::now() - t0, 100LL * 10000);
  EXPECT_TRUE(CloseHandle(thread));
  // Posts to a window that is gone are dropped.
  EXPECT_TRUE(PostMessageW(dialog_, WM_APP, 99, 0));
  ASSERT_TRUE(DestroyWindow(dialog_));
  dialog_ = nullptr;
  size_t before = g_messages.size();
  win32sim::pump();
  EXPECT_EQ(g_messages.size(), before);
}

TEST_F(UserTest, FilesAreReadOnlyInMemoryAndCounted) {
  win32sim::add_file(u"C:\\fw\\image.bin", std::vector<uint8_t>(20, 0xA5));
  EXPECT_EQ(CreateFileW(u"C:\\fw\\none.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileW(u"C:\\fw\\image.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  std::u16string longPath = u"C:\\" + std::u16string(260, u'a');
  win32sim::add_file(longPath, {1});
  EXPECT_EQ(CreateFileW(longPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  HANDLE f = CreateFileW(u"C:\\fw\\image.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(win32sim::open_file_handles(), 1u);
  EXPECT_EQ(GetFileSize(f, nullptr), 20u);
  uint8_t buffer[8];
  DWORD got = 0;
  for (DWORD expect : {8u, 8u, 4u, 0u}) {
    ASSERT_TRUE(ReadFile(f, buffer, 8, &got, nullptr));
    EXPECT_EQ(got, expect);
  }
  EXPECT_EQ(buffer[3], 0xA5);
  EXPECT_TRUE(CloseHandle(f));
  EXPECT_FALSE(ReadFile(f, buffer, 8, &got, nullptr));
  std::vector<win32sim::FileRead> reads = win32sim::file_reads();
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[2].offset, 16u);
  EXPECT_EQ(reads[2].length, 4u);
}

TEST_F(UserTest, MessageBoxesAndOpenFileDialogsAreRecordedAndScripted) {
  EXPECT_EQ(MessageBoxW(nullptr, u"固件升级未完成!", nullptr, MB_OK), IDOK);
  ASSERT_EQ(win32sim::message_boxes().size(), 1u);
  EXPECT_EQ(win32sim::message_boxes()[0].text, u"固件升级未完成!");
  EXPECT_TRUE(win32sim::message_boxes()[0].caption.empty());

  WCHAR path[260] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = u"所有文件(*.*)\0*.*\0";
  ofn.lpstrFile = path;
  ofn.nMaxFile = 260;
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));  // nothing scripted: the user cancels
  win32sim::script_open_file(u"C:\\fw\\image.bin");
  win32sim::script_open_file(u"C:\\" + std::u16string(300, u'a'));
  EXPECT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(path), u"C:\\fw\\image.bin");
  EXPECT_FALSE(GetOpenFileNameW(&ofn));  // does not fit
  std::vector<win32sim::OpenFileRequest> requests = win32sim::open_file_requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].filter, u"所有文件(*.*)|*.*");
  EXPECT_EQ(requests[0].flags, 0x81800u);
  EXPECT_EQ(requests[0].max_file, 260u);
  OutputDebugStringW(u"line");
  EXPECT_EQ(win32sim::debug_strings().back(), u"line");
}

}  // namespace
