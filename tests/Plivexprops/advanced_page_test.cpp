// The advanced settings page on the capture filter's proxy object: pin preferences and settings
// from the driver, Apply with the audio-delay limit, the chip-register test row and the firmware
// file reader's worker thread on the virtual clock.
#include "tests/Plivexprops/page_fixture.h"

namespace {

// Fixture for the advanced settings page. A test gets a connected, shown page from open(), works
// its controls by id, and then compares what the page sent (the proxy's log) with what the card
// ended up holding.
class AdvancedPageTest : public PageTest {
 protected:
  // Connects and activates in one step. Tests that need the card in some state before the page
  // first reads it call connect() and activate() themselves.
  OpenPage& open(PKSDEVICE d) {
    OpenPage& p = connect(d, CLSID_AdvancedSetPage);
    activate(p);
    return p;
  }
  // Returns the nine 32-bit words of a logged request's buffer as they were before the driver
  // answered, so a reply cannot hide what was sent. The index must be below log().size(); a buffer
  // under 36 bytes gives nine zeros.
  static std::vector<uint32_t> words_sent(const OpenPage& p, size_t index) {
    const ksproxy::RequestRecord r = p.proxy->log()[index];
    std::vector<uint32_t> w(9, 0);
    if (r.data_before.size() >= 36) std::memcpy(w.data(), r.data_before.data(), 36);
    return w;
  }
  // The firmware group's buttons, pressed as the program would (they are hidden from the user).
  static void press(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
};

TEST_F(AdvancedPageTest, ActivationShowsTheStoredPreferencesInRequestOrder) {
  // The preferences are planted in the set-up callback, because the page reads them when it is
  // activated. Value 2 is a list index: it selects "YUY2", "1280*720" and "30" in the three lists
  // below.
  PKSDEVICE d = add_card(0x7080, [this](PKSDEVICE dev) {
    for (uint32_t a : {224u, 225u, 226u}) card_of(dev)->Eeprom().Poke(a, 2);
  });
  OpenPage& p = open(d);
  HWND dialog = p.dialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(selected(dialog, 1025), "YUY2");
  EXPECT_EQ(selected(dialog, 1026), "1280*720");
  EXPECT_EQ(selected(dialog, 1028), "30");
  EXPECT_EQ(items(dialog, 1026).size(), 22u);
  EXPECT_EQ(requests(p), (std::vector<std::string>{"GET 1180", "GET 1183", "GET 1181", "GET 1184", "GET 1182",
                                                   "GET 1185", "GET 1193", "GET 1200", "GET 1201", "GET 1199",
                                                   "GET 1202", "GET 1203"}));
  // The first six requests come in pairs, told apart by word 2: even positions (1180, 1181, 1182)
  // carry 0 and odd ones (1183, 1184, 1185) carry 1.
  for (size_t i = 0; i < 6; i++) EXPECT_EQ(words_sent(p, i)[2], i % 2 ? 1u : 0u) << i;
  EXPECT_EQ(text(dialog, 1035), "未连接.");
  // Just the prefix is compared, since lane count and rate come from the driver's answer.
  EXPECT_EQ(text(dialog, 1027).substr(0, 6), "PCIE x");
  for (int id : {1001, 1009, 1011, 1024}) EXPECT_FALSE(state(dialog, id).visible) << id;
  // Hidden yet enabled is the idle state. The worker tests depend on it, because they recognise a
  // running read by this button being disabled.
  EXPECT_TRUE(state(dialog, 1009).enabled);

  // A value outside the list leaves "Auto".
  ConfigCommand cmd{{KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE, 7}};
  ASSERT_EQ(p.proxy->Set(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_COMMAND, nullptr, 0, &cmd, sizeof cmd), S_OK);
  // The new value went straight to the driver, behind the page's back, so the page has to be shown
  // again to read it.
  ASSERT_EQ(p.page->Deactivate(), S_OK);
  activate(p);
  EXPECT_EQ(selected(p.dialog, 1025), "Auto");

  PROPPAGEINFO info{};
  ASSERT_EQ(p.page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(win32sim::narrow(info.pszTitle), "高级设置");
  EXPECT_EQ(info.size.cx, 660);
  EXPECT_EQ(info.size.cy, 400);
  // The title is allocated for the caller, who must free it with the COM task allocator.
  CoTaskMemFree(info.pszTitle);
  EXPECT_EQ(p.page->GetPageInfo(nullptr), E_POINTER);
}

TEST_F(AdvancedPageTest, TheCapturePinsFormatShowsWhileItRuns) {
  PKSDEVICE d = add_card(0x7080);
  // Connected but not yet activated: the pin has to be running before the page asks for its
  // format.
  OpenPage& p = connect(d, CLSID_AdvancedSetPage);
  ASSERT_NE(p.proxy, nullptr);
  ksgraph::Filter& filter = p.proxy->filter();
  std::vector<ksgraph::DataRange> ranges;
  ASSERT_EQ(filter.pin_data_ranges(0, &ranges), STATUS_SUCCESS);
  const KS_DATARANGE_VIDEO* range = nullptr;
  // Ranges that are not video give a null video(). The pointer kept here leads into `ranges`, so
  // that vector must stay unchanged until the format has been built from it.
  for (const ksgraph::DataRange& r : ranges)
    if (r.video() && r.video()->VideoInfoHeader.bmiHeader.biCompression == FOURCC_YUY2 &&
        r.video()->VideoInfoHeader.bmiHeader.biWidth == 1920 && r.video()->VideoInfoHeader.bmiHeader.biHeight == 1080)
      range = r.video();
  ASSERT_NE(range, nullptr);
  KS_DATAFORMAT_VIDEOINFOHEADER format = ksgraph::video_format(*range);
  // The frame time is in units of 100 ns: 10,000,000 / 333333 gives the 30.00 shown below.
  format.VideoInfoHeader.AvgTimePerFrame = 333333;
  ksgraph::Pin pin;
  ASSERT_EQ(pin.open(filter, 0, &format, sizeof format), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  activate(p);
  ASSERT_NE(p.dialog, nullptr);
  EXPECT_EQ(text(p.dialog, 1035), "输出格式:YUY2 1920*1080 @30.00");
  EXPECT_EQ(text(p.dialog, 1036), "未连接.");  // no preview pin

  // The pin is stopped but still open, which shows that the text follows the running state and not
  // the mere existence of a pin.
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  ASSERT_EQ(p.page->Deactivate(), S_OK);
  activate(p);
  ASSERT_NE(p.dialog, nullptr);
  EXPECT_EQ(text(p.dialog, 1035), "未连接.");
  pin.close();
}

TEST_F(AdvancedPageTest, ApplyChecksTheAudioDelayAfterTheOtherSettings) {
  PKSDEVICE d = add_card(0x7080);
  OpenPage& p = open(d);
  HWND dialog = p.dialog;
  ASSERT_NE(dialog, nullptr);
  // 300 does not fit the single byte kept at 174. It is stored as 255, and Apply still succeeds
  // without a message.
  ASSERT_TRUE(win32sim::type_text(dialog, 1038, u"300"));
  ASSERT_TRUE(win32sim::click(dialog, 1039));
  // 3000 is the largest delay accepted. It is 0x0BB8, expected low byte first: 0xB8 at 172 and
  // 0x0B at 173.
  ASSERT_TRUE(win32sim::type_text(dialog, 1006, u"3000"));
  EXPECT_EQ(p.page->Apply(), S_OK);
  EXPECT_EQ(ee(d, 174), 255);
  EXPECT_EQ(ee(d, 175), 1);
  EXPECT_EQ(ee(d, 172), 0xB8);
  EXPECT_EQ(ee(d, 173), 0x0B);
  EXPECT_EQ(p.site.status.back(), PROPPAGESTATUS_CLEAN);
  EXPECT_TRUE(win32sim::message_boxes().empty());

  // The six lists get different indexes (3, 4, 5, 6, 2, 1), so a value stored under another list's
  // address would be noticed.
  ASSERT_TRUE(win32sim::choose(dialog, 1025, 3));
  ASSERT_TRUE(win32sim::choose(dialog, 1026, 4));
  ASSERT_TRUE(win32sim::choose(dialog, 1028, 5));
  ASSERT_TRUE(win32sim::choose(dialog, 1032, 6));
  ASSERT_TRUE(win32sim::choose(dialog, 1033, 2));
  ASSERT_TRUE(win32sim::choose(dialog, 1034, 1));
  ASSERT_TRUE(win32sim::type_text(dialog, 1038, u"20"));
  // A second click clears the box again, so 175 goes from 1 back to 0.
  ASSERT_TRUE(win32sim::click(dialog, 1039));
  // One past the limit. The delay is checked last, so the lists and the value 20 are already
  // stored when Apply fails, while 172 and 173 keep the earlier 3000.
  ASSERT_TRUE(win32sim::type_text(dialog, 1006, u"3001"));
  EXPECT_EQ(p.page->Apply(), RPC_E_INVALID_DATA);
  ASSERT_EQ(win32sim::message_boxes().size(), 1u);
  EXPECT_EQ(win32sim::message_boxes()[0].text, u"输入值超过允许范围!");
  EXPECT_EQ(win32sim::message_boxes()[0].owner, nullptr);
  EXPECT_EQ(ee(d, 224), 3);
  EXPECT_EQ(ee(d, 225), 4);
  EXPECT_EQ(ee(d, 226), 5);
  EXPECT_EQ(ee(d, 228), 6);
  EXPECT_EQ(ee(d, 229), 2);
  EXPECT_EQ(ee(d, 230), 1);
  EXPECT_EQ(ee(d, 174), 20);
  EXPECT_EQ(ee(d, 175), 0);
  EXPECT_EQ(ee(d, 172), 0xB8);
  EXPECT_EQ(ee(d, 173), 0x0B);
  // After the failure the page stays dirty and the field keeps 3001, so the user can correct it
  // and apply again.
  EXPECT_EQ(p.site.status.back(), PROPPAGESTATUS_DIRTY);
  EXPECT_EQ(p.page->IsPageDirty(), S_OK);
  EXPECT_EQ(text(dialog, 1006), "3001");
}

TEST_F(AdvancedPageTest, NumbersBeyondThirtyTwoBitsAreRefusedNotCut) {
  PKSDEVICE d = add_card(0x7080);
  OpenPage& p = open(d);
  HWND dialog = p.dialog;
  ASSERT_NE(dialog, nullptr);
  // Valid values are stored first, so that a cut number written by a later case would show as a
  // change from 20 or 2000.
  ASSERT_TRUE(win32sim::type_text(dialog, 1038, u"20"));
  ASSERT_TRUE(win32sim::type_text(dialog, 1006, u"2000"));
  ASSERT_EQ(p.page->Apply(), S_OK);
  ASSERT_EQ(ee(d, 174), 20);
  // 2^32 + 3000 and 2^32 + 30: their low 32 bits would be 3000 and 30.
  struct Case {
    const char16_t* ddc;
    // The negative delay is 3000 - 2^32, so its low 32 bits are 3000 as well. The middle case has
    // a valid delay and fails on the other field, which is refused here and not lowered to 255 as
    // 300 is.
    const char16_t* delay;
  } cases[] = {{u"20", u"4294970296"}, {u"4294967326", u"2000"}, {u"20", u"-4294964296"}};
  for (const Case& c : cases) {
    // Cleared in each round, so that the count of one below belongs to this Apply.
    win32sim::clear_message_boxes();
    ASSERT_TRUE(win32sim::type_text(dialog, 1038, c.ddc));
    ASSERT_TRUE(win32sim::type_text(dialog, 1006, c.delay));
    EXPECT_EQ(p.page->Apply(), RPC_E_INVALID_DATA);
    ASSERT_EQ(win32sim::message_boxes().size(), 1u);
    EXPECT_EQ(win32sim::message_boxes()[0].text, u"输入值超过允许范围!");
    EXPECT_EQ(ee(d, 174), 20);
    // Low byte first again: 2000 is 0x07D0, so 0xD0 | 0x07 << 8.
    EXPECT_EQ(ee(d, 172) | ee(d, 173) << 8, 2000);
    EXPECT_EQ(p.site.status.back(), PROPPAGESTATUS_DIRTY);
  }
}

TEST_F(AdvancedPageTest, TestRowSendsOneChipRequestAndShowsItsReadBack) {
  PKSDEVICE d = add_card(0x7080);
  OpenPage& p = open(d);
  HWND dialog = p.dialog;
  ASSERT_NE(dialog, nullptr);
  // A reference to the card double's own list, so it grows with later clicks.
  auto& calls = double_card(d).m_board.m_chip_calls;
  // The fields are read as hexadecimal: "80" becomes 0x80 and "1a" becomes 0x1A. The value field
  // was left blank and is sent as 0.
  ASSERT_TRUE(win32sim::type_text(dialog, 1089, u"80"));
  ASSERT_TRUE(win32sim::type_text(dialog, 1003, u"1a"));
  ASSERT_TRUE(win32sim::click(dialog, 1029));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].uiSelector, 0x80u);
  EXPECT_EQ(calls[0].uiRegister, 0x1Au);
  EXPECT_EQ(calls[0].uiValue, 0u);
  EXPECT_EQ(text(dialog, 1005), "0000005a");

  // A write selector without privilege: refused before the card, no GET, the result stays.
  ASSERT_TRUE(win32sim::type_text(dialog, 1089, u"0"));
  ASSERT_TRUE(win32sim::type_text(dialog, 1004, u"7"));
  // With the log emptied, the single entry expected below is the refused SET. A GET after it would
  // make two.
  p.proxy->clear_log();
  ASSERT_TRUE(win32sim::click(dialog, 1029));
  EXPECT_EQ(calls.size(), 1u);
  ASSERT_EQ(p.proxy->log().size(), 1u);
  EXPECT_EQ(p.proxy->log()[0].hr, (HRESULT)0x80070522);
  EXPECT_EQ(text(dialog, 1005), "0000005a");

  // The same fields are sent again without retyping; the caller's privilege is all that changed.
  p.proxy->filter().set_administrator(true);
  ASSERT_TRUE(win32sim::click(dialog, 1029));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].uiValue, 7u);
  EXPECT_EQ(text(dialog, 1005), "00000007");
}

