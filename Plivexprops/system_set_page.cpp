#include "Plivexprops/system_set_page.h"

#include <atomic>
#include <new>

#include "Plivexprops/resource.h"

namespace {
std::atomic<CSystemSetPage*> g_current_page{nullptr};
}  // namespace

CUnknown* CSystemSetPage::CreateInstance(LPUNKNOWN outer, HRESULT* hr) {
  CSystemSetPage* page = new (std::nothrow) CSystemSetPage(outer);
  if (!page) {
    *hr = E_OUTOFMEMORY;
    return nullptr;
  }
  g_current_page = page;
  return page;
}

CSystemSetPage::CSystemSetPage(LPUNKNOWN outer)
    : CBasePropertyPage(u"SystemSet Page", outer, IDD_SYSTEM_SET, IDS_SYSTEM_SET) {}

CSystemSetPage::~CSystemSetPage() {
  CSystemSetPage* self = this;
  g_current_page.compare_exchange_strong(self, nullptr);
}

CSystemSetPage* CSystemSetPage::current() { return g_current_page; }
