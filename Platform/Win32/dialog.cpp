// Headless windows: dialogs built from a module's templates, their controls' state and the
// messages that read and change it. Notifications go to the dialog procedure as on the platform:
// an edit's new text sends EN_CHANGE; CB_SETCURSEL, BM_SETCHECK and the range and position
// messages send nothing. User actions (win32sim::choose, click, ...) send what the user's input
// sends.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Win32/win32.h"
#include "Platform/Win32/win32_sim.h"

struct HWND__ {
  HWND__* parent = nullptr;  // the dialog of a control
  int id = 0;
  Win32ControlKind kind = Win32ControlKind::kStatic;
  DWORD style = 0;
  std::u16string text;
  std::vector<std::u16string> items;
  std::vector<LPARAM> item_data;
  int selection = -1;
  int check = 0;
  bool enabled = true;
  bool visible = true;
  int range_min = 0;
  int range_max = 0;
  int position = 0;
  HWND__* buddy = nullptr;
  // Dialog only.
  DLGPROC proc = nullptr;
  intptr_t user = 0;
  std::vector<std::unique_ptr<HWND__>> controls;
};

namespace {

struct Windows {
  std::mutex lock;
  std::map<HINSTANCE, std::pair<const Win32DialogTemplate*, size_t>> templates;
  std::vector<HWND> dialogs;  // alive, oldest first
};

Windows& windows() {
  static Windows* w = new Windows;
  return *w;
}

bool alive(HWND hwnd) {
  if (!hwnd) return false;
  Windows& w = windows();
  std::lock_guard<std::mutex> g(w.lock);
  for (HWND d : w.dialogs) {
    if (d == hwnd) return true;
    for (auto& c : d->controls)
      if (c.get() == hwnd) return true;
  }
  return false;
}

HWND dialog_of(HWND hwnd) { return hwnd->parent ? hwnd->parent : hwnd; }

INT_PTR notify(HWND control, UINT code) {
  HWND dialog = control->parent;
  if (!dialog || !dialog->proc) return 0;
  return dialog->proc(dialog, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control));
}

bool is_edit(HWND hwnd) { return hwnd->parent && hwnd->kind == Win32ControlKind::kEdit; }

