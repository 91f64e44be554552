// The capture filters' property sets as a client reaches them: graph-client property requests on
// cards added by type. 0x70B0 opens with the card-model double (registered over its model), whose
// settings live in the card's 24C16 and whose board support records picture-control, source and
// chip-register calls; the virtual card has no settings store.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/capture_device.h"
#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "AVStreamDriver/Ks/video_capture_pin.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Families/A7/Models/PlivexRARevevoZO/CPlivexRARevevoZOBoardSupport.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "tests/support/capture_pins.h"
#include "tests/support/driver_fixture.h"

namespace {

// Only cards of this type may be passed to double_card and board; PropertyTest registers the
// double for it.
constexpr uint32_t kDoubleType = 0x70B0;
constexpr uint32_t kVirtualType = 0x0010;

// A whole GET: its status, the record after the call and the number of bytes reported. rec starts
// as the record sent, so a word the driver leaves alone still shows the sent value.
struct Reply {
  NTSTATUS status;
  ConfigCommand rec;
  ULONG returned;
};

class PropertyTest : public DriverTest {
 protected:
  // These tests read the calls the card-model double records.
  simcard::DoubleClass double_{kDoubleType};
  // Puts the value back to 100, which ValueIsOneForTheWholeDriver expects to find at first. It
  // needs a filter that is still open, so it has to run before DriverTest::TearDown. A test that
  // opened no filter could not have changed the value through one.
  void TearDown() override {
    // The driver-wide value outlives the test's devices.
    if (!devices_.empty() && !filters_.empty()) {
      uint32_t v = 100;
      filters_.front()->set_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_VALUE, &v, sizeof v);
    }
    DriverTest::TearDown();
  }

  ksgraph::Filter& video(PKSDEVICE d) { return open_filter(d, "VUZI_VIDEO"); }
  // The cast is unchecked: it is right only for a card opened through double_, that is, one of
  // kDoubleType. On a virtual card it would treat an unrelated object as a DoubleCard.
  static simcard::DoubleCard& double_card(PKSDEVICE d) {
    return *static_cast<simcard::DoubleCard*>(card_access(d)->io_api->GetCardObject());
  }
  static simcard::SettingsBoardSupport& board(PKSDEVICE d) { return double_card(d).m_board; }
  // Reads the model's EEPROM directly and not through the driver, so it shows what was really
  // stored and not a copy the driver keeps.
  uint8_t ee(PKSDEVICE d, uint32_t address) { return card_of(d)->Eeprom().Peek(address); }

  // Sends rec and receives the answer in the same buffer. Most queries answer in words[1]; tests
  // that care which words the driver writes pass a filled record.
  static Reply get(ksgraph::Filter& f, uint32_t id, ConfigCommand rec = {}) {
    Reply r{};
    r.rec = rec;
    r.status = f.get_property(KSPROP_CARD_CONFIG, id, &r.rec, sizeof r.rec, &r.returned);
    return r;
  }
  // All commands go to one property id; words[0] selects the command, words[1] carries its value
  // and words[2] an optional second one. This is why an unknown command is not an unknown
  // property.
  static NTSTATUS command(ksgraph::Filter& f, uint32_t word, uint32_t v, uint32_t w2 = 0) {
    ConfigCommand c = {{word, v, w2}};
    return f.set_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_COMMAND, &c, sizeof c);
  }
  // Lays the request out as words[1] selector, [2] register, [3] value, [4] result and [5] device.
  // A later GET of the chip-register id returns the same layout, so the tests look for the
  // register in words[2] and the answer in words[4].
  static NTSTATUS chip(ksgraph::Filter& f, ChipRegisterWords w) {
    ConfigCommand c = {{KSPROPERTY_CARD_CONFIG_CHIP_REGISTER, w.selector, w.reg, w.value, w.result, w.device}};
    return f.set_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_COMMAND, &c, sizeof c);
  }
  // KSPROP_USER_CONFIG with two words.
  static NTSTATUS user_set(ksgraph::Filter& f, uint32_t id, uint32_t a, uint32_t b = 0) {
    uint32_t d[2] = {a, b};
    return f.set_property(KSPROP_USER_CONFIG, id, d, sizeof d);
  }
  // bytes is 8 for items that answer with two words; callers pass 4 for items with one.
  static NTSTATUS user_get(ksgraph::Filter& f, uint32_t id, uint32_t* d, ULONG bytes = 8) {
    return f.get_property(KSPROP_USER_CONFIG, id, d, bytes);
  }
};

// ---------------------------------------------------------------- card configuration
TEST_F(PropertyTest, ValueIsOneForTheWholeDriver) {
  // Two cards of different types, one reached through its video filter and the other through its
  // audio filter. The 7 written through the first must be read through the second, so the value
  // cannot belong to a card or a filter.
  PKSDEVICE a = add_card(kDoubleType);
  PKSDEVICE b = add_card(kVirtualType);
  ksgraph::Filter& fa = video(a);
  ksgraph::Filter& fb = open_filter(b, "VUZI_AUDIO");
  uint32_t v = 0;
  ULONG returned = 0;
  ASSERT_EQ(fa.get_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_VALUE, &v, 4, &returned), STATUS_SUCCESS);
  EXPECT_EQ(v, 100u);
  EXPECT_EQ(returned, 4u);
  v = 7;
  ASSERT_EQ(fa.set_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_VALUE, &v, 4), STATUS_SUCCESS);
  v = 0;
  ASSERT_EQ(fb.get_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_VALUE, &v, 4), STATUS_SUCCESS);
  EXPECT_EQ(v, 7u);
}

TEST_F(PropertyTest, SettingsLandInTheChannelAndTheEeprom) {
  PKSDEVICE d = add_card(kDoubleType);
  ksgraph::Filter& f = video(d);
  CTolvaneAPI* t = card_access(d);

  // Kept to show that the refused 2000 below leaves both bytes of the stored setting alone.
  const uint8_t before[2] = {ee(d, 0x47), ee(d, 0x48)};
  // 2000 is one past the largest crop accepted. The command still reports success, so only the
  // read-back and the EEPROM show that it was ignored.
  EXPECT_EQ(command(f, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X, 2000), STATUS_SUCCESS);
  EXPECT_EQ(ee(d, 0x47), before[0]);
  EXPECT_EQ(ee(d, 0x48), before[1]);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X).rec.words[1], 0u);
  EXPECT_EQ(command(f, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X, 1999), STATUS_SUCCESS);
  // 1999 is 0x07CF and is stored low byte first: 0xCF at 0x47 and 0x07 at 0x48.
  EXPECT_EQ(ee(d, 0x47), 0xCF);
  EXPECT_EQ(ee(d, 0x48), 0x07);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X).rec.words[1], 1999u);
  EXPECT_EQ(t->channel(0).crop_left, 1999u);

  // A delay that is too long is cut to 3000 ms instead of being ignored as the crop was. The
  // channel keeps it in 100 ns units, 3000 x 10000 = 30000000, and the EEPROM keeps the
  // milliseconds, 0x0BB8, low byte first.
  EXPECT_EQ(command(f, KSPROPERTY_CARD_CONFIG_AUDIO_DELAY, 5000), STATUS_SUCCESS);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_AUDIO_DELAY).rec.words[1], 3000u);
  EXPECT_EQ(t->channel(0).m_delay_persistent, 30000000u);
  EXPECT_EQ(ee(d, 172), 0xB8);
  EXPECT_EQ(ee(d, 173), 0x0B);

  EXPECT_EQ(command(f, KSPROPERTY_CARD_CONFIG_AUTO_DROP, 1), STATUS_SUCCESS);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_AUTO_DROP).rec.words[1], 1u);
  // A marker value: the command below must reset the running window, not just change the setting.
  t->drop_window_start = 99;
  // Only 1 turns the feature on. The 2 is stored in the EEPROM as sent but reads back as 0, so the
  // raw byte and the answer may differ.
  EXPECT_EQ(command(f, KSPROPERTY_CARD_CONFIG_AUTO_DROP, 2), STATUS_SUCCESS);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_AUTO_DROP).rec.words[1], 0u);
  EXPECT_EQ(t->drop_window_start, 0u);
  EXPECT_EQ(ee(d, 175), 2);

  // The setting is one byte. 300 is limited to 255 before it is stored; cutting it to its low byte
  // would have given 44.
  EXPECT_EQ(command(f, KSPROPERTY_CARD_CONFIG_DDC_STILL_FRAME, 300), STATUS_SUCCESS);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_DDC_STILL_FRAME).rec.words[1], 255u);
  EXPECT_EQ(ee(d, 174), 255);

  // Pin preferences: [2] = 1 is the preview pin, anything else the capture pin.
  EXPECT_EQ(command(f, KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE, 3, 7), STATUS_SUCCESS);
  EXPECT_EQ(ee(d, 224), 3);
  EXPECT_EQ(command(f, KSPROPERTY_CARD_CONFIG_PIN_FRAME_RATE, 4, 1), STATUS_SUCCESS);
  EXPECT_EQ(ee(d, 230), 4);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE).rec.words[1], 3u);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_GET_PREVIEW_FRAME_RATE).rec.words[1], 4u);

  EXPECT_EQ(command(f, KSPROPERTY_CARD_CONFIG_FLIP, 2), STATUS_SUCCESS);
  EXPECT_EQ(ee(d, 0x62), 2);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_FLIP).rec.words[1], 2u);
}

