// The system settings page on the capture filter's proxy object: activation from the driver's
// answers, Apply, the controls that send at once, and the 2-second status refresh on the
// virtual clock.
#include "tests/Plivexprops/page_fixture.h"

namespace {

// Fixture for the system page. grabix() prepares a card and its input signal, open() connects a
// page to it and activates it, and board() gives access to what the card double recorded. Tests
// then work the dialog by control id and compare three places: the requests logged by the proxy,
// the board's records and the EEPROM.
class SystemPageTest : public PageTest {
 protected:
  // A Grabix HDMI card with its source lists, its input locked in `mode` (0: no signal).
  PKSDEVICE grabix(uint32_t mode, uint32_t type = 0x7080) {
    PKSDEVICE d = add_card(type);
    if (!d) return nullptr;
    grabix_lists(d);
    cardsim::A7FpgaModel* a7 = card_of(d)->A7();
    // The input is locked first and given its mode afterwards; with mode 0 it stays unlocked and
    // no mode is set.
    a7->SetInput(0, mode != 0);
    if (mode) EXPECT_TRUE(a7->SetMode(0, mode));
    return d;
  }
  OpenPage& open(PKSDEVICE d) {
    // Activation follows at once, so the page has already asked the driver its questions when this
    // returns. A test that must change something before that calls connect() and activate()
    // itself.
    OpenPage& p = connect(d, CLSID_SystemSetPage);
    activate(p);
    return p;
  }
  static simcard::CaptureBoardSupport& board(PKSDEVICE d) { return double_card(d).m_board; }
};

TEST_F(SystemPageTest, GrabixHdmiFillsTheListsFromTheDescriptionAndTheDriversNames) {
  PKSDEVICE d = grabix(44);
  OpenPage& p = open(d);
  HWND dialog = p.dialog;
  ASSERT_NE(dialog, nullptr);
  // No sync source listed: the driver's name of source 128 alone, selected.
  EXPECT_EQ(items(dialog, 1003), (std::vector<std::string>{driver_name(p, kNameKindSyncSource, 128)}));
  EXPECT_EQ(state(dialog, 1003).selection, 0);
  EXPECT_EQ(items(dialog, 1006), (std::vector<std::string>{driver_name(p, kNameKindVideoSource, 32),
                                                           driver_name(p, kNameKindVideoSource, 4)}));
  EXPECT_EQ(items(dialog, 1008),
            (std::vector<std::string>{driver_name(p, kNameKindAudioSource, 0), driver_name(p, kNameKindAudioSource, 1),
                                      driver_name(p, kNameKindAudioSource, 32)}));
  // The current sources are asked of the driver instead of being fixed here. The expected
  // selection is the position of that id in the list above, or -1 when the id is not listed: video
  // source 4, for example, is entry 1.
  const uint32_t video = driver_word(p, KSPROPERTY_CARD_CONFIG_GET_VIDEO_SOURCE);
  const uint32_t audio = driver_word(p, KSPROPERTY_CARD_CONFIG_GET_AUDIO_SOURCE);
  EXPECT_EQ(state(dialog, 1006).selection, video == 32 ? 0 : video == 4 ? 1 : -1);
  EXPECT_EQ(state(dialog, 1008).selection, audio == 0 ? 0 : audio == 1 ? 1 : audio == 32 ? 2 : -1);
  // The detected mode is not shown yet, even though the input is locked: the first timed refresh
  // fills this list.
  EXPECT_EQ(items(dialog, 1004), (std::vector<std::string>{"Unknow"}));
  EXPECT_EQ(state(dialog, 1004).selection, 0);
  EXPECT_FALSE(state(dialog, 1004).enabled);
  EXPECT_EQ(items(dialog, 1009).size(), 6u);
  EXPECT_EQ(selected(dialog, 1015), "Auto");
  EXPECT_EQ(state(dialog, 1031).range_max, 39);
  // Mode 44: the crop ranges of a 1920 x 1080 frame, each up-down bound to its edit.
  EXPECT_EQ(state(dialog, 1017).range_max, 1920);
  EXPECT_EQ(state(dialog, 1019).range_max, 1920);
  EXPECT_EQ(state(dialog, 1018).range_max, 1080);
  EXPECT_EQ(state(dialog, 1020).range_max, 1080);
  // The buddy is the edit an up-down control writes to: 1017 drives 1001, and 1020 drives 1013.
  EXPECT_EQ(state(dialog, 1017).buddy, 1001);
  EXPECT_EQ(state(dialog, 1020).buddy, 1013);
  EXPECT_EQ(text(dialog, 1013), "0");
  // Filling the edits sent EN_CHANGE: the page is dirty.
  EXPECT_EQ(p.page->IsPageDirty(), S_OK);
  ASSERT_FALSE(p.site.status.empty());
  EXPECT_EQ(p.site.status.back(), PROPPAGESTATUS_DIRTY);
}

TEST_F(SystemPageTest, WithoutAFrameSizeTheRightAndBottomEdgesAreNotAsked) {
  PKSDEVICE d = grabix(0);
  OpenPage& p = open(d);
  ASSERT_NE(p.dialog, nullptr);
  std::vector<std::string> sent = requests(p);
  // The left edge is still asked for once. The right and bottom edges are skipped, because they
  // mean nothing without a frame size, and their edits show 0.
  EXPECT_EQ(count(sent, "GET 1128"), 1u);
  EXPECT_EQ(count(sent, "GET 1130"), 0u);
  EXPECT_EQ(count(sent, "GET 1131"), 0u);
  EXPECT_EQ(text(p.dialog, 1012), "0");
  for (int id : {1017, 1018, 1019, 1020}) EXPECT_EQ(state(p.dialog, id).range_max, 0) << id;
}

TEST_F(SystemPageTest, CropLimitsComeFromTheVideoModeNotFromASourceId) {
  // The audio source id left in the request record (0) would read as mode 0 (720 x 480).
  PKSDEVICE d = grabix(0);
  OpenPage& p = connect(d, CLSID_SystemSetPage);
  // Guards the premise of the test: with any other audio source, a mix-up of the two values would
  // not look like mode 0, and the check of the range below could pass for the wrong reason.
  ASSERT_EQ(driver_word(p, KSPROPERTY_CARD_CONFIG_GET_AUDIO_SOURCE), 0u);
  activate(p);
  ASSERT_NE(p.dialog, nullptr);
  EXPECT_EQ(state(p.dialog, 1018).range_max, 0);
  EXPECT_EQ(count(requests(p), "GET 9"), 1u);
}

TEST_F(SystemPageTest, ApplySendsChangesOnceAndLandsInTheCard) {
  PKSDEVICE d = grabix(44);
  OpenPage& p = open(d);
  HWND dialog = p.dialog;
  ASSERT_NE(dialog, nullptr);
  // Picks the entry that is not selected, so the choice is a real change whichever source the
  // driver started with.
  const int other = state(dialog, 1006).selection == 0 ? 1 : 0;
  const uint32_t selections = board(d).m_source_selections;
  ASSERT_TRUE(win32sim::choose(dialog, 1006, other));
  ASSERT_TRUE(win32sim::choose(dialog, 1009, 3));
  ASSERT_TRUE(win32sim::choose(dialog, 1010, 2));
  ASSERT_TRUE(win32sim::choose(dialog, 1014, 2));
  ASSERT_TRUE(win32sim::choose(dialog, 1015, 1));
  ASSERT_TRUE(win32sim::type_text(dialog, 1002, u"600"));
  ASSERT_TRUE(win32sim::type_text(dialog, 1013, u"500"));
  // Both records are emptied after the edits, so what follows counts Apply's own requests and
  // status calls.
  p.proxy->clear_log();
  p.site.status.clear();
  EXPECT_EQ(p.page->Apply(), S_OK);
  std::vector<std::string> sent = requests(p);
  EXPECT_EQ(count(sent, "SET 1115"), 1u);
  // The request carries the source id, not the list position: entry 0 is source 32 and entry 1 is
  // source 4.
  EXPECT_EQ(last_set(p, KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE)[1], other == 0 ? 32u : 4u);
  EXPECT_EQ(board(d).m_source_selections, selections + 1);
  EXPECT_EQ(count(sent, "SET 1113"), 0u);  // one sync source: nothing to change
  // The colour format reaches the card as request 119; deinterlace and flip land in the EEPROM.
  ASSERT_FALSE(board(d).m_card_requests.empty());
  EXPECT_EQ(board(d).m_card_requests.back().number, 119u);
  // The position chosen in list 1009 is stored as it is, 3 at 0x61.
  EXPECT_EQ(ee(d, 0x61), 3);
  EXPECT_EQ(ee(d, 0x62), 2);
  // 600 + 500 is not less than 1080: the pair is not sent.
  EXPECT_EQ(count(sent, "SET 1129"), 0u);
  EXPECT_EQ(count(sent, "SET 1131"), 0u);
  EXPECT_EQ(count(sent, "SET 87"), 0u);  // the equaliser did not change
  // Apply clears the dirty state even though the vertical crop pair was left out.
  EXPECT_EQ(p.page->IsPageDirty(), S_FALSE);
  ASSERT_FALSE(p.site.status.empty());
  EXPECT_EQ(p.site.status.back(), PROPPAGESTATUS_CLEAN);

  // A second Apply does not send the source again; 500 + 500 fits.
  ASSERT_TRUE(win32sim::type_text(dialog, 1002, u"500"));
  p.proxy->clear_log();
  EXPECT_EQ(p.page->Apply(), S_OK);
  sent = requests(p);
  EXPECT_EQ(count(sent, "SET 1115"), 0u);
  EXPECT_EQ(board(d).m_source_selections, selections + 1);
  // 500 is 0x01F4, stored low byte first: 0xF4, 0x01 for the top edge and the same again for the
  // bottom edge.
  EXPECT_EQ(ee(d, 0x4B), 0xF4);
  EXPECT_EQ(ee(d, 0x4C), 0x01);
  EXPECT_EQ(ee(d, 0x4D), 0xF4);
  EXPECT_EQ(ee(d, 0x4E), 0x01);
  // The trace shows list positions, not source ids, and both numbers are equal after the second
  // Apply.
  EXPECT_EQ(win32sim::debug_strings().back(),
            u"tolvane OnApplyChanges_by_prop  videoSource: " + win32sim::widen(std::to_string(other)) + u", " +
                win32sim::widen(std::to_string(other)));
}

TEST_F(SystemPageTest, UpDownTrackBarAndAutoSelectionSendAtOnce) {
  PKSDEVICE d = grabix(44);
  OpenPage& p = open(d);
  HWND dialog = p.dialog;
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(win32sim::type_text(dialog, 1002, u"10"));
  p.proxy->clear_log();
  // One step up from 10 gives 11, which is sent and stored (0x0B) without Apply, while typed text
  // waits for it.
  ASSERT_TRUE(win32sim::spin(dialog, 1018, +1));
  EXPECT_EQ(text(dialog, 1002), "11");
  EXPECT_EQ(ee(d, 0x4B), 0x0B);
  EXPECT_EQ(last_set(p, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_Y)[1], 11u);

  // Equaliser: the value shows in hexadecimal; Apply sends one record.
  ASSERT_TRUE(win32sim::choose(dialog, 1016, 1));
  ASSERT_TRUE(win32sim::move_track(dialog, 1031, 17));
  EXPECT_EQ(text(dialog, 1032), "0x11");
  // The board's list is emptied along with the proxy's, so the loop below counts the equaliser
  // requests of this Apply alone.
  board(d).m_card_requests.clear();
  p.proxy->clear_log();
  EXPECT_EQ(p.page->Apply(), S_OK);
  EXPECT_EQ(count(requests(p), "SET 87"), 1u);
  size_t eq = 0;
  // Request 123 is looked for by number because Apply also sends the other settings to the board.
  // The track bar position, 17, travels in words[3].
  for (const auto& r : board(d).m_card_requests)
    if (r.number == 123) {
      eq++;
      EXPECT_EQ(r.words[0], 1u);
      EXPECT_EQ(r.words[1], 1u);
      EXPECT_EQ(r.words[3], 17u);
    }
  EXPECT_EQ(eq, 1u);
  // Other changes alone send no equaliser record.
  ASSERT_TRUE(win32sim::choose(dialog, 1010, 1));
  p.proxy->clear_log();
  EXPECT_EQ(p.page->Apply(), S_OK);
  EXPECT_EQ(count(requests(p), "SET 87"), 0u);

  // Automatic selection: sent at once; the inputs are the driver's choice then.
  p.proxy->clear_log();
  // Each click toggles the box. The first sends 1 and disables the lists, the second sends 0 and
  // enables them again. The request may go out more than once, so the last one sent is what
  // counts.
  ASSERT_TRUE(win32sim::click(dialog, 1011));
  EXPECT_GE(count(requests(p), "SET 1513"), 1u);
  EXPECT_EQ(last_set(p, KSPROPERTY_CARD_CONFIG_SET_AUTO_MODE)[1], 1u);
  EXPECT_FALSE(state(dialog, 1006).enabled);
  EXPECT_FALSE(state(dialog, 1008).enabled);
  EXPECT_FALSE(state(dialog, 1004).enabled);
  ASSERT_TRUE(win32sim::click(dialog, 1011));
  EXPECT_EQ(last_set(p, KSPROPERTY_CARD_CONFIG_SET_AUTO_MODE)[1], 0u);
  EXPECT_TRUE(state(dialog, 1006).enabled);
  EXPECT_TRUE(state(dialog, 1004).enabled);
}

TEST_F(SystemPageTest, StatusRefreshesEveryTwoSecondsFromTheConnection) {
  PKSDEVICE d = grabix(44);
  OpenPage& p = open(d);
  HWND dialog = p.dialog;
  ASSERT_NE(dialog, nullptr);
  const std::string before = text(dialog, 1007);
  // 1999 ms change nothing and 1 ms more does, which fixes the first refresh at 2000 ms.
  win32sim::pump_for(1999);
  EXPECT_EQ(text(dialog, 1007), before);
  EXPECT_EQ(items(dialog, 1004), (std::vector<std::string>{"Unknow"}));
  p.proxy->clear_log();
  win32sim::pump_for(1);
  EXPECT_EQ(text(dialog, 1007), "Lock");
  EXPECT_EQ(text(dialog, 1005), "Lock");
  EXPECT_EQ(items(dialog, 1004), (std::vector<std::string>{driver_name(p, kNameKindVideoMode, 44)}));
  EXPECT_EQ(state(dialog, 1004).selection, 0);
  EXPECT_EQ(count(requests(p), "GET 10"), 0u);  // asked of the older card types only

  // The signal goes away while the page is open; the next period has to replace both the lock text
  // and the mode entry.
  card_of(d)->A7()->SetInput(0, false);
  win32sim::pump_for(2000);
  EXPECT_EQ(text(dialog, 1007), "Unlock");
  EXPECT_EQ(items(dialog, 1004), (std::vector<std::string>{"Unknow"}));
}

TEST_F(SystemPageTest, AnInputOutsideTheModeTableShowsItsSize) {
  PKSDEVICE d = grabix(0);
  cardsim::SignalMode m;
  ASSERT_TRUE(cardsim::SignalSource::NamedMode("1080p60", &m));
  // The timing remains that of 1080p60 and just the number changes, so the page cannot name the
  // mode from the table and has to build the text from the size, rate and format.
  m.mode = cardsim::SignalSource::kOtherMode;  // a format the card does not know by number
  card_of(d)->A7()->SetMode(0, m);
  card_of(d)->A7()->SetInput(0, true);
  OpenPage& p = open(d);
  ASSERT_NE(p.dialog, nullptr);
  win32sim::pump_for(2000);
  EXPECT_EQ(text(p.dialog, 1007), "Lock");
  EXPECT_EQ(items(p.dialog, 1004), (std::vector<std::string>{"1920*1080 60 - 8bit YUV 4:2:2"}));
  EXPECT_EQ(state(p.dialog, 1004).selection, 0);
  // Mode 120 has no size in the table: the crop ranges stay as they were.
  EXPECT_EQ(state(p.dialog, 1018).range_max, 0);
}

TEST_F(SystemPageTest, OnlyTheOlderCardTypesAreAskedForTheSyncLock) {
  struct Case {
    uint32_t type;
    bool asks;
  };
  // Eight cards: as many as the driver numbers at once.
  const Case cases[] = {{0x0010, false}, {0x6000, true}, {0x6100, true},  {0x6110, true},
                        {0x6400, true},  {0x6500, true}, {0x7080, false}, {0x70B0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    OpenPage& p = open(add_card(c.type));
    ASSERT_NE(p.dialog, nullptr);
    p.proxy->clear_log();
    win32sim::pump_for(2000);
    const std::vector<std::string> sent = requests(p);
    // Without this check a refresh that never ran would pass as "not asked", since its count of
    // request 10 is zero as well.
    ASSERT_FALSE(sent.empty()) << "the status update ran";
    EXPECT_EQ(count(sent, "GET 10"), c.asks ? 1u : 0u);
    // Types that are not asked show "Lock" without a request.
    if (!c.asks) EXPECT_EQ(text(p.dialog, 1005), "Lock");
    // Closing stops this page's refresh, so only the page under test answers the clock in the next
    // pass.
    close(p);
  }
}

TEST_F(SystemPageTest, CropPairsAreSentOnlyWhenTheyFitTheFrame) {
  struct Case {
    const char16_t* top;
    const char16_t* bottom;
    bool sent;
  };
  // A pair is sent when top + bottom is less than 1080: 1079 + 0 passes, 1080 + 0 does not. In
  // signed 32 bits 2000000000 + 2000000000 becomes -294967296, which would look small enough, and
  // 99999999999 does not fit 32 bits at all.
  const Case cases[] = {
      {u"600", u"500", false},
      {u"500", u"500", true},
      {u"1079", u"0", true},
      {u"1080", u"0", false},
      // The sum would wrap below the limit in 32 bits.
      {u"2000000000", u"2000000000", false},
      {u"99999999999", u"99999999999", false},
  };
  PKSDEVICE d = grabix(44);
  OpenPage& p = open(d);
  HWND dialog = p.dialog;
  ASSERT_NE(dialog, nullptr);
  // One page serves all cases, so both edits are typed anew in each pass. Apply returns S_OK
  // whether or not the pair is sent; the request log is the only place where the difference shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(win32sim::narrow(c.top) + " + " + win32sim::narrow(c.bottom));
    ASSERT_TRUE(win32sim::type_text(dialog, 1002, c.top));
    ASSERT_TRUE(win32sim::type_text(dialog, 1013, c.bottom));
    p.proxy->clear_log();
    EXPECT_EQ(p.page->Apply(), S_OK);
    const std::vector<std::string> sent = requests(p);
    EXPECT_EQ(count(sent, "SET 1129"), c.sent ? 1u : 0u);
    EXPECT_EQ(count(sent, "SET 1131"), c.sent ? 1u : 0u);
    // The horizontal pair (0 + 0) fits either way.
    EXPECT_EQ(count(sent, "SET 1128"), 1u);
  }
}

TEST_F(SystemPageTest, TwoSheetsOnTwoCardsBothRefreshAClosedOneStaysSilent) {
  PKSDEVICE a = grabix(44);
  // The second card gets another mode, so a page that showed the other card's status would be
  // noticed: mode 14 has 720 lines, mode 44 has 1080.
  PKSDEVICE b = grabix(14);
  OpenPage& first = open(a);
  OpenPage& second = open(b);
  ASSERT_NE(first.dialog, nullptr);
  ASSERT_NE(second.dialog, nullptr);
  win32sim::pump_for(2000);
  EXPECT_EQ(text(first.dialog, 1007), "Lock");
  EXPECT_EQ(text(second.dialog, 1007), "Lock");
  EXPECT_EQ(items(first.dialog, 1004), (std::vector<std::string>{driver_name(first, kNameKindVideoMode, 44)}));
  EXPECT_EQ(items(second.dialog, 1004), (std::vector<std::string>{driver_name(second, kNameKindVideoMode, 14)}));
  EXPECT_EQ(state(second.dialog, 1018).range_max, 720);

  ksproxy::ProxyFilter* proxy = first.proxy;
  // The extra reference keeps the proxy and its log readable after close() has given up the page's
  // hold on it; it is released once the log has been checked.
  proxy->AddRef();
  close(first);
  proxy->clear_log();
  // Five refresh periods pass without a request from the closed page. The one timer still alive at
  // the end belongs to the second page.
  win32sim::pump_for(10000);
  EXPECT_TRUE(proxy->log().empty());
  proxy->Release();
  EXPECT_EQ(win32sim::live_timers(), 1u);
}

TEST_F(SystemPageTest, OlderCardsReportTheirSyncLock) {
  PKSDEVICE d = add_card(0x6000);
  OpenPage& p = open(d);
  ASSERT_NE(p.dialog, nullptr);
  // No description on this card: empty source lists, the sync list falls back to source 128.
  EXPECT_EQ(items(p.dialog, 1003).size(), 1u);
  EXPECT_TRUE(items(p.dialog, 1006).empty());
  p.proxy->clear_log();
  win32sim::pump_for(2000);
  EXPECT_EQ(count(requests(p), "GET 10"), 1u);
  // The lock state is read from the driver, where 1 means locked, so the test checks that the page
  // and driver agree and does not depend on the card's state.
  EXPECT_EQ(text(p.dialog, 1005), driver_word(p, KSPROPERTY_CARD_CONFIG_GET_SYNC_LOCK) == 1 ? "Lock" : "Unlock");
}

TEST_F(SystemPageTest, GrabixMiniTwoOnSdiHasFixedInputs) {
  PKSDEVICE d = grabix(44, 0x70B0);
  // Set before the page opens, because the source lists are filled on activation according to the
  // input in use.
  board(d).m_output_status = 1;  // the SDI input
  OpenPage& p = open(d);
  HWND dialog = p.dialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(items(dialog, 1003), (std::vector<std::string>{driver_name(p, kNameKindSyncSource, 128), "Internal"}));
  EXPECT_EQ(items(dialog, 1006), (std::vector<std::string>{"SDI"}));
  EXPECT_EQ(items(dialog, 1008), (std::vector<std::string>{"SDI"}));
  // Entries 2 and 3 are chosen in turn to make the page dirty each time. Both passes must send
  // audio source 1 and no video source: on this input the audio source goes out with each Apply,
  // changed or not.
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(win32sim::choose(dialog, 1009, i + 2));
    p.proxy->clear_log();
    EXPECT_EQ(p.page->Apply(), S_OK);
    EXPECT_EQ(count(requests(p), "SET 1115"), 0u);
    ASSERT_EQ(count(requests(p), "SET 1117"), 1u);
    EXPECT_EQ(last_set(p, KSPROPERTY_CARD_CONFIG_SET_AUDIO_SOURCE)[1], 1u);
  }
  // "Internal" stands for sync source 128 (the sync list alone does not make the page dirty).
  ASSERT_TRUE(win32sim::choose(dialog, 1003, 1));
  ASSERT_TRUE(win32sim::choose(dialog, 1009, 0));
  p.proxy->clear_log();
  EXPECT_EQ(p.page->Apply(), S_OK);
  // "Internal" is entry 1 of the list but is sent as 128, the same id the first entry's name was
  // asked for.
  EXPECT_EQ(last_set(p, KSPROPERTY_CARD_CONFIG_SET_SYNC_SOURCE)[1], 128u);
}

