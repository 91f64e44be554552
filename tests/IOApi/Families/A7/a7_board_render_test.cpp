// A7 board support: the output timing table, the output mode with a running channel, the mode
// store, output routing and the output sync type.
#include <gtest/gtest.h>

#include "tests/IOApi/Families/A7/a7_board_fixture.h"

namespace {

using a7bstest::A7BoardTest;

// Sets output modes, output codes and sync types on one board and checks the registers, the
// settings store and the order of writes. SetUp builds a fresh board with a cleared register log
// for each test, so a logged write belongs to that test. Peek shows the final state, while
// FirstWrite and the log times show the steps in between, such as a stop that is undone later.
// Chip doubles are hooked in through the board's decoder and encoder pointers.
class A7BoardRenderTest : public A7BoardTest {
 protected:
  void SetUp() override {
    A7BoardTest::SetUp();
    Build();
  }
  // The clock class sits in bits 8 and 9 of the register whose bit 0 runs the channel.
  uint32_t ClockClass() { return (Peek(0x3000) >> 8) & 3; }
};

TEST_F(A7BoardRenderTest, TimingTableRowsReachTheRegisters) {
  struct Case {
    // Mode 42 shares the timing word and sample count of the fallback row and differs in the clock
    // class alone, so that column needs its own check.
    uint32_t mode, word3040, samples, clockClass;
  } cases[] = {
      {31, 0x09900A50, 2970000, 0},   // the 1080i 50 Hz row serves unlisted modes
      {70, 0x09900A50, 2970000, 0},   // a computer mode
      {0, 0x05C006B4, 900900, 1},     // NTSC
      {1, 0x05B806C0, 1080000, 1},    // PAL
      {42, 0x09900A50, 2970000, 2},
      {43, 0x07D80898, 2475000, 2},
      {44, 0x07D80898, 2475000, 2},
      {9, 0x0F19101D, 3093750, 0},
  };
  for (const Case& c : cases) {
    // A refused mode ends the test, because the registers would still hold the row before it.
    ASSERT_EQ(bs_->SetFpgaVideoMode_Render(0, c.mode), 1u) << c.mode;
    EXPECT_EQ(Peek(0x3040), c.word3040) << c.mode;
    EXPECT_EQ(Peek(0x3070), c.samples) << c.mode;
    EXPECT_EQ(ClockClass(), c.clockClass) << c.mode;
  }
}

TEST_F(A7BoardRenderTest, TheInterlaceWordKeepsItsUpperBits) {
  // T17 lands in bit 16 and T18 in the low bits. The pattern has bit 16 set, so the progressive
  // mode must clear it (0xABCD to 0xABCC) and the interlaced one set it again, with the bits above
  // untouched.
  Poke(0x305C, 0xABCD0000);
  bs_->SetFpgaVideoMode_Render(0, 34);  // progressive: T17 = 0, T18 = 38
  EXPECT_EQ(Peek(0x305C), 0xABCC0000u | 38);
  bs_->SetFpgaVideoMode_Render(0, 32);  // interlaced: T17 = 1, T18 = 17
  EXPECT_EQ(Peek(0x305C), 0xABCD0000u | 17);
}

TEST_F(A7BoardRenderTest, ARunningChannelIsStoppedAroundTheTimingAndStartedAgain) {
  Poke(0x3000, 1);
  ASSERT_EQ(bs_->SetFpgaVideoMode_Render(0, 31), 1u);
  EXPECT_EQ(Peek(0x3000) & 1, 1u);
  const auto& log = card_->Registers().Log();
  long stop = FirstWrite(0x3000, [](uint32_t v) { return (v & 1) == 0; });
  long timing = FirstWrite(0x3040, [](uint32_t) { return true; });
  long start = FirstWrite(0x3000, [](uint32_t v) { return (v & 1) == 1; });
  ASSERT_GE(stop, 0);
  ASSERT_GT(timing, stop);
  ASSERT_GT(start, timing);
  // At least 10 ms must pass between stop and timing, and again between timing and start.
  EXPECT_GE(log[timing].time - log[stop].time, 10 * kMs);
  EXPECT_GE(log[start].time - log[timing].time, 10 * kMs);
}

TEST_F(A7BoardRenderTest, AStoppedChannelStaysStopped) {
  ASSERT_EQ(bs_->SetFpgaVideoMode_Render(0, 31), 1u);
  EXPECT_EQ(Peek(0x3000) & 1, 0u);
  // The log is checked as well, since a brief start followed by a stop would leave the same final
  // value.
  EXPECT_EQ(FirstWrite(0x3000, [](uint32_t v) { return (v & 1) == 1; }), -1);
}

TEST_F(A7BoardRenderTest, TheSameModeIsStoredOnce) {
  bs_->SetFpgaVideoMode_Render(0, 34);
  const size_t after_first = iic_->driver.log.size();
  bs_->SetFpgaVideoMode_Render(0, 34);
  // The second call causes no I2C traffic at all, which spares the EEPROM a needless write.
  EXPECT_EQ(iic_->driver.log.size(), after_first);
  uint32_t mode = 0;
  bs_->GetPlayVideoMode(&mode, 0);
  EXPECT_EQ(mode, 34u);
  EXPECT_EQ(bs_->m_aRenderModes[0], 34u);
}

TEST_F(A7BoardRenderTest, ChannelsBeyondTheModeMemoryAreRefused) {
  EXPECT_EQ(bs_->SetFpgaVideoMode_Render(4, 31), 0u);
  EXPECT_EQ(Writes(0x3040), 0u);
}

TEST_F(A7BoardRenderTest, OutputCodeTwentyStoresEncoderOneAndSelectsComposite) {
  bstest::EncoderDouble encoder0(log_, 0), encoder1(log_, 1);
  bs_->m_pEncoders[0] = &encoder0;
  bs_->m_pEncoders[1] = &encoder1;
  // The code is encoder x 16 + kind: 20 is encoder 1, kind 4; 23 is encoder 1, kind 7; 33 is
  // encoder 2, kind 1. The composite selection itself is made on encoder 0.
  EXPECT_EQ(bs_->SetVideoOutput(0, 20), 1u);
  EXPECT_EQ(log_, bstest::Log{"E0 SelectCvbsOutput"});
  uint32_t stored = 0;
  bs_->GetVideoOutput(0, 1, &stored);
  EXPECT_EQ(stored, 20u);
  EXPECT_EQ(bs_->SetVideoOutput(0, 23), 0u);  // kind 7
  EXPECT_EQ(bs_->SetVideoOutput(0, 33), 0u);  // encoder 2 absent
  // The doubles die with this test body, before the board support does.
  bs_->m_pEncoders[0] = bs_->m_pEncoders[1] = nullptr;
}

TEST_F(A7BoardRenderTest, SyncTypeThreeOnTheRevevoWritesThePhasesFirst) {
  bs_->m_uiCardType = 0x7170;
  bs_->SetLinePhase(0x12);
  bs_->SetFieldPhase(0x34);
  // Clearing the log here drops whatever the two phase setters wrote, so the phase word found
  // below comes from SetOutputSyncType.
  card_->Registers().ClearLog();
  EXPECT_EQ(bs_->SetOutputSyncType(3, 0), 1u);
  const long phase = FirstWrite(0x3068, [](uint32_t v) { return v == (0x34u << 16 | 0x12); });
  const long type = FirstWrite(0x6004, [](uint32_t v) { return ((v >> 8) & 3) == 3; });
  ASSERT_GE(phase, 0);
  EXPECT_GT(type, phase);
  uint32_t stored = 0, loop = 0;
  bs_->GetOutputSyncType(&stored, &loop, 0);
  EXPECT_EQ(stored, 3u);
}

TEST_F(A7BoardRenderTest, AnInconsistentSyncStateRewritesTheUserType) {
  a7bstest::ReferenceDecoder reference(log_, 1);
  reference.standard = 0;
  bs_->m_pDecoders[1] = &reference;
  bs_->m_ulUserSynValue = 1;
  Poke(0x6004, Peek(0x6004) | 2u << 16);  // the hardware reports state 2 (sync type 1)
  const size_t pulses = Model().SyncResetPulses().size();
  EXPECT_EQ(bs_->DoResetOutPutSynType(), 1u);
  EXPECT_EQ(Model().SyncResetPulses().size(), pulses + 1);  // the sync reset pulses once
  EXPECT_EQ((Peek(0x6004) >> 8) & 3, 1u);
  // With a matching reference nothing is rewritten.
  Poke(0x6004, Peek(0x6004) & ~(3u << 8));
  reference.standard = 1;
  bs_->DoResetOutPutSynType();
  // The type field was zeroed just before, so a rewrite would have shown up as 1.
  EXPECT_EQ((Peek(0x6004) >> 8) & 3, 0u);
  bs_->m_pDecoders[1] = nullptr;
}

}  // namespace
