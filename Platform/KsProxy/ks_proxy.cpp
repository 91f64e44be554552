/*
 * Puts a COM object in front of a kernel-streaming filter, turning property calls into KSPROPERTY
 * requests and their status codes into HRESULTs. Creation opens the filter first, then reads the
 * registry for interface handlers and aggregates those whose property set the filter supports.
 * Handlers call back through the proxy's Set and Get, which share one request path that can inject
 * failures and logs what it sends. Property pages are found through a second registry tree with
 * the same support probe. The last Release drops the handlers before it closes the filter.
 */
#include "Platform/KsProxy/ks_proxy.h"

#include <cstring>
#include <new>
#include <string>

#include "Platform/Ks/ks_filter_sim.h"
#include "Platform/Win32/win32_sim.h"

namespace ksproxy {
namespace {

const WCHAR kSetRoot[] = u"System\\CurrentControlSet\\Control\\MediaSets";
const WCHAR kInterfaceRoot[] = u"System\\CurrentControlSet\\Control\\MediaInterfaces";

// Subkey names of HKLM `path`.
std::vector<std::u16string> subkey_names(const std::u16string& path) {
  std::vector<std::u16string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; i++) {
    WCHAR name[256];
    // A key name has at most 255 characters, so 256 leaves room for the terminator. The call
    // overwrites size with the length it found, so it is set again for each key.
    DWORD size = 256;
    // The end of the list and a real error both stop the loop; the names read so far are returned.
    if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  RegCloseKey(key);
  return names;
}

// Value of HKLM `path`: false when absent.
bool read_value(const std::u16string& path, LPCWSTR name, DWORD* type, std::vector<uint8_t>* data) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // The first call, without a buffer, fetches the size and the second the data. If the value grows
  // in between, the second call fails and the function returns false.
  LONG error = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
  if (error == ERROR_SUCCESS) {
    data->resize(size);
    error = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
  }
  RegCloseKey(key);
  return error == ERROR_SUCCESS;
}

std::string text_of(const std::vector<uint8_t>& d) {
  std::u16string s;
  // Joins byte pairs, low byte first, up to the first zero character: 41 00 42 00 00 00 gives
  // "AB". An odd last byte is ignored, and so is a missing terminator.
  for (size_t i = 0; i + 1 < d.size(); i += 2) {
    char16_t c = (char16_t)(d[i] | d[i + 1] << 8);
    if (!c) break;
    s.push_back(c);
  }
  return win32sim::narrow(s);
}

}  // namespace

