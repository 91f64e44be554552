// Stand-in for the DirectShow base classes an in-process server is built on: CUnknown with the
// process's live-object count, the factory template and class factory, the module entry points
// (DLL entry, class objects, unload test, server registration) and the property page base.
// A module hands its factory table to the entry points (DShowFactoryTable).
#pragma once

#include "Platform/Com/com.h"
#include "Platform/Win32/win32.h"

#define VFW_E_NEED_OWNER ((HRESULT)0x80040202u)

inline constexpr IID IID_IAMovieSetup = {0xA3D8CEC0, 0x7E5A, 0x11CF, {0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x20}};

struct IAMovieSetup : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Register() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unregister() = 0;

 protected:
  ~IAMovieSetup() = default;
};

// The IUnknown of an object itself, as opposed to the one it delegates to when aggregated.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

// Counts every live object of the base classes (objects and class factories) in the process.
class CBaseObject {
 public:
  explicit CBaseObject(LPCTSTR name);
  virtual ~CBaseObject();
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;
  static LONG ObjectsActive();
  LPCTSTR Name() const { return m_pName; }

 private:
  LPCTSTR m_pName;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
 public:
  // Without an outer object the object is its own owner.
  CUnknown(LPCTSTR name, LPUNKNOWN outer);
  ~CUnknown() override = default;

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  LPUNKNOWN GetOwner() const { return m_pUnk; }

 protected:
  LONG m_cRef;

 private:
  LPUNKNOWN const m_pUnk;
};

// Hands out `unknown` with a reference added through it.
HRESULT GetInterface(LPUNKNOWN unknown, void** ppv);

// IUnknown of a class derived from CUnknown: every call goes to the owner.
#define DECLARE_IUNKNOWN                                                                         \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {                  \
    return GetOwner()->QueryInterface(riid, ppv);                                               \
  }                                                                                              \
  ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }                     \
  ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }

typedef CUnknown* (*LPFNNewCOMObject)(LPUNKNOWN outer, HRESULT* hr);
typedef void (*LPFNInitRoutine)(BOOL loading, const CLSID* clsid);
struct AMOVIESETUP_FILTER;

class CFactoryTemplate {
 public:
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  BOOL IsClassID(REFCLSID clsid) const { return IsEqualCLSID(*m_ClsID, clsid); }
  CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr) const { return m_lpfnNew(outer, hr); }
};

class CClassFactory : public IClassFactory, public CBaseObject {
 public:
  explicit CClassFactory(const CFactoryTemplate* factoryTemplate);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

  static BOOL IsLocked();

 private:
  const CFactoryTemplate* m_pTemplate;
  LONG m_cRef;
};

// A module's factory table.
struct DShowFactoryTable {
  const CFactoryTemplate* templates;
  int count;
};

// The module handle the DLL entry recorded at process attach.
extern HINSTANCE g_hInst;

// The base classes' DLL entry: at process attach records the module handle; at attach and detach
// calls each entry's load/unload routine.
BOOL DShowDllEntryPoint(const DShowFactoryTable& table, HINSTANCE instance, ULONG reason, LPVOID reserved);
// IUnknown or IClassFactory only; a new class factory for the table's entry of `clsid`.
HRESULT DShowDllGetClassObject(const DShowFactoryTable& table, REFCLSID clsid, REFIID riid, void** ppv);
// S_FALSE while an object or a server lock is alive.
HRESULT DShowDllCanUnloadNow();
// Registers (in table order) or removes (in reverse order) each entry's HKEY_CLASSES_ROOT\CLSID
// key. Each entry with a create function is created through the COM loader and asked for
// IAMovieSetup: E_NOINTERFACE and VFW_E_NEED_OWNER are no failures, nor is REGDB_E_CLASSNOTREG on
// removal. Registration stops at the first failure; removal goes on and returns the first failure.
HRESULT AMovieDllRegisterServer2(const DShowFactoryTable& table, BOOL doRegister);

// Property page base: one object at a time (SetObjects of 1 connects, of 0 disconnects); the
// dialog of the module's template exists between Activate and Deactivate and hands every message
// to OnReceiveMessage; Apply calls OnApplyChanges only while the page is dirty.
class CBasePropertyPage : public IPropertyPage, public CUnknown {
 public:
  CBasePropertyPage(LPCTSTR name, LPUNKNOWN outer, int dialogId, int titleId);
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
  HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT STDMETHODCALLTYPE Deactivate() override;
  // Title from the module's string table, size of the dialog template.
  HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
  HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT STDMETHODCALLTYPE Show(UINT command) override;
  HRESULT STDMETHODCALLTYPE IsPageDirty() override;
  HRESULT STDMETHODCALLTYPE Apply() override;

  virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  virtual HRESULT OnConnect(IUnknown* /*unknown*/) { return NOERROR; }
  virtual HRESULT OnDisconnect() { return NOERROR; }
  virtual HRESULT OnActivate() { return NOERROR; }
  virtual HRESULT OnDeactivate() { return NOERROR; }
  virtual HRESULT OnApplyChanges() { return NOERROR; }

  int DialogId() const { return m_DialogId; }
  int TitleId() const { return m_TitleId; }

 protected:
  static INT_PTR DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  IPropertyPageSite* m_pPageSite;
  HWND m_Dlg;
  HWND m_hwnd;
  BOOL m_bDirty;
  BOOL m_bObjectSet;
  int m_TitleId;
  int m_DialogId;
};
