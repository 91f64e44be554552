// GUID strings, task memory and the in-process server loader.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Com/com.h"
#include "Platform/Com/com_sim.h"
#include "Platform/Win32/win32_sim.h"

namespace {

std::atomic<size_t> g_task_blocks{0};

struct LoadedModule {
  std::string path;
  void* handle;
  PFN_DllGetClassObject get_class_object;
  PFN_DllCanUnloadNow can_unload_now;
};

struct Loader {
  std::mutex lock;
  std::vector<LoadedModule> modules;
};

Loader& loader() {
  static Loader* l = new Loader;
  return *l;
}

// The module path registered for `clsid`.
HRESULT server_path(REFCLSID clsid, std::string* path) {
  WCHAR guid[40];
  StringFromGUID2(clsid, guid, 40);
  std::u16string key = u"CLSID\\" + std::u16string(guid) + u"\\InprocServer32";
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
  WCHAR buffer[1024];
  DWORD size = sizeof buffer - sizeof(WCHAR), type = 0;
  LONG error = RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(k);
  if (error != ERROR_SUCCESS || type != REG_SZ) return REGDB_E_CLASSNOTREG;
  buffer[size / sizeof(WCHAR)] = 0;
  *path = win32sim::narrow(buffer);
  return S_OK;
}

}  // namespace

extern "C" {

int StringFromGUID2(REFGUID g, WCHAR* out, int max) {
  if (!out || max < 39) return 0;
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned)g.Data1,
                (unsigned)g.Data2, (unsigned)g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  for (int i = 0; i < 39; i++) out[i] = (WCHAR)buf[i];
  return 39;
}

HRESULT CLSIDFromString(LPCWSTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: hex digit positions and the values they fill.
  static const char kForm[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  uint8_t digits[32];
  int n = 0;
  for (int i = 0; i < 38; i++) {
    WCHAR c = text[i];
    if (kForm[i] != 'x') {
      if (c != (WCHAR)kForm[i]) return E_INVALIDARG;
      continue;
    }
    if (c >= u'0' && c <= u'9')
      digits[n++] = (uint8_t)(c - u'0');
    else if (c >= u'a' && c <= u'f')
      digits[n++] = (uint8_t)(c - u'a' + 10);
    else if (c >= u'A' && c <= u'F')
      digits[n++] = (uint8_t)(c - u'A' + 10);
    else
      return E_INVALIDARG;
  }
  if (text[38] != 0) return E_INVALIDARG;
  auto value = [&](int from, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; i++) v = v << 4 | digits[from + i];
    return v;
  };
  clsid->Data1 = value(0, 8);
  clsid->Data2 = (uint16_t)value(8, 4);
  clsid->Data3 = (uint16_t)value(12, 4);
  for (int i = 0; i < 8; i++) clsid->Data4[i] = (uint8_t)value(16 + 2 * i, 2);
  return S_OK;
}

void* CoTaskMemAlloc(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (p) g_task_blocks++;
  return p;
}

void CoTaskMemFree(void* block) {
  if (!block) return;
  g_task_blocks--;
  std::free(block);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD /*context*/, void* /*reserved*/, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  std::string path;
  HRESULT hr = server_path(clsid, &path);
  if (FAILED(hr)) return hr;
  Loader& l = loader();
  PFN_DllGetClassObject get = nullptr;
  {
    std::lock_guard<std::mutex> g(l.lock);
    for (auto& m : l.modules)
      if (m.path == path) get = m.get_class_object;
    if (!get) {
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) return CO_E_DLLNOTFOUND;
      get = reinterpret_cast<PFN_DllGetClassObject>(dlsym(handle, "DllGetClassObject"));
      auto can_unload = reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(handle, "DllCanUnloadNow"));
      if (!get) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
      }
      l.modules.push_back({path, handle, get, can_unload});
    }
  }
  return get(clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object is asked for its inner IUnknown only.
  if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, ppv);
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  Loader& l = loader();
  std::vector<void*> unload;
  {
    std::lock_guard<std::mutex> g(l.lock);
    for (size_t i = 0; i < l.modules.size();) {
      LoadedModule& m = l.modules[i];
      if (m.can_unload_now && m.can_unload_now() == S_OK) {
        unload.push_back(m.handle);
        l.modules.erase(l.modules.begin() + (ptrdiff_t)i);
      } else {
        i++;
      }
    }
  }
  for (void* h : unload) dlclose(h);
}

}  // extern "C"

namespace comsim {

std::vector<std::string> loaded_modules() {
  Loader& l = loader();
  std::lock_guard<std::mutex> g(l.lock);
  std::vector<std::string> paths;
  for (auto& m : l.modules) paths.push_back(m.path);
  return paths;
}

size_t live_task_memory() { return g_task_blocks; }

std::string guid_string(REFGUID guid) {
  WCHAR buf[40];
  StringFromGUID2(guid, buf, 40);
  return win32sim::narrow(buf);
}

}  // namespace comsim
