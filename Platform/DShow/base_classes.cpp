#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "Platform/DShow/streams.h"
#include "Platform/Win32/win32_sim.h"

namespace {
std::atomic<LONG> g_objects{0};
std::atomic<LONG> g_locks{0};
}  // namespace

HINSTANCE g_hInst = nullptr;

// ---------------------------------------------------------------- objects
CBaseObject::CBaseObject(LPCTSTR name) : m_pName(name) { g_objects++; }
CBaseObject::~CBaseObject() { g_objects--; }
LONG CBaseObject::ObjectsActive() { return g_objects; }

CUnknown::CUnknown(LPCTSTR name, LPUNKNOWN outer)
    : CBaseObject(name),
      m_cRef(0),
      // The non-delegating interface has IUnknown's layout, as the platform relies on.
      m_pUnk(outer ? outer : reinterpret_cast<LPUNKNOWN>(static_cast<PNDUNKNOWN>(this))) {}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown)) return GetInterface(reinterpret_cast<LPUNKNOWN>(static_cast<PNDUNKNOWN>(this)), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return (ULONG)__atomic_add_fetch(&m_cRef, 1, __ATOMIC_SEQ_CST); }

ULONG CUnknown::NonDelegatingRelease() {
  LONG ref = __atomic_sub_fetch(&m_cRef, 1, __ATOMIC_SEQ_CST);
  if (ref == 0) {
    // Kept above zero while the destructor runs, so an aggregate's release cannot re-enter.
    __atomic_add_fetch(&m_cRef, 1, __ATOMIC_SEQ_CST);
    delete this;
    return 0;
  }
  return (ULONG)(ref > 1 ? ref : 1);
}

HRESULT GetInterface(LPUNKNOWN unknown, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = unknown;
  unknown->AddRef();
  return NOERROR;
}

// ---------------------------------------------------------------- class factory
CClassFactory::CClassFactory(const CFactoryTemplate* factoryTemplate)
    : CBaseObject(u"Class factory"), m_pTemplate(factoryTemplate), m_cRef(0) {}

HRESULT CClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
  *ppv = static_cast<IClassFactory*>(this);
  AddRef();
  return NOERROR;
}

ULONG CClassFactory::AddRef() { return (ULONG)__atomic_add_fetch(&m_cRef, 1, __ATOMIC_SEQ_CST); }

ULONG CClassFactory::Release() {
  LONG ref = __atomic_sub_fetch(&m_cRef, 1, __ATOMIC_SEQ_CST);
  if (ref == 0) {
    delete this;
    return 0;
  }
  return (ULONG)ref;
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object hands its owner the non-delegating IUnknown only.
  if (outer && !IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
  HRESULT hr = NOERROR;
  CUnknown* object = m_pTemplate->CreateInstance(outer, &hr);
  if (!object) return SUCCEEDED(hr) ? E_OUTOFMEMORY : hr;
  if (FAILED(hr)) {
    delete object;
    return hr;
  }
  object->NonDelegatingAddRef();
  hr = object->NonDelegatingQueryInterface(riid, ppv);
  object->NonDelegatingRelease();
  return hr;
}

HRESULT CClassFactory::LockServer(BOOL lock) {
  if (lock)
    g_locks++;
  else
    g_locks--;
  return NOERROR;
}

BOOL CClassFactory::IsLocked() { return g_locks > 0; }

// ---------------------------------------------------------------- module entry points
BOOL DShowDllEntryPoint(const DShowFactoryTable& table, HINSTANCE instance, ULONG reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      g_hInst = instance;
      win32sim::note_module_event("process attach");
      for (int i = 0; i < table.count; i++)
        if (table.templates[i].m_lpfnInit) table.templates[i].m_lpfnInit(TRUE, table.templates[i].m_ClsID);
      break;
    case DLL_PROCESS_DETACH:
      for (int i = 0; i < table.count; i++)
        if (table.templates[i].m_lpfnInit) table.templates[i].m_lpfnInit(FALSE, table.templates[i].m_ClsID);
      win32sim::note_module_event("process detach");
      break;
    default:
      break;
  }
  return TRUE;
}

