// The bridge CG card's output on its own behind the bridge FPGA model, on a test clock: each rise
// of control A bit 22 logs the buffer 0x4C names with the card time, and the frame number the
// buffer held while it was shown.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "CardSim/Bus/CardMemory.h"
#include "CardSim/Families/Plx/CgOutput.h"
#include "CardSim/Families/Plx/PlxFpgaModel.h"

namespace {

using cardsim::CgOutput;

constexpr uint32_t kA = 0x10, kB = 0x90;
constexpr uint32_t kStrobe = 1u << 22;
constexpr int64_t kPeriod = 400000;

class CgOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fpga_.SetControlListener(
        [this](uint32_t control, uint32_t before, uint32_t written) { output_.ControlWritten(control, before, written); });
  }
  // The writer's load: strobe low, the buffer, strobe high.
  void Load(uint32_t buffer) {
    fpga_.Write(kA, fpga_.Peek(kA) & ~kStrobe);
    fpga_.Write(CgOutput::kLoadRegister, buffer);
    fpga_.Write(kA, fpga_.Peek(kA) | kStrobe);
  }
  void Put(uint32_t buffer, uint32_t frame) {
    ASSERT_TRUE(memory_.Write(uint64_t(buffer) * CgOutput::kBufferBytes, &frame, sizeof frame));
  }
  static std::vector<uint32_t> Field(const std::vector<CgOutput::Shown>& log, uint32_t CgOutput::Shown::*field) {
    std::vector<uint32_t> values;
    for (const CgOutput::Shown& s : log) values.push_back(s.*field);
    return values;
  }

  int64_t now_ = 1000;
  cardsim::RegisterFile registers_;
  cardsim::CardMemory memory_{4 * CgOutput::kBufferBytes};
  std::mutex lock_;
  cardsim::PlxFpgaModel fpga_{registers_, [this] { return now_; }};
  CgOutput output_{registers_, memory_, lock_, [this] { return now_; }, kPeriod};
};

// The writer loads the buffer and then moves its frame in: the number is the one the buffer held
// while shown, not the one before the frame arrived nor a later frame written into it.
TEST_F(CgOutputTest, EachRiseLogsTheBufferAndTheFrameItHeldWhileShown) {
  Put(1, 90);
  Load(1);
  Put(1, 1);
  ASSERT_EQ(output_.Loads().size(), 1u);
  EXPECT_EQ(output_.Loads()[0].frame, 1u) << "the buffer shown now reads when the log is taken";
  now_ = 401000;
  Load(0);
  Put(0, 2);
  now_ = 801000;
  Load(1);
  Put(1, 3);
  Put(0, 4);  // into the buffer no longer shown
  const std::vector<CgOutput::Shown> log = output_.Loads();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(Field(log, &CgOutput::Shown::buffer), (std::vector<uint32_t>{1, 0, 1}));
  EXPECT_EQ(Field(log, &CgOutput::Shown::frame), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(log[0].card_time, 1000);
  EXPECT_EQ(log[1].card_time, 401000);
  EXPECT_EQ(log[2].card_time, 801000);
  output_.ClearLog();
  EXPECT_TRUE(output_.Loads().empty());
}

// Once a frame period the output shows the buffer of the last rise: a buffer loaded and left within
// one period is never shown, one kept for several periods is shown in each.
TEST_F(CgOutputTest, EachFramePeriodShowsTheBufferLoadedLast) {
  EXPECT_TRUE(output_.Frames().empty());
  Put(1, 1);
  Load(1);
  now_ = 390000;
  EXPECT_TRUE(output_.Frames().empty()) << "no period has started since the first load";
  now_ = 401000;
  Put(0, 2);
  Load(0);
  now_ = 420000;
  Put(1, 3);
  Load(1);  // frame 2 left before the next period
  now_ = 1300000;
  const std::vector<CgOutput::Shown> frames = output_.Frames();
  EXPECT_EQ(Field(frames, &CgOutput::Shown::frame), (std::vector<uint32_t>{1, 3, 3}));
  EXPECT_EQ(Field(frames, &CgOutput::Shown::buffer), (std::vector<uint32_t>{1, 1, 1}));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].card_time, 400000);
  EXPECT_EQ(frames[2].card_time, 1200000);
  output_.ClearLog();
  EXPECT_TRUE(output_.Frames().empty());
}

TEST_F(CgOutputTest, OnlyARiseOfControlABit22Loads) {
  fpga_.Write(CgOutput::kLoadRegister, 1);
  fpga_.Write(kB, kStrobe);  // the same bit of control B
  fpga_.Write(kA, 0x3);      // other bits of A
  EXPECT_TRUE(output_.Loads().empty());
  fpga_.Write(kA, kStrobe);
  fpga_.Write(kA, kStrobe | 0x3);  // stays high
  EXPECT_EQ(output_.Loads().size(), 1u);
}

TEST_F(CgOutputTest, ABufferPastTheCardMemoryShowsFrameZero) {
  Put(1, 7);
  Load(9);
  ASSERT_EQ(output_.Loads().size(), 1u);
  EXPECT_EQ(output_.Loads()[0].buffer, 9u);
  EXPECT_EQ(output_.Loads()[0].frame, 0u);
}

}  // namespace
