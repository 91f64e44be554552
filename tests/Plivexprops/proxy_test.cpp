// The plug-in as a capture application reaches it: registered in a fresh hive, found by the KS
// proxy on the driver's capture filters, and its requests answered by the driver.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/KsProxy/ks_proxy.h"
#include "tests/Plivexprops/plugin_fixture.h"
#include "tests/support/driver_fixture.h"

namespace {

// Fixture that joins the driver's test set-up with the built plug-in. SetUp loads the module and
// writes its registry keys, open() makes proxy filters and keeps their references in proxies_,
// configure() and pages() query those filters, and TearDown releases them before the module is
// asked whether it can go.
class PluginProxyTest : public DriverTest {
 protected:
  // These tests read the requests the card-model double records: the Grabix HDMI opens with it.
  simcard::DoubleClass grabix_double_{0x7080};
  void SetUp() override {
    DriverTest::SetUp();
    // load() empties the registry hive, so registration has to follow it; the other way round the
    // keys would be gone before a proxy looks for them.
    ASSERT_TRUE(module_.load()) << module_.error();
    ASSERT_EQ(module_.register_server(), S_OK);
  }
  void TearDown() override {
    // The proxies hold objects made by the module, so they go first. While such an object is
    // alive, DllCanUnloadNow should not answer S_OK, and dlclose could unmap code that is still
    // referenced.
    for (ksproxy::ProxyFilter* p : proxies_) p->Release();
    proxies_.clear();
    EXPECT_EQ(module_.can_unload_now(), S_OK);
    module_.unload();
    DriverTest::TearDown();
  }

  // The proxy's filter object of `reference` on the device.
  ksproxy::ProxyFilter* open(PKSDEVICE device, const std::string& reference = "VUZI_VIDEO") {
    PKSFILTERFACTORY factory = ksgraph::find_channel_factory(device, reference);
    EXPECT_NE(factory, nullptr) << reference;
    // EXPECT does not leave the function, and ASSERT cannot be used where a value is returned, so
    // a missing factory is handled by hand and the caller gets null.
    if (!factory) return nullptr;
    ksproxy::ProxyFilter* proxy = nullptr;
    EXPECT_EQ(ksproxy::ProxyFilter::create(factory, &proxy), S_OK);
    if (proxy) proxies_.push_back(proxy);
    return proxy;
  }
  // Its configuration interface (released with the proxy's other references at the end).
  ICaptureFilterConfigure* configure(ksproxy::ProxyFilter* proxy) {
    // The result is a borrowed pointer: it is good until TearDown releases the proxy, and callers
    // must not release it. `proxy` must not be null.
    ICaptureFilterConfigure* config = nullptr;
    EXPECT_EQ(proxy->QueryInterface(IID_ICaptureFilterConfigure, reinterpret_cast<void**>(&config)), S_OK);
    if (config) config->Release();  // the proxy holds the handler; the test holds the proxy
    return config;
  }
  static std::vector<std::string> pages(ksproxy::ProxyFilter* proxy) {
    // Zeroed, so that a GetPages that fails without writing to it gives an empty loop and a null
    // for CoTaskMemFree, which accepts it. On success the array belongs to the caller and is freed
    // here.
    CAUUID list{};
    EXPECT_EQ(proxy->GetPages(&list), S_OK);
    std::vector<std::string> names;
    for (ULONG i = 0; i < list.cElems; i++) names.push_back(comsim::guid_string(list.pElems[i]));
    CoTaskMemFree(list.pElems);
    return names;
  }