TEST_F(PropertyTest, QueriesAnswerFromWordOneAndNameTheirId) {
  PKSDEVICE d = add_card(kDoubleType);
  ksgraph::Filter& f = video(d);
  // Each word is sent with a different value to show what the query writes: word 0 becomes the id,
  // 5, word 1 the answer, and word 7 comes back as sent. The 36 bytes returned are the nine 4-byte
  // words.
  Reply r = get(f, KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION, {{0xEE, 1, 2, 3, 4, 5, 6, 7, 8}});
  ASSERT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(r.returned, 36u);
  EXPECT_EQ(r.rec.words[0], 5u);
  EXPECT_EQ(r.rec.words[1], 0x20B01u);
  EXPECT_EQ(r.rec.words[7], 7u);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE).rec.words[1], kDoubleType);

  // Id 1 answers the record as sent; a SET of another id succeeds and does nothing.
  r = get(f, KSPROPERTY_CARD_CONFIG_COMMAND, {{1, 2, 3, 4, 5, 6, 7, 8, 9}});
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(r.rec.words[0], 1u);
  EXPECT_EQ(r.rec.words[8], 9u);
  // A valid flip command, but sent as a SET of a query's id. It succeeds, yet the flip must still
  // read 0: commands are carried out only through KSPROPERTY_CARD_CONFIG_COMMAND.
  ConfigCommand c = {{KSPROPERTY_CARD_CONFIG_FLIP, 2}};
  EXPECT_EQ(f.set_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION, &c, sizeof c),
            STATUS_SUCCESS);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_FLIP).rec.words[1], 0u);
}

TEST_F(PropertyTest, CardInfoAnswersTheA7DescriptionOnly) {
  PKSDEVICE a7 = add_card(kDoubleType);
  // Two sources, the second with id 32; the same count and id are looked for in the answer below,
  // at their documented offsets.
  double_card(a7).m_aio.videoSources.count = 2;
  double_card(a7).m_aio.videoSources.ids[1] = 32;
  ksgraph::Filter& f = video(a7);
  // An ordinary 36-byte record is too short for this one query on an A7 card, which needs
  // kAioCardDescriptionSize bytes.
  ConfigCommand small{};
  EXPECT_EQ(f.get_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_GET_CARD_INFO, &small, sizeof small),
            STATUS_BUFFER_TOO_SMALL);
  std::vector<uint8_t> buffer(kAioCardDescriptionSize, 0x5A);
  ULONG returned = 0;
  ASSERT_EQ(f.get_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_GET_CARD_INFO, buffer.data(),
                           (ULONG)buffer.size(), &returned),
            STATUS_SUCCESS);
  EXPECT_EQ(returned, kAioCardDescriptionSize);
  uint32_t count = 0;
  // Copied out because the buffer holds bytes and its offset need not suit a direct uint32_t read.
  std::memcpy(&count, &buffer[kAioDescVideoCountOffset], 4);
  EXPECT_EQ(count, 2u);
  // The ids are one byte each, so the second lies one byte after the start of the list.
  EXPECT_EQ(buffer[kAioDescVideoIdsOffset + 1], 32);

  PKSDEVICE other = add_card(kVirtualType);
  ksgraph::Filter& g = video(other);
  std::fill(buffer.begin(), buffer.end(), 0x5A);
  ASSERT_EQ(g.get_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_GET_CARD_INFO, buffer.data(),
                           (ULONG)buffer.size(), &returned),
            STATUS_SUCCESS);
  // A card without this description answers like any other query, with 36 bytes. The 0x5A at both
  // ends shows that the large buffer was not filled in, so a client must look at the returned
  // size.
  EXPECT_EQ(returned, 36u);
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_EQ(buffer[kAioCardDescriptionSize - 1], 0x5A);
}

TEST_F(PropertyTest, CaptureFormatFollowsTheRunningPin) {
  PKSDEVICE d = add_card(kDoubleType);
  ksgraph::Filter& f = video(d);
  // Different numbers in each word make a word that was left alone distinguishable from one
  // written with a zero or a format value.
  const ConfigCommand sent = {{0, 11, 12, 13, 14, 15, 16}};
  Reply r = get(f, KSPROPERTY_CARD_CONFIG_GET_CAPTURE_FORMAT, sent);
  EXPECT_EQ(std::memcmp(&r.rec, &sent, sizeof sent), 0) << "no current pin";

  std::vector<ksgraph::DataRange> ranges;
  ASSERT_EQ(f.pin_data_ranges(0, &ranges), STATUS_SUCCESS);
  const KS_DATARANGE_VIDEO* range = nullptr;
  // Keeps the last 640-wide YUY2 range, not the first. range points into ranges, which therefore
  // has to outlive it.
  for (auto& x : ranges)
    if (x.video() && x.video()->VideoInfoHeader.bmiHeader.biWidth == 640 &&
        x.video()->VideoInfoHeader.bmiHeader.biCompression == FOURCC_YUY2)
      range = x.video();
  ASSERT_NE(range, nullptr);
  KS_DATAFORMAT_VIDEOINFOHEADER format = ksgraph::video_format(*range);
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, &format, sizeof format), STATUS_SUCCESS);
  ConfigCommand stopped = sent;
  // An open pin that is not running changes only word 6, to 0. With no pin open even that word
  // stays as sent, so a client can tell the two cases apart.
  stopped.words[6] = 0;
  r = get(f, KSPROPERTY_CARD_CONFIG_GET_CAPTURE_FORMAT, sent);
  EXPECT_EQ(std::memcmp(&r.rec, &stopped, sizeof stopped), 0) << "stopped pin";
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  r = get(f, KSPROPERTY_CARD_CONFIG_GET_CAPTURE_FORMAT, sent);
  EXPECT_EQ(r.rec.words[1], (uint32_t)FOURCC_YUY2);
  EXPECT_EQ(r.rec.words[2], (uint32_t)range->VideoInfoHeader.AvgTimePerFrame);
  EXPECT_EQ(r.rec.words[3], 640u);
  EXPECT_EQ(r.rec.words[4], 480u);
  EXPECT_EQ(r.rec.words[5], 16u);
  // Word 6 is 2 while the pin runs, against 0 while it is stopped. Words 1 to 5 are filled with
  // the format, frame interval, width, height and bits per pixel in this state.
  EXPECT_EQ(r.rec.words[6], 2u);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  r = get(f, KSPROPERTY_CARD_CONFIG_GET_CAPTURE_FORMAT, sent);
  EXPECT_EQ(std::memcmp(&r.rec, &stopped, sizeof stopped), 0) << "stopped again";
  // The preview pin's query sees no pin of its kind.
  r = get(f, KSPROPERTY_CARD_CONFIG_GET_PREVIEW_FORMAT, sent);
  EXPECT_EQ(std::memcmp(&r.rec, &sent, sizeof sent), 0);
}

