// Stand-in for the COM runtime as in-process servers and their clients use it: GUIDs and their
// registry form, HRESULTs, IUnknown, IClassFactory, ISpecifyPropertyPages, task memory, and a
// loader that creates classes from the modules registered under HKEY_CLASSES_ROOT\CLSID.
// Test controls: com_sim.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "Platform/Win32/win32.h"

// ---------------------------------------------------------------- GUIDs
#ifndef GUID_DEFINED
#define GUID_DEFINED
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
#endif
static_assert(sizeof(GUID) == 16);
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool IsEqualIID(REFIID a, REFIID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// ---------------------------------------------------------------- HRESULTs
typedef int32_t HRESULT;
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define NOERROR S_OK
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define RPC_E_INVALID_DATA ((HRESULT)0x8001000Fu)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154u)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8u)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9u)

inline HRESULT HRESULT_FROM_WIN32(LONG error) {
  return error <= 0 ? (HRESULT)error : (HRESULT)(((uint32_t)error & 0x0000FFFFu) | 0x80070000u);
}

#define STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT

// ---------------------------------------------------------------- interfaces
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ISpecifyPropertyPages = {
    0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IPropertyPage = {0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// A counted array of GUIDs in task memory; the receiver frees pElems with CoTaskMemFree.
struct CAUUID {
  ULONG cElems;
  GUID* pElems;
};

struct ISpecifyPropertyPages : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) = 0;

 protected:
  ~ISpecifyPropertyPages() = default;
};

// ---------------------------------------------------------------- runtime
#define CLSCTX_INPROC_SERVER 0x1u

// The exports of an in-process server.
typedef HRESULT (*PFN_DllGetClassObject)(REFCLSID clsid, REFIID riid, void** ppv);
typedef HRESULT (*PFN_DllCanUnloadNow)();
typedef HRESULT (*PFN_DllRegisterServer)();

// ---------------------------------------------------------------- property pages
#define PROPPAGESTATUS_DIRTY 0x1u
#define PROPPAGESTATUS_VALIDATE 0x2u
#define PROPPAGESTATUS_CLEAN 0x4u

// Same layout as the KS media stand-in's, which may meet this header in one source.
#ifndef RECT_DEFINED
#define RECT_DEFINED
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
#endif
typedef const RECT* LPCRECT;

struct PROPPAGEINFO {
  ULONG cb;
  LPWSTR pszTitle;  // task memory
  SIZE size;
  LPWSTR pszDocString;
  LPWSTR pszHelpFile;
  DWORD dwHelpContext;
};

// The frame's side of a page: the page reports its dirty (1) or clean (4) state.
struct IPropertyPageSite : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) = 0;

 protected:
  ~IPropertyPageSite() = default;
};

struct IPropertyPage : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) = 0;
  virtual HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) = 0;
  virtual HRESULT STDMETHODCALLTYPE Deactivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) = 0;
  virtual HRESULT STDMETHODCALLTYPE Show(UINT command) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPageDirty() = 0;
  virtual HRESULT STDMETHODCALLTYPE Apply() = 0;

 protected:
  ~IPropertyPage() = default;
};


extern "C" {

// "{05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B}": 38 characters and the null; returns 39, or 0 when
// `max` is smaller.
int StringFromGUID2(REFGUID guid, WCHAR* out, int max);
// Reads a GUID in registry form (braces, any case); E_INVALIDARG when `text` is not one.
HRESULT CLSIDFromString(LPCWSTR text, CLSID* clsid);
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* block);

// Loads the module registered under HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (once per
// process), takes its class factory for `clsid` and creates an instance aggregated in `outer`.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** ppv);
// Unloads every loaded module whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

}  // extern "C"