TEST_F(SystemPageTest, FailedRequestsLeaveTheStatedDefaults) {
  PKSDEVICE d = grabix(44);
  // Connected without activation, so that the failures are in place before the page sends its
  // first questions.
  OpenPage& p = connect(d, CLSID_SystemSetPage);
  // The driver is given 4 first. The page showing 1 afterwards is then its own default and cannot
  // be a value that was read after all.
  ConfigCommand cmd{{KSPROPERTY_CARD_CONFIG_DEINTERLACE, 4}};
  ASSERT_EQ(p.proxy->Set(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_COMMAND, nullptr, 0, &cmd, sizeof cmd), S_OK);
  for (uint32_t id : {KSPROPERTY_CARD_CONFIG_COLOR_FORMAT, KSPROPERTY_CARD_CONFIG_DEINTERLACE,
                      KSPROPERTY_CARD_CONFIG_FLIP, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_Y})
    p.proxy->fail_requests(KSPROP_CARD_CONFIG, id, KSPROPERTY_TYPE_GET, STATUS_NOT_FOUND);
  // Names are asked one by one, so 100 failures are armed to cover the lookups made during
  // activation.
  p.proxy->fail_requests(KSPROP_USER_CONFIG, KS_ID_CARD_NAME, KSPROPERTY_TYPE_GET, STATUS_NOT_FOUND, 100);
  activate(p);
  ASSERT_NE(p.dialog, nullptr);
  EXPECT_EQ(state(p.dialog, 1014).selection, 0);
  EXPECT_EQ(state(p.dialog, 1015).selection, 0);
  // The default here is entry 1, while the other three lists fall back to entry 0.
  EXPECT_EQ(state(p.dialog, 1009).selection, 1);
  EXPECT_EQ(state(p.dialog, 1010).selection, 0);
  EXPECT_EQ(text(p.dialog, 1002), "0");
  // Failed names add empty entries.
  EXPECT_EQ(items(p.dialog, 1006), (std::vector<std::string>{"", ""}));
  // The failures stay silent: the page opens with its defaults and shows no message box.
  EXPECT_TRUE(win32sim::message_boxes().empty());
}

}  // namespace
