#include "Platform/Com/property_frame.h"

namespace comsim {

HRESULT PropertyFrame::Site::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown)) {
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

PropertyFrame::~PropertyFrame() { close(); }

HRESULT PropertyFrame::open(IUnknown* object, const CAUUID& pages) {
  if (!object) return E_POINTER;
  for (ULONG i = 0; i < pages.cElems; i++) {
    IPropertyPage* page = nullptr;
    HRESULT hr =
        CoCreateInstance(pages.pElems[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, reinterpret_cast<void**>(&page));
    if (FAILED(hr)) {
      failures_.push_back(hr);
      continue;
    }
    Site* site = new Site;
    site->page = page;
    page->SetPageSite(site);
    IUnknown* objects[1] = {object};
    hr = page->SetObjects(1, objects);
    if (FAILED(hr)) failures_.push_back(hr);
    pages_.push_back(site);
  }
  if (pages_.empty()) return failures_.empty() ? E_INVALIDARG : failures_.front();
  return activate(0);
}

std::u16string PropertyFrame::title(size_t index) const {
  IPropertyPage* p = page(index);
  if (!p) return {};
  PROPPAGEINFO info{};
  if (FAILED(p->GetPageInfo(&info))) return {};
  std::u16string t = info.pszTitle ? info.pszTitle : u"";
  CoTaskMemFree(info.pszTitle);
  return t;
}

HRESULT PropertyFrame::activate(size_t index) {
  if (index >= pages_.size()) return E_INVALIDARG;
  if (active_ < pages_.size()) pages_[active_]->page->Deactivate();
  active_ = SIZE_MAX;
  RECT rect{0, 0, 660, 400};
  HRESULT hr = pages_[index]->page->Activate(nullptr, &rect, FALSE);
  if (SUCCEEDED(hr)) active_ = index;
  return hr;
}

HRESULT PropertyFrame::apply() {
  HRESULT result = S_OK;
  for (Site* s : pages_) {
    HRESULT hr = s->page->Apply();
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

void PropertyFrame::close() {
  if (active_ < pages_.size()) pages_[active_]->page->Deactivate();
  active_ = SIZE_MAX;
  for (Site* s : pages_) {
    s->page->SetObjects(0, nullptr);
    s->page->SetPageSite(nullptr);
    s->page->Release();
    delete s;
  }
  pages_.clear();
}

std::vector<DWORD> PropertyFrame::status(size_t index) const {
  return index < pages_.size() ? pages_[index]->status : std::vector<DWORD>{};
}

}  // namespace comsim
