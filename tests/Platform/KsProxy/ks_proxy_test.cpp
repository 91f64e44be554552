// The KS proxy's filter object over a small test minidriver whose filter "CONFIG" carries the
// configuration sets and whose filter "PLAIN" carries none, with the plug-in registered as the
// handler: aggregation by the registry, the pages, the request layout, statuses and faults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "Platform/KsProxy/ks_proxy.h"
#include "tests/Plivexprops/plugin_fixture.h"
#include "tests/support/device_fixture.h"

namespace {

// What the test minidriver saw and keeps.
struct Minidriver {
  uint32_t value = 100;
  std::vector<ULONG> property_lengths;  // input length of each request that reached a handler
};
Minidriver* g_md = nullptr;

ULONG input_length(PIRP irp) { return irp->Stack.Parameters.DeviceIoControl.InputBufferLength; }

NTSTATUS get_value(PIRP irp, PKSIDENTIFIER, PVOID data) {
  g_md->property_lengths.push_back(input_length(irp));
  std::memcpy(data, &g_md->value, 4);
  irp->IoStatus.Information = 4;
  return STATUS_SUCCESS;
}
NTSTATUS set_value(PIRP irp, PKSIDENTIFIER, PVOID data) {
  g_md->property_lengths.push_back(input_length(irp));
  std::memcpy(&g_md->value, data, 4);
  return STATUS_SUCCESS;
}
// GET 5: word 1 = the driver version, word 0 as sent.
NTSTATUS get_version(PIRP irp, PKSIDENTIFIER, PVOID data) {
  g_md->property_lengths.push_back(input_length(irp));
  uint32_t version = 0x20B01;
  std::memcpy(static_cast<uint8_t*>(data) + 4, &version, 4);
  irp->IoStatus.Information = 36;
  return STATUS_SUCCESS;
}
NTSTATUS get_eq(PIRP irp, PKSIDENTIFIER, PVOID data) {
  g_md->property_lengths.push_back(input_length(irp));
  std::memset(data, 0x17, 20);
  irp->IoStatus.Information = 20;
  return STATUS_SUCCESS;
}

const KSPROPERTY_ITEM g_config_items[] = {
    {KSPROPERTY_CARD_CONFIG_VALUE, get_value, sizeof(KSPROPERTY), 4, set_value, nullptr, 0, nullptr, nullptr, 0},
    {KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION, get_version, sizeof(KSPROPERTY), 36, nullptr, nullptr, 0, nullptr,
     nullptr, 0},
};
const KSPROPERTY_ITEM g_user_items[] = {
    {KS_ID_CARD_EQ, get_eq, sizeof(KSPROPERTY), 20, nullptr, nullptr, 0, nullptr, nullptr, 0},
};
const KSPROPERTY_SET g_sets[] = {{&KSPROP_CARD_CONFIG, 2, g_config_items, 0, nullptr},
                                 {&KSPROP_USER_CONFIG, 1, g_user_items, 0, nullptr}};
const KSAUTOMATION_TABLE g_automation = {2, sizeof(KSPROPERTY_ITEM), g_sets, 0, 0, nullptr, 0, 0, nullptr};

const GUID g_categories[] = {KSCATEGORY_VIDEO, KSCATEGORY_CAPTURE};
const KSFILTER_DESCRIPTOR g_config_filter = {nullptr, &g_automation, KSFILTER_DESCRIPTOR_VERSION, 0, &KSNAME_Filter, 0,
                                             sizeof(KSPIN_DESCRIPTOR_EX), nullptr, 2, g_categories, 0, 0, nullptr, 0,
                                             nullptr, nullptr};
const KSFILTER_DESCRIPTOR g_plain_filter = {nullptr, nullptr, KSFILTER_DESCRIPTOR_VERSION, 0, &KSNAME_Filter, 0,
                                            sizeof(KSPIN_DESCRIPTOR_EX), nullptr, 2, g_categories, 0, 0, nullptr, 0,
                                            nullptr, nullptr};

NTSTATUS device_start(PKSDEVICE device, PIRP, PCM_RESOURCE_LIST, PCM_RESOURCE_LIST) {
  NTSTATUS status = KsCreateFilterFactory(device->FunctionalDeviceObject, &g_config_filter, u"CONFIG", nullptr,
                                          KSCREATE_ITEM_FREEONSTOP, nullptr, nullptr, nullptr);
  if (!NT_SUCCESS(status)) return status;
  return KsCreateFilterFactory(device->FunctionalDeviceObject, &g_plain_filter, u"PLAIN", nullptr,
                               KSCREATE_ITEM_FREEONSTOP, nullptr, nullptr, nullptr);
}
const KSDEVICE_DISPATCH g_device_dispatch = {nullptr, device_start};
const KSDEVICE_DESCRIPTOR g_device = {&g_device_dispatch, 0, nullptr, 0};
NTSTATUS test_entry(PDRIVER_OBJECT driver, PUNICODE_STRING registry) {
  return KsInitializeDriver(driver, registry, &g_device);
}

class KsProxyTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    g_md = &md_;
    ASSERT_EQ(load(test_entry), STATUS_SUCCESS);
    device_ = add_device();
    ASSERT_NE(device_, nullptr);
    ASSERT_EQ(kssim::start_device(device_), STATUS_SUCCESS);
    ASSERT_TRUE(module_.load()) << module_.error();
    ASSERT_EQ(module_.register_server(), S_OK);
  }
  void TearDown() override {
    for (ksproxy::ProxyFilter* p : proxies_) p->Release();
    proxies_.clear();
    EXPECT_EQ(module_.can_unload_now(), S_OK) << "releasing the proxy releases its handler";
    module_.unload();
    DeviceTest::TearDown();
    g_md = nullptr;
  }

  ksproxy::ProxyFilter* open(const char* reference) {
    ksproxy::ProxyFilter* proxy = nullptr;
    EXPECT_EQ(ksproxy::ProxyFilter::create(ksgraph::find_factory(device_, reference), &proxy), S_OK);
    if (proxy) proxies_.push_back(proxy);
    return proxy;
  }
  ICaptureFilterConfigure* configure(ksproxy::ProxyFilter* proxy) {
    ICaptureFilterConfigure* config = nullptr;
    EXPECT_EQ(proxy->QueryInterface(IID_ICaptureFilterConfigure, reinterpret_cast<void**>(&config)), S_OK);
    if (config) config->Release();  // the proxy holds the handler, the test the proxy
    return config;
  }
  static size_t page_count(ksproxy::ProxyFilter* proxy) {
    CAUUID pages{};
    EXPECT_EQ(proxy->GetPages(&pages), S_OK);
    CoTaskMemFree(pages.pElems);
    return pages.cElems;
  }

  Minidriver md_;
  PKSDEVICE device_ = nullptr;
  PluginModule module_;
  std::vector<ksproxy::ProxyFilter*> proxies_;
};

