#include "Plivexprops/advanced_set_page.h"

#include <new>

#include "Plivexprops/resource.h"

CUnknown* CAdvancedSetPage::CreateInstance(LPUNKNOWN outer, HRESULT* hr) {
  CAdvancedSetPage* page = new (std::nothrow) CAdvancedSetPage(outer);
  if (!page) *hr = E_OUTOFMEMORY;
  return page;
}

CAdvancedSetPage::CAdvancedSetPage(LPUNKNOWN outer)
    : CBasePropertyPage(u"AdvancedSet Page", outer, IDD_ADVANCED_SET, IDS_ADVANCED_SET) {}