  PluginModule module_;
  std::vector<ksproxy::ProxyFilter*> proxies_;
};

TEST_F(PluginProxyTest, BothFiltersFindTheHandlerAndThreePagesWhileRegistered) {
  PKSDEVICE d = add_card(0x7080);
  ASSERT_NE(d, nullptr);
  const std::vector<std::string> three = {"{08174D09-AA59-41E6-97AF-10467FD4276A}",
                                          "{1D055E65-4451-4003-AE63-0B751DE961E9}",
                                          "{3AB0F282-1965-40BF-8A74-CB6D5DF1268B}"};
  for (const char* reference : {"VUZI_VIDEO", "VUZI_AUDIO"}) {
    SCOPED_TRACE(reference);
    ksproxy::ProxyFilter* proxy = open(d, reference);
    ASSERT_NE(proxy, nullptr);
    ASSERT_EQ(proxy->handlers().size(), 1u);
    EXPECT_EQ(proxy->handlers()[0].description, "Px6000 Capture Filter Ksproxy Plugin");
    EXPECT_NE(configure(proxy), nullptr);
    EXPECT_EQ(pages(proxy), three);
  }
  // The filters opened above stay open until TearDown. The loop below opens new ones, as the case
  // of interest is a filter created after the keys are gone.
  ASSERT_EQ(module_.unregister_server(), S_OK);
  for (const char* reference : {"VUZI_VIDEO", "VUZI_AUDIO"}) {
    SCOPED_TRACE(reference);
    ksproxy::ProxyFilter* proxy = open(d, reference);
    ASSERT_NE(proxy, nullptr);
    void* none = nullptr;
    EXPECT_EQ(proxy->QueryInterface(IID_ICaptureFilterConfigure, &none), E_NOINTERFACE);
    EXPECT_TRUE(pages(proxy).empty());
  }
}

TEST_F(PluginProxyTest, ValueAndCommandRequestsReachTheDriver) {
  PKSDEVICE d = add_card(0x7080);
  // Two cards of one type: a value set through the first is read back through the second, which
  // shows that the driver keeps it once for both.
  PKSDEVICE other = add_card(0x7080);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(other, nullptr);
  ksproxy::ProxyFilter* proxy = open(d);
  ICaptureFilterConfigure* config = configure(proxy);
  ASSERT_NE(config, nullptr);

  uint32_t value = 0;
  ASSERT_EQ(config->GetValue(&value), S_OK);
  EXPECT_EQ(value, 100u);
  ASSERT_EQ(proxy->log().size(), 1u);
  // 28 bytes are the 24-byte KSPROPERTY header (16-byte GUID, id, flags) and 4 more; the write
  // below sends the bare header, 24 bytes.
  EXPECT_EQ(proxy->log()[0].property_length, 28u);
  EXPECT_EQ(proxy->log()[0].flags, (ULONG)KSPROPERTY_TYPE_GET);

  ASSERT_EQ(config->SetValue(7), S_OK);
  EXPECT_EQ(proxy->log().back().property_length, 24u);
  EXPECT_EQ(proxy->log().back().flags, (ULONG)KSPROPERTY_TYPE_SET);
  ICaptureFilterConfigure* other_config = configure(open(other));
  ASSERT_NE(other_config, nullptr);
  value = 0;
  ASSERT_EQ(other_config->GetValue(&value), S_OK);
  EXPECT_EQ(value, 7u);

  proxy->clear_log();
  ConfigCommand cmd{{KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION}};
  // GetCmd puts the answer in the caller's record, so a copy is kept to compare with the bytes
  // that went out. The length of 60 is the 24-byte header plus 36.
  ConfigCommand sent = cmd;
  ASSERT_EQ(config->GetCmd(&cmd), S_OK);
  ASSERT_EQ(proxy->log().size(), 1u);
  EXPECT_EQ(proxy->log()[0].property_length, 60u);
  EXPECT_EQ(std::memcmp(proxy->log()[0].instance.data(), &sent, sizeof sent), 0);
  EXPECT_EQ(cmd.words[0], 5u);
  EXPECT_EQ(cmd.words[1], 0x20B01u);
  // The value is the driver's, beyond this test's cards.
  ASSERT_EQ(config->SetValue(100), S_OK);
}

TEST_F(PluginProxyTest, AudioDelayIsStoredAndAnOversizedCropWritesNothing) {
  PKSDEVICE d = add_card(0x7080);
  ASSERT_NE(d, nullptr);
  cardsim::Card* card = card_of(d);
  ICaptureFilterConfigure* config = configure(open(d));
  ASSERT_NE(config, nullptr);
  ConfigCommand delay{{KSPROPERTY_CARD_CONFIG_AUDIO_DELAY, 3000}};
  ASSERT_EQ(config->SetCmd(&delay), S_OK);
  // 3000 is 0x0BB8 and is stored low byte first: 0xB8 at 172, 0x0B at 173.
  EXPECT_EQ(card->Eeprom().Peek(172), 0xB8);
  EXPECT_EQ(card->Eeprom().Peek(173), 0x0B);

  const auto before = card->Eeprom().Memory();
  ConfigCommand crop{{KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X, 2000}};
  // The call reports success although nothing is stored, so the result alone proves nothing.
  // Comparing the whole EEPROM image also catches a write to a wrong address.
  EXPECT_EQ(config->SetCmd(&crop), S_OK);
  EXPECT_EQ(card->Eeprom().Memory(), before);
}

TEST_F(PluginProxyTest, DescriptionBlockComesFromAnA7CardOnly) {
  PKSDEVICE a7 = add_card(0x7080);
  PKSDEVICE virt = add_card(0x0010);
  ASSERT_NE(a7, nullptr);
  ASSERT_NE(virt, nullptr);
  static_cast<simcard::DoubleCard*>(card_access(a7)->io_api->GetCardObject())->m_aio.videoSources.count = 2;
  // The 0xA5 filler tells written bytes from untouched ones; the second card's buffer must keep it
  // throughout, even though that call returns S_OK too.
  std::vector<uint8_t> block(kAioCardDescriptionSize, 0xA5);
  ASSERT_EQ(configure(open(a7))->GetBlock(KSPROPERTY_CARD_CONFIG_GET_CARD_INFO, kAioCardDescriptionSize, block.data()),
            S_OK);
  uint32_t video_sources = 0;
  std::memcpy(&video_sources, &block[kAioDescVideoCountOffset], 4);
  EXPECT_EQ(video_sources, 2u);
  std::vector<uint8_t> untouched(kAioCardDescriptionSize, 0xA5);
  ASSERT_EQ(
      configure(open(virt))->GetBlock(KSPROPERTY_CARD_CONFIG_GET_CARD_INFO, kAioCardDescriptionSize, untouched.data()),
      S_OK);
  EXPECT_EQ(untouched, std::vector<uint8_t>(kAioCardDescriptionSize, 0xA5));
}

TEST_F(PluginProxyTest, NameAndEqualiserRecords) {
  PKSDEVICE d = add_card(0x7080);
  ASSERT_NE(d, nullptr);
  ksproxy::ProxyFilter* proxy = open(d);
  ICaptureFilterConfigure* config = configure(proxy);
  ASSERT_NE(config, nullptr);

  SourceNameRecord name{kNameKindCardType, 0x7080, {}};
  ASSERT_EQ(config->GetEx(KS_ID_CARD_NAME, sizeof name, &name), S_OK);
  auto log = proxy->log();
  // A name lookup takes two requests, a SET and then a GET; the equaliser read further down needs
  // just one.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].flags, (ULONG)KSPROPERTY_TYPE_SET);
  EXPECT_EQ(log[1].flags, (ULONG)KSPROPERTY_TYPE_GET);
  EXPECT_EQ(log[0].property_length, 96u);
  EXPECT_EQ(log[1].property_length, 96u);
  EXPECT_STREQ(name.name, iosdk::CIoAPI::GetCardTypeName(0x7080));

  proxy->clear_log();
  EqSetting eq{};
  ASSERT_EQ(config->GetEx(KS_ID_CARD_EQ, sizeof eq, &eq), S_OK);
  EXPECT_EQ(proxy->log().size(), 1u);
  EqSetting set{1, 2, 17, {0, 0}};
  EXPECT_EQ(config->SetEx(KS_ID_CARD_EQ, sizeof set, &set), S_OK);
  bool reached = false;
  // && binds tighter than ||, so a single debug line has to hold both texts; two lines with one
  // text each do not count.
  for (const std::string& line : kernelsim::dbg_lines())
    reached = reached || line.find("set_eq") != std::string::npos && line.find("eq type = 2,value = 17") != std::string::npos;
  EXPECT_TRUE(reached) << "the equaliser setting reaches the card";
  uint8_t short_record[16] = {};
  // 0x8007007A is the HRESULT of ERROR_INSUFFICIENT_BUFFER (122): a record of the wrong size is
  // refused, not partly filled.
  EXPECT_EQ((uint32_t)config->GetEx(KS_ID_CARD_EQ, sizeof short_record, short_record), 0x8007007Au);
}

TEST_F(PluginProxyTest, ChipWritesNeedPrivilegeAndACardWithoutItsSdkObjectLeavesTheRecord) {
  PKSDEVICE d = add_card(0x7080);
  ASSERT_NE(d, nullptr);
  ksproxy::ProxyFilter* proxy = open(d);
  ICaptureFilterConfigure* config = configure(proxy);
  ASSERT_NE(config, nullptr);
  auto& chip_calls =
      static_cast<simcard::DoubleCard*>(card_access(d)->io_api->GetCardObject())->m_board.m_chip_calls;
  ConfigCommand chip{{KSPROPERTY_CARD_CONFIG_CHIP_REGISTER, 1, 0x10, 0x33}};
  // 0x80070522 is the HRESULT of ERROR_PRIVILEGE_NOT_HELD (1314). The empty call list shows that
  // the refusal comes before the board is touched.
  EXPECT_EQ((uint32_t)config->SetCmd(&chip), 0x80070522u);
  EXPECT_TRUE(chip_calls.empty());

  CTolvaneAPI* access = card_access(d);
  iosdk::CIoAPI* io = access->io_api;
  // The card loses its SDK object for this one call. The pointer goes back before the checks, so
  // the rest of the test and the teardown find the card complete.
  access->io_api = nullptr;
  ConfigCommand type{{KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE, 0xAA, 0xBB}};
  const ConfigCommand sent = type;
  HRESULT hr = config->GetCmd(&type);
  access->io_api = io;
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(std::memcmp(&type, &sent, sizeof sent), 0);
}

TEST_F(PluginProxyTest, RequestFaultsReachTheCallerUnchanged) {
  PKSDEVICE d = add_card(0x7080);
  ASSERT_NE(d, nullptr);
  ksproxy::ProxyFilter* proxy = open(d);
  ICaptureFilterConfigure* config = configure(proxy);
  ASSERT_NE(config, nullptr);
  // One failure is armed and the first GetCmd uses it up, so the same command succeeds the second
  // time. STATUS_NOT_FOUND arrives as 0x80070490, the HRESULT of ERROR_NOT_FOUND (1168).
  proxy->fail_requests(KSPROP_CARD_CONFIG, ~0u, KSPROPERTY_TYPE_GET, STATUS_NOT_FOUND);
  ConfigCommand cmd{{KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE}};
  EXPECT_EQ((uint32_t)config->GetCmd(&cmd), 0x80070490u);
  // A failed request leaves the answer word at its initial zero.
  EXPECT_EQ(cmd.words[1], 0u);
  EXPECT_EQ(config->GetCmd(&cmd), S_OK);
  EXPECT_EQ(cmd.words[1], 0x7080u);
}

}  // namespace
