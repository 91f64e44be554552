// Capture through the driver on the bridge cards (Px2000io, Px5000io, Px5500io), each opening with
// its own card class behind the simulated bridge driver: the driver's first-generation registers
// answer from the bridge card's rings, the SDK's capture start sets the bridge enables, and the
// pins carry the input's frames, stamps and audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "CardSim/Families/Plx/PlxBridgeDriver.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/capture_pins.h"
#include "tests/support/signal_check.h"
#include "tests/support/sim_card.h"

namespace {

constexpr int64_t kSecond = 10000000;
constexpr uint32_t kWidth = 720, kHeight = 576;
constexpr int64_t kPeriod = 400000;  // PAL, 25 frames a second

struct Case {
  const char* name;
  const char* row;
  cardsim::CardOverrides overrides;
  uint32_t source = 0;  // the board input captured, numbered with its own number
  // The Px5000's routes as its image stores them: B15/B14 the video input, B16 the audio input.
  bool px5000 = false;
  uint32_t b15 = 0, b14 = 0, b16 = 0;
};

// The texts the SDK hands to its debug output and to its logger while one lives, each with the
// kernel time it came at.
class SdkTexts {
 public:
  struct Text {
    int64_t time;
    std::string text;
  };
  SdkTexts() {
    texts().clear();
    iosdk::SetShimTextSink(&from_shim, nullptr);
    iosdk::SdkLogger::SetSink(&from_logger, nullptr);
  }
  ~SdkTexts() {
    iosdk::SetShimTextSink(nullptr, nullptr);
    iosdk::SdkLogger::SetSink(nullptr, nullptr);
  }
  SdkTexts(const SdkTexts&) = delete;
  SdkTexts& operator=(const SdkTexts&) = delete;
  // The first text `text` at or after `from`; null when none.
  static const Text* find(const std::string& text, size_t from = 0, size_t* at = nullptr) {
    for (size_t i = from; i < texts().size(); i++)
      if (texts()[i].text == text) {
        if (at) *at = i;
        return &texts()[i];
      }
    return nullptr;
  }

 private:
  static std::vector<Text>& texts() {
    static std::vector<Text> all;
    return all;
  }
  static void from_shim(void*, const char* call, const char* text) {
    if (std::string(call) == "OutputDebugStringW") texts().push_back({kernelsim::now(), text});
  }
  static void from_logger(void*, const char* line) { texts().push_back({kernelsim::now(), line}); }
};
// The Px5000's control registers A and B.
constexpr uint32_t kControlA = 0x10, kControlB = 0x90;

class BridgeModelsCapture : public simcard::CardTest {
 protected:
  void TearDown() override {
    pins_.clear();
    filters_.clear();
    for (PKSDEVICE d : devices_) kssim::remove_device(d);
    devices_.clear();
    bridge_.reset();
    simcard::CardTest::TearDown();
  }
  // A card of `row` behind the simulated bridge driver.
  cardsim::Card& bridge_card(const char* row, const cardsim::CardOverrides& overrides) {
    cardsim::Card& card = make_card(row, overrides);
    if (!bridge_) {
      bridge_ = std::make_unique<cardsim::PlxBridgeDriver>();
      bridge_->Install();
    }
    bridge_->Add(card.BridgeChip());
    return card;
  }
  // Whether the device's card object reports itself open through the card access layer's facade.
  static bool card_opened(PKSDEVICE d) {
    CTolvaneAPI* t = card_access(d);
    uint32_t opened = 0;
    return t && t->io_api && t->io_api->Io_CardIsOpened(&opened) == 0 && opened == 1;
  }
  // Every bridge handle opened was closed and every notification registered cancelled (the
  // mappings are the kernel's, checked at teardown).
  void expect_nothing_open_in_the_bridge_driver() {
    int opens = 0;
    for (const std::string& l : bridge_->Log()) {
      if (l == "Open") opens++;
      if (l == "Close") opens--;
    }
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(bridge_->Registrations(), 0u);
  }
  // Reads audio blocks through the card layer until `count` came: each is the input's tone, one
  // block after the other, 40 ms apart.
  static void expect_input_audio(CTolvaneAPI* t, size_t count, uint32_t number = 0) {
    capturepins::AudioReader reader(t);
    ASSERT_EQ(reader.started, STATUS_SUCCESS);
    struct Block {
      int64_t time;
      std::vector<int16_t> samples;
    };
    std::vector<Block> blocks;
    for (int tries = 0; blocks.size() < count && tries < 400; tries++) {
      const LONGLONG time = reader.pull();
      if (time == 0) {
        kernelsim::advance(100000);
        continue;
      }
      Block b{time, std::vector<int16_t>(3840)};
      for (size_t i = 0; i < b.samples.size(); i++)
        b.samples[i] = (int16_t)(reader.block[2 * i] | reader.block[2 * i + 1] << 8);
      blocks.push_back(b);
    }
    ASSERT_EQ(blocks.size(), count);
    int64_t first = -1;
    for (int64_t k = 0; k < 4000 && first < 0; k++) {
      bool match = true;
      for (uint32_t i = 0; i < 16 && match; i++)
        match = blocks[0].samples[2 * i] == cardsim::SignalSource::AudioSample(number, 0, k * 1920 + i) &&
                blocks[0].samples[2 * i + 1] == cardsim::SignalSource::AudioSample(number, 1, k * 1920 + i);
      if (match) first = k;
    }
    ASSERT_GE(first, 0) << "the input's tone";
    for (size_t b = 0; b < blocks.size(); b++) {
      SCOPED_TRACE(b);
      if (b) EXPECT_EQ(blocks[b].time - blocks[b - 1].time, 400000);
      for (uint32_t i = 0; i < 1920; i++) {
        const uint64_t index = (first + b) * 1920 + i;
        ASSERT_EQ(blocks[b].samples[2 * i], cardsim::SignalSource::AudioSample(number, 0, index)) << i;
        ASSERT_EQ(blocks[b].samples[2 * i + 1], cardsim::SignalSource::AudioSample(number, 1, index)) << i;
      }
    }
    EXPECT_EQ(reader.stop(), STATUS_SUCCESS);
  }
  static int64_t stamp(const ksgraph::Frame& f) { return f.header().PresentationTime.Time; }
  static int64_t number(const ksgraph::Frame& f) {
    return signalcheck::frame_number(signalcheck::yuy2(f.data.data(), kWidth, kHeight));
  }

