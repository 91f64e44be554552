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
      // A field rate of 61 Hz counts as 60: the line rate estimate is the mean of the block-length
      // rate and lines x 60, each alone landing elsewhere.
      {"VGA 806 lines at 61 Hz", Input::kVga, Custom(1024, 768, 1344, 806, 61), {120, 101}, {0, 1}},
      {"VGA 797 lines at 61 Hz", Input::kVga, Custom(1024, 768, 1344, 797, 61), {101, 101}, {1, 1}},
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

// The common tail of the VGA tables.
constexpr const char* kVgaTail =
    "44:7C=C0 44:7E=00 44:7C=C0 44:7D=00 44:81=C0 44:8B=40 44:8C=00 44:8B=40 44:8D=00 44:8F=40 44:90=00 44:91=40 "
    "44:A5=00 44:A6=00 44:A7=00 44:A8=00 44:A9=00 44:AA=00 44:AB=00 44:AC=00 44:BE=00 44:BF=12";

// The rows each per-mode table writes, map address, register and value, in order: one operation of
// every table kind on both chips.
TEST_F(AdvMultiReceiverTest, PerModeTablesWriteTheirRows) {
  const std::string tail = kVgaTail;
  struct Case {
    const char* name;
    uint32_t source, mode;
    std::string rows[2];  // ADV7842, ADV7604
  };
  const Case cases[] = {
      {"NTSC on HDMI", 32, 0, {"40:03=01 40:19=C3", "40:03=01 40:19=C3"}},
      {"720p50 on HDMI", 32, 14, {"40:03=81 40:19=83", "40:03=81 40:19=83"}},
      {"1080p60 on HDMI", 32, 44, {"40:03=81 40:19=83 40:06=A1", "40:03=81 40:19=83 40:06=A1"}},
      {"576i on component", 2, 1,
       {"40:00=05 40:01=01 40:03=01 40:DD=D0 44:85=1B 4C:07=40", "40:00=05 40:01=81 40:03=00 4C:15=0F 44:7C=C3 44:7D=FF"}},
      {"1080p60 on component", 2, 44,
       {"40:00=1E 40:01=01 40:14=3F 40:19=80 40:33=43 40:03=81 40:DD=00 44:85=03 4C:06=20 4C:07=20",
        "40:00=1E 40:01=81 40:03=80 4C:07=E0 4C:15=05 44:73=E9 44:74=3A 44:75=4E 44:76=93 44:BE=02 44:BF=32"}},
      {"1280x1024p50 on component", 2, 88,
       {"40:00=07 40:01=02 40:02=7C 40:16=C6 40:17=98 44:8F=42 44:90=19 44:AB=42 44:AC=A0 44:91=00 44:26=01 "
        "44:27=64 44:28=06 44:29=68 44:A8=42 44:A9=A4 44:AA=51",
        ""}},
      {"1024x768@75 on VGA", 33, 89,
       {"40:01=82 40:00=0E 4C:C8=25 40:16=43 40:17=5A 40:19=00 40:33=00 " + tail,
        "40:01=82 40:00=0E 4C:C8=25 40:16=43 40:17=5A 40:19=00 40:33=00 " + tail}},
      {"1366x768 on VGA", 33, 106,
       {"40:01=02 40:19=80 40:33=40 44:BE=02 44:BF=32 4C:C8=33 40:00=07 40:16=C7 40:17=00 44:81=D0 44:8B=43 "
        "44:8C=F8 44:8B=43 44:8D=1C 44:8F=02 44:90=58 44:91=00 44:A5=31 44:A6=90 44:A7=19 44:A8=18 44:A9=B1 "
        "44:AA=99 44:AB=31 44:AC=B0",
        "40:01=02 40:19=80 40:33=40 44:BE=02 44:BF=32 4C:C8=33 40:00=07 40:16=C7 40:17=00 44:81=D0 44:8B=43 "
        "44:8C=F8 44:8B=43 44:8D=1C 44:8F=02 44:90=58 44:91=00 44:A5=31 44:A6=90 44:A7=19 44:A8=18 44:A9=B1 "
        "44:AA=99 44:AB=31 44:AC=B0"}},
      {"1280x800 on VGA", 33, 109,
       {"", "40:00=07 40:01=82 40:16=86 40:17=90 44:8F=02 44:90=40 44:AB=33 44:AC=F0 44:81=96 44:91=10 44:A2=14 "
            "44:A3=46 44:A4=48 44:A5=33 44:A6=D0 44:A7=1D 44:A8=19 44:A9=D1 44:AA=AD"}},
      {"1080p60 on VGA", 33, 44,
       {"40:00=07 40:01=82 40:16=C8 40:17=98 40:19=80 40:33=40 44:7C=C0 44:7E=00 44:7C=C3 44:7D=FF 44:81=D0 "
        "44:8B=4F 44:8C=ED 44:8B=4F 44:8D=20 44:8F=41 44:90=A8 44:91=00 44:AB=46 44:AC=50 44:A5=46 44:A6=20 "
        "44:A7=2A 44:BE=02 44:BF=32 4C:C8=33",
        "40:00=07 40:01=82 40:16=88 40:17=98 44:8F=01 44:90=A8 44:AB=46 44:AC=50 44:81=96 44:91=10 44:A2=0B "
        "44:A3=C8 44:A4=40 44:A5=46 44:A6=20 44:A7=2A"}},
  };
  for (const Case& c : cases) {
    for (int chip = 0; chip < 2; ++chip) {
      SCOPED_TRACE(std::string(c.name) + (chip == 0 ? " on the 7842" : " on the 7604"));
      const auto& writes = chip == 0 ? chip7842_.Writes() : chip7604_.Writes();
      const size_t before = writes.size();
      rx_[chip]->SetSourceVideoMode(c.source, c.mode);
      EXPECT_EQ(advtest::RowText(writes, before), c.rows[chip]);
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
