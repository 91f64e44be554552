// What the ADV7842 and ADV7604 share, over both chips against their models: mode detection of the
// HDMI, graphics and component inputs, and the per-mode dispatcher.
#include <gtest/gtest.h>

#include <string>

#include "tests/IOApi/Chips/adv_receiver_fixture.h"

namespace {

using advtest::AdvReceiverTest;
using advtest::Custom;
using advtest::Named;
using cardsim::SignalMode;

constexpr int64_t kMs = 10000;    // 100-ns units
constexpr int64_t kOneMs = 9000;  // Sleep(1): a stall of 18 x 50 us

class AdvMultiReceiverTest : public AdvReceiverTest {
 protected:
  void SetUp() override {
    AdvReceiverTest::SetUp();
    rx_[0] = Make7842();
    rx_[1] = Make7604();
    rx_[0]->SelectHdmiInput();
    rx_[1]->Initial();
  }
  size_t Writes(int chip) const {
    return chip == 0 ? chip7842_.Writes().size() : chip7604_.Writes().size();
  }
  iosdk::CAdvMultiReceiver* rx_[2] = {};
};

enum class Input { kHdmi, kVga, kYuv };

struct DetectCase {
  const char* name;
  Input input;
  SignalMode signal;
  uint32_t mode[2];    // ADV7842, ADV7604
  uint32_t result[2];
};

TEST_F(AdvMultiReceiverTest, DetectsTheModeOfEachInputOnBothChips) {
  const DetectCase cases[] = {
      {"HDMI 1080p60", Input::kHdmi, Named("1080p60"), {44, 44}, {1, 1}},
      {"HDMI 1080p59.94", Input::kHdmi, Named("1080p59.94"), {43, 43}, {1, 1}},
      {"HDMI 1080i50", Input::kHdmi, Named("1080i50"), {31, 31}, {1, 1}},
      {"HDMI 720p50", Input::kHdmi, Named("720p50"), {14, 14}, {1, 1}},
      {"HDMI 640x480", Input::kHdmi, Named("640x480"), {90, 90}, {1, 1}},
      {"HDMI 1366x768@60", Input::kHdmi, Named("1366x768"), {106, 106}, {1, 1}},
      {"HDMI 1360x768@60", Input::kHdmi, Named("1360x768"), {105, 105}, {1, 1}},
      {"HDMI 2000x1000", Input::kHdmi, Named("2000x1000"), {120, 120}, {1, 1}},
      {"HDMI 1080p at 26 Hz", Input::kHdmi, Custom(1920, 1080, 2200, 1125, 26), {120, 120}, {1, 1}},
      {"HDMI 800x600 interlaced", Input::kHdmi, Custom(600, 800, 800, 1000, 30, true), {47, 120}, {1, 1}},
      {"VGA 800x600@60", Input::kVga, Named("800x600"), {100, 100}, {1, 1}},
      {"VGA 1024x768@60", Input::kVga, Named("1024x768"), {101, 101}, {1, 1}},
      {"VGA 1280x1024@60", Input::kVga, Named("1280x1024"), {103, 103}, {1, 1}},
      {"VGA 1920x1080@60", Input::kVga, Named("1080p60"), {44, 44}, {1, 1}},
      {"VGA 1024x768@75", Input::kVga, Named("1024x768p75"), {89, 89}, {1, 1}},
      {"VGA 800x600@75", Input::kVga, Custom(800, 600, 1056, 625, 75), {120, 121}, {0, 0}},
      {"VGA 85 Hz", Input::kVga, Custom(1024, 768, 1376, 808, 85), {120, 121}, {0, 0}},
      {"YUV 720p60", Input::kYuv, Named("720p60"), {15, 15}, {1, 1}},
      {"YUV 1080i50", Input::kYuv, Named("1080i50"), {31, 31}, {1, 1}},
      {"YUV 576i", Input::kYuv, Named("PAL"), {1, 1}, {1, 1}},
      {"YUV 480i", Input::kYuv, Named("NTSC"), {0, 0}, {1, 1}},
      {"YUV 1080p24", Input::kYuv, Named("1080p24"), {36, 36}, {1, 1}},
      {"YUV 1070 lines at 60 Hz", Input::kYuv, Custom(1280, 1024, 1688, 1070, 60), {103, 121}, {1, 0}},
      {"YUV 1600x900", Input::kYuv, Named("1600x900"), {121, 121}, {0, 0}},
  };
  for (const DetectCase& c : cases) {
    for (cardsim::SignalSource* s : {&hdmi_, &graphics_, &component_}) s->SetLocked(false);
    Use(c.input == Input::kHdmi ? hdmi_ : c.input == Input::kVga ? graphics_ : component_, c.signal);
    for (int chip = 0; chip < 2; ++chip) {
      SCOPED_TRACE(std::string(c.name) + (chip == 0 ? " on the 7842" : " on the 7604"));
      uint32_t mode = 0xFFFF, width = 0, height = 0, interlaced = 9;
      uint8_t rate = 0;
      uint32_t result = 0;
      if (c.input == Input::kHdmi) result = rx_[chip]->GetInputHDMIMode(&mode, &width, &height, &rate, &interlaced);
      if (c.input == Input::kVga) result = rx_[chip]->GetInputVGAMode(&mode);
      if (c.input == Input::kYuv) result = rx_[chip]->GetInputYUVMode(&mode);
      EXPECT_EQ(mode, c.mode[chip]);
      EXPECT_EQ(result, c.result[chip]);
      if (c.input == Input::kHdmi) {
        EXPECT_EQ(width, c.signal.width);
        EXPECT_EQ(height, c.signal.height);
        EXPECT_EQ(interlaced, c.signal.interlaced ? 1u : 0u);
      }
    }
  }
}

TEST_F(AdvMultiReceiverTest, HdmiFailuresLeaveModeZeroAndTheOutputsUntouched) {
  SignalMode no_line = Named("1080p60");
  no_line.total_width = 0;  // no line rate: block length 0
  struct Case {
    const char* what;
    bool locked;
  } cases[] = {{"no signal", false}, {"block length 0", true}};
  for (const Case& c : cases) {
    hdmi_.SetMode(no_line);
    hdmi_.SetLocked(c.locked);
    for (int chip = 0; chip < 2; ++chip) {
      uint32_t mode = 7, width = 11, height = 12, interlaced = 13;
      uint8_t rate = 14;
      EXPECT_EQ(rx_[chip]->GetInputHDMIMode(&mode, &width, &height, &rate, &interlaced), 0u) << c.what;
      EXPECT_EQ(mode, 0u) << c.what;
      EXPECT_EQ(width, 11u);
      EXPECT_EQ(rate, 14);
    }
  }
  Use(hdmi_, Named("720p50"));
  uint32_t mode = 0;
  EXPECT_EQ(rx_[1]->GetInputHDMIMode(&mode, nullptr, nullptr, nullptr, nullptr), 1u);
  EXPECT_EQ(mode, 14u);
}

struct DispatchCase {
  const char* name;
  uint32_t source, mode;
  uint32_t result[2];  // ADV7842, ADV7604
  size_t rows[2];
};

TEST_F(AdvMultiReceiverTest, DispatcherCallsTheOperationOfTheModeAndSource) {
  const DispatchCase cases[] = {
      {"1080p60 on HDMI", 32, 44, {1, 1}, {3, 3}},
      {"1080p60 on VGA", 33, 44, {1, 1}, {26, 16}},
      {"1080p60 on component", 2, 44, {1, 1}, {10, 11}},
      {"720p25 on composite: as HDMI", 0, 11, {1, 1}, {2, 2}},
      {"720p60 on composite: nothing", 0, 15, {1, 1}, {0, 0}},
      {"1080p23.98", 32, 37, {0, 0}, {0, 0}},
      {"720p29.97", 32, 13, {0, 0}, {0, 0}},
      {"above the 7842's modes", 33, 116, {0, 0}, {0, 0}},
      {"above the 7604's modes", 33, 113, {0, 0}, {0, 0}},
      {"1280x800 on VGA", 33, 109, {1, 1}, {0, 19}},
      {"1920x1200 on VGA", 33, 115, {1, 0}, {27, 0}},
      {"800x600i on component", 2, 47, {1, 0}, {20, 0}},
      {"1280x1024p50 on component", 2, 88, {1, 0}, {17, 0}},
      {"1280x1024 on component", 2, 103, {1, 1}, {21, 0}},
      {"1680x1050 on HDMI", 32, 112, {1, 1}, {2, 0}},
      {"576i on component", 2, 1, {1, 1}, {6, 6}},
      {"NTSC on HDMI", 32, 0, {1, 1}, {2, 2}},
      {"1024x768@75 on VGA", 33, 89, {1, 1}, {29, 29}},
      {"1366x768 on VGA", 33, 106, {1, 1}, {25, 25}},
  };
  for (const DispatchCase& c : cases) {
    for (int chip = 0; chip < 2; ++chip) {
      SCOPED_TRACE(std::string(c.name) + (chip == 0 ? " on the 7842" : " on the 7604"));
      const size_t before = Writes(chip);
      EXPECT_EQ(rx_[chip]->SetSourceVideoMode(c.source, c.mode), c.result[chip]);
      EXPECT_EQ(Writes(chip) - before, c.rows[chip]);
    }
  }
}

TEST_F(AdvMultiReceiverTest, TablesPauseAfterEachRow) {
  struct Case {
    uint32_t source, mode;
    int64_t pause;
  } cases[] = {{33, 115, 10 * kMs}, {33, 44, kOneMs}, {2, 31, kOneMs}};
  for (const Case& c : cases) {
    const size_t from = chip7842_.Writes().size();
    const int64_t start = Now();
    rx_[0]->SetSourceVideoMode(c.source, c.mode);
    const auto& w = chip7842_.Writes();
    for (size_t i = from; i + 1 < w.size(); ++i) EXPECT_EQ(w[i + 1].time - w[i].time, c.pause) << c.mode;
    EXPECT_EQ(Now() - start, c.pause * static_cast<int64_t>(w.size() - from)) << c.mode;
  }
}

}  // namespace
