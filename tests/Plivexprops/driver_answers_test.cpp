// The pages over a configuration interface that answers what no card of the driver reports:
// names filling all 64 bytes without a null, source lists longer than the description holds,
// card types outside the name table, a mode-120 size of its own.
#include <array>
#include <deque>
#include <map>
#include <set>

#include "Plivexprops/capture_filter_configure.h"
#include "tests/Plivexprops/page_fixture.h"

namespace {

// ICaptureFilterConfigure answering from tables: word 1 on of each GET, the description block,
// and names of one letter per kind ('A' + kind), 64 of them, no null.
class ScriptedConfigure final : public ICaptureFilterConfigure {
 public:
  // Follows the COM rule that the result is null on failure. Just IUnknown and
  // ICaptureFilterConfigure are known; success adds a reference that the caller must release.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ICaptureFilterConfigure)) return E_NOINTERFACE;
    *ppv = static_cast<ICaptureFilterConfigure*>(this);
    AddRef();
    return S_OK;
  }
  // The count is kept for checking and frees nothing: the objects belong to the fixture, and a
  // test can still read `refs` after the page is gone.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetValue(uint32_t* value) override {
    *value = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetValue(uint32_t /*value*/) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCmd(ConfigCommand* cmd) override {
    const uint32_t id = cmd->words[0];
    // Recorded before the failure check, so refused requests are counted as well.
    gets.push_back(id);
    if (failing.count(id)) return E_FAIL;
    auto it = answers.find(id);
    // Fills words 1 to 8 from the table, with zeros for an id that has no entry. Word 0 keeps the
    // id, and a refused request leaves the buffer as it was sent.
    for (size_t i = 1; i < 9; i++) cmd->words[i] = it == answers.end() ? 0 : it->second[i - 1];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCmd(ConfigCommand* cmd) override {
    // The whole command is copied before the result is chosen, so tests can count attempts that
    // were refused.
    sets.push_back(*cmd);
    return failing_sets.count(cmd->words[0]) ? E_FAIL : S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBlock(uint32_t id, uint32_t size, void* buffer) override {
    // Serves the description block alone, and refuses a size larger than the block it copies from.
    if (id != KSPROPERTY_CARD_CONFIG_GET_CARD_INFO || size > description.size()) return E_FAIL;
    std::memcpy(buffer, description.data(), size);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEx(uint32_t id, uint32_t size, void* buffer) override {
    // Other ids succeed with a zeroed buffer, so a page that asks for them goes on without a
    // special case here.
    if (id != KS_ID_CARD_NAME) {
      std::memset(buffer, 0, size);
      return S_OK;
    }
    if (!names || size < sizeof(SourceNameRecord)) return E_FAIL;
    SourceNameRecord* record = static_cast<SourceNameRecord*>(buffer);
    // The kind is read from the record the caller filled in. The letter then takes all bytes of
    // the name with no null after it, so a reader that looks for a terminator would run past the
    // field.
    std::memset(record->name, 'A' + (int)record->kind, sizeof record->name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetEx(uint32_t /*id*/, uint32_t /*size*/, void* /*buffer*/) override { return S_OK; }

  // Writes a source list as a four-byte count followed by one-byte ids. The count may claim far
  // more than the 16 ids written, which is how the tests build a list that is too long.
  void set_count(size_t offset, uint32_t count, uint8_t id) {
    std::memcpy(description.data() + offset, &count, sizeof count);
    std::memset(description.data() + offset + 4, id, 16);
  }
  // Writes a list whose count agrees with its ids. Bytes after the last id keep their old content,
  // and the ids must fit in the block behind the offset.
  void set_list(size_t offset, std::vector<uint8_t> ids) {
    const uint32_t count = (uint32_t)ids.size();
    std::memcpy(description.data() + offset, &count, sizeof count);
    std::memcpy(description.data() + offset + 4, ids.data(), ids.size());
  }
  size_t count_gets(uint32_t id) const {
    size_t n = 0;
    for (uint32_t g : gets) n += g == id;
    // A comparison adds 1 when the id matches and 0 otherwise.
    return n;
  }

  ULONG refs = 0;
  // Entry k of an array is word k + 1 of the reply. Assigning {0x7080} sets word 1 and leaves the
  // other seven at zero.
  std::map<uint32_t, std::array<uint32_t, 8>> answers;
  // Ids answered with E_FAIL, kept apart for GetCmd() and SetCmd(), so that a value can be
  // readable and yet refuse to be set.
  std::set<uint32_t> failing, failing_sets;
  std::vector<ConfigCommand> sets;
  bool names = true;
  std::vector<uint32_t> gets;
  // Starts as zeros, so a list that a test does not write has a count of zero.
  std::array<uint8_t, kAioCardDescriptionSize> description{};
};

// Fixture that puts a ScriptedConfigure where the other tests have a driver and a proxy, so a test
// chooses each answer itself. It holds one page at a time: show() creates and displays it, and
// hide() must come before the next show().
class DriverAnswersTest : public PageTest {
 protected:
  // A page of `clsid` connected to `config` and shown.
  HWND show(REFCLSID clsid, ScriptedConfigure& config) {
    EXPECT_EQ(module_.create(clsid, nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page_)), S_OK);
    // Gives the caller's null check something to stop on when the page could not be created.
    if (!page_) return nullptr;
    EXPECT_EQ(page_->SetPageSite(&site_), S_OK);
    // The page is handed a bare IUnknown and has to find the configuration interface through
    // QueryInterface().
    IUnknown* object = &config;
    EXPECT_EQ(page_->SetObjects(1, &object), S_OK);
    RECT rect{0, 0, 660, 400};
    EXPECT_EQ(page_->Activate(nullptr, &rect, FALSE), S_OK);
    std::vector<HWND> open = win32sim::dialogs();
    return open.empty() ? nullptr : open.back();
  }
  void hide() {
    // Makes a second call do nothing, so a test may hide its page and TearDown() can still call
    // this.
    if (!page_) return;
    page_->Deactivate();
    EXPECT_EQ(page_->SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(page_->SetPageSite(nullptr), S_OK);
    page_->Release();
    page_ = nullptr;
  }
  void TearDown() override {
    // The page has to go before the base class takes down what it was created from.
    hide();
    PageTest::TearDown();
  }

  // A new interface, living past the page that holds it.
  ScriptedConfigure& fresh() { return configs_.emplace_back(); }

  IPropertyPage* page_ = nullptr;
  RecordingPageSite site_;
  // A deque, because adding an element at its end leaves the earlier ones in place. References
  // returned by fresh(), and the pointer a page holds, stay valid when the next object is added.
  std::deque<ScriptedConfigure> configs_;
};

TEST_F(DriverAnswersTest, SystemPageTakesSixteenSourcesAndWholeSixtyFourByteNames) {
  ScriptedConfigure& config = fresh();
  config.answers[KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE] = {0x7080};
  // Three counts beyond the limit: the largest 32-bit number, a big one, and 17, which is just one
  // too many.
  config.set_count(kAioDescSyncCountOffset, 0xFFFFFFFFu, 128);
  config.set_count(kAioDescVideoCountOffset, 1000, 32);
  config.set_count(kAioDescAudioCountOffset, 17, 1);
  HWND dialog = show(CLSID_SystemSetPage, config);
  ASSERT_NE(dialog, nullptr);
  const std::vector<std::pair<int, char>> lists = {
      {1003, 'A' + kNameKindSyncSource}, {1006, 'A' + kNameKindVideoSource}, {1008, 'A' + kNameKindAudioSource}};
  for (const auto& [id, letter] : lists) {
    SCOPED_TRACE(id);
    // Each list must stop at 16 entries, and each name must be exactly 64 letters, with nothing
    // read from behind the field.
    EXPECT_EQ(items(dialog, id), std::vector<std::string>(16, std::string(64, letter)));
  }
  hide();
  // Hiding the page must have returned each reference it took.
  EXPECT_EQ(config.refs, 0u);
}

TEST_F(DriverAnswersTest, ModeOutsideTheTableShowsTheSizeTheDriverGives) {
  ScriptedConfigure& config = fresh();
  config.answers[KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE] = {0x7080};
  config.answers[KSPROPERTY_CARD_CONFIG_GET_VIDEO_LOCK] = {1};
  // Word 1 is the mode, words 2 and 3 are width and height. Mode 120 gets its text from this size
  // and not from a name request.
  config.answers[KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE] = {120, 1280, 720};
  HWND dialog = show(CLSID_SystemSetPage, config);
  ASSERT_NE(dialog, nullptr);
  // The page polls the driver on a timer, so the answers reach the list as the virtual clock moves
  // on.
  win32sim::pump_for(2000);
  EXPECT_EQ(items(dialog, 1004), (std::vector<std::string>{"1280*720 60 - 8bit YUV 4:2:2"}));
  EXPECT_EQ(state(dialog, 1004).selection, 0);
  // A locked mode of the table names itself and sets the crop ranges.
  config.answers[KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE] = {14};
  win32sim::pump_for(2000);
  EXPECT_EQ(items(dialog, 1004), (std::vector<std::string>{std::string(64, 'A' + kNameKindVideoMode)}));
  // The crop ranges come from the size of mode 14, 1280 by 720. This reply gives no size of its
  // own, as its words 2 and 3 are zero.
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
  // The type is written in hexadecimal after "Px" and compared with the whole key. The temperature
  // is a separate question, decided by the number being at least 0x7000: 0x6fff, one below, does
  // not ask.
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
    ScriptedConfigure& config = fresh();
    config.answers[KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE] = {c.type};
    // Differs from the default of 38, so the text shows whether the answer was used.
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
  ScriptedConfigure& config = fresh();
  config.answers[KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE] = {0x7080};
  // The type still calls for the request, but the refusal must lead to the default and not to an
  // empty field or 0.
  config.failing.insert(KSPROPERTY_CARD_CONFIG_GET_TEMPERATURE);
  HWND dialog = show(CLSID_DeviceInfoPage, config);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(text(dialog, 1007), "38℃");
}

TEST_F(DriverAnswersTest, AutomaticSelectionEnablesTheListsByCardType) {
  struct Case {
    uint32_t type;
    bool standard_enabled_when_checked;
  };
  // Checking the box turns the source lists off for all three types. What happens to list 1004
  // depends on the type, and 0x5000 is the one that enables it.
  const Case cases[] = {{0x7080, false}, {0x6000, false}, {0x5000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ScriptedConfigure& config = fresh();
    config.answers[KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE] = {c.type};
    HWND dialog = show(CLSID_SystemSetPage, config);
    ASSERT_NE(dialog, nullptr);
    // Before the first click list 1004 is disabled for all three types, even though the box is not
    // checked.
    EXPECT_FALSE(state(dialog, 1004).enabled);
    ASSERT_TRUE(win32sim::click(dialog, 1011));
    ASSERT_FALSE(config.sets.empty());
    EXPECT_EQ(config.sets.back().words[0], KSPROPERTY_CARD_CONFIG_SET_AUTO_MODE);
    EXPECT_EQ(config.sets.back().words[1], 1u);
    EXPECT_FALSE(state(dialog, 1006).enabled);
    EXPECT_FALSE(state(dialog, 1008).enabled);
    EXPECT_EQ(state(dialog, 1004).enabled, c.standard_enabled_when_checked);
    // The second click unchecks the box: 0 is sent, the source lists come back, and list 1004
    // takes the opposite state from before.
    ASSERT_TRUE(win32sim::click(dialog, 1011));
    EXPECT_EQ(config.sets.back().words[1], 0u);
    EXPECT_TRUE(state(dialog, 1006).enabled);
    EXPECT_TRUE(state(dialog, 1008).enabled);
    EXPECT_EQ(state(dialog, 1004).enabled, !c.standard_enabled_when_checked);
    hide();
  }
}

TEST_F(DriverAnswersTest, TheListsFollowTheDriversChoiceOnlyWhileAutomaticSelectionIsChecked) {
  ScriptedConfigure& config = fresh();
  config.answers[KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE] = {0x7080};
  config.answers[KSPROPERTY_CARD_CONFIG_GET_AUTO_MODE] = {1};
  config.answers[KSPROPERTY_CARD_CONFIG_GET_VIDEO_SOURCE] = {32};
  // The lists show ids by position, so a source id has to be translated: video id 32 is entry 0
  // and id 4 is entry 1; audio id 32 is entry 2.
  config.set_list(kAioDescVideoCountOffset, {32, 4});
  config.set_list(kAioDescAudioCountOffset, {0, 1, 32});
  HWND dialog = show(CLSID_SystemSetPage, config);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(state(dialog, 1011).check, BST_CHECKED);
  EXPECT_EQ(state(dialog, 1006).selection, 0);
  // The driver switched inputs; the video is not locked, but automatic selection is on.
  config.answers[KSPROPERTY_CARD_CONFIG_GET_VIDEO_SOURCE] = {4};
  config.answers[KSPROPERTY_CARD_CONFIG_GET_AUDIO_SOURCE] = {32};
  // Long enough for a poll. Both selections move although the lock text still reads "Unlock".
  win32sim::pump_for(2000);
  EXPECT_EQ(state(dialog, 1006).selection, 1);
  EXPECT_EQ(state(dialog, 1008).selection, 2);
  EXPECT_EQ(text(dialog, 1007), "Unlock");

  // Unchecked: the driver's choice is no longer loaded.
  ASSERT_TRUE(win32sim::click(dialog, 1011));
  config.answers[KSPROPERTY_CARD_CONFIG_GET_VIDEO_SOURCE] = {32};
  // Emptied after the click, so the count below covers just the time since the box was unchecked.
  config.gets.clear();
  win32sim::pump_for(2000);
  EXPECT_EQ(config.count_gets(KSPROPERTY_CARD_CONFIG_GET_VIDEO_SOURCE), 0u);
  // The driver now answers 32, which is entry 0. Staying at entry 1 shows that the new answer did
  // not reach the list.
  EXPECT_EQ(state(dialog, 1006).selection, 1);
}

TEST_F(DriverAnswersTest, FixedInputCardsListTheirInputKindAndSendItsAudioSource) {
  struct Case {
    uint32_t type, kind;
    std::vector<std::string> inputs;
    uint32_t audio;  // ~0u: none sent
  };
  // Kind 0 gives one HDMI input with audio source 32, kind 1 one SDI input with audio source 1.
  // Kind 2 has no input, so the lists stay empty and no audio source is sent.
  const Case cases[] = {
      {0x70B0, 0, {"HDMI"}, 32},
      {0x7230, 1, {"SDI"}, 1},
      {0x70B0, 2, {}, ~0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ScriptedConfigure& config = fresh();
    config.answers[KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE] = {c.type};
    config.answers[KSPROPERTY_CARD_CONFIG_GET_CHANNEL_INDEX] = {c.kind};
    // A list of two video sources that these cards must ignore: the input lists below hold the
    // single fixed input or nothing.
    config.set_list(kAioDescVideoCountOffset, {32, 4});
    HWND dialog = show(CLSID_SystemSetPage, config);
    ASSERT_NE(dialog, nullptr);
    // The sync count in the description is zero in this test, so these two entries do not depend
    // on it.
    EXPECT_EQ(items(dialog, 1003), (std::vector<std::string>{std::string(64, 'A' + kNameKindSyncSource), "Internal"}));
    EXPECT_EQ(items(dialog, 1006), c.inputs);
    EXPECT_EQ(items(dialog, 1008), c.inputs);
    // Gives the page a pending change before Apply(), without touching the source lists under
    // test.
    ASSERT_TRUE(win32sim::choose(dialog, 1009, 2));
    config.sets.clear();
    EXPECT_EQ(page_->Apply(), S_OK);
    std::vector<uint32_t> audio;
    for (const ConfigCommand& cmd : config.sets) {
      // The input is fixed, so no video source may be sent whatever the kind.
      EXPECT_NE(cmd.words[0], KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE);
      if (cmd.words[0] == KSPROPERTY_CARD_CONFIG_SET_AUDIO_SOURCE) audio.push_back(cmd.words[1]);
    }
    EXPECT_EQ(audio, c.audio == ~0u ? std::vector<uint32_t>{} : std::vector<uint32_t>{c.audio});
    hide();
  }
}

TEST_F(DriverAnswersTest, AFailedSourceIsSentAgainAndTheFlipsResultIsTheApplys) {
  ScriptedConfigure& config = fresh();
  config.answers[KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE] = {0x7080};
  config.set_list(kAioDescVideoCountOffset, {32, 4});
  HWND dialog = show(CLSID_SystemSetPage, config);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(win32sim::choose(dialog, 1006, 1));
  // Counts the attempts for one id, refused ones included. `sets` is emptied before each Apply(),
  // so the number belongs to that call.
  auto sent = [&config](uint32_t id) {
    size_t n = 0;
    for (const ConfigCommand& cmd : config.sets) n += cmd.words[0] == id;
    return n;
  };
  // A refused source and deinterlace leave the result alone; a refused flip is the result.
  config.failing_sets = {KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE, KSPROPERTY_CARD_CONFIG_DEINTERLACE};
  config.sets.clear();
  EXPECT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(sent(KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE), 1u);
  // Only list 1009 changes here. The source goes out again because its last attempt was refused.
  ASSERT_TRUE(win32sim::choose(dialog, 1009, 2));
  config.failing_sets = {KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE, KSPROPERTY_CARD_CONFIG_FLIP};
  config.sets.clear();
  EXPECT_EQ(page_->Apply(), E_FAIL);
  EXPECT_EQ(sent(KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE), 1u);
  config.failing_sets.clear();
  // Nothing is refused any more, so this third attempt succeeds and the page becomes clean.
  ASSERT_TRUE(win32sim::choose(dialog, 1009, 3));
  config.sets.clear();
  EXPECT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(sent(KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE), 1u);
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
  // Applied now: not sent again.
  ASSERT_TRUE(win32sim::choose(dialog, 1009, 4));
  config.sets.clear();
  EXPECT_EQ(page_->Apply(), S_OK);
  // Zero, because the page now counts the source as applied. It is the success that ends the
  // resending, not the attempt.
  EXPECT_EQ(sent(KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE), 0u);
}

TEST_F(DriverAnswersTest, AdvancedPageKeepsAutoForValuesPastEachList) {
  ScriptedConfigure& config = fresh();
  // Each pair of lists gets the last valid index in one and the next number in the other: 6 and 7,
  // 21 and 22, 5 and 6. The first must select the final entry and the second must leave "Auto".
  config.answers[KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE] = {6};
  config.answers[KSPROPERTY_CARD_CONFIG_GET_PREVIEW_COLOR_SPACE] = {7};
  config.answers[KSPROPERTY_CARD_CONFIG_PIN_RESOLUTION] = {21};
  config.answers[KSPROPERTY_CARD_CONFIG_GET_PREVIEW_RESOLUTION] = {22};
  config.answers[KSPROPERTY_CARD_CONFIG_PIN_FRAME_RATE] = {5};
  config.answers[KSPROPERTY_CARD_CONFIG_GET_PREVIEW_FRAME_RATE] = {6};
  config.answers[KSPROPERTY_CARD_CONFIG_AUDIO_DELAY] = {3001};
  config.answers[KSPROPERTY_CARD_CONFIG_DDC_STILL_FRAME] = {77};
  config.answers[KSPROPERTY_CARD_CONFIG_AUTO_DROP] = {1};
  HWND dialog = show(CLSID_AdvancedSetPage, config);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(selected(dialog, 1025), "YV12");
  EXPECT_EQ(selected(dialog, 1032), "Auto");
  EXPECT_EQ(selected(dialog, 1026), "960*540");
  EXPECT_EQ(selected(dialog, 1033), "Auto");
  EXPECT_EQ(selected(dialog, 1028), "10");
  EXPECT_EQ(selected(dialog, 1034), "Auto");
  EXPECT_EQ(text(dialog, 1006), "0");  // above 3000: not shown
  EXPECT_EQ(text(dialog, 1038), "77");
  EXPECT_EQ(state(dialog, 1039).check, BST_CHECKED);
}

TEST_F(DriverAnswersTest, AdvancedPageShowsEachPinsFormatAndTheLink) {
  struct Case {
    // Word 1 is the format, word 2 the frame time in 100 ns, then width, height and bits per
    // pixel. Word 6 decides whether anything is shown: the last preview has a complete format, but
    // its 0 gives the text for no connection.
    std::array<uint32_t, 8> capture, preview;  // words 1 to 6 of GET 1200 and 1201
    const char* capture_text;
    const char* preview_text;
  };
  // The rate is 10,000,000 divided by the frame time, to two decimals: 400000 gives 25.00, 333667
  // gives 29.97 and 166667 gives 60.00.
  const Case cases[] = {
      {{0x3231564E, 400000, 1280, 720, 12, 2}, {0x32315659, 333667, 720, 480, 12, 2}, "输出格式:NV12 1280*720 @25.00",
       "输出格式:YV12 720*480 @29.97"},
      {{0x30323449, 166667, 1920, 1080, 12, 2}, {0, 200000, 640, 480, 32, 2}, "输出格式:I420 1920*1080 @60.00",
       "输出格式:RGB32 640*480 @50.00"},
      {{0x14, 400000, 320, 240, 24, 2}, {0x32595559, 333333, 1920, 1080, 16, 0}, "输出格式:RGB24 320*240 @25.00",
       "未连接."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture_text);
    ScriptedConfigure& config = fresh();
    config.answers[KSPROPERTY_CARD_CONFIG_GET_CAPTURE_FORMAT] = c.capture;
    config.answers[KSPROPERTY_CARD_CONFIG_GET_PREVIEW_FORMAT] = c.preview;
    const float rate = 2.5f;
    uint32_t rate_word;
    // The reply carries the bits of the float inside a 32-bit word. A numeric conversion would
    // turn 2.5 into 2, so the bytes are copied.
    std::memcpy(&rate_word, &rate, sizeof rate_word);
    config.answers[KSPROPERTY_CARD_CONFIG_GET_PCIE_LINK] = {rate_word, 4};
    HWND dialog = show(CLSID_AdvancedSetPage, config);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, 1035), c.capture_text);
    EXPECT_EQ(text(dialog, 1036), c.preview_text);
    EXPECT_EQ(text(dialog, 1027), "PCIE x4 2.50GT/s");
    hide();
  }
}

TEST_F(DriverAnswersTest, TestRowSendsItsFieldsInTheirWordsAndShowsOnlyAFreshReadBack) {
  ScriptedConfigure& config = fresh();
  // The value sits in word 4 of the reply, the word the page sends as 0.
  config.answers[KSPROPERTY_CARD_CONFIG_CHIP_REGISTER] = {0, 0, 0, 0xDEADBEEF};
  HWND dialog = show(CLSID_AdvancedSetPage, config);
  ASSERT_NE(dialog, nullptr);
  struct Case {
    const char16_t* selector;
    // The order is selector (1089), then fields 1003 and 1004, a zero, and field 1002. The inputs
    // below all differ, so swapped fields would show.
    std::vector<uint32_t> words;  // words 1 to 5 sent
  };
  // Fields of up to 31 characters are read, each a base-16 number (0 when it is none).
  const Case cases[] = {
      {u"80", {0x80, 0x1A, 7, 0, 0x92}},
      {u"x1", {0, 0x1A, 7, 0, 0x92}},
      {u"0000000000000000000000000000000FF", {0, 0x1A, 7, 0, 0x92}},
      {u"100000000", {0xFFFFFFFF, 0x1A, 7, 0, 0x92}},
  };
  ASSERT_TRUE(win32sim::type_text(dialog, 1002, u"92"));
  ASSERT_TRUE(win32sim::type_text(dialog, 1003, u"1a"));
  ASSERT_TRUE(win32sim::type_text(dialog, 1004, u"7"));
  for (const Case& c : cases) {
    SCOPED_TRACE(win32sim::narrow(c.selector));
    ASSERT_TRUE(win32sim::type_text(dialog, 1089, c.selector));
    config.sets.clear();
    ASSERT_TRUE(win32sim::click(dialog, 1029));
    // One click makes one SET, which the read-back then follows.
    ASSERT_EQ(config.sets.size(), 1u);
    EXPECT_EQ(config.sets[0].words[0], KSPROPERTY_CARD_CONFIG_CHIP_REGISTER);
    EXPECT_EQ(std::vector<uint32_t>(config.sets[0].words + 1, config.sets[0].words + 6), c.words);
    EXPECT_EQ(text(dialog, 1005), "deadbeef");
  }
  // A refused request is not followed by a GET; the field keeps what it showed.
  config.answers[KSPROPERTY_CARD_CONFIG_CHIP_REGISTER] = {0, 0, 0, 0x12345678};
  config.failing_sets.insert(KSPROPERTY_CARD_CONFIG_CHIP_REGISTER);
  config.gets.clear();
  ASSERT_TRUE(win32sim::click(dialog, 1029));
  EXPECT_EQ(config.count_gets(KSPROPERTY_CARD_CONFIG_CHIP_REGISTER), 0u);
  EXPECT_EQ(text(dialog, 1005), "deadbeef");
}

}  // namespace
