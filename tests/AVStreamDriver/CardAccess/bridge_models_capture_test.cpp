// Capture through the driver on the bridge cards (Px2000io, Px5000io), each opening with its own
// card class behind the simulated bridge driver: the driver's first-generation registers answer
// from the bridge card's rings, the SDK's capture start sets the bridge enables, and the pins carry
// the input's frames, stamps and audio.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "CardSim/Families/Plx/PlxBridgeDriver.h"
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
};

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
  static int64_t stamp(const ksgraph::Frame& f) { return f.header().PresentationTime.Time; }
  static int64_t number(const ksgraph::Frame& f) {
    return signalcheck::frame_number(signalcheck::yuy2(f.data.data(), kWidth, kHeight));
  }

  std::unique_ptr<cardsim::PlxBridgeDriver> bridge_;
};

TEST_F(BridgeModelsCapture, EachModelOpensAndCapturesItsInputThroughTheDriver) {
  const Case cases[] = {
      {"Px2000io composite", "px2000", {}},
      {"Px5000 composite", "px5000", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cardsim::Card& card = bridge_card(c.row, c.overrides);
    ASSERT_NE(iosdk::FindCardClass(card.Config().type_code), nullptr) << "the model's own card class";
    PKSDEVICE d = add_and_start(card);
    ASSERT_NE(d, nullptr);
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
    for (int i = 0; i < 6; i++) ASSERT_EQ(pin.queue_frame(kWidth * kHeight * 2), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_TRUE(pin.wait_frames(6, 30 * kSecond));
    const std::vector<ksgraph::Frame> frames = pin.take_frames();
    ASSERT_EQ(frames.size(), 6u);
    for (size_t i = 0; i < frames.size(); i++) {
      SCOPED_TRACE(i);
      ASSERT_GT(number(frames[i]), 0) << "a card frame, not the no-signal picture";
      EXPECT_EQ(signalcheck::source_number(signalcheck::yuy2(frames[i].data.data(), kWidth, kHeight)), 0)
          << "drawn by the composite input's source";
      if (i == 0) continue;
      EXPECT_EQ(number(frames[i]), number(frames[i - 1]) + 1);
      EXPECT_NEAR(stamp(frames[i]) - stamp(frames[i - 1]), kPeriod, 100);
    }
    ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    pins_.clear();
    filters_.clear();
    remove(d);
    EXPECT_TRUE(kernelsim::irql_violations().empty());
  }
}

}  // namespace
