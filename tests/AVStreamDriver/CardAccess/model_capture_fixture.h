// Fixture of the driver tests that capture on a card model's own card class, one table row a
// capture: the card row and its stored settings, the board input the capture shows and the
// picture it sends. The row's capture is a YUY2 pin at that picture, whose frames must be the
// input's, one after the other and a period apart, and then the input's tone through the card
// access layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

namespace modelcapture {

constexpr int64_t kSecond = 10000000;

// The picture a board input sends: size and frame period (100 ns).
struct Picture {
  uint32_t width, height;
  int64_t period;
};

// One capture of a table: `input` is the board input the stored settings select.
struct CaptureRow {
  const char* name;
  const char* row;
  cardsim::CardOverrides overrides;
  uint32_t input;
  Picture picture;
};

class ModelCaptureTest : public simcard::StreamingTest {
 protected:
  // The device's card object reports itself open through the card access layer's facade.
  static bool card_opened(PKSDEVICE d) {
    CTolvaneAPI* t = card_access(d);
    uint32_t opened = 0;
    return t && t->io_api && t->io_api->Io_CardIsOpened(&opened) == 0 && opened == 1;
  }
  static int64_t stamp(const ksgraph::Frame& f) { return f.header().PresentationTime.Time; }
  static int64_t number(const ksgraph::Frame& f, const Picture& p) {
    return signalcheck::frame_number(signalcheck::yuy2(f.data.data(), p.width, p.height));
  }

  // `count` frames of a YUY2 pin at the picture, queued before the run; `running` looks at the
  // card once they came, then the pin is stopped and closed.
  void capture(PKSDEVICE d, const Picture& p, size_t count, std::vector<ksgraph::Frame>* frames,
               const std::function<void()>& running = {}, int64_t timeout = 30 * kSecond) {
    ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
    const std::vector<uint8_t> format =
        capturepins::video_format(f, 0, p.width, p.height, FOURCC_YUY2, 16, p.period);
    ksgraph::Pin& pin = new_pin();
    ASSERT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    for (size_t i = 0; i < count; i++) ASSERT_EQ(pin.queue_frame(p.width * p.height * 2), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_TRUE(pin.wait_frames(count, timeout))
        << "the pin handed back " << pin.take_frames().size() << " of " << count << " frames within the bound";
    if (running) running();
    *frames = pin.take_frames();
    ASSERT_EQ(frames->size(), count);
    ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    pins_.clear();
    filters_.clear();
  }

  // Every frame a card frame drawn by source `source`, numbered one after the other, a period apart.
  static void expect_card_frames(const std::vector<ksgraph::Frame>& frames, const Picture& p, uint32_t source) {
    for (size_t i = 0; i < frames.size(); i++) {
      SCOPED_TRACE(i);
      const signalcheck::Luma picture = signalcheck::yuy2(frames[i].data.data(), p.width, p.height);
      ASSERT_GT(signalcheck::frame_number(picture), 0) << "a card frame, not the no-signal picture";
      EXPECT_EQ(signalcheck::source_number(picture), int64_t(source)) << "drawn by the selected input's source";
      if (i == 0) continue;
      EXPECT_EQ(number(frames[i], p), number(frames[i - 1], p) + 1);
      EXPECT_NEAR(stamp(frames[i]) - stamp(frames[i - 1]), p.period, 100);
    }
  }
  // Three frames of a YUY2 pin at the picture, each the no-signal picture.
  void expect_no_signal_picture(PKSDEVICE d, const Picture& p) {
    std::vector<ksgraph::Frame> frames;
    ASSERT_NO_FATAL_FAILURE(capture(d, p, 3, &frames));
    for (const ksgraph::Frame& f : frames) EXPECT_LE(number(f, p), 0) << "the no-signal picture";
  }

  // Four audio blocks through the card layer, each source `source`'s tone, one after the other.
  static void expect_input_audio(CTolvaneAPI* t, uint32_t source) {
    capturepins::AudioReader reader(t);
    ASSERT_EQ(reader.started, STATUS_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(capturepins::expect_tone_blocks(reader, 4, source, 400));
    EXPECT_EQ(reader.stop(), STATUS_SUCCESS);
  }

  // The row's capture on the started device: six frames of source `source` at the row's picture
  // (`running` looks at the card while the pin runs), then four blocks of its tone.
  void expect_row_capture(PKSDEVICE d, const CaptureRow& row, uint32_t source,
                          const std::function<void()>& running = {}) {
    std::vector<ksgraph::Frame> frames;
    ASSERT_NO_FATAL_FAILURE(capture(d, row.picture, 6, &frames, running));
    ASSERT_NO_FATAL_FAILURE(expect_card_frames(frames, row.picture, source));
    expect_input_audio(card_access(d), source);
  }
};

// Captures whose bridge cards sit behind the simulated bridge driver, installed with the first:
// the pins, filters and devices go before the driver does, and so does every thread a removal left
// running with a card still open.
class BridgeCaptureTest : public ModelCaptureTest {
 protected:
  void TearDown() override {
    pins_.clear();
    filters_.clear();
    for (PKSDEVICE d : devices_) kssim::remove_device(d);
    devices_.clear();
    EXPECT_TRUE(kernelsim::wait_system_threads_idle_exit(kCloseWait));
    bridge_.reset();
    ModelCaptureTest::TearDown();
  }
  // A card of `row` whose bridge chip, if it has one, is behind the simulated bridge driver.
  cardsim::Card& bridged_card(const std::string& row, const cardsim::CardOverrides& overrides = {},
                              bool model = true) {
    cardsim::Card& card = make_card(row, overrides, model);
    if (card.BridgeChip()) {
      if (!bridge_) {
        bridge_ = std::make_unique<cardsim::PlxBridgeDriver>();
        bridge_->Install();
      }
      bridge_->Add(card.BridgeChip());
    }
    return card;
  }

  std::unique_ptr<cardsim::PlxBridgeDriver> bridge_;
};

}  // namespace modelcapture
