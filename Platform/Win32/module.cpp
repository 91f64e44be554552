// Modules: file names through the dynamic loader, string resources registered by the module,
// and Sleep on the kernel stand-in's clock.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Win32/win32.h"
#include "Platform/Win32/win32_sim.h"

namespace {

struct StringTables {
  std::mutex lock;
  std::map<HINSTANCE, std::pair<const Win32StringResource*, size_t>> tables;
};

StringTables& string_tables() {
  static StringTables* t = new StringTables;
  return *t;
}

}  // namespace

extern "C" {

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (!fileName || !size) return 0;
  Dl_info info{};
  if (!module || !dladdr(reinterpret_cast<void*>(module), &info) || !info.dli_fname) return 0;
  char resolved[PATH_MAX];
  const char* path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
  std::u16string w = win32sim::widen(path);
  DWORD n = (DWORD)std::min<size_t>(w.size(), size - 1);
  std::memcpy(fileName, w.data(), n * sizeof(WCHAR));
  fileName[n] = 0;
  return n;
}

INT LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, INT max) {
  if (!buffer || max <= 0) return 0;
  StringTables& t = string_tables();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.tables.find(instance);
  if (it == t.tables.end()) return 0;
  for (size_t i = 0; i < it->second.second; i++) {
    const Win32StringResource& r = it->second.first[i];
    if (r.id != id) continue;
    std::u16string s(r.text);
    INT n = (INT)std::min<size_t>(s.size(), (size_t)max - 1);
    std::memcpy(buffer, s.data(), (size_t)n * sizeof(WCHAR));
    buffer[n] = 0;
    return n;
  }
  return 0;
}

void Win32RegisterStringResources(HINSTANCE instance, const Win32StringResource* strings, size_t count) {
  StringTables& t = string_tables();
  std::lock_guard<std::mutex> g(t.lock);
  if (strings)
    t.tables[instance] = {strings, count};
  else
    t.tables.erase(instance);
}

int MultiByteToWideChar(UINT /*codePage*/, DWORD /*flags*/, const CHAR* text, int length, LPWSTR out, int size) {
  if (!text || length == 0 || length < -1 || size < 0) return 0;
  std::string narrow = length == -1 ? std::string(text) : std::string(text, (size_t)length);
  std::u16string wide = win32sim::widen(narrow);
  if (length == -1) wide.push_back(0);
  if (size == 0) return (int)wide.size();
  if (!out || (int)wide.size() > size) return 0;
  std::memcpy(out, wide.data(), wide.size() * sizeof(WCHAR));
  return (int)wide.size();
}

void Sleep(DWORD milliseconds) {
  if (milliseconds) kernelsim::advance_ms(milliseconds);
}

}  // extern "C"

namespace win32sim {
namespace {

struct ModuleEvents {
  std::mutex lock;
  std::vector<std::string> events;
};

ModuleEvents& module_event_log() {
  static ModuleEvents* e = new ModuleEvents;
  return *e;
}

}  // namespace

void note_module_event(const std::string& event) {
  ModuleEvents& e = module_event_log();
  std::lock_guard<std::mutex> g(e.lock);
  e.events.push_back(event);
}

std::vector<std::string> module_events() {
  ModuleEvents& e = module_event_log();
  std::lock_guard<std::mutex> g(e.lock);
  return e.events;
}

void clear_module_events() {
  ModuleEvents& e = module_event_log();
  std::lock_guard<std::mutex> g(e.lock);
  e.events.clear();
}

}  // namespace win32sim
