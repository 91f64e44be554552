// A property page of the plug-in as a capture application shows it: created from the module,
// connected to the capture filter's proxy object on a card added by type, activated into its
// dialog, with a page site that records the page's status reports. The sheet's message loop is
// win32sim::pump_for on the test thread, on the virtual clock.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/KsProxy/ks_proxy.h"
#include "tests/Plivexprops/plugin_fixture.h"
#include "tests/support/driver_fixture.h"

class RecordingPageSite final : public IPropertyPageSite {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID /*riid*/, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override {
    status.push_back(flags);
    return S_OK;
  }
  ULONG refs = 0;
  std::vector<DWORD> status;
};

// One page on one card's video filter.
struct OpenPage {
  ksproxy::ProxyFilter* proxy = nullptr;
  IPropertyPage* page = nullptr;
  RecordingPageSite site;
  HWND dialog = nullptr;
  bool connected = false;
};

class PageTest : public DriverTest {
 protected:
  // These tests read the requests the card-model double records: the Grabix HDMI and the Grabix
  // Mini II open with it.
  simcard::DoubleClass grabix_double_{0x7080};
  simcard::DoubleClass mini_two_double_{0x70B0};
  void SetUp() override {
    DriverTest::SetUp();
    win32sim::reset_user();
    ASSERT_TRUE(module_.load()) << module_.error();
    ASSERT_EQ(module_.register_server(), S_OK);
  }
  void TearDown() override {
    for (OpenPage& p : pages_) close(p);
    EXPECT_TRUE(win32sim::dialogs().empty());
    EXPECT_EQ(win32sim::live_timers(), 0u);
    EXPECT_EQ(win32sim::open_file_handles(), 0u);
    EXPECT_EQ(module_.can_unload_now(), S_OK);
    module_.unload();
    win32sim::reset_user();
    DriverTest::TearDown();
  }
  void close(OpenPage& p) {
    if (p.page) {
      if (p.dialog) p.page->Deactivate();
      p.dialog = nullptr;
      if (p.connected) EXPECT_EQ(p.page->SetObjects(0, nullptr), S_OK);
      p.connected = false;
      EXPECT_EQ(p.page->SetPageSite(nullptr), S_OK);
      p.page->Release();
      p.page = nullptr;
      EXPECT_EQ(p.site.refs, 0u);
    }
    if (p.proxy) p.proxy->Release();
    p.proxy = nullptr;
  }

