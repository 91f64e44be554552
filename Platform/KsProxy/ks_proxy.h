// Stand-in for the KS proxy: the filter object a DirectShow application gets for a KS filter,
// over the graph client's filter. At open it aggregates the interface handler registered for
// each property set the filter carries (HKLM ...\MediaInterfaces\{set}, its "IID" value) and
// routes queries for that IID to it; ISpecifyPropertyPages lists the pages registered under
// ...\MediaSets\{set}\PropertyPages. IKsPropertySet sends KSPROPERTY requests from user mode.
// Requests are logged; chosen requests can be made to fail before they reach the driver.
#pragma once

#include <string>
#include <vector>

#include "Platform/Ks/ks_graph.h"
#include "Platform/Com/com.h"
#include "Platform/KsProxy/ks_property_set.h"

namespace ksproxy {

// HRESULT of a request's final status, as the proxy reports it.
HRESULT hresult_from_status(NTSTATUS status);

struct RequestRecord {
  GUID set;
  ULONG id;
  ULONG flags;  // KSPROPERTY_TYPE_GET / _SET
  std::vector<uint8_t> instance;
  std::vector<uint8_t> data_before;
  std::vector<uint8_t> data_after;
  ULONG property_length;  // KSPROPERTY and instance
  HRESULT hr;
};

struct HandlerInfo {
  GUID set;  // also the handler's class id
  IID iid;   // the interface routed to it
  std::string description;
  HRESULT created;  // result of creating it aggregated
};

class ProxyFilter final : public IKsPropertySet, public ISpecifyPropertyPages {
 public:
  // Opens a filter of `factory` and builds its object (one reference, for the caller).
  static HRESULT create(PKSFILTERFACTORY factory, ProxyFilter** proxy);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                                DWORD dataLength) override;
  HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                                DWORD dataLength, DWORD* returned) override;
  HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

  // Handlers found at open, created or not.
  const std::vector<HandlerInfo>& handlers() const { return handler_info_; }
  ksgraph::Filter& filter() { return filter_; }

  std::vector<RequestRecord> log() const { return log_; }
  void clear_log() { log_.clear(); }
  // The next `count` requests matching set, id (~0u: any) and flags (0: any) fail with `status`
  // without reaching the driver.
  void fail_requests(const GUID& set, ULONG id, ULONG flags, NTSTATUS status, int count = 1);

 private:
  ProxyFilter() = default;
  ~ProxyFilter();
  void aggregate_handlers();
  bool carries(const GUID& set);
  HRESULT request(ULONG flags, REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                  DWORD dataLength, DWORD* returned);

  struct Handler {
    HandlerInfo info;
    IUnknown* inner;
  };
  struct Fault {
    GUID set;
    ULONG id;
    ULONG flags;
    NTSTATUS status;
    int count;
  };

  ULONG ref_ = 1;
  ksgraph::Filter filter_;
  std::vector<Handler> handlers_;
  std::vector<HandlerInfo> handler_info_;
  std::vector<RequestRecord> log_;
  std::vector<Fault> faults_;
};

}  // namespace ksproxy
