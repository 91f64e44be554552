// Capture through the driver on the Xilinx I/O card models (Px6000, Px6400, Px6500), each opening
// with its own card object and board support on the simulated card: the open, the input the board
// selects from its stored settings and the mode it detects there, the FPGA's routes, and the
// frames and audio of that input on the pins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "CardSim/Chips/Adv7513.h"
#include "CardSim/Chips/Cs4265.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "tests/AVStreamDriver/CardAccess/model_capture_fixture.h"

namespace {

using modelcapture::CaptureRow;
using modelcapture::kSecond;
constexpr int64_t kMs = 10000;

class XilinxModelsCapture : public modelcapture::ModelCaptureTest {
 protected:
  // The register log's accesses of `offset`, in order.
  static std::vector<cardsim::RegisterAccess> accesses(cardsim::Card& card, uint32_t offset, bool write) {
    std::vector<cardsim::RegisterAccess> out;
    for (const auto& a : card.Registers().Log())
      if (a.offset == offset && a.write == write) out.push_back(a);
    return out;
  }
  // The index in `log` of the last write before `end` of `offset` with `bit` at `level`; -1: none.
  static long last_write(const std::vector<cardsim::RegisterAccess>& log, size_t end, uint32_t offset, uint32_t bit,
                         uint32_t level) {
    for (size_t i = end; i-- > 0;)
      if (log[i].write && log[i].offset == offset && (log[i].value >> bit & 1u) == level) return (long)i;
    return -1;
  }
};

TEST_F(XilinxModelsCapture, EachModelOpensDetectsItsInputAndCapturesIt) {
  struct Case {
    CaptureRow capture;  // the input the board detects its signal on
    uint32_t mode;       // the signal's mode
    bool analog;         // the analog input: route fields 1, else 2
    bool startup;        // the initialisation writes 0x1034
  };
  const Case cases[] = {
      {{"Px6000 SDI 720p50", "px6000", {}, 0, {1280, 720, 200000}}, 14, false, true},
      {{"Px6000 component 1080i50", "px6000", {.video_source = 2, .audio_source = 0}, 1, {1920, 1080, 400000}}, 31,
       true, true},
      {{"Px6400 SDI 1080i59.94", "px6400", {}, 0, {1920, 1080, 333667}}, 33, false, true},
      {{"Px6500 SDI 720p50", "px6500", {}, 0, {1280, 720, 200000}}, 14, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture.name);
    const uint32_t input = c.capture.input;
    const modelcapture::Picture& picture = c.capture.picture;
    cardsim::Card& card = make_card(c.capture.row, c.capture.overrides);
    ASSERT_NE(iosdk::FindCardClass(card.Config().type_code), nullptr) << "the model's own card class";
    for (uint32_t n = 0; n < 2; ++n) card.Rings()->SetInput(n, false);
    ASSERT_TRUE(card.Rings()->SetMode(input, c.mode));
    card.Rings()->SetInput(input, true);
    card.Registers().ClearLog();
    kernelsim::clear_dbg_lines();
    PKSDEVICE d = add_and_start(card);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(card_opened(d));
    CTolvaneAPI* t = card_access(d);

    // The start-up control 10 ms or more after the output and input enables.
    const auto startup = accesses(card, 0x1034, true);
    const std::vector<cardsim::RegisterAccess> log = card.Registers().Log();
    if (c.startup) {
      ASSERT_FALSE(startup.empty());
      EXPECT_EQ(startup.front().value, 0x7000u);
      size_t at = 0;
      while (!(log[at].write && log[at].offset == 0x1034)) at++;
      const long input_enable = last_write(log, at, 0x2004, 0, 1);
      const long output_enable = last_write(log, at, 0x305C, 0, 1);
      ASSERT_GE(input_enable, 0);
      ASSERT_GE(output_enable, 0);
      EXPECT_LT(output_enable, input_enable) << "the output first";
      EXPECT_GE(log[at].time - log[input_enable].time, 10 * kMs);
    } else {
      EXPECT_TRUE(startup.empty());
    }

    // The mode the board detects and the FPGA's input geometry.
    uint32_t mode = 0;
    EXPECT_EQ(t->io_api->Io_GetVideoMode(&mode, 0), 0u);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(card.Registers().Peek(0x5054), picture.width << 16 | picture.height);
    // The selected input's route fields, set after a pulse of 0x6004 bit 7.
    size_t route_write = log.size();
    uint32_t before = 0;
    for (size_t i = 0; i < log.size(); i++) {
      if (!log[i].write || log[i].offset != 0x5004) continue;
      if ((log[i].value ^ before) & 0xC00u) route_write = i;
      before = log[i].value;
    }
    ASSERT_LT(route_write, log.size());
    const long strobe_low = last_write(log, route_write, 0x6004, 7, 0);
    const long strobe_high = last_write(log, route_write, 0x6004, 7, 1);
    ASSERT_GE(strobe_high, 0);
    EXPECT_GT(strobe_low, strobe_high) << "the strobe back at 0 before the route";
    const uint32_t route = card.Registers().Peek(0x5004);
    EXPECT_EQ(route >> 10 & 1, c.analog ? 1u : 0u);
    EXPECT_EQ(route >> 11 & 1, c.analog ? 0u : 1u);
    const uint32_t audio = card.Registers().Peek(0x4004);
    EXPECT_EQ(audio >> 3 & 1, c.analog ? 1u : 0u);
    EXPECT_EQ(audio >> 4 & 1, c.analog ? 0u : 1u);
    if (std::string(c.capture.row) == "px6000") EXPECT_EQ(card.Chip<cardsim::Cs4265>()->Writes().size(), 12u);

    // The input's frames and tone.
    expect_row_capture(d, c.capture, card.Rings()->Source(input).Number());
    remove(d);
    EXPECT_TRUE(kernelsim::irql_violations().empty());
  }
}

// The boards with an HDMI receiver (Px6100, Px6600, Px6300): the input the stored settings select
// by source (HDMI or SDI), its mode and geometry, its route fields, and its frames and tone through
// the driver.
TEST_F(XilinxModelsCapture, HdmiBoardsCaptureTheStoredSourcesInput) {
  struct Case {
    CaptureRow capture;  // the input is the rings' source of the selected board input
    uint32_t mode;
    uint32_t route;  // 0x5004 bit 10 + 2 x bit 11, 0x4004 bit 3 + 2 x bit 4
  };
  const Case cases[] = {
      {{"Px6100 SDI 1080i50", "px6100", {}, 0, {1920, 1080, 400000}}, 31, 2},
      {{"Px6100 HDMI 720p50", "px6100", {.video_source = 0x35, .audio_source = 0x20}, 2, {1280, 720, 200000}}, 14, 3},
      {{"Px6100 component 720p50", "px6100", {.video_source = 0x02, .audio_source = 0x00}, 1, {1280, 720, 200000}}, 14,
       1},
      {{"Px6600 HDMI 720p50, factory sources", "px6600", {}, 1, {1280, 720, 200000}}, 14, 3},
      {{"Px6300 SDI 720p50, factory sources", "px6300", {}, 0, {1280, 720, 200000}}, 14, 2},
      // 1920 x 1080 x 30 is exactly the single-rate pixel limit: no double rate.
      {{"Px6300 HDMI 1080p30", "px6300", {.video_source = 0x35, .audio_source = 0x23}, 1, {1920, 1080, 333333}}, 34,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture.name);
    const uint32_t input = c.capture.input;
    cardsim::Card& card = make_card(c.capture.row, c.capture.overrides);
    ASSERT_NE(iosdk::FindCardClass(card.Config().type_code), nullptr) << "the model's own card class";
    const uint32_t inputs = static_cast<uint32_t>(card.Config().xilinx_inputs.size());
    // Every other input carries another mode: only the selected one's frames and tone arrive.
    for (uint32_t n = 0; n < inputs; ++n) {
      ASSERT_TRUE(card.Rings()->SetMode(n, n == input ? c.mode : 12));
      card.Rings()->SetInput(n, true);
    }
    PKSDEVICE d = add_and_start(card);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(card_opened(d));
    CTolvaneAPI* t = card_access(d);
    EXPECT_EQ(card.Xilinx()->ArbitrationFaults(), 0u);

    uint32_t mode = 0;
    EXPECT_EQ(t->io_api->Io_GetVideoMode(&mode, 0), 0u);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(card.Registers().Peek(0x5054), c.capture.picture.width << 16 | c.capture.picture.height);
    const uint32_t video = card.Registers().Peek(0x5004);
    EXPECT_EQ((video >> 10 & 1) | (video >> 11 & 1) << 1, c.route);
    EXPECT_EQ(video >> 9 & 1, 0u) << "single pixel rate";
    const uint32_t audio = card.Registers().Peek(0x4004);
    EXPECT_EQ((audio >> 3 & 1) | (audio >> 4 & 1) << 1, c.route);

    // The selected input's frames and tone pair.
    expect_row_capture(d, c.capture, card.Rings()->Source(input).Number());
    remove(d);
    EXPECT_TRUE(kernelsim::irql_violations().empty());
  }
}

// A Px6300 whose HDMI receiver interrupt is never cleared measures the input at every mode query
// (500 ms under the SDK's lock each): the capture goes on, the frames it could not take are
// counted as dropped, nothing hangs.
TEST_F(XilinxModelsCapture, Px6300WithAnInterruptNeverClearedKeepsCapturing) {
  constexpr uint32_t kHdmi = 1;
  constexpr modelcapture::Picture k1080p30{1920, 1080, 333333};
  cardsim::Card& card = make_card("px6300", {.video_source = 0x35, .audio_source = 0x23});
  ASSERT_TRUE(card.Rings()->SetMode(kHdmi, 34));
  card.Rings()->SetInput(kHdmi, true);
  std::string error;
  ASSERT_TRUE(card.SetFault("unstable", "", &error)) << error;
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  CTolvaneAPI* t = card_access(d);
  uint32_t mode = 0;
  const int64_t asked = kernelsim::now();
  EXPECT_EQ(t->io_api->Io_GetVideoMode(&mode, 0), 0u);
  EXPECT_GE(kernelsim::now() - asked, 500 * kMs) << "measured again";
  EXPECT_EQ(mode, 34u);

  std::vector<ksgraph::Frame> frames;
  ASSERT_NO_FATAL_FAILURE(capture(d, k1080p30, 90, &frames, {}, 60 * kSecond))
      << "three seconds of frames";
  // The card's frames in order; the ones lost while a query held the SDK show as gaps in the
  // frame numbers, and the stamps count them: a period for every card frame, taken or not.
  int64_t last = 0, last_stamp = 0;
  uint32_t gaps = 0;
  for (size_t i = 0; i < frames.size(); i++) {
    SCOPED_TRACE(i);
    const int64_t n = number(frames[i], k1080p30);
    if (n <= 0) continue;  // the no-signal picture before the first card frame
    EXPECT_GT(n, last);
    if (last > 0 && last_stamp > 0 && stamp(frames[i]) > 0)
      EXPECT_NEAR(stamp(frames[i]) - last_stamp, (n - last) * k1080p30.period, 100);
    if (last > 0 && n > last + 1) gaps++;
    last = n;
    last_stamp = stamp(frames[i]);
  }
  EXPECT_GE(gaps, 2u) << "a measurement every second costs frames";
  remove(d);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
}

// The Px6200, a playback card, opens through its own card model: its stored output mode (1080i50)
// reaches the HDMI transmitter with the integer-rate output clock, and the open's start-up control
// follows the enables.
TEST_F(XilinxModelsCapture, Px6200OpensWithItsStoredOutputMode) {
  cardsim::Card& card = make_card("px6200", {});
  ASSERT_NE(iosdk::FindCardClass(0x6200), nullptr) << "the model's own card class";
  card.Registers().Poke(0x6004, card.Registers().Peek(0x6004) | 3u << 23);
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  CTolvaneAPI* t = card_access(d);
  ASSERT_NE(t->io_api, nullptr);
  uint32_t opened = 0;
  EXPECT_EQ(t->io_api->Io_CardIsOpened(&opened), 0u);
  EXPECT_EQ(opened, 1u);
  EXPECT_EQ(card.Chip<cardsim::Adv7513>()->Peek(0x30), 0x84) << "1080i50's sync placement";
  EXPECT_EQ(card.Chip<cardsim::Adv7513>()->Peek(0x33), 0x08) << "interlaced";
  EXPECT_EQ(card.Registers().Peek(0x6004) >> 23 & 3, 0u) << "the integer-rate clock";
  EXPECT_EQ(card.Registers().Peek(0x1034), 0x7000u);
  remove(d);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
}

// The Px6100 takes the I2C bus it shares with the card's second master for its chip set-up: it
// waits out the other master's hold, switches sharing (0x6000 bit 30) off, programs the chips
// without per-byte arbitration, and switches sharing on again.
TEST_F(XilinxModelsCapture, Px6100ProgramsItsChipsWithTheSharedBusTaken) {
  constexpr int64_t kHold = 300 * kMs;
  cardsim::Card& card = make_card("px6100", {});
  card.Registers().ClearLog();
  std::string error;
  ASSERT_TRUE(card.SetFault("bus-held", "300", &error)) << error;
  const int64_t held_at = kernelsim::now();
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(card.Xilinx()->ArbitrationFaults(), 0u);
  EXPECT_NE(card.Registers().Peek(0x6000) & 1u << 30, 0u) << "sharing is on again after the open";

  // Each hand-over: sharing off, engine traffic, sharing on; the first one after the hold.
  int64_t taken_at = -1;
  bool shared = true;
  uint32_t engine_writes_taken = 0, hand_overs = 0;
  for (const auto& a : card.Registers().Log()) {
    if (a.write && a.offset == 0x6000) {
      const bool on = (a.value >> 30 & 1) != 0;
      if (shared && !on) {
        hand_overs++;
        if (taken_at < 0) taken_at = a.time;
      }
      shared = on;
    }
    if (a.write && a.offset == 0x6058 && !shared) engine_writes_taken++;
  }
  EXPECT_EQ(hand_overs, 2u) << "the initialisation and the EDID load";
  ASSERT_GE(taken_at, 0);
  EXPECT_GE(taken_at - held_at, kHold) << "the take waits for the other master";
  EXPECT_LT(taken_at - held_at, kHold + 100 * kMs);
  EXPECT_GT(engine_writes_taken, 0u) << "the chips are programmed while the bus is taken";
  remove(d);
}

}  // namespace