HRESULT DShowDllGetClassObject(const DShowFactoryTable& table, REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
  for (int i = 0; i < table.count; i++) {
    if (!table.templates[i].IsClassID(clsid)) continue;
    CClassFactory* factory = new (std::nothrow) CClassFactory(&table.templates[i]);
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    *ppv = static_cast<IClassFactory*>(factory);
    return NOERROR;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DShowDllCanUnloadNow() { return CClassFactory::IsLocked() || CBaseObject::ObjectsActive() ? S_FALSE : S_OK; }

namespace {

std::u16string clsid_key(const CLSID& clsid) {
  WCHAR guid[40];
  StringFromGUID2(clsid, guid, 40);
  return u"CLSID\\" + std::u16string(guid);
}

LONG set_text(HKEY key, LPCWSTR name, LPCWSTR text) {
  DWORD bytes = (DWORD)((std::u16string(text).size() + 1) * sizeof(WCHAR));
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

// HKCR\CLSID\{clsid} = description, its InprocServer32 = module path, ThreadingModel.
HRESULT register_server(const CFactoryTemplate& t, LPCWSTR fileName) {
  HKEY key = nullptr;
  LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, clsid_key(*t.m_ClsID).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
  error = set_text(key, nullptr, t.m_Name);
  if (error == ERROR_SUCCESS) {
    HKEY server = nullptr;
    error = RegCreateKeyExW(key, u"InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &server, nullptr);
    if (error == ERROR_SUCCESS) {
      error = set_text(server, nullptr, fileName);
      if (error == ERROR_SUCCESS) error = set_text(server, u"ThreadingModel", u"Both");
      RegCloseKey(server);
    }
  }
  RegCloseKey(key);
  return HRESULT_FROM_WIN32(error);
}

HRESULT unregister_server(const CFactoryTemplate& t) {
  LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, clsid_key(*t.m_ClsID).c_str());
  return error == ERROR_FILE_NOT_FOUND ? NOERROR : HRESULT_FROM_WIN32(error);
}

// Creates the entry's object and lets it register or remove itself when it offers IAMovieSetup.
HRESULT setup_object(const CFactoryTemplate& t, BOOL doRegister) {
  IAMovieSetup* setup = nullptr;
  HRESULT hr = CoCreateInstance(*t.m_ClsID, nullptr, CLSCTX_INPROC_SERVER, IID_IAMovieSetup,
                                reinterpret_cast<void**>(&setup));
  if (SUCCEEDED(hr)) {
    hr = doRegister ? setup->Register() : setup->Unregister();
    setup->Release();
  }
  if (hr == E_NOINTERFACE || hr == VFW_E_NEED_OWNER || (!doRegister && hr == REGDB_E_CLASSNOTREG)) hr = NOERROR;
  return hr;
}

}  // namespace

HRESULT AMovieDllRegisterServer2(const DShowFactoryTable& table, BOOL doRegister) {
  if (doRegister) {
    WCHAR fileName[1024];
    if (!GetModuleFileNameW(g_hInst, fileName, 1024)) return E_FAIL;
    for (int i = 0; i < table.count; i++) {
      const CFactoryTemplate& t = table.templates[i];
      HRESULT hr = register_server(t, fileName);
      if (SUCCEEDED(hr) && t.m_lpfnNew) hr = setup_object(t, TRUE);
      if (FAILED(hr)) return hr;
    }
    return NOERROR;
  }
  HRESULT result = NOERROR;
  for (int i = table.count - 1; i >= 0; i--) {
    const CFactoryTemplate& t = table.templates[i];
    HRESULT hr = t.m_lpfnNew ? setup_object(t, FALSE) : NOERROR;
    if (SUCCEEDED(result) && FAILED(hr)) result = hr;
    hr = unregister_server(t);
    if (SUCCEEDED(result) && FAILED(hr)) result = hr;
  }
  return result;
}

// ---------------------------------------------------------------- property page
CBasePropertyPage::CBasePropertyPage(LPCTSTR name, LPUNKNOWN outer, int dialogId, int titleId)
    : CUnknown(name, outer),
      m_pPageSite(nullptr),
      m_Dlg(nullptr),
      m_hwnd(nullptr),
      m_bDirty(FALSE),
      m_bObjectSet(FALSE),
      m_TitleId(titleId),
      m_DialogId(dialogId) {}

HRESULT CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IPropertyPage)) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

CBasePropertyPage::~CBasePropertyPage() {
  if (m_hwnd) DestroyWindow(m_hwnd);
  if (m_pPageSite) m_pPageSite->Release();
}

HRESULT CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
  if (site) {
    if (m_pPageSite) return E_UNEXPECTED;
    m_pPageSite = site;
    m_pPageSite->AddRef();
  } else {
    if (!m_pPageSite) return E_UNEXPECTED;
    m_pPageSite->Release();
    m_pPageSite = nullptr;
  }
  return NOERROR;
}

