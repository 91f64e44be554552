// The property-page plug-in as the host loads it: the module from the build, registered in the
// host's hive at start, so the KS proxy finds its handler and pages.
#pragma once

#include <string>

#include "Platform/Com/com.h"

namespace plivexhost {

class Plugin {
 public:
  Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  ~Plugin() { unload(); }

  // False with the reason in *error.
  bool load(const std::string& path, std::string* error);
  void unload();
  bool loaded() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }

  HRESULT register_server() const { return register_(); }
  HRESULT unregister_server() const { return unregister_(); }

 private:
  void* handle_ = nullptr;
  std::string path_;
  PFN_DllRegisterServer register_ = nullptr;
  PFN_DllRegisterServer unregister_ = nullptr;
};

// The plug-in the running command may use; null when it did not load.
Plugin* loaded_plugin();
void set_loaded_plugin(Plugin* plugin);

// "0x80070005 (access denied)": the code and, where known, what it means.
std::string hresult_text(HRESULT hr);

}  // namespace plivexhost
