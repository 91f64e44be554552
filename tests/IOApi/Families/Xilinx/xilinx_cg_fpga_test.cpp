// The two CG models' register maps on the simulated card with the model's card type: the SDI mode
// from the CG status word, the source selection, the overlay selects, the output strobe and the
// CG start-up, read back from the card's register log.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/runtime.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"

namespace {

using xilinxtest::XilinxFpgaTest;

class XilinxCgFpgaTest : public XilinxFpgaTest {
 protected:
  std::vector<cardsim::RegisterAccess> WritesTo(uint32_t offset) {
    std::vector<cardsim::RegisterAccess> writes;
    for (const auto& a : RegisterWrites())
      if (a.offset == offset) writes.push_back(a);
    return writes;
  }
  // The CG status word reads `value` (on the Px6050Cg it follows the SDI input unless held).
  void SetCgStatus(uint32_t value) {
    Poke(0x3054, value);
    card_->Xilinx()->HoldStatus(0x3054, value);
  }
  size_t AllWrites() { return RegisterWrites().size(); }
};

TEST_F(XilinxCgFpgaTest, Px6050ReadsTheSdiModeFromTheCgStatusWord) {
  constexpr uint32_t kUntouched = 255;
  struct Case {
    uint32_t status;
    uint32_t result, mode;
  } cases[] = {
      {0x00006180, 1, 13},          // 720 lines, rate 6
      {0x00015080, 1, 30},          // 1080, rate 5, progressive
      {0x00005080, 1, 31},          // 1080, rate 5, interlaced
      {0x00006080, 1, 33},          // 1080, rate 6, interlaced
      {0x00016080, 1, 35},          // 1080, rate 6, progressive
      {0x0000B080, 1, 44},          // 1080, rate 11
      {0x0000A180, 1, 16},          // 720, rate 10
      {0x00000880, 1, 0},           // 525 lines whatever the rate
      {0x0000F980, 1, 1},           // 625 lines whatever the rate
      {0x00000280, 0, kUntouched},  // format 2 names no mode
      {0x00000380, 0, kUntouched},  // format 3: no mode
      {0x00000080, 0, kUntouched},  // 1080 at rate 0: no entry
      {0x00004180, 0, kUntouched},  // 720 at rate 4: no entry
      {0x00005000, 0, kUntouched},  // unlocked
  };
  OpenModel(0x6050);
  Model().SetSdiStatus(0x00005080);  // the other models' status word is not read
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    SetCgStatus(c.status);
    uint32_t mode = kUntouched;
    EXPECT_EQ(cg_->GetSDIInputVideoMode(&mode), c.result);
    EXPECT_EQ(mode, c.mode);
  }
}

// On the simulated Px6050Cg the CG status word follows the SDI input's signal.
TEST_F(XilinxCgFpgaTest, Px6050CgStatusWordFollowsTheSdiInput) {
  row_inputs_ = true;
  Open({}, 0x6050, "px6050cg");
  for (uint32_t signal : {31u, 14u, 33u, 0u, 1u}) {
    SCOPED_TRACE(signal);
    card_->Rings()->SetInput(0, true);
    ASSERT_TRUE(card_->Rings()->SetMode(0, signal));
    uint32_t mode = 255, locked = 0;
    EXPECT_EQ(cg_->GetSDIInputVideoMode(&mode), 1u);
    EXPECT_EQ(mode, signal);
    EXPECT_EQ(cg_->GetSdiLockBit(&locked), 1u);
    EXPECT_EQ(locked, 1u);
  }
  card_->Rings()->SetInput(0, false);
  uint32_t mode = 255, locked = 1;
  EXPECT_EQ(cg_->GetSDIInputVideoMode(&mode), 0u);
  EXPECT_EQ(mode, 255u);
  EXPECT_EQ(cg_->GetSdiLockBit(&locked), 1u);
  EXPECT_EQ(locked, 0u);
}

TEST_F(XilinxCgFpgaTest, Px6650ReadsTheSdiModeFromTheBaseStatusWord) {
  OpenModel(0x6650);
  SetCgStatus(0x00006180);
  Model().SetSdiStatus(0x00005080);
  uint32_t mode = 255;
  EXPECT_EQ(cg_->GetSDIInputVideoMode(&mode), 1u);
  EXPECT_EQ(mode, 31u);
}

TEST_F(XilinxCgFpgaTest, LockBitIsBit7OfTheCgStatusOnBothModels) {
  for (uint32_t type : {0x6050u, 0x6650u}) {
    SCOPED_TRACE(type);
    OpenModel(type);
    Model().SetSdiStatus(0x80);
    for (uint32_t status : {0x00u, 0x80u}) {
      SetCgStatus(status);
      uint32_t locked = 99;
      EXPECT_EQ(cg_->GetSdiLockBit(&locked), 1u);
      EXPECT_EQ(locked, status >> 7);
    }
    Close();
  }
}