TEST_F(AdvancedPageTest, WorkerReadsTheChosenFileEightBytesEveryHundredMilliseconds) {
  PKSDEVICE d = add_card(0x7080);
  OpenPage& p = open(d);
  HWND dialog = p.dialog;
  ASSERT_NE(dialog, nullptr);
  // Twenty bytes make two full reads of 8 and a short one of 4, which covers the end of the file.
  win32sim::add_file(u"C:\\fw\\image.bin", std::vector<uint8_t>(20, 0x3C));
  // Scripts the answer of the file dialog that button 1011 opens.
  win32sim::script_open_file(u"C:\\fw\\image.bin");
  press(dialog, 1011);
  ASSERT_EQ(win32sim::open_file_requests().size(), 1u);
  EXPECT_EQ(win32sim::open_file_requests()[0].flags, 0x81800u);
  EXPECT_EQ(win32sim::open_file_requests()[0].max_file, 260u);
  EXPECT_EQ(text(dialog, 1001), "C:\\fw\\image.bin");
  press(dialog, 1009);
  EXPECT_EQ(win32sim::open_file_handles(), 1u);
  EXPECT_FALSE(state(dialog, 1009).enabled);
  EXPECT_FALSE(state(dialog, 1011).enabled);
  EXPECT_EQ(state(dialog, 1024).range_max, 20);
  press(dialog, 1009);  // ignored while the file is open
  EXPECT_EQ(win32sim::open_file_handles(), 1u);

  win32sim::pump_for(300);
  // Three periods of 100 ms give reads at offsets 0, 8 and 16.
  std::vector<win32sim::FileRead> reads = win32sim::file_reads();
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].offset, 0u);
  EXPECT_EQ(reads[0].length, 8u);
  EXPECT_EQ(reads[1].offset, 8u);
  EXPECT_EQ(reads[2].offset, 16u);
  EXPECT_EQ(reads[2].length, 4u);
  EXPECT_EQ(state(dialog, 1024).position, 20);
  // All 20 bytes are read, but the file is still open. It takes one more period for the worker to
  // close it and enable the buttons, and no fourth read is recorded.
  EXPECT_FALSE(state(dialog, 1009).enabled);
  win32sim::pump_for(100);
  EXPECT_EQ(win32sim::open_file_handles(), 0u);
  EXPECT_TRUE(state(dialog, 1009).enabled);
  EXPECT_TRUE(state(dialog, 1011).enabled);
  EXPECT_EQ(win32sim::file_reads().size(), 3u);
}