LRESULT copy_out(const std::u16string& s, WCHAR* out, size_t max) {
  if (!out || !max) return 0;
  size_t n = std::min(s.size(), max - 1);
  std::memcpy(out, s.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return (LRESULT)n;
}

LRESULT combo_message(HWND c, UINT message, WPARAM wParam, LPARAM lParam) {
  int count = (int)c->items.size();
  switch (message) {
    case CB_ADDSTRING:
      if (!lParam) return CB_ERR;
      c->items.emplace_back(reinterpret_cast<LPCWSTR>(lParam));
      c->item_data.push_back(0);
      return count;
    case CB_INSERTSTRING: {
      if (!lParam) return CB_ERR;
      int at = (int)wParam == -1 ? count : (int)wParam;
      if (at < 0 || at > count) return CB_ERR;
      c->items.insert(c->items.begin() + at, reinterpret_cast<LPCWSTR>(lParam));
      c->item_data.insert(c->item_data.begin() + at, 0);
      if (c->selection >= at) c->selection++;
      return at;
    }
    case CB_DELETESTRING: {
      int at = (int)wParam;
      if (at < 0 || at >= count) return CB_ERR;
      c->items.erase(c->items.begin() + at);
      c->item_data.erase(c->item_data.begin() + at);
      if (c->selection == at)
        c->selection = -1;
      else if (c->selection > at)
        c->selection--;
      return count - 1;
    }
    case CB_RESETCONTENT:
      c->items.clear();
      c->item_data.clear();
      c->selection = -1;
      return 0;
    case CB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
      return c->selection;
    case CB_SETCURSEL: {
      int at = (int)wParam;
      // An index out of range clears the selection and reports CB_ERR.
      c->selection = at >= 0 && at < count ? at : -1;
      return at >= 0 && at < count ? at : CB_ERR;
    }
    case CB_GETLBTEXTLEN: {
      int at = (int)wParam;
      return at >= 0 && at < count ? (LRESULT)c->items[at].size() : CB_ERR;
    }
    case CB_GETLBTEXT: {
      int at = (int)wParam;
      if (at < 0 || at >= count || !lParam) return CB_ERR;
      // The caller's buffer holds the item: its size is CB_GETLBTEXTLEN + 1, as on the platform.
      WCHAR* out = reinterpret_cast<WCHAR*>(lParam);
      std::memcpy(out, c->items[at].data(), c->items[at].size() * sizeof(WCHAR));
      out[c->items[at].size()] = 0;
      return (LRESULT)c->items[at].size();
    }
    case CB_GETITEMDATA: {
      int at = (int)wParam;
      return at >= 0 && at < count ? c->item_data[at] : CB_ERR;
    }
    case CB_SETITEMDATA: {
      int at = (int)wParam;
      if (at < 0 || at >= count) return CB_ERR;
      c->item_data[at] = lParam;
      return 0;
    }
    default:
      return 0;
  }
}

LRESULT range_message(HWND c, UINT message, WPARAM wParam, LPARAM lParam) {
  auto clamp = [c](int v) { return std::max(c->range_min, std::min(c->range_max, v)); };
  switch (c->kind) {
    case Win32ControlKind::kUpDown:
      switch (message) {
        case UDM_SETRANGE32:
          c->range_min = (int)wParam;
          c->range_max = (int)lParam;
          return 0;
        case UDM_GETRANGE32:
          if (wParam) *reinterpret_cast<int*>(wParam) = c->range_min;
          if (lParam) *reinterpret_cast<int*>(lParam) = c->range_max;
          return 0;
        case UDM_SETPOS32: {
          int old = c->position;
          c->position = clamp((int)lParam);
          return old;
        }
        case UDM_GETPOS32:
          return c->position;
        case UDM_SETBUDDY: {
          HWND old = c->buddy;
          HWND b = reinterpret_cast<HWND>(wParam);
          c->buddy = b && b->parent == c->parent ? b : nullptr;
          return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY:
          return reinterpret_cast<LRESULT>(c->buddy);
        default:
          return 0;
      }
    case Win32ControlKind::kTrackBar:
      switch (message) {
        case TBM_GETPOS:
          return c->position;
        case TBM_GETRANGEMIN:
          return c->range_min;
        case TBM_GETRANGEMAX:
          return c->range_max;
        case TBM_SETPOS:
          c->position = clamp((int)lParam);
          return 0;
        case TBM_SETRANGE:
          c->range_min = (int)(short)LOWORD(lParam);
          c->range_max = (int)(short)HIWORD(lParam);
          c->position = clamp(c->position);
          return 0;
        case TBM_SETRANGEMIN:
          c->range_min = (int)lParam;
          c->position = clamp(c->position);
          return 0;
        case TBM_SETRANGEMAX:
          c->range_max = (int)lParam;
          c->position = clamp(c->position);
          return 0;
        default:
          return 0;
      }
    case Win32ControlKind::kProgress:
      switch (message) {
        case PBM_SETRANGE: {
          LRESULT old = MAKELPARAM(c->range_min, c->range_max);
          c->range_min = (int)LOWORD(lParam);
          c->range_max = (int)LOWORD((ULONG_PTR)lParam >> 16);
          c->position = clamp(c->position);
          return old;
        }
        case PBM_SETRANGE32: {
          LRESULT old = MAKELPARAM(c->range_min, c->range_max);
          c->range_min = (int)wParam;
          c->range_max = (int)lParam;
          c->position = clamp(c->position);
          return old;
        }
        case PBM_GETRANGE:
          return wParam ? c->range_min : c->range_max;
        case PBM_SETPOS: {
          int old = c->position;
          c->position = clamp((int)wParam);
          return old;
        }
        case PBM_GETPOS:
          return c->position;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

win32sim::ControlState state_of(const HWND__& c) {
  win32sim::ControlState s;
  s.id = c.id;
  s.kind = c.kind;
  s.text = c.text;
  s.items = c.items;
  s.selection = c.selection;
  s.check = c.check;
  s.enabled = c.enabled;
  s.visible = c.visible;
  s.read_only = (c.style & ES_READONLY) != 0;
  s.range_min = c.range_min;
  s.range_max = c.range_max;
  s.position = c.position;
  s.buddy = c.buddy ? c.buddy->id : 0;
  return s;
}

}  // namespace

extern "C" {

void Win32RegisterDialogResources(HINSTANCE instance, const Win32DialogTemplate* templates, size_t count) {
  Windows& w = windows();
  std::lock_guard<std::mutex> g(w.lock);
  if (templates)
    w.templates[instance] = {templates, count};
  else
    w.templates.erase(instance);
}

BOOL Win32DialogSize(HINSTANCE instance, int id, LONG* cx, LONG* cy) {
  Windows& w = windows();
  std::lock_guard<std::mutex> g(w.lock);
  auto it = w.templates.find(instance);
  if (it == w.templates.end()) return FALSE;
  for (size_t i = 0; i < it->second.second; i++)
    if (it->second.first[i].id == id) {
      if (cx) *cx = it->second.first[i].cx;
      if (cy) *cy = it->second.first[i].cy;
      return TRUE;
    }
  return FALSE;
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND /*parent*/, DLGPROC proc, LPARAM param) {
  const Win32DialogTemplate* found = nullptr;
  Windows& w = windows();
  {
    std::lock_guard<std::mutex> g(w.lock);
    auto it = w.templates.find(instance);
    int id = (int)(ULONG_PTR)name;
    if (it != w.templates.end())
      for (size_t i = 0; i < it->second.second; i++)
        if (it->second.first[i].id == id) found = &it->second.first[i];
  }
  if (!found) return nullptr;
  HWND dialog = new HWND__;
  dialog->parent = nullptr;
  dialog->id = found->id;
  dialog->proc = proc;
  for (size_t i = 0; i < found->count; i++) {
    const Win32DialogControl& t = found->controls[i];
    auto c = std::make_unique<HWND__>();
    c->parent = dialog;
    c->id = t.id;
    c->kind = t.kind;
    c->style = t.style;
    if (t.caption) c->text = t.caption;
    c->enabled = !(t.style & WS_DISABLED);
    dialog->controls.push_back(std::move(c));
  }
  {
    std::lock_guard<std::mutex> g(w.lock);
    w.dialogs.push_back(dialog);
  }
  if (proc) proc(dialog, WM_INITDIALOG, 0, param);
  return dialog;
}

BOOL DestroyWindow(HWND hwnd) {
  if (!alive(hwnd) || hwnd->parent) return FALSE;
  if (hwnd->proc) hwnd->proc(hwnd, WM_DESTROY, 0, 0);
  Windows& w = windows();
  {
    std::lock_guard<std::mutex> g(w.lock);
    w.dialogs.erase(std::remove(w.dialogs.begin(), w.dialogs.end(), hwnd), w.dialogs.end());
  }
  delete hwnd;
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return alive(hwnd) ? TRUE : FALSE; }

HWND GetDlgItem(HWND dialog, int id) {
  if (!alive(dialog) || dialog->parent) return nullptr;
  for (auto& c : dialog->controls)
    if (c->id == id) return c.get();
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) { return alive(hwnd) ? hwnd->id : 0; }

HWND GetParent(HWND hwnd) { return alive(hwnd) ? hwnd->parent : nullptr; }

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!alive(hwnd)) return 0;
  if (!hwnd->parent) return hwnd->proc ? hwnd->proc(hwnd, message, wParam, lParam) : 0;
  switch (message) {
    case WM_SETTEXT:
      hwnd->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      if (is_edit(hwnd)) notify(hwnd, EN_CHANGE);
      return TRUE;
    case WM_GETTEXT:
      return copy_out(hwnd->text, reinterpret_cast<WCHAR*>(lParam), (size_t)wParam);
    case WM_GETTEXTLENGTH:
      return (LRESULT)hwnd->text.size();
    case BM_GETCHECK:
      return hwnd->check;
    case BM_SETCHECK:
      hwnd->check = (int)wParam;
      return 0;
    default:
      if (hwnd->kind == Win32ControlKind::kComboBox) return combo_message(hwnd, message, wParam, lParam);
      return range_message(hwnd, message, wParam, lParam);
  }
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageW(c, message, wParam, lParam) : 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!alive(hwnd)) return FALSE;
  return (BOOL)SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextW(c, text) : FALSE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, const CHAR* text) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  std::u16string wide = win32sim::widen(text ? text : "");
  return SetWindowTextW(c, wide.c_str());
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int max) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    if (text && max > 0) text[0] = 0;
    return 0;
  }
  return (UINT)SendMessageW(c, WM_GETTEXT, (WPARAM)(max > 0 ? max : 0), reinterpret_cast<LPARAM>(text));
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  if (!alive(hwnd)) return FALSE;
  BOOL wasDisabled = !hwnd->enabled;
  hwnd->enabled = enable != FALSE;
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) { return alive(hwnd) && hwnd->enabled ? TRUE : FALSE; }

