/*
 * Writes and removes the registry entries that tie the property pages and the handler to the
 * configuration property set. Registration lets the base classes register the COM classes, then
 * adds the page keys under MediaSets and the handler's key under MediaInterfaces. Removal works
 * from the innermost keys outward, because RegDeleteKeyW refuses a key that still has subkeys.
 * Both directions carry on after most single failures and return the first one noted.
 */
#include "Plivexprops/registration.h"

#include <string>

#include "Platform/DShow/streams.h"
#include "Platform/Win32/win32.h"
#include "Plivexprops/capture_filter_configure.h"
#include "Plivexprops/plivexprops_guids.h"
#include "Plivexprops/plugin_module.h"

namespace {

// Both roots end in a backslash so that the set's GUID can be appended directly.
const WCHAR kSetRoot[] = u"System\\CurrentControlSet\\Control\\MediaSets\\";
const WCHAR kInterfaceRoot[] = u"System\\CurrentControlSet\\Control\\MediaInterfaces\\";
const WCHAR kPropertyPages[] = u"PropertyPages";
const WCHAR kHandlerDescription[] = u"Px6000 Capture Filter Ksproxy Plugin";

struct PageKey {
  const CLSID* clsid;
  const WCHAR* description;
};
// Written in this order.
const PageKey kPages[] = {
    {&CLSID_SystemSetPage, u"SystemSet Page"},
    {&CLSID_DeviceInfoPage, u"DeviceInfo Page"},
    {&CLSID_AdvancedSetPage, u"AdvancedSet Page"},
};
// Deleted in this order.
const CLSID* const kPagesToDelete[] = {&CLSID_DeviceInfoPage, &CLSID_SystemSetPage, &CLSID_AdvancedSetPage};

std::u16string registry_form(const GUID& guid) {
  // The braced GUID text takes 38 characters plus the null, so 40 is enough.
  WCHAR text[40];
  StringFromGUID2(guid, text, 40);
  return text;
}

// Error 2, file not found, becomes 0x80070002, so SUCCEEDED and FAILED work on registry results.
HRESULT from_win32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

// An existing key is opened rather than refused, so registering again overwrites the values.
HRESULT open_or_create(HKEY root, const std::u16string& path, HKEY* key) {
  return from_win32(RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                    key, nullptr));
}

HRESULT open(HKEY root, const std::u16string& path, HKEY* key) {
  return from_win32(RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, key));
}

// The default value, written whole with its null.
HRESULT set_description(HKEY key, const WCHAR* text) {
  // REG_SZ sizes are in bytes and include the null: "DeviceInfo Page" has 15 characters, giving 16
  // * 2 = 32 bytes.
  DWORD bytes = (DWORD)((std::u16string(text).size() + 1) * sizeof(WCHAR));
  return from_win32(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes));
}

// Keeps the first failure.
void note(HRESULT* first, HRESULT hr) {
  if (SUCCEEDED(*first) && FAILED(hr)) *first = hr;
}

}  // namespace

HRESULT register_plugin() {
  HRESULT hr = AMovieDllRegisterServer2(plugin_factory_table(), TRUE);
  // Without the COM classes the media keys would point to nothing, so none are written.
  if (FAILED(hr)) return hr;

  const std::u16string set = registry_form(KSPROP_CARD_CONFIG);
  HRESULT first = S_OK;
  for (const PageKey& page : kPages) {
    HKEY key = nullptr;
    hr = open_or_create(HKEY_LOCAL_MACHINE, kSetRoot + set + u"\\" + kPropertyPages + u"\\" + registry_form(*page.clsid),
                        &key);
    if (SUCCEEDED(hr)) {
      hr = set_description(key, page.description);
      RegCloseKey(key);
    }
    // A page key that fails is skipped; the others are still written.
    note(&first, hr);
  }

  HKEY key = nullptr;
  hr = open_or_create(HKEY_LOCAL_MACHINE, kInterfaceRoot + set, &key);
  if (SUCCEEDED(hr)) {
    hr = set_description(key, kHandlerDescription);
    // The IID is stored as its 16 raw bytes, and only once the description has been written.
    if (SUCCEEDED(hr))
      hr = from_win32(RegSetValueExW(key, u"IID", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&IID_ICaptureFilterConfigure),
                                     sizeof(IID)));
    RegCloseKey(key);
  }
  note(&first, hr);
  return first;
}

HRESULT unregister_plugin() {
  // A failure here is kept as the first error, but the media keys are still removed.
  HRESULT first = AMovieDllRegisterServer2(plugin_factory_table(), FALSE);
  const std::u16string set = registry_form(KSPROP_CARD_CONFIG);

  // The page keys, then "PropertyPages" when they all went.
  HKEY set_key = nullptr;
  HRESULT result = open(HKEY_LOCAL_MACHINE, kSetRoot + set, &set_key);
  if (SUCCEEDED(result)) {
    HKEY pages = nullptr;
    result = open(set_key, kPropertyPages, &pages);
    if (SUCCEEDED(result)) {
      // Every page key is tried even after a failure. Any failure stays in result, which keeps
      // "PropertyPages" and the set key from being deleted below.
      for (const CLSID* page : kPagesToDelete) {
        HRESULT hr = from_win32(RegDeleteKeyW(pages, registry_form(*page).c_str()));
        if (FAILED(hr)) result = hr;
      }
      RegCloseKey(pages);
      if (SUCCEEDED(result)) result = from_win32(RegDeleteKeyW(set_key, kPropertyPages));
    }
    RegCloseKey(set_key);
  }
  note(&first, result);

  // The set key, once nothing is left below it.
  if (SUCCEEDED(result)) {
    HKEY root = nullptr;
    result = open(HKEY_LOCAL_MACHINE, kSetRoot, &root);
    if (SUCCEEDED(result)) {
      result = from_win32(RegDeleteKeyW(root, set.c_str()));
      RegCloseKey(root);
    }
    note(&first, result);
  }

  // The interface key.
  HKEY root = nullptr;
  // Attempted whatever happened to the set's keys, since this branch does not depend on them.
  result = open(HKEY_LOCAL_MACHINE, kInterfaceRoot, &root);
  if (SUCCEEDED(result)) {
    result = from_win32(RegDeleteKeyW(root, set.c_str()));
    RegCloseKey(root);
  }
  note(&first, result);
  return first;
}