TEST_F(PropertyTest, NoFacadeAnswersTimeoutWithoutTheMutex) {
  PKSDEVICE d = add_card(kDoubleType);
  ksgraph::Filter& f = video(d);
  CTolvaneAPI* t = card_access(d);
  // Another thread holds the API mutex while the card is without its facade.
  std::promise<void> held, release;
  // The mutex is taken and released by this one thread, since a kernel mutex must be released by
  // its owner. The promises fix the order: it is held before the facade is removed, and let go
  // only after the requests have been answered.
  std::thread holder([&] {
    KeWaitForSingleObject(t->m_api_mutex, Executive, KernelMode, FALSE, nullptr);
    held.set_value();
    release.get_future().wait();
    KeReleaseMutex(t->m_api_mutex, FALSE);
  });
  held.get_future().wait();
  iosdk::CIoAPI* io = t->io_api;
  // Both requests must see the missing facade before they wait for the mutex. If either waited
  // first, the test would hang, as release is set only after they return.
  t->io_api = nullptr;
  const ConfigCommand sent = {{9, 9, 9}};
  Reply r = get(f, KSPROPERTY_CARD_CONFIG_GET_SERIAL_NUMBER, sent);
  uint32_t user[2] = {5, 5};
  NTSTATUS user_status = user_get(f, KS_ID_CARD_INTERFACE_VERSION, user, 4);
  // Put back while the other thread still holds the mutex, so whoever takes the mutex next finds
  // the facade in place.
  t->io_api = io;
  release.set_value();
  holder.join();
  EXPECT_EQ(r.status, STATUS_TIMEOUT);
  EXPECT_EQ(r.rec.words[1], 9u);
  EXPECT_EQ(user_status, STATUS_TIMEOUT);
}

TEST_F(PropertyTest, EveryRequestEndsWithOneFlush) {
  PKSDEVICE d = add_card(kDoubleType);
  ksgraph::Filter& f = video(d);
  // A reference to the board's live counter. A query, a command and a user-configuration read must
  // each raise it by exactly one, even when the request itself needed nothing from the card.
  uint32_t& flushes = board(d).m_flushes;
  uint32_t before = flushes;
  get(f, KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION);
  EXPECT_EQ(flushes, before + 1);
  before = flushes;
  command(f, KSPROPERTY_CARD_CONFIG_FLIP, 1);
  EXPECT_EQ(flushes, before + 1);
  before = flushes;
  uint32_t w[2] = {};
  user_get(f, KS_ID_CARD_INTERFACE_VERSION, w, 4);
  EXPECT_EQ(flushes, before + 1);
}

// ---------------------------------------------------------------- safe forms and failures
TEST_F(PropertyTest, ChipRegisterWritesNeedPrivilegeAndStayInTheBoardsRegisters) {
  PKSDEVICE d = add_card(kDoubleType);
  ksgraph::Filter& f = video(d);
  // A reference to the live list of chip accesses that reached the board, so its size shows
  // whether a refusal came before the hardware was touched.
  auto& calls = board(d).m_chip_calls;

  // A register write from a client that is not an administrator is refused before the board sees
  // it, and the request does not become the one the next GET answers.
  EXPECT_EQ(chip(f, {0, 0x10, 0x33, 0, 0}), STATUS_PRIVILEGE_NOT_HELD);
  EXPECT_EQ(chip(f, {242, 0x6000, 1, 0, 0}), STATUS_PRIVILEGE_NOT_HELD);
  EXPECT_TRUE(calls.empty());
  Reply r = get(f, KSPROPERTY_CARD_CONFIG_CHIP_REGISTER);
  for (int i = 1; i <= 5; i++) EXPECT_EQ(r.rec.words[i], 0u) << "block unchanged";

  // Reads are open to every client.
  ASSERT_EQ(chip(f, {241, 0x600C, 0, 0, 0}), STATUS_SUCCESS);
  ASSERT_EQ(calls.size(), 1u);
  r = get(f, KSPROPERTY_CARD_CONFIG_CHIP_REGISTER);
  EXPECT_EQ(r.rec.words[1], 241u);
  // The double answers a read with the register number plus 0x40, here 0x604C, so this value can
  // only have come from the board call and not from the request.
  EXPECT_EQ(r.rec.words[4], 0x600Cu + 0x40);

  struct Case {
    const char* name;
    ChipRegisterWords request;
  } refused[] = {
      {"unknown selector", {7, 0, 0, 0, 0}},
      {"chip register past 255", {128, 256, 0, 0, 0}},
      {"unaligned card register", {241, 0x600D, 0, 0, 0}},
      {"card register below the window", {160, 0x0FFC, 0, 0, 0}},
      {"card register past the window", {161, 0x8000, 0, 0, 0}},
      {"settings EEPROM read", {208, 0, 0, 0, 0xA0}},
      {"settings EEPROM write", {209, 5, 1, 0, 0xAF}},
  };
  // As administrator the privilege check passes, so each refusal below comes from the request's
  // own values.
  f.set_administrator(true);
  for (auto& c : refused) EXPECT_EQ(chip(f, c.request), STATUS_INVALID_PARAMETER) << c.name;
  // Still just the one read from before: none of the refused requests got as far as the board.
  EXPECT_EQ(calls.size(), 1u);

  ASSERT_EQ(chip(f, {0, 0x10, 0x33, 0, 0}), STATUS_SUCCESS);
  // The same selector as the refused EEPROM write, but with a device outside 0xA0 to 0xAF, so it
  // goes through with its device word intact.
  ASSERT_EQ(chip(f, {209, 0x10, 0x44, 0, 0x92}), STATUS_SUCCESS);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].uiDevice, 0x92u);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_CHIP_REGISTER).rec.words[4], 0x44u);
}

