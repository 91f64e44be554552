// The ADV7513 driver against the transmitter model: mode set-up with read-back, the alternate
// initialisation, re-application after a re-plug, and the self-tests.
#include <gtest/gtest.h>

#include "CardSim/Chips/Adv7513.h"
#include "IOApi/Chips/CAdv7513.h"
#include "tests/IOApi/Chips/chip_bus_fixture.h"

namespace {

using iosdk::CAdv7513;

class Adv7513Test : public ChipBusTest {
 protected:
  void SetUp() override {
    bus_.Attach(&chip_);
    chip_.SetDisplay(true);
    tx_ = new CAdv7513(&a7_);
  }
  void TearDown() override {
    delete tx_;
    ChipBusTest::TearDown();
  }
  cardsim::Adv7513 chip_;
  CAdv7513* tx_ = nullptr;
};

TEST_F(Adv7513Test, UnknownModesSetUp1080i50) {
  EXPECT_EQ(tx_->SetVideoMode(2), 1u);
  EXPECT_EQ(chip_.Peek(0x30), 0x84);  // 1080i50 sync placement
  EXPECT_EQ(chip_.Peek(0x39), 0x21);
  EXPECT_EQ(chip_.Peek(0x02), 0x18);
  EXPECT_EQ(tx_->m_ulVideoMode, 31u);
  EXPECT_EQ(tx_->SetMode1080p60(), 1u);
  EXPECT_EQ(chip_.Peek(0x39), 0x43);
}

TEST_F(Adv7513Test, ApplyVideoModeFollowsTheAlternateFlagAndIgnoresHighModes) {
  struct Case {
    uint32_t format, mode;
    bool writes;
  } cases[] = {{0x22, 2, false}, {0x22, 45, false}, {0x22, 44, true}, {0x21, 45, true}};
  for (const Case& c : cases) {
    tx_->SetInputFormat(c.format);
    tx_->SetCurrentVideoMode(c.mode);
    const uint32_t before = chip_.Writes();
    EXPECT_EQ(tx_->ApplyVideoMode(), 1u);
    EXPECT_EQ(chip_.Writes() != before, c.writes) << c.format << " " << c.mode;
  }
  tx_->SetInputFormat(0x21);
  const int64_t start = Now();
  tx_->ApplyVideoMode();
  EXPECT_GE(ElapsedMs(start), 29 * 0.9);  // alternate rows paused 1 ms each
  EXPECT_EQ(chip_.Peek(0x9D), 0x61);
}

TEST_F(Adv7513Test, NeedsReconfigureReadsTheInitMarkerOnlyWithADisplay) {
  tx_->Initial();
  chip_.SetDisplay(false);
  EXPECT_EQ(tx_->NeedsReconfigure(), 0u);
  EXPECT_EQ(chip_.Reads(0x02), 0u);
  chip_.SetDisplay(true);  // re-plug: power-on values
  EXPECT_EQ(tx_->NeedsReconfigure(), 1u);
  EXPECT_EQ(chip_.Reads(0x02), 1u);
}

TEST_F(Adv7513Test, ReplugIsReappliedAfterHalfASecond) {
  tx_->SetCurrentVideoMode(44);
  tx_->SetVideoMode(44);
  chip_.SetDisplay(false);
  chip_.SetDisplay(true);
  EXPECT_EQ(chip_.Peek(0x39), 0x00);
  const int64_t start = Now();
  EXPECT_EQ(tx_->CheckOutput(), 1u);
  EXPECT_GE(ElapsedMs(start), 500.0);
  EXPECT_EQ(chip_.Peek(0x39), 0x43);
  EXPECT_EQ(chip_.Peek(0x02), 0x18);
  const uint32_t writes = chip_.Writes();
  tx_->CheckOutput();  // still programmed: nothing to do
  EXPECT_EQ(chip_.Writes(), writes);
}

TEST_F(Adv7513Test, AStuckRegisterFailsTheSetUpAfterAllRows) {
  chip_.StickBits(0x36, 0x01, 0x00);
  EXPECT_EQ(tx_->SetMode1080p60(), 0u);
  EXPECT_EQ(chip_.Peek(0xDB), 0x05);  // the last row was still written
  tx_->SetCurrentVideoMode(44);
  EXPECT_EQ(tx_->ApplyVideoMode(), 0u);
  EXPECT_EQ(tx_->SetVideoMode(44), 1u);
}

TEST_F(Adv7513Test, SelfTestsRestoreTheTestRegister) {
  tx_->Initial();
  iosdk::CString text;
  EXPECT_EQ(tx_->RegTest(), 1u);
  EXPECT_EQ(tx_->RegLogTest(1, text), 1u);
  EXPECT_EQ(tx_->m_PassCount, 1u);
  EXPECT_EQ(chip_.Peek(0x15), 0x22);
  chip_.StickBits(0x15, 0x80, 0x80);
  EXPECT_EQ(tx_->RegTest(), 0u);
  EXPECT_EQ(tx_->RegLogTest(1, text), 0u);
  EXPECT_EQ(chip_.Peek(0x15) & 0x7F, 0x22);  // the value read before the test, stuck bit included
}

TEST_F(Adv7513Test, MonitorStaysOnTheInertTimer) {
  EXPECT_EQ(tx_->StartMonitor(), 1u);
  EXPECT_EQ(tx_->Uninitial(), 1u);
  EXPECT_EQ(tx_->m_ulMonitorStopped, 1u);
}

}  // namespace