INT_PTR CBasePropertyPage::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    CBasePropertyPage* page = reinterpret_cast<CBasePropertyPage*>(lParam);
    if (!page) return 1;
    page->m_Dlg = hwnd;
  }
  CBasePropertyPage* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!page) return 1;
  return page->OnReceiveMessage(hwnd, message, wParam, lParam);
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND /*hwnd*/, UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
  return 0;
}

HRESULT CBasePropertyPage::Activate(HWND parent, LPCRECT /*rect*/, BOOL /*modal*/) {
  // Activating twice without a deactivation is a frame's fault.
  if (m_hwnd) return E_UNEXPECTED;
  HWND hwnd = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), parent, &CBasePropertyPage::DialogProc,
                                 reinterpret_cast<LPARAM>(this));
  if (!hwnd) return E_OUTOFMEMORY;
  m_hwnd = hwnd;
  OnActivate();
  return Show(SW_SHOWNORMAL);
}

HRESULT CBasePropertyPage::Deactivate() {
  if (!m_hwnd) return E_UNEXPECTED;
  HRESULT hr = OnDeactivate();
  DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  m_Dlg = nullptr;
  return hr;
}

HRESULT CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  WCHAR title[128];
  int n = LoadStringW(g_hInst, (UINT)m_TitleId, title, 128);
  if (n <= 0) title[n = 0] = 0;
  info->cb = sizeof *info;
  info->pszTitle = static_cast<LPWSTR>(CoTaskMemAlloc((size_t)(n + 1) * sizeof(WCHAR)));
  if (!info->pszTitle) return E_OUTOFMEMORY;
  std::memcpy(info->pszTitle, title, (size_t)(n + 1) * sizeof(WCHAR));
  info->size = {0, 0};
  Win32DialogSize(g_hInst, m_DialogId, &info->size.cx, &info->size.cy);
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return NOERROR;
}

HRESULT CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count == 1) {
    if (!objects || !objects[0]) return E_POINTER;
    m_bObjectSet = TRUE;
    return OnConnect(objects[0]);
  }
  if (count == 0) {
    m_bObjectSet = FALSE;
    return OnDisconnect();
  }
  return E_UNEXPECTED;
}

HRESULT CBasePropertyPage::Show(UINT command) {
  if (!m_hwnd) return E_UNEXPECTED;
  ShowWindow(m_hwnd, (int)command);
  return NOERROR;
}

HRESULT CBasePropertyPage::IsPageDirty() { return m_bDirty ? S_OK : S_FALSE; }

HRESULT CBasePropertyPage::Apply() {
  if (!m_pPageSite || !m_bObjectSet) return E_UNEXPECTED;
  if (!m_bDirty) return NOERROR;
  HRESULT hr = OnApplyChanges();
  if (SUCCEEDED(hr)) m_bDirty = FALSE;
  return hr;
}