// Registers that hold a host bus address stay hidden from every client, privileged or not, on
// the real Grabix HDMI model: neither read into the answer block nor written.
TEST_F(PropertyTest, ChipRegisterRequestsNeverReachHostBusAddresses) {
  cardsim::Card& card = make_card("0x7080", {}, false);
  PKSDEVICE d = add_device(card);
  ASSERT_EQ(start(d), STATUS_SUCCESS);
  ksgraph::Filter& f = video(d);
  // An allowed read that fills the answer block first. The refused requests below must leave it in
  // place, so a later GET still names register 0x600C.
  const ChipRegisterWords harmless = {160, 0x600C, 0, 0, 0};
  ASSERT_EQ(chip(f, harmless), STATUS_SUCCESS);
  EXPECT_NE(get(f, KSPROPERTY_CARD_CONFIG_CHIP_REGISTER).rec.words[4], 0u) << "FPGA version read";

  // Set when the card was started. It must not be 0, or the final comparison could not tell a kept
  // address from one that was never written.
  const uint32_t write_back = card.Registers().Peek(0x1030);
  ASSERT_NE(write_back, 0u);
  struct Case {
    bool administrator;
    // Selectors 160 and 241 read, 161 and 242 write. Both pairs are tried because each selector
    // leads to the same card registers, and a check on only one of a pair would leave the other
    // open.
    ChipRegisterWords request;
  } cases[] = {
      {false, {160, 0x1030, 0, 0, 0}}, {false, {241, 0x1008, 0, 0, 0}}, {false, {160, 0x1404, 0, 0, 0}},
      {true, {160, 0x1030, 0, 0, 0}},  {true, {241, 0x105C, 0, 0, 0}},  {true, {161, 0x1030, 1, 0, 0}},
      {true, {242, 0x1008, 1, 0, 0}},  {true, {161, 0x1704, 1, 0, 0}},  {true, {242, 0x1044, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    f.set_administrator(c.administrator);
    EXPECT_EQ(chip(f, c.request), STATUS_INVALID_PARAMETER) << c.request.selector << " 0x" << std::hex << c.request.reg;
    const Reply r = get(f, KSPROPERTY_CARD_CONFIG_CHIP_REGISTER);
    // The block still belongs to the earlier read, so a refusal neither stores the request nor
    // exposes a register value.
    EXPECT_EQ(r.rec.words[2], 0x600Cu) << "block of the last allowed request";
  }
  EXPECT_EQ(card.Registers().Peek(0x1030), write_back);
}

// The side device's refusals hold for chip-register requests on the real Grabix HDMI model: an
// administrator's write never reaches the raw transfers' registers nor any of the eight DMA
// engines (their start bits with them), and no client reads an engine's host-address word; the
// engines' other words still read and the registers past them still write.
TEST_F(PropertyTest, ChipRegisterRequestsNeverProgramDma) {
  cardsim::Card& card = make_card("0x7080", {}, false);
  PKSDEVICE d = add_device(card);
  ASSERT_EQ(start(d), STATUS_SUCCESS);
  ksgraph::Filter& f = video(d);
  // As administrator, so that the refusals are not merely the privilege check.
  f.set_administrator(true);
  struct Case {
    const char* name;
    // Engine n starts at 0x1400 + n x 0x100, with its host address at +4, length at +8 and control
    // at +0xC. Engine 4's address word is thus 0x1804, and 0x1BFC is the last word of engine 7.
    ChipRegisterWords request;
  } refused[] = {
      {"capture doorbell", {161, 0x1000, 1, 0, 0}},      {"playback doorbell", {242, 0x1010, 1, 0, 0}},
      {"raw capture length", {161, 0x1048, 64, 0, 0}},   {"engine 0 length", {242, 0x1408, 64, 0, 0}},
      {"engine 3 control", {161, 0x170C, 1, 0, 0}},      {"engine 4 host address", {161, 0x1804, 1, 0, 0}},
      {"engine 4 host address", {242, 0x1804, 1, 0, 0}}, {"engine 5 length", {242, 0x1908, 64, 0, 0}},
      {"engine 7 control", {161, 0x1B0C, 1, 0, 0}},      {"last engine word", {242, 0x1BFC, 1, 0, 0}},
  };
  // Starting the card wrote to some of these registers; clearing the log makes CountWrites count
  // only what the requests below cause.
  card.Registers().ClearLog();
  for (const Case& c : refused) {
    EXPECT_EQ(chip(f, c.request), STATUS_INVALID_PARAMETER) << c.name;
    EXPECT_EQ(card.Registers().CountWrites(c.request.reg), 0u) << c.name;
  }
  // The host-address words of engines 4 to 7. Each is tried with and without privilege and through
  // both read selectors, since reading an address is refused to administrators too.
  for (uint32_t reg : {0x1804u, 0x1904u, 0x1A04u, 0x1B04u}) {
    card.Registers().Poke(reg, 0x12340000u);
    for (bool administrator : {false, true}) {
      f.set_administrator(administrator);
      for (uint32_t selector : {160u, 241u})
        EXPECT_EQ(chip(f, {selector, reg, 0, 0, 0}), STATUS_INVALID_PARAMETER) << std::hex << reg;
    }
  }

  f.set_administrator(false);
  // Engine 7's length word, one step from its hidden address word at 0x1B04. An ordinary client
  // may still read it, so the refusal covers single words and not the whole engine.
  card.Registers().Poke(0x1B08, 0x1234);
  ASSERT_EQ(chip(f, {160, 0x1B08, 0, 0, 0}), STATUS_SUCCESS);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_CHIP_REGISTER).rec.words[4], 0x1234u) << "the engines still read";
  f.set_administrator(true);
  // 0x1C00 is the first register after engine 7, which ends at 0x1BFF, so the write block must
  // stop exactly there.
  EXPECT_EQ(chip(f, {161, 0x1C00, 5, 0, 0}), STATUS_SUCCESS) << "past the engines";
  EXPECT_EQ(card.Registers().CountWrites(0x1C00), 1u);
}

// On the real Grabix HDMI model: the settings EEPROM stays out of reach through a device word
// whose low byte names it (the board support addresses the low byte); a client's GET answers its
// own last request only; a chip-register SET sent straight to its id is refused.
TEST_F(PropertyTest, ChipRegisterRequestsStayWithTheirClient) {
  cardsim::Card& card = make_card("0x7080", {}, false);
  PKSDEVICE d = add_device(card);
  ASSERT_EQ(start(d), STATUS_SUCCESS);
  // Two filters on the same card stand for two clients, one of them privileged. Each open must
  // have its own answer block.
  ksgraph::Filter& admin = video(d);
  ksgraph::Filter& user = video(d);
  admin.set_administrator(true);

  // Read from the model before the attempts; it is compared at the end to show that none of them
  // wrote.
  const uint8_t identity = card.Eeprom().Peek(245);
  // Only the low byte reaches the bus, so 0x1A0 and 0xFFFFFFA0 both address 0xA0. A check of the
  // whole word against 0xA0 to 0xAF would let them pass.
  for (uint32_t device : {0x1A0u, 0xFFFFFFA0u, 0x1AFu, 0xA0u}) {
    // XOR with 0x5A always gives a byte different from the stored one, so a write that got through
    // could not go unnoticed.
    EXPECT_EQ(chip(admin, {209, 245, (uint32_t)(identity ^ 0x5A), 0, device}), STATUS_INVALID_PARAMETER)
        << std::hex << device;
    EXPECT_EQ(chip(user, {208, 245, 0, 0, device}), STATUS_INVALID_PARAMETER) << std::hex << device;
  }
  EXPECT_EQ(card.Eeprom().Peek(245), identity);

  ASSERT_EQ(chip(admin, {160, 0x600C, 0, 0, 0}), STATUS_SUCCESS);
  const Reply own = get(admin, KSPROPERTY_CARD_CONFIG_CHIP_REGISTER);
  EXPECT_EQ(own.rec.words[2], 0x600Cu);
  EXPECT_NE(own.rec.words[4], 0u) << "the FPGA version read";
  // The second client has made no accepted request yet, so it must see zeros and not the
  // administrator's result.
  const Reply other = get(user, KSPROPERTY_CARD_CONFIG_CHIP_REGISTER);
  for (int i = 1; i <= 5; i++) EXPECT_EQ(other.rec.words[i], 0u) << "another client's request, word " << i;

  ASSERT_EQ(chip(user, {160, 0x6000, 0, 0, 0}), STATUS_SUCCESS);
  EXPECT_EQ(get(user, KSPROPERTY_CARD_CONFIG_CHIP_REGISTER).rec.words[2], 0x6000u);
  // The user's newer request must not replace the administrator's block either.
  EXPECT_EQ(get(admin, KSPROPERTY_CARD_CONFIG_CHIP_REGISTER).rec.words[2], 0x600Cu);

  // A well-formed request, but sent to the chip-register id itself. It must go through the command
  // id, where the checks are, and the stored block stays as it was.
  ConfigCommand straight = {{0, 160, 0x6000, 0, 0, 0}};
  EXPECT_EQ(admin.set_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_CHIP_REGISTER, &straight, sizeof straight),
            STATUS_INVALID_PARAMETER);
  EXPECT_EQ(get(admin, KSPROPERTY_CARD_CONFIG_CHIP_REGISTER).rec.words[2], 0x600Cu);
}

