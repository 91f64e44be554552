// The pages over a configuration interface that answers what no card of the driver reports:
// names filling all 64 bytes without a null, source lists longer than the description holds,
// card types outside the name table, a mode-120 size of its own.
#include <array>
#include <map>
#include <set>

#include "Plivexprops/capture_filter_configure.h"
#include "tests/Plivexprops/page_fixture.h"

namespace {

// ICaptureFilterConfigure answering from tables: word 1 on of each GET, the description block,
// and names of one letter per kind ('A' + kind), 64 of them, no null.
class ScriptedConfigure final : public ICaptureFilterConfigure {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ICaptureFilterConfigure)) return E_NOINTERFACE;
    *ppv = static_cast<ICaptureFilterConfigure*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetValue(uint32_t* value) override {
    *value = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetValue(uint32_t /*value*/) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCmd(ConfigCommand* cmd) override {
    const uint32_t id = cmd->words[0];
    gets.push_back(id);
    if (failing.count(id)) return E_FAIL;
    auto it = answers.find(id);
    for (size_t i = 1; i < 9; i++) cmd->words[i] = it == answers.end() ? 0 : it->second[i - 1];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCmd(ConfigCommand* /*cmd*/) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetBlock(uint32_t id, uint32_t size, void* buffer) override {
    if (id != KSPROPERTY_CARD_CONFIG_GET_CARD_INFO || size > description.size()) return E_FAIL;
    std::memcpy(buffer, description.data(), size);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEx(uint32_t id, uint32_t size, void* buffer) override {
    if (id != KS_ID_CARD_NAME) {
      std::memset(buffer, 0, size);
      return S_OK;
    }
    if (!names || size < sizeof(SourceNameRecord)) return E_FAIL;
    SourceNameRecord* record = static_cast<SourceNameRecord*>(buffer);
    std::memset(record->name, 'A' + (int)record->kind, sizeof record->name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetEx(uint32_t /*id*/, uint32_t /*size*/, void* /*buffer*/) override { return S_OK; }

  void set_count(size_t offset, uint32_t count, uint8_t id) {
    std::memcpy(description.data() + offset, &count, sizeof count);
    std::memset(description.data() + offset + 4, id, 16);
  }

  ULONG refs = 0;
  std::map<uint32_t, std::array<uint32_t, 8>> answers;
  std::set<uint32_t> failing;
  bool names = true;
  std::vector<uint32_t> gets;
  std::array<uint8_t, kAioCardDescriptionSize> description{};
};

class DriverAnswersTest : public PageTest {
 protected:
  // A page of `clsid` connected to `config` and shown.
  HWND show(REFCLSID clsid, ScriptedConfigure& config) {
    EXPECT_EQ(module_.create(clsid, nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page_)), S_OK);
    if (!page_) return nullptr;
    EXPECT_EQ(page_->SetPageSite(&site_), S_OK);
    IUnknown* object = &config;
    EXPECT_EQ(page_->SetObjects(1, &object), S_OK);
    RECT rect{0, 0, 660, 400};
    EXPECT_EQ(page_->Activate(nullptr, &rect, FALSE), S_OK);
    std::vector<HWND> open = win32sim::dialogs();
    return open.empty() ? nullptr : open.back();
  }
  void hide() {
    if (!page_) return;
    page_->Deactivate();
    EXPECT_EQ(page_->SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(page_->SetPageSite(nullptr), S_OK);
    page_->Release();
    page_ = nullptr;
  }
  void TearDown() override {
    hide();
    PageTest::TearDown();
  }

  IPropertyPage* page_ = nullptr;
  RecordingPageSite site_;
};

TEST_F(DriverAnswersTest, SystemPageTakesSixteenSourcesAndWholeSixtyFourByteNames) {
  ScriptedConfigure config;
  config.answers[KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE] = {0x7080};
  config.set_count(kAioDescSyncCountOffset, 0xFFFFFFFFu, 128);
  config.set_count(kAioDescVideoCountOffset, 1000, 32);
  config.set_count(kAioDescAudioCountOffset, 17, 1);
  HWND dialog = show(CLSID_SystemSetPage, config);
  ASSERT_NE(dialog, nullptr);
  const std::vector<std::pair<int, char>> lists = {
      {1003, 'A' + kNameKindSyncSource}, {1006, 'A' + kNameKindVideoSource}, {1008, 'A' + kNameKindAudioSource}};
  for (const auto& [id, letter] : lists) {
    SCOPED_TRACE(id);
    EXPECT_EQ(items(dialog, id), std::vector<std::string>(16, std::string(64, letter)));
  }
  hide();
  EXPECT_EQ(config.refs, 0u);
}

TEST_F(DriverAnswersTest, ModeOutsideTheTableShowsTheSizeTheDriverGives) {
  ScriptedConfigure config;
  config.answers[KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE] = {0x7080};
  config.answers[KSPROPERTY_CARD_CONFIG_GET_VIDEO_LOCK] = {1};
  config.answers[KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE] = {120, 1280, 720};
  HWND dialog = show(CLSID_SystemSetPage, config);
  ASSERT_NE(dialog, nullptr);
  win32sim::pump_for(2000);
  EXPECT_EQ(items(dialog, 1004), (std::vector<std::string>{"1280*720 60 - 8bit YUV 4:2:2"}));
  EXPECT_EQ(state(dialog, 1004).selection, 0);
  // A locked mode of the table names itself and sets the crop ranges.
  config.answers[KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE] = {14};
  win32sim::pump_for(2000);
  EXPECT_EQ(items(dialog, 1004), (std::vector<std::string>{std::string(64, 'A' + kNameKindVideoMode)}));
  EXPECT_EQ(state(dialog, 1017).range_max, 1280);
  EXPECT_EQ(state(dialog, 1020).range_max, 720);
}

TEST_F(DriverAnswersTest, DevicePageNamesTheCardByWholeKeyAndAsksTheTemperatureFrom0x7000) {
  struct Case {
    uint32_t type;
    bool named;  // the driver answers the name request
    std::string model;
    bool asks_temperature;
  };
  const Case cases[] = {
      {0x7080, true, std::string(64, 'A' + kNameKindCardType), true},
      {0x70a0, false, "Grabix HDMI Analog", true},
      {0x6000, false, "Px6000", false},
      {0x1234, false, "Unknown", false},
      {0x70b, false, "Unknown", false},    // "Px70b" is only the start of a key
      {0x70b00, false, "Unknown", true},   // a key is only the start of "Px70b00"
      {0x80000000, false, "Unknown", true},  // compared unsigned
      {0x6fff, false, "Unknown", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ScriptedConfigure config;
    config.answers[KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE] = {c.type};
    config.answers[KSPROPERTY_CARD_CONFIG_GET_TEMPERATURE] = {51};
    config.names = c.named;
    HWND dialog = show(CLSID_DeviceInfoPage, config);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, 1003), c.model);
    EXPECT_EQ(text(dialog, 1007), c.asks_temperature ? "51℃" : "38℃");
    EXPECT_EQ(config.gets.back() == KSPROPERTY_CARD_CONFIG_GET_TEMPERATURE, c.asks_temperature);
    hide();
  }
  // A refused temperature shows the default.
  ScriptedConfigure config;
  config.answers[KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE] = {0x7080};
  config.failing.insert(KSPROPERTY_CARD_CONFIG_GET_TEMPERATURE);
  HWND dialog = show(CLSID_DeviceInfoPage, config);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(text(dialog, 1007), "38℃");
}

}  // namespace
