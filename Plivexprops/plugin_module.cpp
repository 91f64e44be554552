// The module: factory table, application object, DLL entry and the four exports.
#include "Plivexprops/plugin_module.h"

#include "Plivexprops/advanced_set_page.h"
#include "Plivexprops/device_info_page.h"
#include "Plivexprops/plivexprops_guids.h"
#include "Plivexprops/plivexprops_iface.h"
#include "Plivexprops/plugin_app.h"
#include "Plivexprops/registration.h"
#include "Plivexprops/resource.h"
#include "Plivexprops/system_set_page.h"

#define PLIVEXPROPS_EXPORT extern "C" __attribute__((visibility("default"))) HRESULT

const CFactoryTemplate g_Templates[] = {
    {u"SystemSet Page", &CLSID_SystemSetPage, CSystemSetPage::CreateInstance, nullptr, nullptr},
    {u"DeviceInfo Page", &CLSID_DeviceInfoPage, CDeviceInfoPage::CreateInstance, nullptr, nullptr},
    {u"AdvancedSet Page", &CLSID_AdvancedSetPage, CAdvancedSetPage::CreateInstance, nullptr, nullptr},
    {u"Px6000 Capture Filter Ksproxy Plugin", &CLSID_PlivexpropsIFace, PlivexpropsIFace::CreateInstance, nullptr,
     nullptr},
};
const int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

// The module's own handle: an address inside it.
extern "C" void* __dso_handle;

extern "C" BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  return DShowDllEntryPoint(plugin_factory_table(), module, reason, reserved);
}

namespace {

CPx6000PluginApp theApp;

// What the loader does around the application object: defined after it, so the DLL entry sees
// process attach once the object is built and process detach before it is destroyed.
class ModuleLoad {
 public:
  ModuleLoad() {
    HINSTANCE module = reinterpret_cast<HINSTANCE>(&__dso_handle);
    Win32RegisterStringResources(module, kPlivexpropsStrings, kPlivexpropsStringCount);
    Win32RegisterDialogResources(module, kPlivexpropsDialogs, kPlivexpropsDialogCount);
    DllMain(module, DLL_PROCESS_ATTACH, nullptr);
  }
  ~ModuleLoad() {
    HINSTANCE module = reinterpret_cast<HINSTANCE>(&__dso_handle);
    DllMain(module, DLL_PROCESS_DETACH, nullptr);
    Win32RegisterDialogResources(module, nullptr, 0);
    Win32RegisterStringResources(module, nullptr, 0);
  }
};
ModuleLoad g_module_load;

}  // namespace

PLIVEXPROPS_EXPORT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return DShowDllGetClassObject(plugin_factory_table(), clsid, riid, ppv);
}

PLIVEXPROPS_EXPORT DllCanUnloadNow() { return DShowDllCanUnloadNow(); }

PLIVEXPROPS_EXPORT DllRegisterServer() { return register_plugin(); }

PLIVEXPROPS_EXPORT DllUnregisterServer() { return unregister_plugin(); }