TEST_F(PropertyTest, RawEepromBytesNeedPrivilegeAndSpareTheIdentity) {
  PKSDEVICE d = add_card(kDoubleType);
  ksgraph::Filter& f = video(d);
  const uint8_t old = ee(d, 100);
  EXPECT_EQ(user_set(f, KS_ID_CARD_EE_BYTE, 100, 0x5A), STATUS_PRIVILEGE_NOT_HELD);
  EXPECT_EQ(ee(d, 100), old);

  f.set_administrator(true);
  EXPECT_EQ(user_set(f, KS_ID_CARD_EE_BYTE, 100, 0x5A), STATUS_SUCCESS);
  EXPECT_EQ(ee(d, 100), 0x5A);
  // Both edges of the two protected ranges, 124 to 127 and 240 to 252, then 2048, the first
  // address past a 24C16's 2048 bytes, and the largest address possible.
  for (uint32_t address : {124u, 127u, 240u, 252u, 2048u, 0xFFFFFFFFu}) {
    // Peek is asked only for addresses that exist; for the others there is no byte to compare.
    const uint8_t was = address < 2048 ? ee(d, address) : 0;
    EXPECT_EQ(user_set(f, KS_ID_CARD_EE_BYTE, address, 0x11), STATUS_INVALID_PARAMETER) << address;
    if (address < 2048) {
      EXPECT_EQ(ee(d, address), was) << address;
    }
  }
  // The first address after the second protected range is writable again.
  EXPECT_EQ(user_set(f, KS_ID_CARD_EE_BYTE, 253, 0x12), STATUS_SUCCESS);
  EXPECT_EQ(ee(d, 253), 0x12);

  // Reads stay inside the EEPROM.
  uint32_t w[2] = {};
  // Selecting an address is accepted whatever its value; the limit is applied when the byte is
  // read.
  ASSERT_EQ(user_set(f, KS_ID_CARD_EE_SELECT, 2048), STATUS_SUCCESS);
  EXPECT_EQ(user_get(f, KS_ID_CARD_EE_BYTE, w), STATUS_INVALID_PARAMETER);
  // A user byte is read at 255 plus the selected address. 0xFFFFFF10 + 255 wraps to 0x0F in 32
  // bits, which looks like a valid address, so the selection has to be checked before the sum is
  // used.
  ASSERT_EQ(user_set(f, KS_ID_CARD_EE_SELECT, 0xFFFFFF10u), STATUS_SUCCESS);
  EXPECT_EQ(user_get(f, KS_ID_CARD_USER_BYTE, w), STATUS_INVALID_PARAMETER) << "255 + address wraps";
}

TEST_F(PropertyTest, FailedCardCallsAreReported) {
  PKSDEVICE d = add_card(kVirtualType);
  ksgraph::Filter& f = video(d);
  // The virtual card keeps no settings and has no chip registers.
  EXPECT_FALSE(NT_SUCCESS(command(f, KSPROPERTY_CARD_CONFIG_DEINTERLACE, 1)));
  EXPECT_FALSE(NT_SUCCESS(command(f, KSPROPERTY_CARD_CONFIG_AUDIO_DELAY, 10)));
  EXPECT_FALSE(NT_SUCCESS(chip(f, {241, 0x600C, 0, 0, 0})));
  // Values a card ignores stay successful, and the colour words of a card that does not answer are 0.
  EXPECT_EQ(command(f, 4711, 1), STATUS_SUCCESS);
  // The two marker words must come back as 0. Leaving them would hand the client its own input as
  // if it were the card's colour format.
  Reply r = get(f, KSPROPERTY_CARD_CONFIG_COLOR_FORMAT, {{0, 0xDEAD, 0xBEEF}});
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(r.rec.words[1], 0u);
  EXPECT_EQ(r.rec.words[2], 0u);
}

// A number above 120 names no video mode: every set path of the capture filters refuses it the same
// way before it reaches the card, which keeps its mode (the virtual card would store any number).
TEST_F(PropertyTest, AVideoModeNoCardKnowsIsRefusedAlike) {
  PKSDEVICE d = add_card(kVirtualType);
  ksgraph::Filter& f = video(d);
  // The mode before any attempt; it is read again after each refusal, since the virtual card would
  // have stored the number had it got through.
  const uint32_t before = get(f, KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE).rec.words[1];
  // 121 is the first number refused; the largest one would count as -1 in a signed comparison and
  // slip under the limit.
  for (uint32_t mode : {121u, 99999u, 0xFFFFFFFFu}) {
    EXPECT_EQ(command(f, KSPROPERTY_CARD_CONFIG_SET_VIDEO_MODE, mode), STATUS_INVALID_PARAMETER) << mode;
    EXPECT_EQ(user_set(f, KS_ID_CARD_VIDEO_MODE, mode), STATUS_INVALID_PARAMETER) << mode;
    EXPECT_EQ(user_set(f, KS_ID_CARD_PLAYBACK_VIDEO_MODE, mode), STATUS_INVALID_PARAMETER) << mode;
    EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE).rec.words[1], before) << mode;
  }
  // The detection mode and the modes below it reach the card.
  EXPECT_EQ(command(f, KSPROPERTY_CARD_CONFIG_SET_VIDEO_MODE, 120), STATUS_SUCCESS);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE).rec.words[1], 120u);
  EXPECT_EQ(user_set(f, KS_ID_CARD_VIDEO_MODE, 2), STATUS_SUCCESS);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE).rec.words[1], 2u);
}

TEST_F(PropertyTest, EqualiserSetReportsTheCardsAnswer) {
  // The virtual card has no board support to take the equaliser; the Grabix HDMI model takes it.
  const struct {
    uint32_t type;
    bool model;
    bool accepted;
  } rows[] = {{kVirtualType, false, false}, {0x7080, true, true}};
  for (const auto& row : rows) {
    PKSDEVICE d = nullptr;
    // The 0x7080 row needs the full card model with its board support, so it is built with
    // make_card and then started. The virtual card comes ready from add_card.
    if (row.model) {
      cardsim::Card& card = make_card("0x7080", {}, false);
      d = add_device(card);
      ASSERT_EQ(start(d), STATUS_SUCCESS);
    } else {
      d = add_card(row.type);
    }
    ksgraph::Filter& f = video(d);
    EqSetting eq = {1, 2, 30, {0, 0}};
    // The equaliser record is passed twice, as instance data after the property header and as the
    // value buffer.
    const NTSTATUS status =
        f.request(KSPROP_USER_CONFIG, KS_ID_CARD_EQ, KSPROPERTY_TYPE_SET, &eq, sizeof eq, &eq, sizeof eq);
    EXPECT_EQ(NT_SUCCESS(status), row.accepted) << std::hex << row.type << " " << status;
  }
}

