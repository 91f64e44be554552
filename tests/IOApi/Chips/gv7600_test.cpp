// The SDI transmitter driver on its model behind the A7 FPGA's chip SPI engine (a Grabix row, the
// engine's one chip): tables as command words, the added mode slots, and the self-tests.
#include <gtest/gtest.h>

#include <vector>

#include "CardSim/Chips/Gv7600.h"
#include "IOApi/Bus/CSpiFlashAccessEx.h"
#include "IOApi/Chips/CGv7600.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

using iosdk::CGv7600;
using Write = cardsim::Gv7600::Write;

class Gv7600Test : public a7test::A7FpgaTest {
 protected:
  void SetUp() override {
    A7FpgaTest::SetUp();
    Open("grabix");
    Model().ChipSpi().Attach(&chip_);
    spi_ = new iosdk::CSpiFlashAccessEx(device_, fpga_);
    tx_ = new CGv7600(spi_);
  }
  void TearDown() override {
    delete tx_;
    delete spi_;
    A7FpgaTest::TearDown();
  }
  // Command words written to the chip SPI engine.
  std::vector<uint32_t> Commands() {
    std::vector<uint32_t> out;
    for (const auto& a : card_->Registers().Log())
      if (a.write && a.offset == 0x6058) out.push_back(a.value);
    return out;
  }
  cardsim::Gv7600 chip_;
  iosdk::CSpiFlashAccessEx* spi_ = nullptr;
  CGv7600* tx_ = nullptr;
};

TEST_F(Gv7600Test, InitialAndModesAnswerOneWhenWritten) {
  card_->Registers().ClearLog();
  EXPECT_EQ(tx_->Initial(), 1u);
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{0x00093163u, 0x00390019u}));
  chip_.ClearWrites();
  EXPECT_EQ(tx_->SetModePal(), 1u);
  EXPECT_EQ(tx_->SetModeNtsc(), 1u);
  EXPECT_EQ(chip_.Writes(), (std::vector<Write>{{0x408, 0x00FF}, {0x408, 0x00FF}}));
  struct Case {
    uint32_t mode;
    Write row;
  } cases[] = {{0, {0x408, 0x00FF}}, {1, {0x408, 0x00FF}}, {2, {0x200, 0x00F4}}, {44, {0x200, 0x00F4}},
               {121, {0x200, 0x00F4}}};
  for (const Case& c : cases) {
    chip_.ClearWrites();
    EXPECT_EQ(tx_->SetVideoMode(c.mode), 1u);
    EXPECT_EQ(chip_.Writes(), std::vector<Write>{c.row}) << c.mode;
  }
}

TEST_F(Gv7600Test, AddedSlotsAnswerTheRowCount) {
  struct Case {
    uint32_t (CGv7600::*set)();
    uint32_t result;
    size_t writes;
  } cases[] = {
      {&CGv7600::SetMode720p24, 1, 1}, {&CGv7600::SetMode720p25, 1, 1}, {&CGv7600::SetMode720p30, 1, 1},
      {&CGv7600::SetMode720p50, 1, 1}, {&CGv7600::SetMode720p60, 1, 1}, {&CGv7600::SetMode720p5994, 1, 0},
      {&CGv7600::SetMode1080i50, 1, 1}, {&CGv7600::SetMode1080i60, 1, 1}, {&CGv7600::SetMode1080i5994, 1, 1},
      {&CGv7600::SetMode1080p24, 0, 0}, {&CGv7600::SetMode1080p25, 1, 1}, {&CGv7600::SetMode1080p30, 1, 1},
      {&CGv7600::SetMode1080p2997, 1, 1}, {&CGv7600::SetMode720p2398, 1, 1}, {&CGv7600::SetModeHdSpare, 1, 1},
      {&CGv7600::ReservedOp1, 1, 0}, {&CGv7600::ReservedOp2, 1, 0}, {&CGv7600::ReservedOp3, 1, 0},
  };
  for (const Case& c : cases) {
    chip_.ClearWrites();
    EXPECT_EQ((tx_->*c.set)(), c.result) << &c - cases;
    EXPECT_EQ(chip_.Writes().size(), c.writes) << &c - cases;
    if (c.writes) EXPECT_EQ(chip_.Writes()[0], (Write{0x200, 0x00F4}));
  }
}

TEST_F(Gv7600Test, RegTestPatternsLeaveBitsFourteenAndFifteenAlone) {
  struct Case {
    uint16_t mask, level;
    uint32_t result;
  } cases[] = {{0x0000, 0x0000, 1}, {0x8000, 0x0000, 1}, {0x0001, 0x0001, 0}, {0x0001, 0x0000, 0}};
  for (const Case& c : cases) {
    chip_.SpiWrite(0x03, 0x1234);
    chip_.SetStuckBits(0x03, c.mask, c.level);
    EXPECT_EQ(tx_->RegTest(), c.result) << c.mask << " " << c.level;
    EXPECT_EQ(chip_.SpiRead(0x03), (0x1234 & ~c.mask) | c.level);
    EXPECT_EQ(chip_.Peek(0x03), (0x1234 & ~c.mask) | c.level);
  }
}

TEST_F(Gv7600Test, RegLogTestCountsToTheThresholdAndRestores) {
  chip_.SpiWrite(0x03, 0x0F0E);
  iosdk::CString text;
  for (int i = 0; i < 505; i++) ASSERT_EQ(tx_->RegLogTest(1, text), 1u);
  EXPECT_EQ(tx_->m_PassCount, 1010u);
  EXPECT_EQ(tx_->RegLogTest(1, text), 1u);  // the 506th
  EXPECT_EQ(tx_->m_PassCount, 0u);
  EXPECT_EQ(chip_.Peek(0x03), 0x0F0E);

  chip_.SetStuckBits(0x03, 0x0001, 0x0000);  // the first pattern passes, the second fails
  EXPECT_EQ(tx_->RegLogTest(1, text), 0u);
  EXPECT_EQ(tx_->m_PassCount, 1u);
  EXPECT_EQ(tx_->RegLogTest(0, text), 1u);
  EXPECT_EQ(tx_->m_PassCount, 2u);
  EXPECT_EQ(chip_.Peek(0x03), 0x0F0E);
}

}  // namespace