BOOL ShowWindow(HWND hwnd, int command) {
  if (!alive(hwnd)) return FALSE;
  BOOL wasVisible = hwnd->visible;
  hwnd->visible = command != SW_HIDE;
  return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
  return alive(hwnd) && hwnd->visible && (!hwnd->parent || hwnd->parent->visible) ? TRUE : FALSE;
}

intptr_t SetWindowLongPtrW(HWND hwnd, int index, intptr_t value) {
  if (!alive(hwnd) || index != DWLP_USER) return 0;
  HWND d = dialog_of(hwnd);
  intptr_t old = d->user;
  d->user = value;
  return old;
}

intptr_t GetWindowLongPtrW(HWND hwnd, int index) {
  if (!alive(hwnd) || index != DWLP_USER) return 0;
  return dialog_of(hwnd)->user;
}

UINT GetDlgItemTextA(HWND dialog, int id, CHAR* text, int max) {
  if (!text || max <= 0) return 0;
  text[0] = 0;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  std::string narrow = win32sim::narrow(c->text);
  size_t n = std::min(narrow.size(), (size_t)max - 1);
  std::memcpy(text, narrow.data(), n);
  text[n] = 0;
  return (UINT)n;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? (UINT)SendMessageW(c, BM_GETCHECK, 0, 0) : 0;
}

}  // extern "C"

