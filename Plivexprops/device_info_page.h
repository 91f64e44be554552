// CDeviceInfoPage: the "DeviceInfo Page" property page (model, serial number, channel,
// temperature, versions), read-only; filled from the driver at each activation.
#pragma once

#include <cstdint>

#include "Platform/DShow/streams.h"
#include "Plivexprops/capture_filter_configure.h"

class CDeviceInfoPage : public CBasePropertyPage {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr);

  HRESULT OnConnect(IUnknown* unknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  explicit CDeviceInfoPage(LPUNKNOWN outer);

  // GET of configuration property `id`; its result in *value.
  HRESULT get(uint32_t id, uint32_t* value);
  void set_text(int id, const char* text);

  ICaptureFilterConfigure* m_config = nullptr;
  bool m_active = false;
  uint32_t m_card_type = 0;
};