TEST_F(XilinxCgFpgaTest, SourceSelectionIsBracketedByItsEnableBit) {
  struct Case {
    uint32_t type, decoder, result;
    int bit25, bit26;  // -1: kept
  } cases[] = {
      {0x6050, 0, 1, 1, 0},   {0x6050, 1, 1, -1, -1}, {0x6050, 2, 1, 0, 1},  {0x6050, 3, 0, -1, -1},
      {0x6650, 0, 1, 1, 0},   {0x6650, 1, 1, -1, -1}, {0x6650, 2, 1, -1, -1}, {0x6650, 3, 1, 1, 1},
      {0x6650, 4, 0, -1, -1},
  };
  for (const Case& c : cases) {
    for (uint32_t before : {0x00000000u, 0x06000000u, 0x02000000u}) {
      SCOPED_TRACE(testing::Message() << std::hex << c.type << " decoder " << c.decoder << " from " << before);
      OpenModel(c.type);
      Poke(0x3004, before | 0x00C80001);  // other fields that must stay
      card_->Registers().ClearLog();
      EXPECT_EQ(cg_->SetVideoSourceRoute(0, c.decoder), c.result);
      const auto writes = WritesTo(0x3004);
      EXPECT_EQ(AllWrites(), writes.size()) << "only 0x3004 is written, no strobe";
      if (c.result == 0) {
        EXPECT_TRUE(writes.empty());
        EXPECT_EQ(Peek(0x3004), before | 0x00C80001);
        Close();
        continue;
      }
      ASSERT_GE(writes.size(), 2u);
      EXPECT_EQ(writes.front().value >> 27 & 1u, 0u) << "enable off first";
      EXPECT_EQ(writes.back().value >> 27 & 1u, 1u) << "enable on last";
      for (size_t i = 1; i + 1 < writes.size(); i++) EXPECT_EQ(writes[i].value >> 27 & 1u, 0u) << i;
      const uint32_t after = Peek(0x3004);
      EXPECT_EQ(after >> 25 & 1u, c.bit25 < 0 ? (before >> 25 & 1u) : uint32_t(c.bit25));
      EXPECT_EQ(after >> 26 & 1u, c.bit26 < 0 ? (before >> 26 & 1u) : uint32_t(c.bit26));
      EXPECT_EQ(after & ~0x0E000000u, 0x00C80001u);
      if (c.bit25 >= 0) {
        // Bit 25 is written before bit 26.
        ASSERT_EQ(writes.size(), 4u);
        EXPECT_EQ(writes[1].value >> 25 & 1u, uint32_t(c.bit25));
        EXPECT_EQ(writes[1].value >> 26 & 1u, before >> 26 & 1u);
      } else {
        EXPECT_EQ(writes.size(), 2u);
      }
      Close();
    }
  }
}

TEST_F(XilinxCgFpgaTest, OverlaySelectsWriteTheirFieldsOnly) {
  OpenModel(0x6050);
  Poke(0x3004, 0xF0060001);
  EXPECT_EQ(cg_->WriteCgControlSelectB(5), 1u);
  EXPECT_EQ(Peek(0x3004), 0xF0060001u | 5u << 19);
  EXPECT_EQ(cg_->WriteCgControlSelectA(3), 1u);
  EXPECT_EQ(Peek(0x3004), 0xF0060001u | 5u << 19 | 3u << 22);
  EXPECT_EQ(cg_->WriteCgControlSelectB(0), 1u);
  EXPECT_EQ(Peek(0x3004), 0xF0060001u | 3u << 22);
  EXPECT_EQ(cg_->WriteOutputFormatField(2), 1u);
  EXPECT_EQ(Peek(0x3004) >> 28 & 3u, 2u);
  EXPECT_EQ(Peek(0x3004) & 0x0FFFFFFFu, 0x00060001u | 3u << 22);
}

TEST_F(XilinxCgFpgaTest, OutputStrobeRisesThreeTimesOneMillisecondApart) {
  OpenModel(0x6650);
  card_->Registers().ClearLog();
  EXPECT_EQ(cg_->PulseControlBit7(), 1u);
  const int64_t returned = kernelsim::now();
  const auto writes = WritesTo(0x6004);
  ASSERT_EQ(writes.size(), 9u);
  std::vector<int64_t> rises;
  uint32_t level = 0;
  for (size_t i = 0; i < writes.size(); i++) {
    const uint32_t bit = writes[i].value >> 7 & 1u;
    EXPECT_EQ(bit, i % 3 == 1 ? 1u : 0u) << i;
    if (bit && !level) rises.push_back(writes[i].time);
    level = bit;
  }
  EXPECT_EQ(level, 0u);
  ASSERT_EQ(rises.size(), 3u);
  // The pause is the runtime's 1 ms sleep; none follows the third round.
  const int64_t start = kernelsim::now();
  Sleep(1);
  const int64_t pause = kernelsim::now() - start;
  ASSERT_GT(pause, 0);
  EXPECT_GE(rises[1] - rises[0], pause);
  EXPECT_GE(rises[2] - rises[1], pause);
  EXPECT_LT(rises[1] - rises[0], 2 * pause);
  EXPECT_LT(returned - rises[2], pause);
}

TEST_F(XilinxCgFpgaTest, StartupWritesTheControlWordThenTheDoneBitTenMillisecondsLater) {
  OpenModel(0x6050);
  card_->Registers().ClearLog();
  EXPECT_EQ(cg_->WriteStartupControl(), 1u);
  const auto control = WritesTo(0x1034);
  const auto done = WritesTo(0x6004);
  ASSERT_EQ(control.size(), 1u);
  EXPECT_EQ(control[0].value, 0x7000u);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].value >> 1 & 1u, 1u);
  EXPECT_GE(done[0].time - control[0].time, 100000);
}

}  // namespace