HRESULT hresult_from_status(NTSTATUS status) {
  // Informational codes pass as success too, so S_OK does not prove the status was STATUS_SUCCESS.
  if (NT_SUCCESS(status)) return S_OK;
  struct Row {
    NTSTATUS status;
    LONG error;
  };
  static const Row kRows[] = {
      {STATUS_BUFFER_TOO_SMALL, ERROR_INSUFFICIENT_BUFFER},
      {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
      {STATUS_NOT_FOUND, 1168},               // ERROR_NOT_FOUND
      {(NTSTATUS)0xC0000061, 1314},           // privilege not held: ERROR_PRIVILEGE_NOT_HELD
      {STATUS_BUFFER_OVERFLOW, ERROR_MORE_DATA},
      {STATUS_INVALID_DEVICE_REQUEST, 1},     // ERROR_INVALID_FUNCTION
      {(NTSTATUS)0xC0000206, 1784},           // invalid buffer size: ERROR_INVALID_USER_BUFFER
      {STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE},
      {STATUS_INSUFFICIENT_RESOURCES, 1450},  // ERROR_NO_SYSTEM_RESOURCES
      {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {STATUS_NOT_SUPPORTED, 50},             // ERROR_NOT_SUPPORTED
      {STATUS_UNSUCCESSFUL, 31},              // ERROR_GEN_FAILURE
  };
  // STATUS_UNSUCCESSFUL maps to error 31 and so to 0x8007001F. A status without a row keeps its
  // code and gains the NT bit: 0xC0000120 becomes 0xD0000120.
  for (const Row& r : kRows)
    if (r.status == status) return HRESULT_FROM_WIN32(r.error);
  // No Win32 code: the status as a facility-NT HRESULT.
  return (HRESULT)((uint32_t)status | 0x10000000u);
}

HRESULT ProxyFilter::create(PKSFILTERFACTORY factory, ProxyFilter** proxy) {
  if (!proxy) return E_POINTER;
  *proxy = nullptr;
  ProxyFilter* p = new (std::nothrow) ProxyFilter;
  if (!p) return E_OUTOFMEMORY;
  NTSTATUS status = p->filter_.open(factory);
  if (!NT_SUCCESS(status)) {
    p->Release();
    return hresult_from_status(status);
  }
  // Needs the open filter, since each candidate set is probed with a request to it.
  p->aggregate_handlers();
  *proxy = p;
  return S_OK;
}

ProxyFilter::~ProxyFilter() = default;

bool ProxyFilter::carries(const GUID& set) {
  KSPROPERTY p{};
  p.Set = set;
  p.Id = 0;
  p.Flags = KSPROPERTY_TYPE_SETSUPPORT;
  return NT_SUCCESS(filter_.property(&p, sizeof p, nullptr, 0));
}

void ProxyFilter::aggregate_handlers() {
  for (const std::u16string& name : subkey_names(kInterfaceRoot)) {
    GUID set{};
    // The subkey name serves as both the property set and the class id of its handler. Names that
    // are not GUIDs and sets the filter does not support are skipped.
    if (FAILED(CLSIDFromString(name.c_str(), &set)) || !carries(set)) continue;
    std::u16string path = std::u16string(kInterfaceRoot) + u"\\" + name;
    DWORD type = 0;
    std::vector<uint8_t> iid, description;
    // The size check comes before the 16-byte copy into info.iid below.
    if (!read_value(path, u"IID", &type, &iid) || type != REG_BINARY || iid.size() != sizeof(IID)) continue;
    HandlerInfo info{};
    info.set = set;
    std::memcpy(&info.iid, iid.data(), sizeof(IID));
    if (read_value(path, nullptr, &type, &description) && type == REG_SZ) info.description = text_of(description);
    IUnknown* inner = nullptr;
    // The proxy is passed as the outer object, and COM requires an aggregated object to be
    // requested as IID_IUnknown. The cast picks one of the proxy's two interface bases.
    info.created = CoCreateInstance(set, static_cast<IKsPropertySet*>(this), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                    reinterpret_cast<void**>(&inner));
    // Recorded even when creation failed, so the error stays visible in info.created; handlers_
    // gets the working ones alone.
    handler_info_.push_back(info);
    if (SUCCEEDED(info.created)) handlers_.push_back({info, inner});
  }
}

HRESULT ProxyFilter::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown gives the same pointer on every query, as COM identity requires.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IKsPropertySet)) {
    *ppv = static_cast<IKsPropertySet*>(this);
  } else if (IsEqualIID(riid, IID_ISpecifyPropertyPages)) {
    *ppv = static_cast<ISpecifyPropertyPages*>(this);
  } else {
    // The handler's own QueryInterface takes the reference, so this path returns before the AddRef
    // below.
    for (Handler& h : handlers_)
      if (IsEqualIID(riid, h.info.iid)) return h.inner->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ProxyFilter::AddRef() { return ++ref_; }

ULONG ProxyFilter::Release() {
  if (--ref_) return ref_;
  // Held above zero while the aggregated handlers go, as they release through this object.
  ref_ = 1;
  // The filter is still open here, so a handler can send a last request while it shuts down. A
  // paired AddRef and Release moves the count to 2 and back to 1 without entering this teardown
  // again.
  for (Handler& h : handlers_) h.inner->Release();
  handlers_.clear();
  filter_.close();
  delete this;
  return 0;
}

void ProxyFilter::fail_requests(const GUID& set, ULONG id, ULONG flags, NTSTATUS status, int count) {
  // Takes effect in request: an id of ~0u matches any property and flags of 0 any request type. A
  // rule stops matching once its count is used up.
  faults_.push_back({set, id, flags, status, count});
}

HRESULT ProxyFilter::request(ULONG flags, REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                             DWORD dataLength, DWORD* returned) {
  if (returned) *returned = 0;
  if (instanceLength && !instance) return E_POINTER;
  if (dataLength && !data) return E_POINTER;
  // The filter expects the instance data directly behind the property header: 8 instance bytes
  // make a 24 + 8 = 32 byte request.
  std::vector<uint8_t> property(sizeof(KSPROPERTY) + instanceLength);
  KSPROPERTY head{};
  head.Set = set;
  head.Id = id;
  head.Flags = flags;
  std::memcpy(property.data(), &head, sizeof head);
  if (instanceLength) std::memcpy(property.data() + sizeof head, instance, instanceLength);

  RequestRecord rec{};
  rec.set = set;
  rec.id = id;
  rec.flags = flags;
  rec.property_length = (ULONG)property.size();
  if (instanceLength) rec.instance.assign((uint8_t*)instance, (uint8_t*)instance + instanceLength);
  // Copied before the call, because the filter may write its answer into the same buffer.
  if (dataLength) rec.data_before.assign((uint8_t*)data, (uint8_t*)data + dataLength);

  NTSTATUS status = STATUS_SUCCESS;
  bool failed = false;
  for (Fault& f : faults_) {
    if (f.count <= 0 || !IsEqualIID(f.set, set) || (f.id != ~0u && f.id != id) || (f.flags && f.flags != flags))
      continue;
    // The first matching rule is used up by one and later ones stay untouched. The filter does not
    // see this request.
    f.count--;
    status = f.status;
    failed = true;
    break;
  }
  ULONG bytes = 0;
  if (!failed) status = filter_.property(property.data(), (ULONG)property.size(), data, dataLength, &bytes);
  // Passed on for failed requests too, so a size reported with an error reaches the caller.
  if (returned) *returned = bytes;
  rec.hr = hresult_from_status(status);
  if (dataLength) rec.data_after.assign((uint8_t*)data, (uint8_t*)data + dataLength);
  log_.push_back(std::move(rec));
  return log_.back().hr;
}

HRESULT ProxyFilter::Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                         DWORD dataLength) {
  return request(KSPROPERTY_TYPE_SET, set, id, instance, instanceLength, data, dataLength, nullptr);
}

