/*
 * Loads a COM server module with the dynamic loader, keeps its two registration entry points for
 * later calls, and turns HRESULTs into readable text. A load either leaves the handle and both
 * entry points set or leaves all three null, since unloading is the first step and also the way
 * out when an export is absent. One process-wide pointer lets other code reach the current
 * plug-in.
 */
#include "tools/plivexhost/plugin.h"

#include <dlfcn.h>

#include <cstdio>

#include "tools/plivexhost/command.h"

namespace plivexhost {
namespace {
// Not owned: nothing here deletes it, so whoever sets it must clear it before the object goes
// away.
Plugin* g_plugin = nullptr;
}  // namespace

bool Plugin::load(const std::string& path, std::string* error) {
  unload();
  // RTLD_NOW makes an unresolved symbol fail here instead of at the first call into the module;
  // RTLD_LOCAL keeps its symbols from resolving references in libraries loaded later.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    *error = "cannot load the plug-in " + path + ": " + dlerror();
    return false;
  }
  register_ = reinterpret_cast<PFN_DllRegisterServer>(dlsym(handle_, "DllRegisterServer"));
  unregister_ = reinterpret_cast<PFN_DllRegisterServer>(dlsym(handle_, "DllUnregisterServer"));
  if (!register_ || !unregister_) {
    *error = path + " exports no DllRegisterServer / DllUnregisterServer";
    unload();
    return false;
  }
  path_ = path;
  return true;
}

void Plugin::unload() {
  // COM gets to release modules it no longer needs while this handle still keeps the code mapped.
  // With nothing loaded, the rest only rewrites nulls.
  CoFreeUnusedLibraries();
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  register_ = unregister_ = nullptr;
}

Plugin* loaded_plugin() { return g_plugin; }
void set_loaded_plugin(Plugin* plugin) { g_plugin = plugin; }

namespace {
// What an HRESULT the plug-in, the COM loader and the KS proxy answer means, in words.
const char* hresult_meaning(HRESULT hr) {
  switch (hr) {
    case S_OK: return "success";
    case S_FALSE: return "success, answered false";
    case E_NOTIMPL: return "not implemented";
    case E_NOINTERFACE: return "no such interface";
    case E_POINTER: return "null pointer";
    case RPC_E_INVALID_DATA: return "invalid data";
    case E_FAIL: return "unspecified failure";
    case E_UNEXPECTED: return "unexpected failure";
    case E_OUTOFMEMORY: return "out of memory";
    case E_INVALIDARG: return "invalid argument";
    case CLASS_E_NOAGGREGATION: return "the class cannot be aggregated";
    case CLASS_E_CLASSNOTAVAILABLE: return "the module has no such class";
    case REGDB_E_CLASSNOTREG: return "class not registered";
    case CO_E_DLLNOTFOUND: return "the class's module was not found";
    case CO_E_ERRORINDLL: return "the class's module has no class factory";
    default: break;
  }
  // Win32 errors the registry and the KS proxy answer.
  if ((static_cast<uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u) {
    // The low 16 bits are the Win32 code: 0x80070005 leaves 5, access denied.
    switch (hr & 0xFFFF) {
      case 1: return "invalid function";
      case ERROR_FILE_NOT_FOUND: return "file not found";
      case ERROR_ACCESS_DENIED: return "access denied";
      case ERROR_INVALID_HANDLE: return "invalid handle";
      case 31: return "the device does not function";
      case 50: return "not supported";
      case ERROR_INVALID_PARAMETER: return "invalid parameter";
      case ERROR_INSUFFICIENT_BUFFER: return "buffer too small";
      case ERROR_MORE_DATA: return "more data than the buffer holds";
      case ERROR_KEY_DELETED: return "the registry key was deleted";
      case 1168: return "not found";
      case 1314: return "privilege not held";
      case 1450: return "insufficient system resources";
      case 1784: return "invalid buffer size";
      default: break;
    }
  }
  return nullptr;
}
}  // namespace

std::string hresult_text(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", (unsigned)hr);
  // A status of the driver without a Win32 code, as a facility-NT HRESULT: the status's words.
  if (FAILED(hr) && (static_cast<uint32_t>(hr) & 0x10000000u))
    return status_text(static_cast<NTSTATUS>(static_cast<uint32_t>(hr) & ~0x10000000u)).replace(0, 10, buf);
  const char* meaning = hresult_meaning(hr);
  return meaning ? std::string(buf) + " (" + meaning + ")" : std::string(buf);
}

}  // namespace plivexhost