TEST_F(KsProxyTest, OnlyAFilterCarryingTheSetGetsTheHandlerAndPages) {
  ksproxy::ProxyFilter* config = open("CONFIG");
  ksproxy::ProxyFilter* plain = open("PLAIN");
  ASSERT_TRUE(config && plain);
  ASSERT_EQ(config->handlers().size(), 1u);
  EXPECT_EQ(config->handlers()[0].description, "Px6000 Capture Filter Ksproxy Plugin");
  EXPECT_EQ(config->handlers()[0].created, S_OK);
  EXPECT_NE(configure(config), nullptr);
  EXPECT_EQ(page_count(config), 3u);
  void* none = nullptr;
  EXPECT_TRUE(plain->handlers().empty());
  EXPECT_EQ(plain->QueryInterface(IID_ICaptureFilterConfigure, &none), E_NOINTERFACE);
  EXPECT_EQ(page_count(plain), 0u);

  // The handler's interface leads back to the proxy's own.
  IKsPropertySet* set = nullptr;
  ASSERT_EQ(configure(config)->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&set)), S_OK);
  EXPECT_EQ(set, static_cast<IKsPropertySet*>(config));
  set->Release();

  ASSERT_EQ(module_.unregister_server(), S_OK);
  ksproxy::ProxyFilter* after = open("CONFIG");
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->handlers().empty());
  EXPECT_EQ(after->QueryInterface(IID_ICaptureFilterConfigure, &none), E_NOINTERFACE);
  EXPECT_EQ(page_count(after), 0u);
}