HRESULT ProxyFilter::Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                         DWORD dataLength, DWORD* returned) {
  return request(KSPROPERTY_TYPE_GET, set, id, instance, instanceLength, data, dataLength, returned);
}

HRESULT ProxyFilter::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (!support) return E_POINTER;
  *support = 0;
  KSPROPERTY p{};
  p.Set = set;
  p.Id = id;
  p.Flags = KSPROPERTY_TYPE_BASICSUPPORT;
  ULONG access = 0;
  // Goes straight to the filter, so support queries are neither logged nor subject to injected
  // failures.
  NTSTATUS status = filter_.property(&p, sizeof p, &access, sizeof access);
  if (!NT_SUCCESS(status)) return hresult_from_status(status);
  *support = access & (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
  return S_OK;
}

HRESULT ProxyFilter::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = nullptr;
  std::vector<GUID> found;
  for (const std::u16string& name : subkey_names(kSetRoot)) {
    GUID set{};
    // Pages are offered just for sets the filter supports. A page registered under two such sets
    // appears twice.
    if (FAILED(CLSIDFromString(name.c_str(), &set)) || !carries(set)) continue;
    for (const std::u16string& page : subkey_names(std::u16string(kSetRoot) + u"\\" + name + u"\\PropertyPages")) {
      GUID clsid{};
      if (SUCCEEDED(CLSIDFromString(page.c_str(), &clsid))) found.push_back(clsid);
    }
  }
  if (found.empty()) return S_OK;
  // The caller owns the array and frees it with CoTaskMemFree. cElems is set last, so a failed
  // allocation leaves an empty result.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(found.size() * sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  std::memcpy(pages->pElems, found.data(), found.size() * sizeof(GUID));
  pages->cElems = (ULONG)found.size();
  return S_OK;
}

}  // namespace ksproxy
