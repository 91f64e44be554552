// The device information page as a capture application shows it: created from the plug-in,
// connected to the capture filter's proxy object, activated into its dialog.
#include <string>
#include <vector>

#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/KsProxy/ks_proxy.h"
#include "tests/Plivexprops/page_fixture.h"
#include "tests/support/driver_fixture.h"

namespace {

// Fixture that takes the page through its whole COM life: SetUp() loads and registers the module,
// connect() creates the proxy and page, activate() shows the dialog, and TearDown() undoes it all
// and checks that nothing is left. page_, proxy_ and active_ tell TearDown() what remains to be
// undone, so a test that does a step itself must reset them.
class DevicePageTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_TRUE(module_.load()) << module_.error();
    ASSERT_EQ(module_.register_server(), S_OK);
  }
  void TearDown() override {
    if (page_) {
      // Deactivating a page that is not shown gives E_UNEXPECTED, hence the flag.
      if (active_) EXPECT_EQ(page_->Deactivate(), S_OK);
      EXPECT_EQ(page_->SetObjects(0, nullptr), S_OK);
      EXPECT_EQ(page_->SetPageSite(nullptr), S_OK);
      page_->Release();
    }
    // The page must have given back its references to the site, which is a plain member and not
    // freed by counting.
    EXPECT_EQ(site_.refs, 0u);
    EXPECT_TRUE(win32sim::dialogs().empty());
    if (proxy_) proxy_->Release();
    // S_OK here means that no object of the module is alive. It has to be asked after the releases
    // above and before the code is unloaded.
    EXPECT_EQ(module_.can_unload_now(), S_OK);
    module_.unload();
    DriverTest::TearDown();
  }

  // Opens the device's video filter through the proxy and connects a new device page to it.
  void connect(PKSDEVICE device) {
    // A failed ASSERT leaves connect() but not the test that called it.
    ASSERT_NE(device, nullptr);
    PKSFILTERFACTORY factory = ksgraph::find_channel_factory(device, "VUZI_VIDEO");
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(ksproxy::ProxyFilter::create(factory, &proxy_), S_OK);
    ASSERT_EQ(module_.create(CLSID_DeviceInfoPage, nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page_)), S_OK);
    ASSERT_EQ(page_->SetPageSite(&site_), S_OK);
    IUnknown* object = static_cast<IKsPropertySet*>(proxy_);
    ASSERT_EQ(page_->SetObjects(1, &object), S_OK);
  }
  HWND activate() {
    // Drops whatever connecting has sent, so requests() lists this activation alone.
    proxy_->clear_log();
    RECT rect{0, 0, 616, 308};
    EXPECT_EQ(page_->Activate(nullptr, &rect, FALSE), S_OK);
    // From here TearDown() owes the page a Deactivate().
    active_ = true;
    std::vector<HWND> open = win32sim::dialogs();
    EXPECT_EQ(open.size(), 1u);
    return open.empty() ? nullptr : open.back();
  }
  static std::string text(HWND dialog, int id) {
    win32sim::ControlState state;
    EXPECT_TRUE(win32sim::control(dialog, id, &state)) << id;
    return win32sim::narrow(state.text);
  }
  // The requests the page sent: "GET n" / "SET n", n the property id.
  std::vector<std::string> requests() const {
    // Flags other than exactly KSPROPERTY_TYPE_GET are written as "SET".
    std::vector<std::string> out;
    for (const ksproxy::RequestRecord& r : proxy_->log())
      out.push_back(std::string(r.flags == KSPROPERTY_TYPE_GET ? "GET " : "SET ") + std::to_string(r.id));
    return out;
  }

  PluginModule module_;
  // One reference each to the proxy and the page is held here, and released in TearDown() or by
  // the test itself.
  ksproxy::ProxyFilter* proxy_ = nullptr;
  IPropertyPage* page_ = nullptr;
  bool active_ = false;
  RecordingPageSite site_;
};

TEST_F(DevicePageTest, GrabixHdmiShowsTheDriversAnswersInRequestOrder) {
  connect(add_card(0x7080));
  HWND dialog = activate();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET 12", "SET 86", "GET 86", "GET 2", "GET 3", "GET 14", "GET 4",
                                                  "GET 5", "GET 1190"}));
  EXPECT_EQ(text(dialog, 1006), "2.11.1");
  const char* name = iosdk::CIoAPI::GetCardTypeName(0x7080);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(text(dialog, 1003), name);
  EXPECT_EQ(text(dialog, 1013), "0");
  EXPECT_NE(text(dialog, 1007), "");
  // The degree sign is three bytes in UTF-8, so this compares the last character of the text.
  EXPECT_EQ(text(dialog, 1007).substr(text(dialog, 1007).size() - 3), "℃");
  // The page never marks itself dirty: Apply does not reach it.
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page_->Apply(), S_OK);
  EXPECT_TRUE(site_.status.empty());
}

