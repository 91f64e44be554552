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
};

// Dialogs alive now, oldest first.
std::vector<HWND> dialogs();
// The dialog's controls in template order.
std::vector<ControlState> controls(HWND dialog);
// Control `id` of the dialog; false when it has none.
bool control(HWND dialog, int id, ControlState* state);

}  // namespace win32sim
