/*
 * Translates the configuration interface into property calls on the object that aggregates it.
 * CreateInstance takes IKsPropertySet from the outer object and the constructor stores it without
 * a reference, so the handler must not outlive its outer. Card settings go to KSPROP_CARD_CONFIG,
 * while GetEx and SetEx use KSPROP_USER_CONFIG.
 */
#include "Plivexprops/plivexprops_iface.h"

#include <cstring>
#include <new>

namespace {
const WCHAR kHandlerName[] = u"Px6000 Capture Filter Ksproxy Plugin";
}  // namespace

CUnknown* PlivexpropsIFace::CreateInstance(LPUNKNOWN outer, HRESULT* hr) {
  // Without an outer object there is no property set to send calls to.
  if (!outer) {
    *hr = VFW_E_NEED_OWNER;
    return nullptr;
  }
  IKsPropertySet* propertySet = nullptr;
  HRESULT query = outer->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&propertySet));
  if (FAILED(query)) {
    *hr = query;
    return nullptr;
  }
  PlivexpropsIFace* handler = new (std::nothrow) PlivexpropsIFace(outer, propertySet);
  if (!handler) *hr = E_OUTOFMEMORY;
  // The outer object outlives its aggregated handler; a reference here would keep it alive.
  propertySet->Release();
  return handler;
}

PlivexpropsIFace::PlivexpropsIFace(LPUNKNOWN outer, IKsPropertySet* propertySet)
    : CUnknown(kHandlerName, outer), m_property_set(propertySet) {}

HRESULT PlivexpropsIFace::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Adds the one interface this handler offers; other requests go to the base class.
  if (IsEqualIID(riid, IID_ICaptureFilterConfigure))
    return GetInterface(static_cast<ICaptureFilterConfigure*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT PlivexpropsIFace::GetValue(uint32_t* value) {
  DWORD returned = 0;
  return m_property_set->Get(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_VALUE, value, sizeof(uint32_t), value,
                             sizeof(uint32_t), &returned);
}

HRESULT PlivexpropsIFace::SetValue(uint32_t value) {
  return m_property_set->Set(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_VALUE, nullptr, 0, &value, sizeof value);
}

HRESULT PlivexpropsIFace::GetCmd(ConfigCommand* cmd) {
  // The request travels in its own copy, so results written to *cmd cannot overwrite the input
  // while it is in use.
  ConfigCommand request;
  std::memcpy(&request, cmd, sizeof request);
  DWORD returned = 0;
  return m_property_set->Get(KSPROP_CARD_CONFIG, cmd->words[0], &request, sizeof request, cmd, sizeof *cmd,
                             &returned);
}

// The property id is fixed; the driver finds the actual command in word 0 of the data.
HRESULT PlivexpropsIFace::SetCmd(ConfigCommand* cmd) {
  return m_property_set->Set(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_COMMAND, nullptr, 0, cmd, sizeof *cmd);
}

// The buffer is both input and output, so its content on entry reaches the driver. Without a
// property set the call returns S_OK and leaves the buffer untouched.
HRESULT PlivexpropsIFace::GetBlock(uint32_t id, uint32_t size, void* buffer) {
  if (!m_property_set) return S_OK;
  DWORD returned = 0;
  return m_property_set->Get(KSPROP_CARD_CONFIG, id, buffer, size, buffer, size, &returned);
}

// Ids are compared as signed numbers, and those up to KS_ID_CARD_NAME are sent with SetEx first.
// The result returned is that of the GET.
HRESULT PlivexpropsIFace::GetEx(uint32_t id, uint32_t size, void* buffer) {
  if (!m_property_set) return S_OK;
  // The name record selects what the GET answers: hand it to the driver first.
  if ((int32_t)id <= (int32_t)KS_ID_CARD_NAME) SetEx(id, size, buffer);
  DWORD returned = 0;
  return m_property_set->Get(KSPROP_USER_CONFIG, id, buffer, size, buffer, size, &returned);
}

HRESULT PlivexpropsIFace::SetEx(uint32_t id, uint32_t size, void* buffer) {
  if (!m_property_set) return S_OK;
  return m_property_set->Set(KSPROP_USER_CONFIG, id, buffer, size, buffer, size);
}