  std::unique_ptr<cardsim::PlxBridgeDriver> bridge_;
};

TEST_F(BridgeModelsCapture, EachModelOpensAndCapturesItsInputThroughTheDriver) {
  const Case cases[] = {
      {"Px2000io composite", "px2000", {}},
      {"Px5000 composite", "px5000", {}, 0, true, 0, 0, 0},
      // A board whose settings select the SDI input (35) and its audio (16).
      {"Px5000 SDI", "px5000", {.video_source = 35, .audio_source = 16}, 1, true, 1, 1, 1},
      // Channel 0 on SDI input A, the one source the SDK facade names on this card.
      {"Px5500 SDI input A", "px5500", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cardsim::Card& card = bridge_card(c.row, c.overrides);
    ASSERT_NE(iosdk::FindCardClass(card.Config().type_code), nullptr) << "the model's own card class";
    card.BridgeRings()->SetNumber(c.source, c.source);
    bridge_->ClearLog();
    const int64_t added = kernelsim::now();
    PKSDEVICE d = add_and_start(card);
    ASSERT_NE(d, nullptr);
    CTolvaneAPI* t = card_access(d);
    ASSERT_NE(t->io_api, nullptr);
    uint32_t opened = 0;
    EXPECT_EQ(t->io_api->Io_CardIsOpened(&opened), 0u);
    EXPECT_EQ(opened, 1u);
    cardsim::PlxFpgaModel& fpga = *card.BridgeFpga();
    auto bit = [&](uint32_t reg, uint32_t n) { return (fpga.Peek(reg) >> n) & 1; };
    if (c.px5000) {
      // The open: 100 ms, the FPGA's reconfiguration (the bridge opened, the configuration lines
      // toggled, the bridge closed), its own 500 ms and 300 ms more, then the card's device with
      // its DMA channels.
      const std::vector<std::string> log = bridge_->Log();
      const std::vector<int64_t> times = bridge_->LogTimes();
      const auto close = std::find(log.begin(), log.end(), "Close");
      ASSERT_NE(close, log.end());
      ASSERT_NE(close + 1, log.end());
      EXPECT_NE(std::find(log.begin(), close, "RegWrite 0x6c"), close) << "the configuration lines";
      const auto dma = std::find(close, log.end(), "DmaOpen 0");
      ASSERT_NE(dma, log.end());
      const int64_t closed_at = times[close - log.begin()];
      EXPECT_GE(times[0] - added, 100 * 10000);
      EXPECT_GE(times[close - log.begin() + 1] - closed_at, 800 * 10000);
      EXPECT_EQ(bit(kControlB, 15), c.b15);
      EXPECT_EQ(bit(kControlB, 14), c.b14);
      EXPECT_EQ(bit(kControlB, 16), c.b16);
    }

    ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
    const std::vector<uint8_t> format = capturepins::video_format(f, 0, kWidth, kHeight, FOURCC_YUY2, 16, kPeriod);
    ksgraph::Pin& pin = new_pin();
    ASSERT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    for (int i = 0; i < 6; i++) ASSERT_EQ(pin.queue_frame(kWidth * kHeight * 2), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_TRUE(pin.wait_frames(6, 30 * kSecond));
    if (c.px5000) {
      EXPECT_EQ(bit(kControlA, 2), 1u) << "video capture enabled";
      EXPECT_EQ(bit(kControlB, 11), 1u) << "audio capture enabled";
    }
    const std::vector<ksgraph::Frame> frames = pin.take_frames();
    ASSERT_EQ(frames.size(), 6u);
    for (size_t i = 0; i < frames.size(); i++) {
      SCOPED_TRACE(i);
      ASSERT_GT(number(frames[i]), 0) << "a card frame, not the no-signal picture";
      EXPECT_EQ(signalcheck::source_number(signalcheck::yuy2(frames[i].data.data(), kWidth, kHeight)), int64_t(c.source))
          << "drawn by the selected input's source";
      if (i == 0) continue;
      EXPECT_EQ(number(frames[i]), number(frames[i - 1]) + 1);
      EXPECT_NEAR(stamp(frames[i]) - stamp(frames[i - 1]), kPeriod, 100);
    }
    ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    pins_.clear();
    filters_.clear();
    expect_input_audio(t, 4, c.source);
    remove(d);
    EXPECT_TRUE(kernelsim::irql_violations().empty());
    expect_nothing_open_in_the_bridge_driver();
  }
}

// The ASI cards' PnP life through the driver (add, start, a second of running, stop, remove), the
// Px5000asiio as a pair: each device's card object opens the card it was started for, no SDK
// thread runs, and after remove nothing is left open in the bridge driver or the kernel.
TEST_F(BridgeModelsCapture, AsiCardsLiveThroughPnpWithNothingLeft) {
  const struct {
    const char* row;
    uint32_t cards;
  } rows[] = {{"px5000asiio", 2}, {"px5500asiio", 1}, {"px5600asiio", 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    std::vector<PKSDEVICE> started;
    for (uint32_t n = 0; n < r.cards; n++) {
      cardsim::Card& card = bridge_card(r.row, {});
      PKSDEVICE d = add_and_start(card);
      ASSERT_NE(d, nullptr);
      EXPECT_TRUE(card_opened(d));
      // The card object opened the card of its device: that card's DMA interrupts are on.
      EXPECT_NE(bridge_->EnabledSources(card.BridgeChip()), 0u) << "card " << n;
      started.push_back(d);
    }
    kernelsim::advance_ms(1000);
    EXPECT_EQ(iosdk::shimsim::running_threads(), 0u);
    for (PKSDEVICE d : started) kssim::stop_device(d);
    for (PKSDEVICE d : started) remove(d);
    EXPECT_TRUE(kernelsim::irql_violations().empty());
    expect_nothing_open_in_the_bridge_driver();
  }
}

// Without the bridge driver (the inert door) the card's start is refused: the SDK's open answers 4
// and the card reports type 0; nothing it took is left behind.
TEST_F(BridgeModelsCapture, WithoutTheBridgeDriverTheStartIsRefusedAndNothingLeaks) {
  for (const char* row : {"px5000", "px5500", "px5000cg", "px5000asiio", "px5500asiio", "px5600asiio"}) {
    SCOPED_TRACE(row);
    cardsim::Card& card = make_card(row);
    PKSDEVICE d = add(card);
    ASSERT_NE(d, nullptr);
    SdkTexts texts;
    EXPECT_FALSE(NT_SUCCESS(start(d, card)));
    // The base open failed: Io_OpenCard answered 4, and the type the card reported is 0.
    EXPECT_NE(SdkTexts::find(" Exit CIoAPI::Io_OpenCard bResult =4"), nullptr);
    CTolvaneAPI* t = card_access(d);
    ASSERT_TRUE(t && t->io_api && t->io_api->m_pCardDescription);
    EXPECT_EQ(t->io_api->m_pCardDescription->reportedCardType, 0u);
    remove(d);
    EXPECT_TRUE(kernelsim::irql_violations().empty());
  }
}

// The Px5000CG opens through the driver with its own card class: 100 ms after Io_OpenCard's entry
// the FPGA's reload (the programmer's device open logs get, find, open, end; the reload then waits
// 500 ms), 300 ms more, and only then the base open; the open answers 0. The SDK serves no capture
// start on this card, so its pins show the no-signal picture.
TEST_F(BridgeModelsCapture, ThePx5000CgOpensAndItsPinsShowTheNoSignalPicture) {
  constexpr int64_t kMs = 10000;
  cardsim::Card& card = bridge_card("px5000cg", {});
  ASSERT_NE(iosdk::FindCardClass(0x5050), nullptr);
  SdkTexts texts;
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  size_t at = 0;
  const SdkTexts::Text* entry = SdkTexts::find(" Entry CIoAPI::Io_OpenCard uiMode=0", 0, &at);
  ASSERT_NE(entry, nullptr);
  const SdkTexts::Text* reload = SdkTexts::find("get", at, &at);
  ASSERT_NE(reload, nullptr);
  const SdkTexts::Text* reloaded = nullptr;
  for (const char* step : {"find", "open", "end"}) {
    reloaded = SdkTexts::find(step, at, &at);
    ASSERT_NE(reloaded, nullptr) << step;
  }
  const SdkTexts::Text* base_open = SdkTexts::find("BaseCard Open In", at, &at);
  ASSERT_NE(base_open, nullptr);
  ASSERT_NE(SdkTexts::find(" Exit CIoAPI::Io_OpenCard bResult =0", at), nullptr) << "Io_OpenCard answers 0";
  EXPECT_GE(reload->time - entry->time, 100 * kMs);
  EXPECT_LT(reload->time - entry->time, 101 * kMs);
  EXPECT_GE(base_open->time - reloaded->time, (500 + 300) * kMs);
  EXPECT_LT(base_open->time - reloaded->time, (500 + 301) * kMs);
  CTolvaneAPI* t = card_access(d);
  ASSERT_NE(t->io_api, nullptr);
  uint32_t opened = 0;
  EXPECT_EQ(t->io_api->Io_CardIsOpened(&opened), 0u);
  EXPECT_EQ(opened, 1u);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  const std::vector<uint8_t> format = capturepins::video_format(f, 0, kWidth, kHeight, FOURCC_YUY2, 16, kPeriod);
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  for (int i = 0; i < 3; i++) ASSERT_EQ(pin.queue_frame(kWidth * kHeight * 2), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_TRUE(pin.wait_frames(3, 30 * kSecond));
  for (const ksgraph::Frame& fr : pin.take_frames()) EXPECT_LE(number(fr), 0) << "the no-signal picture";
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  pins_.clear();
  filters_.clear();
  remove(d);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
  expect_nothing_open_in_the_bridge_driver();
}

// Without the bridge driver the Px2000io still opens (its I2C transfers fail on the inert door in
// bounded virtual time) and its pins show the no-signal picture.
TEST_F(BridgeModelsCapture, WithoutTheBridgeDriverThePx2000ioOpensAndShowsTheNoSignalPicture) {
  cardsim::Card& card = make_card("px2000");
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(card_opened(d));
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  const std::vector<uint8_t> format = capturepins::video_format(f, 0, kWidth, kHeight, FOURCC_YUY2, 16, kPeriod);
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  for (int i = 0; i < 3; i++) ASSERT_EQ(pin.queue_frame(kWidth * kHeight * 2), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_TRUE(pin.wait_frames(3, 30 * kSecond));
  for (const ksgraph::Frame& fr : pin.take_frames()) EXPECT_LE(number(fr), 0) << "the no-signal picture";
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  pins_.clear();
  filters_.clear();
  remove(d);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
}

}  // namespace