// ---------------------------------------------------------------- user configuration
TEST_F(PropertyTest, UserConfigurationValues) {
  PKSDEVICE d = add_card(kDoubleType);
  cardsim::Card& card = *card_of(d);
  // Two markers 255 apart: address 300 read as a raw byte gives 0x31, and the same selection read
  // as a user byte gives 0x55 from 300 + 255 = 555.
  card.Eeprom().Poke(300, 0x31);
  card.Eeprom().Poke(555, 0x55);
  ksgraph::Filter& f = open_filter(d, "VUZI_AUDIO");
  uint32_t w[2] = {};

  ASSERT_EQ(user_get(f, KS_ID_CARD_INTERFACE_VERSION, w, 4), STATUS_SUCCESS);
  EXPECT_EQ(w[0], 0x10001u);
  EXPECT_EQ(f.get_property(KSPROP_USER_CONFIG, 60, w, 4), STATUS_NOT_FOUND);

  // User bytes start at EEPROM address 255, so the last one, 63, is at 318.
  EXPECT_EQ(user_set(f, KS_ID_CARD_USER_BYTE, 63, 0x5A), STATUS_SUCCESS);
  EXPECT_EQ(ee(d, 318), 0x5A);
  // Address 255 holds user byte 0. It is watched while the two bad indexes are refused, so an
  // index that was wrapped or masked to 0 would show.
  const uint8_t at255 = ee(d, 255);
  EXPECT_EQ(user_set(f, KS_ID_CARD_USER_BYTE, 64, 0x77), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(user_set(f, KS_ID_CARD_USER_BYTE, 0xFFFFFFFF, 0x77), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ee(d, 255), at255);

  ASSERT_EQ(user_set(f, KS_ID_CARD_EE_SELECT, 300), STATUS_SUCCESS);
  w[0] = 0;
  ASSERT_EQ(user_get(f, KS_ID_CARD_EE_BYTE, w), STATUS_SUCCESS);
  EXPECT_EQ(w[0], 300u);
  EXPECT_EQ(w[1] & 0xFF, 0x31u);
  // The address comes from the last select and not from the word sent here: the 3 is replaced by
  // 300 in the answer.
  w[0] = 3;
  ASSERT_EQ(user_get(f, KS_ID_CARD_USER_BYTE, w), STATUS_SUCCESS);
  EXPECT_EQ(w[0], 300u);
  EXPECT_EQ(w[1] & 0xFF, 0x55u);

  // 4000 is cut to 3000. 0xFFFFFFFF is taken as a negative delay and becomes 0, not 3000, so the
  // limit works on signed numbers. 250 passes unchanged.
  for (auto [sent, kept] : {std::pair<uint32_t, uint32_t>{4000, 3000}, {0xFFFFFFFF, 0}, {250, 250}}) {
    ASSERT_EQ(user_set(f, KS_ID_CARD_AUDIO_DELAY, sent), STATUS_SUCCESS);
    ASSERT_EQ(user_get(f, KS_ID_CARD_AUDIO_DELAY, w, 4), STATUS_SUCCESS);
    EXPECT_EQ(w[0], kept) << sent;
  }
  // Only the last row's 250 remains; it fits in the low byte, so the high byte at 173 has to be
  // written back to 0.
  EXPECT_EQ(ee(d, 172), 250);
  EXPECT_EQ(ee(d, 173), 0);

  // 0xAAAA is 43690 in the driver's decimal output. The relay item only has to print both words,
  // so the log is what is checked.
  uint32_t relay[2] = {10, 0xAAAA};
  EXPECT_EQ(user_get(f, KS_ID_CARD_VIDEO_RELAY, relay), STATUS_SUCCESS);
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  KS_ID_CARD_VIDEO_RELAY  10 43690 "));
}

TEST_F(PropertyTest, NameLookupAndEqualiserCarryTheRecordAsInstanceData) {
  PKSDEVICE d = add_card(kDoubleType);
  ksgraph::Filter& f = video(d);
  // A lookup takes two requests: the SET says which kind and number is wanted, and the GET then
  // returns the record with the name. The record goes along both as instance data and as the value
  // buffer in each of them.
  auto name = [&](SourceNameRecord rec) {
    EXPECT_EQ(f.request(KSPROP_USER_CONFIG, KS_ID_CARD_NAME, KSPROPERTY_TYPE_SET, &rec, sizeof rec, &rec, sizeof rec),
              STATUS_SUCCESS);
    SourceNameRecord out = rec;
    EXPECT_EQ(f.request(KSPROP_USER_CONFIG, KS_ID_CARD_NAME, KSPROPERTY_TYPE_GET, &out, sizeof out, &out, sizeof out),
              STATUS_SUCCESS);
    return out;
  };
  // Kind 13 looks up a video mode and kind 12 a sync name. The "x" sent here must be overwritten.
  SourceNameRecord mode = {13, 0, "x"};
  EXPECT_STREQ(name(mode).name, iosdk::CIoAPI::GetVideoModeName(0));
  SourceNameRecord sync = {12, 128, ""};
  EXPECT_STREQ(name(sync).name, "Internal");
  SourceNameRecord unknown = {12, 77, ""};
  // This is the driver's own spelling for a number without a name, and clients see exactly this
  // text.
  EXPECT_STREQ(name(unknown).name, "Unknow");
  // No such kind exists, so the whole record must come back byte for byte, including the text it
  // was sent with.
  SourceNameRecord other = {99, 5, "kept"};
  SourceNameRecord back = name(other);
  EXPECT_EQ(std::memcmp(&back, &other, sizeof back), 0);

  EqSetting eq = {1, 2, 30, {0, 0}};
  // Shorter than an EqSetting, so it must be refused before any field is read.
  uint8_t short_eq[16] = {};
  EXPECT_EQ(f.request(KSPROP_USER_CONFIG, KS_ID_CARD_EQ, KSPROPERTY_TYPE_SET, short_eq, 16, short_eq, 16),
            STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(f.request(KSPROP_USER_CONFIG, KS_ID_CARD_EQ, KSPROPERTY_TYPE_SET, &eq, sizeof eq, &eq, sizeof eq),
            STATUS_SUCCESS);
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane   CConfig::set_eq  12057 ch:0,eq type = 2,value = 30"));
}

// ---------------------------------------------------------------- picture controls
TEST_F(PropertyTest, ProcAmpClampsAndAnswersItsRecord) {
  PKSDEVICE d = add_card(kDoubleType);
  ksgraph::Filter& f = video(d);
  KSPROPERTY_VIDEOPROCAMP_S s{};
  s.Property.Set = PROPSETID_VIDCAP_VIDEOPROCAMP;
  s.Property.Id = KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS;
  s.Property.Flags = KSPROPERTY_TYPE_SET;
  // Above the control's maximum of 255. The SET succeeds and the value is limited, as the GET
  // below shows.
  s.Value = 300;
  ASSERT_EQ(f.property(&s, sizeof s, &s, sizeof s), STATUS_SUCCESS);
  KSPROPERTY_VIDEOPROCAMP_S g;
  // Filled with 0x77 so that a field the driver does not write cannot pass for a correct answer.
  std::memset(&g, 0x77, sizeof g);
  g.Property.Set = PROPSETID_VIDCAP_VIDEOPROCAMP;
  g.Property.Id = KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS;
  g.Property.Flags = KSPROPERTY_TYPE_GET;
  ASSERT_EQ(f.property(&g, sizeof g, &g, sizeof g), STATUS_SUCCESS);
  EXPECT_EQ(g.Value, 255);
  EXPECT_EQ(g.Flags, 2u);
  EXPECT_EQ(g.Capabilities, 2u);
  const uint8_t zero[sizeof(KSPROPERTY)] = {};
  // The answer covers the whole record, and its property header comes back as zeros. A client that
  // sends the same record again has to fill in the set, id and flags first.
  EXPECT_EQ(std::memcmp(&g.Property, zero, sizeof zero), 0);

  // The 24-byte header and three 4-byte values come to 36, but the header's 8-byte alignment
  // rounds the record up to 40, so this buffer is still too small.
  uint8_t small[36];
  EXPECT_EQ(f.request(PROPSETID_VIDCAP_VIDEOPROCAMP, 0, KSPROPERTY_TYPE_GET, nullptr, 0, small, sizeof small),
            STATUS_BUFFER_TOO_SMALL);
}

TEST_F(PropertyTest, ProcAmpRangeAndDefaultComeFromTheValueTable) {
  PKSDEVICE d = add_card(kDoubleType);
  ksgraph::Filter& f = video(d);
  const GUID& set = PROPSETID_VIDCAP_VIDEOPROCAMP;
  ULONG access = 0;
  // A buffer of 4 bytes asks for the access flags alone; larger ones get the description. The
  // buffer's size alone decides which answer is given.
  ASSERT_EQ(f.request(set, 2, KSPROPERTY_TYPE_BASICSUPPORT, nullptr, 0, &access, 4), STATUS_SUCCESS);
  EXPECT_EQ(access, (ULONG)(KSPROPERTY_TYPE_BASICSUPPORT | KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET));

  ULONG returned = 0;
  // Without a buffer the request only reports the size needed, and the overflow status tells the
  // client to come back with one.
  EXPECT_EQ(f.request(set, 2, KSPROPERTY_TYPE_BASICSUPPORT, nullptr, 0, nullptr, 0, &returned),
            STATUS_BUFFER_OVERFLOW);
  // The description, a header and the stepped range, then a header and the default value: 40 + 16
  // + 16 + 16 + 4 = 92 bytes.
  const ULONG full = sizeof(KSPROPERTY_DESCRIPTION) + 2 * sizeof(KSPROPERTY_MEMBERSHEADER) +
                     sizeof(KSPROPERTY_STEPPING_LONG) + sizeof(LONG);
  EXPECT_EQ(returned, full);
  KSPROPERTY_DESCRIPTION desc{};
  ASSERT_EQ(f.request(set, 2, KSPROPERTY_TYPE_BASICSUPPORT, nullptr, 0, &desc, sizeof desc, &returned),
            STATUS_SUCCESS);
  EXPECT_EQ(returned, sizeof desc);
  // Only the fixed part was returned, but DescriptionSize still gives the full length, so a client
  // can learn it from this shorter answer.
  EXPECT_EQ(desc.DescriptionSize, full);
  EXPECT_EQ(desc.MembersListCount, 2u);
  EXPECT_TRUE(IsEqualGUID(desc.PropTypeSet.Set, KSPROPTYPESETID_General));
  EXPECT_EQ(desc.PropTypeSet.Id, (ULONG)VT_I4);

  std::vector<uint8_t> all(full);
  ASSERT_EQ(f.request(set, 2, KSPROPERTY_TYPE_BASICSUPPORT, nullptr, 0, all.data(), full, &returned), STATUS_SUCCESS);
  EXPECT_EQ(returned, full);
  KSPROPERTY_MEMBERSHEADER header;
  KSPROPERTY_STEPPING_LONG step;
  // The parts follow one another in a byte buffer, so they are copied into typed variables instead
  // of being read in place.
  std::memcpy(&header, &all[sizeof desc], sizeof header);
  std::memcpy(&step, &all[sizeof desc + sizeof header], sizeof step);
  EXPECT_EQ(header.MembersFlags, (ULONG)KSPROPERTY_MEMBER_STEPPEDRANGES);
  EXPECT_EQ(step.SteppingDelta, 1u);
  EXPECT_EQ(step.Bounds.SignedMinimum, 0);
  EXPECT_EQ(step.Bounds.SignedMaximum, 255);

  LONG def = 0;
  ASSERT_EQ(f.request(set, 2, KSPROPERTY_TYPE_DEFAULTVALUES, nullptr, 0, &def, sizeof def), STATUS_SUCCESS);
  // The default is a value of its own, not the last one set, and must lie within the 0 to 255
  // range checked above.
  EXPECT_EQ(def, 128);
}

TEST_F(PropertyTest, PendingContrastReachesTheBoardOnceWithTheLaterValue) {
  PKSDEVICE d = add_card(kDoubleType);
  // One video channel (SDK channel 1) on hardware channel 0.
  iosdk::AioCardDescription& aio = double_card(d).m_aio;
  // Entry 1 maps SDK channel 1 to hardware channel 0. The expected source further down is
  // therefore asked for channel 1.
  aio.channelCount = 2;
  aio.channels[1].channelId = 1;
  aio.channels[1].channelNumber = 0;
  ksgraph::Filter& f = video(d);
  auto& calls = board(d).m_picture_calls;
  calls.clear();
  KSPROPERTY_VIDEOPROCAMP_S s{};
  s.Property.Set = PROPSETID_VIDCAP_VIDEOPROCAMP;
  s.Property.Id = KSPROPERTY_VIDEOPROCAMP_CONTRAST;
  s.Property.Flags = KSPROPERTY_TYPE_SET;
  s.Value = 90;
  ASSERT_EQ(f.property(&s, sizeof s, &s, sizeof s), STATUS_SUCCESS);
  // Simulated time has not moved since the first SET, so the check thread has had no round in
  // between. The 140 replaces the pending 90, which never reaches the board.
  s.Value = 140;
  ASSERT_EQ(f.property(&s, sizeof s, &s, sizeof s), STATUS_SUCCESS);
  // One round of the check thread, which takes the single pending value.
  kernelsim::advance_ms(1);
  ASSERT_TRUE(kernelsim::settle());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].control, 'c');
  EXPECT_EQ(calls[0].value, 140u);
  uint32_t source = 0;
  card_access(d)->io_api->Io_GetVideoSource(1, &source);
  // The decoder argument depends on the source: 2 for source 4, 1 for sources 0 and 1, and 0 for
  // the rest. Source 32 is the HDMI one and sets the other argument.
  EXPECT_EQ(calls[0].decoder, source == 4 ? 2u : source <= 1 ? 1u : 0u);
  EXPECT_EQ(calls[0].hdmi, source == 32 ? 1u : 0u);
}

