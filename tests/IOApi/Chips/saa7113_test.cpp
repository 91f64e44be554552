// The SAA7113 driver against its model on the 0x5000 row's bus through the bit-banged master: the
// table without 0x1F and 0x60-0x62, the scaler reset pulse, the composite variants, genlock output,
// picture controls, lock and the register test.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "CardSim/Chips/Saa7113.h"
#include "IOApi/Chips/CSaa7113.h"
#include "tests/IOApi/Chips/bridge_chip_fixture.h"

namespace {

using Access = cardsim::I2cRegisterFile::Access;
using Rows = std::vector<std::pair<uint8_t, uint8_t>>;

Rows Written(const cardsim::I2cRegisterFile& chip) {
  Rows rows;
  for (const Access& a : chip.Log())
    if (a.write) rows.push_back({a.reg, a.value});
  return rows;
}

class Saa7113Test : public chiptest::BridgeChipTest {
 protected:
  void SetUp() override {
    BridgeChipTest::SetUp();
    Attach(chip_);
  }
  cardsim::Saa7113 chip_;
};

// The initialisation table, row by row: every register from 0x01 but 0x1F and 0x60-0x62.
Rows InitialTable() {
  chiptest::TableRows t;
  t.Run(0x01, {0x08, 0xC0, 0x33, 0x00, 0x00, 0xEB, 0xE0, 0xB8, 0x01, 0x80, 0x43, 0x42,
               0x01, 0x01, 0x0F, 0x08, 0x0C, 0xF4, 0x00, 0x00, 0x37, 0x00, 0x01})
      .Fill(0x18, 0x1E, 0x00)
      .Fill(0x20, 0x3F, 0x00)
      .Run(0x40, {0x02})
      .Fill(0x41, 0x57, 0xFF)
      .Run(0x58, {0x00, 0x54, 0x07, 0x83})
      .Fill(0x5C, 0x5F, 0x00)
      .Fill(0x63, 0xFF, 0x00);
  return t.rows;
}

TEST_P(Saa7113Test, InitialSkipsTheStatusAndReservedRegisters) {
  iosdk::CSaa7113 saa(master_);
  source_.SetLocked(true);
  chip_.Poke(0x02, 0x09);  // Y/C selected: the composite input is not measured
  EXPECT_FALSE(chip_.Locked());
  saa.Initial();
  const Rows expected = InitialTable();
  ASSERT_EQ(expected.size(), 251u);
  EXPECT_EQ(Written(chip_), expected);
  // The table selects the composite input on AI11: the decoder locks to the board's input.
  EXPECT_TRUE(chip_.Locked());
  EXPECT_EQ(saa.GetLockStatus(), 1u);
}

TEST_P(Saa7113Test, ModeChangesEndWithTheScalerResetPulse) {
  iosdk::CSaa7113 saa(master_);
  chip_.Poke(0x88, 0x0F);
  saa.SetModePal();
  EXPECT_EQ(chip_.Log(), (std::vector<Access>{{true, 0x08, 0x19}, {true, 0x0E, 0x81}, {true, 0x10, 0x08},
                                              {false, 0x88, 0x0F}, {true, 0x88, 0x0F}, {true, 0x88, 0x2F}}));
  chip_.ClearLog();
  saa.SetModeNtsc();
  EXPECT_EQ(Written(chip_), (Rows{{0x08, 0x59}, {0x0E, 0x81}, {0x10, 0x00}, {0x88, 0x0F}, {0x88, 0x2F}}));
  EXPECT_EQ(chip_.Peek(0x88) & 0x20, 0x20);
}

TEST_P(Saa7113Test, PictureControls) {
  iosdk::CSaa7113 saa(master_);
  struct Case {
    uint8_t value, reg;
  } contrast[] = {{0, 0}, {127, 0x46}, {128, 71}, {255, 0x80}};
  for (const Case& c : contrast) {
    saa.SetContrast(c.value);
    EXPECT_EQ(chip_.Peek(0x0B), c.reg) << int(c.value);
  }
  saa.SetHue(0x80);
  EXPECT_EQ(chip_.Peek(0x0D), 0x00);
  saa.SetHue(0x00);
  EXPECT_EQ(chip_.Peek(0x0D), 0x80);
  saa.SetBrightness(0x12);
  EXPECT_EQ(chip_.Peek(0x0A), 0x12);
  saa.SetSaturation(0xFF);
  EXPECT_EQ(chip_.Peek(0x0C), 0x7F);
}

TEST_P(Saa7113Test, CompositeVariantsGenlockAndLock) {
  iosdk::CSaa7113 saa(master_);
  saa.EnableGenlockOutput();
  EXPECT_EQ(chip_.Peek(0x11), 0x04);
  saa.DisableGenlockOutput();
  EXPECT_EQ(chip_.Peek(0x11), 0x00);

  chip_.Poke(0x02, 0xC5);
  chip_.Poke(0x09, 0x81);
  saa.SetCvbsChannel(1);
  chip_.ClearLog();
  saa.SelectCvbsInput();
  EXPECT_TRUE(chip_.Log().empty()) << "variant 1 selects nothing";
  saa.SelectCvbs2Input();
  EXPECT_TRUE(chip_.Log().empty()) << "the base's: nothing";
  saa.SetCvbsChannel(3);
  saa.SelectCvbsInput();
  EXPECT_EQ(chip_.Peek(0x02), 0xC3);
  EXPECT_EQ(chip_.Peek(0x09), 0x01);
  saa.SetCvbsChannel(0);
  saa.SelectCvbsInput();
  EXPECT_EQ(chip_.Peek(0x02), 0xC0);
  saa.SelectYcInput();
  EXPECT_EQ(chip_.Peek(0x02), 0xC9);
  EXPECT_EQ(chip_.Peek(0x09), 0x81);

  // The board's input is composite on AI11: the decoder locks only while its mode selects it.
  source_.SetLocked(true);
  EXPECT_EQ(saa.GetLockStatus(), 0u) << "Y/C selected";
  saa.SetCvbsChannel(3);
  saa.SelectCvbsInput();
  EXPECT_EQ(saa.GetLockStatus(), 0u) << "composite on AI22";
  saa.SetCvbsChannel(0);
  saa.SelectCvbsInput();
  EXPECT_EQ(saa.GetLockStatus(), 1u);
  source_.SetLocked(false);
  EXPECT_EQ(saa.GetLockStatus(), 0u);
}

TEST_P(Saa7113Test, RegisterTestLeavesItsRegisterAsBefore) {
  iosdk::CSaa7113 saa(master_);
  chip_.Poke(0x05, 0x01);
  EXPECT_EQ(saa.RegTest(), 1u);
  EXPECT_EQ(chip_.Peek(0x05), 0x01);
  chip_.StickBits(0x05, 0x01, 0x01);
  EXPECT_EQ(saa.RegTest(), 0u);
  EXPECT_EQ(chip_.Peek(0x05), 0x01);
}

BRIDGE_CHIP_PATH(Saa7113Test);

}  // namespace
