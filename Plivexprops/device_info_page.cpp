#include "Plivexprops/device_info_page.h"

#include <new>

#include "Plivexprops/resource.h"

CUnknown* CDeviceInfoPage::CreateInstance(LPUNKNOWN outer, HRESULT* hr) {
  CDeviceInfoPage* page = new (std::nothrow) CDeviceInfoPage(outer);
  if (!page) *hr = E_OUTOFMEMORY;
  return page;
}

CDeviceInfoPage::CDeviceInfoPage(LPUNKNOWN outer)
    : CBasePropertyPage(u"DeviceInfo Page", outer, IDD_DEVICE_INFO, IDS_DEVICE_INFO) {}