TEST_F(PropertyTest, DecoderReportsItsCapabilitiesAndTheInputsLock) {
  PKSDEVICE d = add_card(kDoubleType);
  ksgraph::Filter& f = video(d);
  KSPROPERTY_VIDEODECODER_CAPS_S caps{};
  // &caps.Property + 1 points just past the property header, so the instance data is the rest of
  // the record without the header that request adds itself.
  ASSERT_EQ(f.request(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_CAPS, KSPROPERTY_TYPE_GET,
                      &caps.Property + 1, sizeof caps - sizeof(KSPROPERTY), &caps, sizeof caps),
            STATUS_SUCCESS);
  EXPECT_EQ(caps.StandardsSupported, 0xFFFFFFFFu);
  EXPECT_EQ(caps.Capabilities, 4u);
  EXPECT_EQ(caps.SettlingTime, 10u);
  EXPECT_EQ(caps.HSyncPerVSync, 6u);

  KSPROPERTY_VIDEODECODER_S standard{};
  // The SET of a standard is accepted but has no effect: the GET afterwards answers 0, neither the
  // 0x10 set here nor the 7 put in before the call.
  standard.Value = 0x10;
  ASSERT_EQ(f.request(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD, KSPROPERTY_TYPE_SET,
                      &standard.Value, 8, &standard, sizeof standard),
            STATUS_SUCCESS);
  standard.Value = 7;
  ASSERT_EQ(f.request(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD, KSPROPERTY_TYPE_GET,
                      &standard.Value, 8, &standard, sizeof standard),
            STATUS_SUCCESS);
  EXPECT_EQ(standard.Value, 0u);

  // No input signal: not locked.
  KSPROPERTY_VIDEODECODER_STATUS_S status{};
  // Neither 0 nor 1, so the check below proves that the field was written.
  status.SignalLocked = 7;
  ASSERT_EQ(f.request(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STATUS, KSPROPERTY_TYPE_GET,
                      &status.NumberOfLines, 8, &status, sizeof status),
            STATUS_SUCCESS);
  EXPECT_EQ(status.NumberOfLines, 1125u);
  EXPECT_EQ(status.SignalLocked, 0u);
}

