// The plug-in as a process gets it: its module loaded from the build (dlopen) with its four
// exports, on a fresh registry hive. The COM loader's modules are freed at the end.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "Platform/Com/com.h"
#include "Platform/Com/com_sim.h"
#include "Platform/DShow/streams.h"
#include "Platform/Win32/win32_sim.h"
#include "Plivexprops/capture_filter_configure.h"
#include "Plivexprops/plivexprops_guids.h"

class PluginModule {
 public:
  bool load() {
    win32sim::reset_registry();
    win32sim::clear_module_events();
    handle_ = dlopen(PLIVEXPROPS_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      error_ = dlerror();
      return false;
    }
    get_class_object = reinterpret_cast<PFN_DllGetClassObject>(dlsym(handle_, "DllGetClassObject"));
    can_unload_now = reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(handle_, "DllCanUnloadNow"));
    register_server = reinterpret_cast<PFN_DllRegisterServer>(dlsym(handle_, "DllRegisterServer"));
    unregister_server = reinterpret_cast<PFN_DllRegisterServer>(dlsym(handle_, "DllUnregisterServer"));
    return get_class_object && can_unload_now && register_server && unregister_server;
  }
  void unload() {
    CoFreeUnusedLibraries();
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  const std::string& error() const { return error_; }

  // A new object of `clsid` through the module's class factory.
  HRESULT create(REFCLSID clsid, IUnknown* outer, REFIID riid, void** ppv) {
    IClassFactory* factory = nullptr;
    HRESULT hr = get_class_object(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, riid, ppv);
    factory->Release();
    return hr;
  }

  PFN_DllGetClassObject get_class_object = nullptr;
  PFN_DllCanUnloadNow can_unload_now = nullptr;
  PFN_DllRegisterServer register_server = nullptr;
  PFN_DllRegisterServer unregister_server = nullptr;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// Registry paths of the plug-in's keys.
inline std::string clsid_key(REFCLSID clsid) { return "HKEY_CLASSES_ROOT\\CLSID\\" + comsim::guid_string(clsid); }
inline const std::string kSetKey =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MediaSets\\{05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B}";
inline const std::string kPagesKey = kSetKey + "\\PropertyPages";
inline const std::string kInterfaceKey =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MediaInterfaces\\{05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B}";