namespace {

// A control the user can reach: alive, of `kind`, visible and enabled.
HWND reachable(HWND dialog, int id, Win32ControlKind kind) {
  HWND c = GetDlgItem(dialog, id);
  if (!c || c->kind != kind || !IsWindowVisible(c) || !c->enabled) return nullptr;
  return c;
}

LRESULT send_notify(HWND c, NMHDR* header) {
  HWND dialog = c->parent;
  if (!dialog->proc) return 0;
  return dialog->proc(dialog, WM_NOTIFY, (WPARAM)c->id, reinterpret_cast<LPARAM>(header));
}

}  // namespace

namespace win32sim {

bool choose(HWND dialog, int id, int index) {
  HWND c = reachable(dialog, id, Win32ControlKind::kComboBox);
  if (!c || index < 0 || index >= (int)c->items.size()) return false;
  c->selection = index;
  notify(c, CBN_SELCHANGE);
  return true;
}

bool type_text(HWND dialog, int id, const std::u16string& text) {
  HWND c = reachable(dialog, id, Win32ControlKind::kEdit);
  if (!c || (c->style & ES_READONLY)) return false;
  SendMessageW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  return true;
}

bool click(HWND dialog, int id) {
  HWND c = reachable(dialog, id, Win32ControlKind::kButton);
  if (!c) c = reachable(dialog, id, Win32ControlKind::kCheckBox);
  if (!c) return false;
  if (c->kind == Win32ControlKind::kCheckBox) c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  notify(c, BN_CLICKED);
  if (c->kind == Win32ControlKind::kCheckBox && IsWindow(c)) {
    NMHDR header{c, (UINT_PTR)c->id, NM_CUSTOMDRAW};
    send_notify(c, &header);
  }
  return true;
}

bool spin(HWND dialog, int id, int delta) {
  HWND c = reachable(dialog, id, Win32ControlKind::kUpDown);
  if (!c || (delta != 1 && delta != -1)) return false;
  NMUPDOWN nm{{c, (UINT_PTR)c->id, UDN_DELTAPOS}, c->position, delta};
  if (send_notify(c, &nm.hdr) == 0 && IsWindow(c))
    c->position = std::max(c->range_min, std::min(c->range_max, c->position + delta));
  return true;
}

bool move_track(HWND dialog, int id, int position) {
  HWND c = reachable(dialog, id, Win32ControlKind::kTrackBar);
  if (!c) return false;
  c->position = std::max(c->range_min, std::min(c->range_max, position));
  NMHDR header{c, (UINT_PTR)c->id, NM_CUSTOMDRAW};
  send_notify(c, &header);
  return true;
}


std::vector<HWND> dialogs() {
  Windows& w = windows();
  std::lock_guard<std::mutex> g(w.lock);
  return w.dialogs;
}

std::vector<ControlState> controls(HWND dialog) {
  std::vector<ControlState> out;
  if (!alive(dialog) || dialog->parent) return out;
  for (auto& c : dialog->controls) out.push_back(state_of(*c));
  return out;
}

bool control(HWND dialog, int id, ControlState* state) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return false;
  if (state) *state = state_of(*c);
  return true;
}

}  // namespace win32sim
