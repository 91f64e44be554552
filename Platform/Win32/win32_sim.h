// Controls of the Win32 stand-in for tests and the host program: the registry hive (one per
// process), its open handles, injected access failures and the hive as a .reg text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Win32/win32.h"

namespace win32sim {

// Empties the hive and forgets injected failures; keeps the keys a fresh system has:
// HKEY_CLASSES_ROOT\CLSID and HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\{MediaSets,
// MediaInterfaces}. Open handles are invalidated.
void reset_registry();

// Handles opened or created and not yet closed.
size_t open_handles();

enum class RegOp { kCreate, kOpen, kSetValue, kDelete };
// Makes operation `op` on the key `path` ("HKEY_LOCAL_MACHINE\\System\\...", any case) fail with
// ERROR_ACCESS_DENIED, every time until cleared. kCreate covers creating or opening it through
// RegCreateKeyExW; kDelete covers RegDeleteKeyW and RegDeleteTreeW of that key.
void deny_access(const std::string& path, RegOp op);
void clear_denials();

// The hive (or the part below `root`, a key path) as a .reg file: keys in case-insensitive order,
// each with its values, REG_SZ as text, other types as hex.
std::string export_reg(const std::string& root = "");

// Key exists (path as for deny_access).
bool key_exists(const std::string& path);
// Subkey names of `path`, in case-insensitive order.
std::vector<std::string> subkeys(const std::string& path);
struct RegValue {
  bool found = false;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};
// Value `name` ("" for the default value) of the key `path`.
RegValue value(const std::string& path, const std::string& name);

// UTF-8 <-> 16-bit strings.
std::u16string widen(const std::string& s);
std::string narrow(const std::u16string& s);

}  // namespace win32sim

namespace win32sim {

// What happened to loaded modules, in order: the application object's construction and
// destruction ("CWinApp constructed", "CWinApp destroyed") and the DLL entry's notifications
// ("process attach", "process detach"). Cleared by clear_module_events().
void note_module_event(const std::string& event);
std::vector<std::string> module_events();
void clear_module_events();

}  // namespace win32sim

namespace win32sim {

// A control of a live dialog as the user sees it.
struct ControlState {
  int id = 0;
  Win32ControlKind kind = Win32ControlKind::kStatic;
  std::u16string text;
  std::vector<std::u16string> items;
  int selection = -1;
  int check = 0;
  bool enabled = true;
  bool visible = true;
  bool read_only = false;
  // Up-down, track bar and progress bar: range and position; up-down: its buddy's id (0: none).
  int range_min = 0;
  int range_max = 0;
  int position = 0;
  int buddy = 0;
};

// Dialogs alive now, oldest first.
std::vector<HWND> dialogs();
// The dialog's controls in template order.
std::vector<ControlState> controls(HWND dialog);
// Control `id` of the dialog; false when it has none.
bool control(HWND dialog, int id, ControlState* state);

}  // namespace win32sim

namespace win32sim {

// User actions on a live dialog, delivered as the platform does; each refuses (false) a control
// that is missing, hidden or disabled, or of another kind.
// Combo box: selects `index` and sends CBN_SELCHANGE.
bool choose(HWND dialog, int id, int index);
// Edit (not read-only): replaces the text, which sends EN_CHANGE.
bool type_text(HWND dialog, int id, const std::u16string& text);
// Button: BN_CLICKED. Check box: toggles the check, sends BN_CLICKED, then (repainted) WM_NOTIFY.
bool click(HWND dialog, int id);
// Up-down arrow (+1 / -1): WM_NOTIFY UDN_DELTAPOS with the position and the step; unless the
// dialog answers non-zero the position moves within the range. The buddy's text is not touched.
bool spin(HWND dialog, int id, int delta);
// Track bar: moves the thumb to `position` (within the range), then WM_NOTIFY.
bool move_track(HWND dialog, int id, int position);

// The calling thread's message loop: for `ms` of the kernel stand-in's clock, waiting as an
// outside thread, dispatches posted messages and due timers in time order.
void pump_for(uint32_t ms);
// Dispatches the calling thread's posted messages now.
void pump();
// Live timers (all threads).
size_t live_timers();

// Message boxes shown, oldest first.
struct MessageBoxRecord {
  HWND owner;
  std::u16string text;
  std::u16string caption;  // empty: the system's default
  UINT type;
};
std::vector<MessageBoxRecord> message_boxes();
void clear_message_boxes();

// Open-file dialogs: each call takes the next scripted answer (a path, or nullopt-like "" to
// cancel) and records the request.
void script_open_file(const std::u16string& path);
struct OpenFileRequest {
  HWND owner;
  std::u16string filter;  // pairs separated by '|'
  std::u16string initial_dir;
  DWORD max_file;
  DWORD flags;
};
std::vector<OpenFileRequest> open_file_requests();

std::vector<std::u16string> debug_strings();

// In-memory files.
void add_file(const std::u16string& path, const std::vector<uint8_t>& data);
void clear_files();
// File handles not yet closed.
size_t open_file_handles();
struct FileRead {
  std::u16string path;
  uint32_t offset;
  uint32_t length;  // bytes got
};
std::vector<FileRead> file_reads();

// Resets message boxes, scripted answers, debug strings, files, reads and posted messages.
void reset_user();

}  // namespace win32sim
