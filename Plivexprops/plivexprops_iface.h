// PlivexpropsIFace: the handler the KS proxy aggregates into the capture filter's object for the
// configuration set. Each operation is one or two property calls on the proxy's IKsPropertySet.
#pragma once

#include <cstdint>

#include "Platform/DShow/streams.h"
#include "Platform/KsProxy/ks_property_set.h"
#include "Plivexprops/capture_filter_configure.h"

class PlivexpropsIFace : public CUnknown, public ICaptureFilterConfigure {
 public:
  // Factory entry: needs an outer object that offers IKsPropertySet.
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr);

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT STDMETHODCALLTYPE GetValue(uint32_t* value) override;
  HRESULT STDMETHODCALLTYPE SetValue(uint32_t value) override;
  HRESULT STDMETHODCALLTYPE GetCmd(ConfigCommand* cmd) override;
  HRESULT STDMETHODCALLTYPE SetCmd(ConfigCommand* cmd) override;
  HRESULT STDMETHODCALLTYPE GetBlock(uint32_t id, uint32_t size, void* buffer) override;
  HRESULT STDMETHODCALLTYPE GetEx(uint32_t id, uint32_t size, void* buffer) override;
  HRESULT STDMETHODCALLTYPE SetEx(uint32_t id, uint32_t size, void* buffer) override;

 private:
  PlivexpropsIFace(LPUNKNOWN outer, IKsPropertySet* propertySet);

  // The outer object's interface; no reference is held (the outer owns this object).
  IKsPropertySet* m_property_set;
};
