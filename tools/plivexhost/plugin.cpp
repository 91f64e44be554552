#include "tools/plivexhost/plugin.h"

#include <dlfcn.h>

#include <cstdio>

namespace plivexhost {
namespace {
Plugin* g_plugin = nullptr;
}  // namespace

bool Plugin::load(const std::string& path, std::string* error) {
  unload();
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
  CoFreeUnusedLibraries();
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  register_ = unregister_ = nullptr;
}

Plugin* loaded_plugin() { return g_plugin; }
void set_loaded_plugin(Plugin* plugin) { g_plugin = plugin; }

std::string hresult_text(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", (unsigned)hr);
  return buf;
}

}  // namespace plivexhost
