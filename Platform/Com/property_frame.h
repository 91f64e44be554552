// A headless property frame (what OleCreatePropertyFrame shows): it creates the pages by class id
// through the in-process server loader, gives each its site and the objects, shows one page at a
// time, applies every page and on close disconnects and releases them all. Each page's site
// records the page's status reports (PROPPAGESTATUS_DIRTY 1, PROPPAGESTATUS_CLEAN 4).
#pragma once

#include <string>
#include <vector>

#include "Platform/Com/com.h"

namespace comsim {

class PropertyFrame {
 public:
  PropertyFrame() = default;
  ~PropertyFrame();
  PropertyFrame(const PropertyFrame&) = delete;
  PropertyFrame& operator=(const PropertyFrame&) = delete;

  // Creates the pages of `pages` on the one object `object`; a page that cannot be created or
  // connected is left out and its HRESULT kept. The first page is activated.
  HRESULT open(IUnknown* object, const CAUUID& pages);
  size_t page_count() const { return pages_.size(); }
  IPropertyPage* page(size_t index) const { return index < pages_.size() ? pages_[index]->page : nullptr; }
  // Title of a page from its GetPageInfo.
  std::u16string title(size_t index) const;
  // Shows page `index` (the active one is deactivated first); its HRESULT.
  HRESULT activate(size_t index);
  size_t active() const { return active_; }
  // Apply on every page in order; the first failure, else S_OK.
  HRESULT apply();
  // Deactivates the active page, then disconnects (SetObjects(0)), unsets the site of and
  // releases every page.
  void close();
  // Status reports of page `index`, oldest first.
  std::vector<DWORD> status(size_t index) const;
  // Creation or connection failures, by class.
  const std::vector<HRESULT>& failures() const { return failures_; }

 private:
  struct Site final : public IPropertyPageSite {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override {
      status.push_back(flags);
      return S_OK;
    }
    IPropertyPage* page = nullptr;
    ULONG refs = 0;
    std::vector<DWORD> status;
  };
  std::vector<Site*> pages_;
  std::vector<HRESULT> failures_;
  size_t active_ = SIZE_MAX;
  HWND dialog_ = nullptr;
};

}  // namespace comsim