TEST_F(AdvancedPageTest, LeavingMidReadWarnsAndClosingJoinsTheWorker) {
  PKSDEVICE d = add_card(0x7080);
  OpenPage& p = open(d);
  ASSERT_NE(p.dialog, nullptr);
  win32sim::add_file(u"C:\\fw\\big.bin", std::vector<uint8_t>(64, 1));
  win32sim::script_open_file(u"C:\\fw\\big.bin");
  press(p.dialog, 1011);
  press(p.dialog, 1009);
  win32sim::pump_for(200);
  // S_FALSE comes with the warning, yet the dialog is destroyed all the same, so the handle kept
  // in p must be dropped.
  EXPECT_EQ(p.page->Deactivate(), S_FALSE);
  p.dialog = nullptr;
  ASSERT_EQ(win32sim::message_boxes().size(), 1u);
  EXPECT_EQ(win32sim::message_boxes()[0].text, u"固件升级未完成!");
  EXPECT_TRUE(win32sim::dialogs().empty());
  // The worker goes on without the dialog; closing stops and joins it.
  win32sim::pump_for(200);
  // Two reads before leaving and two after make 32 of 64 bytes, so the worker is still busy when
  // the page is disconnected.
  EXPECT_EQ(win32sim::file_reads().size(), 4u);
  const int64_t t0 = kernelsim::now();
  EXPECT_EQ(p.page->SetObjects(0, nullptr), S_OK);
  p.connected = false;
  // The limit is one read period, 100 ms in units of 100 ns: closing may wait for the worker's
  // current pause but not for the rest of the file.
  EXPECT_LE(kernelsim::now() - t0, 100LL * 10000);
  EXPECT_EQ(win32sim::open_file_handles(), 0u);
}

TEST_F(AdvancedPageTest, AFileThatCannotBeOpenedLeavesThePageIdle) {
  PKSDEVICE d = add_card(0x7080);
  OpenPage& p = open(d);
  ASSERT_NE(p.dialog, nullptr);
  // The dialog returns a path that was never added as a file, so choosing works and opening fails.
  win32sim::script_open_file(u"C:\\fw\\gone.bin");
  press(p.dialog, 1011);
  press(p.dialog, 1009);
  win32sim::pump_for(300);
  EXPECT_TRUE(win32sim::file_reads().empty());
  EXPECT_TRUE(state(p.dialog, 1009).enabled);
  // No read is under way, so leaving gives S_OK and no warning, unlike leaving in the middle of a
  // file.
  EXPECT_EQ(p.page->Deactivate(), S_OK);
  p.dialog = nullptr;
  EXPECT_TRUE(win32sim::message_boxes().empty());
}

}  // namespace
