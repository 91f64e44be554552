// CDeviceInfoPage: the "DeviceInfo Page" property page (model, serial number, channel,
// temperature, versions), read-only.
#pragma once

#include <cstdint>

#include "Platform/DShow/streams.h"
#include "Plivexprops/capture_filter_configure.h"

class CDeviceInfoPage : public CBasePropertyPage {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr);

 private:
  explicit CDeviceInfoPage(LPUNKNOWN outer);

  ICaptureFilterConfigure* m_config = nullptr;
  bool m_active = false;
  uint32_t m_card_type = 0;
};
