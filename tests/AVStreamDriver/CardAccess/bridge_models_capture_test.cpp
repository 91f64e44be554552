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
#include "AVStreamDriver/Ks/capture_device.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "CardSim/Families/Plx/PlxBridgeDriver.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/AVStreamDriver/CardAccess/model_capture_fixture.h"

namespace {

using modelcapture::CaptureRow;
using modelcapture::Picture;

constexpr Picture kPal{720, 576, 400000};  // 25 frames a second

struct Case {
  CaptureRow capture;  // its input numbered with its own number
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

class BridgeModelsCapture : public modelcapture::BridgeCaptureTest {
 protected:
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
};

// A fresh bridge card reads its factory picture controls (128), saturation included, through the
// overload without sub id where a type does not serve the one with; the Px5500, which serves no
// picture control, keeps the records' defaults.
TEST_F(BridgeModelsCapture, AFreshCardReadsItsFactoryPictureControls) {
  for (const char* row : {"px2000", "px5000", "px5500"}) {
    SCOPED_TRACE(row);
    PKSDEVICE d = add_and_start(bridged_card(row, {}));
    ASSERT_NE(d, nullptr);
    CCaptureDevice* capture = get_capture_device(d);
    ASSERT_NE(capture, nullptr);
    for (uint32_t control = 0; control < 4; control++) EXPECT_EQ(capture->m_procamp[control][0].Value, 128) << control;
    remove(d);
  }
}

TEST_F(BridgeModelsCapture, EachModelOpensAndCapturesItsInputThroughTheDriver) {
  const Case cases[] = {
      {{"Px2000io composite", "px2000", {}, 0, kPal}},
      {{"Px5000 composite", "px5000", {}, 0, kPal}, true, 0, 0, 0},
      // A board whose settings select the SDI input (35) and its audio (16).
      {{"Px5000 SDI", "px5000", {.video_source = 35, .audio_source = 16}, 1, kPal}, true, 1, 1, 1},
      // Channel 0 on SDI input A, the one source the SDK facade names on this card.
      {{"Px5500 SDI input A", "px5500", {}, 0, kPal}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture.name);
    cardsim::Card& card = bridged_card(c.capture.row, c.capture.overrides);
    ASSERT_NE(iosdk::FindCardClass(card.Config().type_code), nullptr) << "the model's own card class";
    const uint32_t source = c.capture.input;
    card.BridgeRings()->SetNumber(source, source);
    bridge_->ClearLog();
    const int64_t added = kernelsim::now();
    PKSDEVICE d = add_and_start(card);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(card_opened(d));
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
    expect_row_capture(d, c.capture, source, [&] {
      if (!c.px5000) return;
      EXPECT_EQ(bit(kControlA, 2), 1u) << "video capture enabled";
      EXPECT_EQ(bit(kControlB, 11), 1u) << "audio capture enabled";
    });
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
      cardsim::Card& card = bridged_card(r.row, {});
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
  cardsim::Card& card = bridged_card("px5000cg", {});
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
  EXPECT_TRUE(card_opened(d));
  expect_no_signal_picture(d, kPal);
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
  expect_no_signal_picture(d, kPal);
  remove(d);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
}

}  // namespace