  // Opens the device's video filter through the proxy and connects a new page of `clsid` to it.
  OpenPage& connect(PKSDEVICE device, REFCLSID clsid) {
    pages_.emplace_back();
    OpenPage& p = pages_.back();
    EXPECT_NE(device, nullptr);
    if (!device) return p;
    PKSFILTERFACTORY factory = ksgraph::find_channel_factory(device, "VUZI_VIDEO");
    EXPECT_NE(factory, nullptr);
    EXPECT_EQ(ksproxy::ProxyFilter::create(factory, &p.proxy), S_OK);
    EXPECT_EQ(module_.create(clsid, nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&p.page)), S_OK);
    if (!p.page || !p.proxy) return p;
    EXPECT_EQ(p.page->SetPageSite(&p.site), S_OK);
    IUnknown* object = static_cast<IKsPropertySet*>(p.proxy);
    p.page->SetObjects(1, &object);
    p.connected = true;
    return p;
  }
  HWND activate(OpenPage& p) {
    p.proxy->clear_log();
    RECT rect{0, 0, 660, 400};
    HRESULT hr = p.page->Activate(nullptr, &rect, FALSE);
    EXPECT_EQ(hr, S_OK);
    std::vector<HWND> open = win32sim::dialogs();
    p.dialog = open.empty() ? nullptr : open.back();
    return p.dialog;
  }

  static win32sim::ControlState state(HWND dialog, int id) {
    win32sim::ControlState s;
    EXPECT_TRUE(win32sim::control(dialog, id, &s)) << id;
    return s;
  }
  static std::string text(HWND dialog, int id) { return win32sim::narrow(state(dialog, id).text); }
  static std::vector<std::string> items(HWND dialog, int id) {
    std::vector<std::string> out;
    for (const std::u16string& s : state(dialog, id).items) out.push_back(win32sim::narrow(s));
    return out;
  }
  static std::string selected(HWND dialog, int id) {
    win32sim::ControlState s = state(dialog, id);
    return s.selection >= 0 && s.selection < (int)s.items.size() ? win32sim::narrow(s.items[s.selection]) : "";
  }

  // The requests a page sent: "GET n" / "SET n", n the property id (the command's word 0 for the
  // configuration set's commands and queries).
  static std::vector<std::string> requests(const OpenPage& p) {
    std::vector<std::string> out;
    for (const ksproxy::RequestRecord& r : p.proxy->log()) {
      uint32_t id = r.id;
      const bool command = IsEqualGUID(r.set, KSPROP_CARD_CONFIG) && r.id == KSPROPERTY_CARD_CONFIG_COMMAND;
      if (command && r.data_before.size() >= 4) std::memcpy(&id, r.data_before.data(), 4);
      out.push_back(std::string(r.flags == KSPROPERTY_TYPE_GET ? "GET " : "SET ") + std::to_string(id));
    }
    return out;
  }
  static size_t count(const std::vector<std::string>& sent, const std::string& request) {
    size_t n = 0;
    for (const std::string& s : sent) n += s == request;
    return n;
  }
  // Words of the last SET of command `id`; all ~0u when there was none.
  static std::vector<uint32_t> last_set(const OpenPage& p, uint32_t id) {
    std::vector<uint32_t> words(9, ~0u);
    for (const ksproxy::RequestRecord& r : p.proxy->log()) {
      if (r.flags != KSPROPERTY_TYPE_SET || !IsEqualGUID(r.set, KSPROP_CARD_CONFIG) || r.data_before.size() < 36) continue;
      uint32_t w[9];
      std::memcpy(w, r.data_before.data(), sizeof w);
      if (w[0] == id) words.assign(w, w + 9);
    }
    return words;
  }
  // The driver's name of kind `kind` for `value`, as the page asks it.
  static std::string driver_name(OpenPage& p, uint32_t kind, uint32_t value) {
    SourceNameRecord record{};
    record.kind = kind;
    record.value = value;
    DWORD returned = 0;
    // The driver answers the name the record it was last handed selects.
    p.proxy->Set(KSPROP_USER_CONFIG, KS_ID_CARD_NAME, &record, sizeof record, &record, sizeof record);
    if (FAILED(p.proxy->Get(KSPROP_USER_CONFIG, KS_ID_CARD_NAME, nullptr, 0, &record, sizeof record, &returned)))
      return "";
    return std::string(record.name, strnlen(record.name, sizeof record.name));
  }
  static uint32_t driver_word(OpenPage& p, uint32_t id) {
    ConfigCommand cmd{};
    cmd.words[0] = id;
    DWORD returned = 0;
    p.proxy->Get(KSPROP_CARD_CONFIG, id, nullptr, 0, &cmd, sizeof cmd, &returned);
    return cmd.words[1];
  }

  static simcard::DoubleCard& double_card(PKSDEVICE d) {
    return *static_cast<simcard::DoubleCard*>(card_access(d)->io_api->GetCardObject());
  }
  // The source lists a Grabix card's description carries: no sync source, video 32 and 4,
  // audio 0, 1 and 32.
  static void grabix_lists(PKSDEVICE d) {
    iosdk::AioCardDescription& aio = double_card(d).m_aio;
    aio.videoSources.count = 2;
    aio.videoSources.ids[0] = 32;
    aio.videoSources.ids[1] = 4;
    aio.audioSources.count = 3;
    aio.audioSources.ids[0] = 0;
    aio.audioSources.ids[1] = 1;
    aio.audioSources.ids[2] = 32;
  }
  uint8_t ee(PKSDEVICE d, uint32_t address) { return card_of(d)->Eeprom().Peek(address); }

  PluginModule module_;
  std::deque<OpenPage> pages_;
};