// The decoder status reads the lock of the channel's source from the Grabix HDMI's receiver.
TEST_F(PropertyTest, DecoderStatusFollowsTheInputsLock) {
  PKSDEVICE d = add_card(0x7080);
  ksgraph::Filter& f = video(d);
  // Asks the driver afresh on each call and starts SignalLocked at 7, so an answer that was never
  // filled in equals neither 0 nor 1.
  auto locked = [&] {
    KSPROPERTY_VIDEODECODER_STATUS_S status{};
    status.SignalLocked = 7;
    EXPECT_EQ(f.request(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STATUS, KSPROPERTY_TYPE_GET,
                        &status.NumberOfLines, 8, &status, sizeof status),
              STATUS_SUCCESS);
    return status.SignalLocked;
  };
  EXPECT_EQ(locked(), 0u);
  card_of(d)->A7()->SetInput(0, true);
  ASSERT_TRUE(card_of(d)->A7()->SetMode(0, 14));
  // Half a second of simulated time for the receiver to settle; the same is given after the signal
  // is taken away.
  kernelsim::advance(5000000);
  EXPECT_EQ(locked(), 1u);
  card_of(d)->A7()->SetInput(0, false);
  kernelsim::advance(5000000);
  EXPECT_EQ(locked(), 0u);
}

// A reset the card flagged is handled before a card-configuration request: the card is opened again.
TEST_F(PropertyTest, CardConfigurationRequestReopensACardThatWasReset) {
  PKSDEVICE d = add_card(0x7080);
  ksgraph::Filter& f = video(d);
  SideDeviceExtension* e = card_access(d)->side_extension();
  // Raises the flag by hand in place of the card. The next card-configuration request has to
  // notice it, open the card again and only then answer.
  InterlockedExchange(&e->card_reset, 1);
  kernelsim::clear_dbg_lines();
  const Reply r = get(f, KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE);
  ASSERT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(r.rec.words[1], 0x7080u);
  // The flag is cleared as part of handling it, so the requests that follow do not open the card
  // again.
  EXPECT_EQ(e->card_reset, 0);
  bool reopened = false;
  for (const std::string& l : kernelsim::dbg_lines()) reopened |= l.find("CConfig::imp_open_card") != std::string::npos;
  EXPECT_TRUE(reopened);
}

// While the channel captures, the video mode is the one the input tracking keeps, not a fresh
// answer of the card: a change on the input shows once the tracking has seen it.
TEST_F(PropertyTest, VideoModeOfACapturingChannelIsTheTrackedOne) {
  PKSDEVICE d = add_card(0x7080);
  card_of(d)->A7()->SetInput(0, true);
  ASSERT_TRUE(card_of(d)->A7()->SetMode(0, 14));
  ksgraph::Filter& f = video(d);
  // No pin runs yet, so the answer is the mode the input has now.
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE).rec.words[1], 14u);
  // 200000 units of 100 ns are 20 ms a frame, or 50 frames a second. At 16 bits per pixel a frame
  // takes 1280 x 720 x 2 = 1843200 bytes, the size queued below.
  auto format = capturepins::video_format(f, 0, 1280, 720, FOURCC_YUY2, 16, 200000);
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  for (int i = 0; i < 2; i++) ASSERT_EQ(pin.queue_frame(1280 * 720 * 2), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  // Two delivered frames show that the channel is really capturing before the input is changed.
  // The limit is 30 s of simulated time.
  ASSERT_TRUE(pin.wait_frames(2, 300000000));
  ASSERT_TRUE(card_of(d)->A7()->SetMode(0, 31));
  // No time has passed since the change, so the tracking has not seen it and the old mode is still
  // reported.
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE).rec.words[1], 14u);
  // Two seconds, enough for the tracking to notice the new mode.
  kernelsim::advance(20000000);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE).rec.words[1], 31u);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  // Drops the pins here, while the filter and the card they were opened on still exist.
  pins_.clear();
}

// The RA Revevo ZO's video mode programs its output: the SET starts the output's field timing in the
// mode set. The GET answers the input's mode; the output follows it only with sync type 1 stored.
TEST_F(PropertyTest, RevevoVideoModeProgramsTheOutputWhichFollowsTheInputOnSyncTypeOne) {
  cardsim::Card& card = make_card("rarevevozo");
  card.A7()->SetInput(0, true);
  ASSERT_TRUE(card.A7()->SetMode(0, 31));  // HDMI 1080i50
  PKSDEVICE d = add_device(card);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(start(d), STATUS_SUCCESS);
  ksgraph::Filter& f = video(d);
  // The cast relies on the card having been made as "rarevevozo", whose board support is of this
  // class. It gives access to the output's mode and timing, which no property returns.
  auto* bs = static_cast<iosdk::CPlivexRARevevoZOBoardSupport*>(card_access(d)->io_api->GetBoardSupportObject());
  ASSERT_NE(bs, nullptr);

  ASSERT_EQ(command(f, KSPROPERTY_CARD_CONFIG_SET_VIDEO_MODE, 30), STATUS_SUCCESS);
  // Mode 30 differs from the input's mode 31, so the checks below can tell whether the output kept
  // its own mode or took over the input's.
  EXPECT_EQ(bs->m_aRenderModes[0], 30u);
  EXPECT_EQ(bs->m_uiDoubleFieldPeriod, 800000u);

  // EEPROM byte 236 holds the sync type. It is changed behind the driver's back after the start,
  // so the GET has to read it from the card each time.
  card.Eeprom().Poke(236, 0);
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE).rec.words[1], 31u);
  EXPECT_EQ(bs->m_aRenderModes[0], 30u) << "sync type 0: the output keeps its mode";
  EXPECT_EQ(bs->m_uiDoubleFieldPeriod, 800000u);

  card.Eeprom().Poke(236, 1);
  // The same GET as before, with the same answer, but with sync type 1 it also reprograms the
  // output. A query of the video mode thus has a side effect on this card.
  EXPECT_EQ(get(f, KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE).rec.words[1], 31u);
  EXPECT_EQ(bs->m_aRenderModes[0], 31u) << "sync type 1: the output follows the input";
  // 400000 units of 100 ns are 40 ms, two fields of 20 ms each at 50 Hz. This shows that the
  // timing was changed along with the mode number.
  EXPECT_EQ(bs->m_uiDoubleFieldPeriod, 400000u);
}

}  // namespace