TEST_F(KsProxyTest, RequestsSendThePropertyWithTheInstanceAndLogBothWays) {
  ksproxy::ProxyFilter* proxy = open("CONFIG");
  ICaptureFilterConfigure* config = configure(proxy);
  ASSERT_NE(config, nullptr);

  uint32_t value = 0;
  ASSERT_EQ(config->GetValue(&value), S_OK);
  EXPECT_EQ(value, 100u);
  ASSERT_EQ(config->SetValue(7), S_OK);
  EXPECT_EQ(md_.value, 7u);
  ConfigCommand cmd{{KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION, 0, 1}};
  ASSERT_EQ(config->GetCmd(&cmd), S_OK);
  EXPECT_EQ(cmd.words[0], 5u);
  EXPECT_EQ(cmd.words[1], 0x20B01u);
  EXPECT_EQ(cmd.words[2], 1u);
  EXPECT_EQ(md_.property_lengths, (std::vector<ULONG>{28, 24, 60}));

  auto log = proxy->log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].flags, (ULONG)KSPROPERTY_TYPE_GET);
  EXPECT_EQ(log[0].data_after, (std::vector<uint8_t>{100, 0, 0, 0}));
  EXPECT_EQ(log[1].flags, (ULONG)KSPROPERTY_TYPE_SET);
  EXPECT_TRUE(log[1].instance.empty());
  EXPECT_EQ(log[1].data_before, (std::vector<uint8_t>{7, 0, 0, 0}));
  EXPECT_EQ(log[2].id, 5u);
  EXPECT_EQ(log[2].instance, log[2].data_before);
  EXPECT_EQ(log[2].data_after[4], 0x01);
  for (auto& r : log) EXPECT_EQ(r.hr, S_OK);
}

TEST_F(KsProxyTest, DriverStatusesAndInjectedFaultsReachTheCaller) {
  ksproxy::ProxyFilter* proxy = open("CONFIG");
  ICaptureFilterConfigure* config = configure(proxy);
  ASSERT_NE(config, nullptr);
  uint8_t eq[20] = {};
  EXPECT_EQ(config->GetEx(KS_ID_CARD_EQ, 20, eq), S_OK);
  EXPECT_EQ(eq[0], 0x17);
  uint8_t short_eq[16] = {};
  EXPECT_EQ((uint32_t)config->GetEx(KS_ID_CARD_EQ, 16, short_eq), 0x8007007Au);
  SourceNameRecord name{};
  EXPECT_EQ((uint32_t)config->SetEx(KS_ID_CARD_NAME, sizeof name, &name), 0x80070490u) << "an id the set lacks";

  md_.property_lengths.clear();
  proxy->fail_requests(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_VALUE, KSPROPERTY_TYPE_SET, (NTSTATUS)0xC0000061);
  EXPECT_EQ((uint32_t)config->SetValue(9), 0x80070522u);
  EXPECT_TRUE(md_.property_lengths.empty()) << "failed before the driver";
  EXPECT_EQ(md_.value, 100u);
  EXPECT_EQ((uint32_t)proxy->log().back().hr, 0x80070522u);
  EXPECT_EQ(config->SetValue(9), S_OK) << "one request only";
  EXPECT_EQ(md_.value, 9u);
}

TEST(KsProxyStatus, StatusesMapAsOnThePlatform) {
  struct Case {
    NTSTATUS status;
    uint32_t hr;
  } cases[] = {
      {STATUS_SUCCESS, 0},
      {(NTSTATUS)0x102, 0},  // a success status other than 0
      {STATUS_BUFFER_TOO_SMALL, 0x8007007A},
      {STATUS_INVALID_PARAMETER, 0x80070057},
      {STATUS_NOT_FOUND, 0x80070490},
      {(NTSTATUS)0xC0000061, 0x80070522},  // privilege not held
      {STATUS_BUFFER_OVERFLOW, 0x800700EA},
      {(NTSTATUS)0xC0000999, 0xD0000999},  // no Win32 code
  };
  for (const Case& c : cases) EXPECT_EQ((uint32_t)ksproxy::hresult_from_status(c.status), c.hr) << std::hex << c.status;
}

}  // namespace