TEST_F(DevicePageTest, TableNameWhenTheDriverRefusesTheCardName) {
  connect(add_card(0x7080));
  // Must stand between connect(), which creates the proxy, and activate(), which sends the
  // requests.
  proxy_->fail_requests(KSPROP_USER_CONFIG, KS_ID_CARD_NAME, KSPROPERTY_TYPE_GET, STATUS_NOT_FOUND);
  HWND dialog = activate();
  ASSERT_NE(dialog, nullptr);
  // With the name refused, the page falls back on its own table, keyed by card type.
  EXPECT_EQ(text(dialog, 1003), "Grabix HDMI");
}

TEST_F(DevicePageTest, TableNamesAndTemperatureByCardTypeWhenTheDriverNamesNothing) {
  struct Case {
    uint32_t type;
    const char* name;
    bool asks_temperature;
  };
  // The types differ in whether the temperature is asked for: 0x70B0 and 0x7010 do it, 0x6000 and
  // 0x6100 show the default of 38 instead.
  const Case cases[] = {
      {0x70B0, "Grabix Mini II", true},
      {0x6000, "Px6000", false},
      {0x6100, "Plivex Studio", false},
      {0x7010, "RT100", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    connect(add_card(c.type));
    ASSERT_NE(proxy_, nullptr);
    ASSERT_NE(page_, nullptr);
    proxy_->fail_requests(KSPROP_USER_CONFIG, KS_ID_CARD_NAME, KSPROPERTY_TYPE_GET, STATUS_NOT_FOUND);
    HWND dialog = activate();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, 1003), c.name);
    std::vector<std::string> sent = requests();
    // The temperature is the last request of an activation, so looking at the end of the list is
    // enough.
    EXPECT_EQ(!sent.empty() && sent.back() == "GET 1190", c.asks_temperature);
    if (!c.asks_temperature) EXPECT_EQ(text(dialog, 1007), "38℃");
    // Each round takes its page down by hand in TearDown()'s order. The pointers and the flag are
    // reset so that neither the next connect() nor TearDown() meets a released object.
    EXPECT_EQ(page_->Deactivate(), S_OK);
    active_ = false;
    EXPECT_EQ(page_->SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(page_->SetPageSite(nullptr), S_OK);
    page_->Release();
    page_ = nullptr;
    proxy_->Release();
    proxy_ = nullptr;
  }
}

TEST_F(DevicePageTest, VirtualCardShowsTheDefaultTemperatureWithoutAsking) {
  connect(add_card(0x0010));  // the virtual card
  HWND dialog = activate();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(text(dialog, 1007), "38℃");
  for (const std::string& r : requests()) EXPECT_NE(r, "GET 1190");
}

TEST_F(DevicePageTest, FailedCardTypeShowsTheFallbackKeyAndTheTemplateTexts) {
  connect(add_card(0x7080));
  proxy_->fail_requests(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE, KSPROPERTY_TYPE_GET,
                        STATUS_NOT_FOUND);
  proxy_->fail_requests(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_GET_SERIAL_NUMBER, KSPROPERTY_TYPE_GET,
                        STATUS_NOT_FOUND);
  HWND dialog = activate();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(text(dialog, 1003), "Px6300");
  // A refused request leaves the control's text from the dialog template, here eight zeros.
  EXPECT_EQ(text(dialog, 1002), "00000000");
  EXPECT_EQ(text(dialog, 1007), "38℃");
  // Without a card type, "SET 86", "GET 86" and the final "GET 1190" are left out; the other
  // requests are still sent.
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET 12", "GET 2", "GET 3", "GET 14", "GET 4", "GET 5"}));
}

TEST_F(DevicePageTest, EachActivationStartsFromTheTemplateAndAsksAgain) {
  connect(add_card(0x7080));
  HWND first = activate();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(page_->Deactivate(), S_OK);
  active_ = false;
  EXPECT_TRUE(win32sim::dialogs().empty());
  EXPECT_EQ(page_->Deactivate(), E_UNEXPECTED);
  proxy_->fail_requests(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION, KSPROPERTY_TYPE_GET,
                        STATUS_NOT_FOUND);
  HWND second = activate();
  ASSERT_NE(second, nullptr);
  // The first dialog had a real version here. The template's zeros show that the second is built
  // anew and does not reuse old texts.
  EXPECT_EQ(text(second, 1006), "00000000");
  // The refused request is counted too, so the number is the same nine as in a full activation.
  EXPECT_EQ(requests().size(), 9u);
}

TEST_F(DevicePageTest, PageInfoAndConnection) {
  connect(add_card(0x7080));
  PROPPAGEINFO info{};
  ASSERT_EQ(page_->GetPageInfo(&info), S_OK);
  EXPECT_EQ(win32sim::narrow(info.pszTitle), "设备信息");
  EXPECT_EQ(info.size.cx, 308);
  EXPECT_EQ(info.size.cy, 154);
  CoTaskMemFree(info.pszTitle);
  EXPECT_EQ(page_->SetObjects(1, nullptr), E_POINTER);
  // The count is judged before the pointer: two objects are refused as E_UNEXPECTED although the
  // array is null as well.
  EXPECT_EQ(page_->SetObjects(2, nullptr), E_UNEXPECTED);
  // A site is already set. It has to be cleared with null, as TearDown() does, before another is
  // accepted.
  EXPECT_EQ(page_->SetPageSite(&site_), E_UNEXPECTED);
}

}  // namespace
