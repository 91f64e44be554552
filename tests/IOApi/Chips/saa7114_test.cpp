// The SAA7114 driver against its model on the 0x5000 row's bus through the bit-banged master:
// the tables, the scaler reset pulse, inputs, the X port, genlock output, picture controls, lock and
// the register test.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "CardSim/Chips/Saa7114.h"
#include "IOApi/Chips/CSaa7114.h"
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

class Saa7114Test : public chiptest::BridgeChipTest {
 protected:
  void SetUp() override {
    BridgeChipTest::SetUp();
    Attach(chip_);
  }
  cardsim::Saa7114 chip_;
};

// The initialisation table, row by row, in the chip's register order.
Rows InitialTable() {
  const std::initializer_list<uint8_t> task = {0x01, 0x08, 0x20, 0x80, 0x02, 0x00, 0xD0, 0x02, 0x14, 0x00, 0x22, 0x01,
                                               0xD0, 0x02, 0x20, 0x01, 0x01, 0x00, 0x00, 0x00, 0x80, 0x40, 0x40, 0x00,
                                               0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x04};
  chiptest::TableRows t;
  t.Run(0x01, {0x08, 0xC0, 0x33, 0x00, 0x00, 0xEB, 0xE0, 0xB0, 0x47, 0x80, 0x43, 0x42, 0x00, 0x01, 0x0F,
               0x06, 0x00, 0x55, 0x90, 0x00, 0x11, 0xFE, 0xCC, 0x40, 0x80, 0x77, 0x42, 0xA9, 0x01})
      .Run(0x40, {0x20})
      .Fill(0x41, 0x57, 0xFF)
      .Run(0x58, {0x00, 0x00, 0x07})
      .Fill(0x5B, 0x5E, 0x00)
      .Run(0x80, {0x00, 0x00, 0x00, 0x05, 0xF0, 0x00, 0x40, 0x01, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})
      .Run(0x90, task)  // scaler task A
      .Fill(0xB4, 0xBF, 0x00)
      .Run(0xC0, task)  // task B: the same
      .Fill(0xE4, 0xEF, 0x00);
  return t.rows;
}

TEST_P(Saa7114Test, InitialWritesTheFirstRowTwiceThenTheTable) {
  iosdk::CSaa7114 saa(master_);
  source_.SetLocked(true);
  chip_.Poke(0x02, 0x09);  // Y/C selected: the composite input is not measured
  EXPECT_FALSE(chip_.Locked());
  saa.Initial();
  Rows expected = InitialTable();
  ASSERT_EQ(expected.size(), 171u);
  expected.insert(expected.begin(), {0x01, 0x08});  // the single write first
  EXPECT_EQ(Written(chip_), expected);
  // The table selects the composite input on AI11: the decoder locks to the board's input.
  EXPECT_TRUE(chip_.Locked());
  EXPECT_EQ(saa.GetLockStatus(), 1u);
}

TEST_P(Saa7114Test, ModeChangesEndWithTheScalerResetPulse) {
  iosdk::CSaa7114 saa(master_);
  chip_.Poke(0x88, 0xF0);
  saa.SetModePal();
  EXPECT_EQ(chip_.Log(), (std::vector<Access>{{true, 0x08, 0xB0}, {true, 0x0E, 0x81}, {true, 0x10, 0x06},
                                              {false, 0x88, 0xF0}, {true, 0x88, 0xD0}, {true, 0x88, 0xF0}}));
  chip_.ClearLog();
  saa.SetModeNtsc();
  EXPECT_EQ(Written(chip_), (Rows{{0x08, 0x59}, {0x0E, 0x89}, {0x10, 0x0E}, {0x88, 0xD0}, {0x88, 0xF0}}));
}

TEST_P(Saa7114Test, PictureControls) {
  iosdk::CSaa7114 saa(master_);
  struct Case {
    uint8_t value, reg;
  } contrast[] = {{0, 0}, {127, 0x43}, {128, 68}, {255, 0x80}};
  for (const Case& c : contrast) {
    saa.SetContrast(c.value);
    EXPECT_EQ(chip_.Peek(0x0B), c.reg) << int(c.value);
  }
  saa.SetHue(0x00);
  EXPECT_EQ(chip_.Peek(0x0D), 0x80);
  saa.SetSaturation(0xFF);
  EXPECT_EQ(chip_.Peek(0x0C), 0x7F);
}

TEST_P(Saa7114Test, InputsGenlockAndLock) {
  iosdk::CSaa7114 saa(master_);
  chip_.Poke(0x02, 0xC5);
  chip_.Poke(0x09, 0x01);
  saa.SelectYcInput();
  EXPECT_EQ(chip_.Peek(0x02), 0xC9);
  EXPECT_EQ(chip_.Peek(0x09), 0x81);
  saa.SelectCvbs2Input();
  EXPECT_EQ(chip_.Peek(0x02), 0xC2);
  EXPECT_EQ(chip_.Peek(0x09), 0x01);
  saa.EnableGenlockOutput();
  EXPECT_EQ(chip_.Peek(0x13), 0x80);
  saa.SetFastLockMode();
  EXPECT_EQ(chip_.Peek(0x08), 0x18);
  saa.SetVcrMode();
  EXPECT_EQ(chip_.Peek(0x08), 0x08);

  // The board's input is composite on AI11: the decoder locks only while its mode selects it.
  source_.SetLocked(true);
  EXPECT_EQ(saa.GetLockStatus(), 0u) << "second composite input selected";
  saa.SelectYcInput();
  EXPECT_EQ(saa.GetLockStatus(), 0u) << "Y/C selected";
  saa.SelectCvbsInput();
  EXPECT_EQ(chip_.Peek(0x02), 0xC0);
  EXPECT_EQ(saa.GetLockStatus(), 1u);
  source_.SetLocked(false);
  EXPECT_EQ(saa.GetLockStatus(), 0u);
}

// Register 0x83 bits 0-1 only, each change a read-modify-write.
TEST_P(Saa7114Test, XPortOutputField) {
  iosdk::CSaa7114 saa(master_);
  chip_.Poke(0x83, 0xF6);
  saa.SetXPortOutput();
  EXPECT_EQ(chip_.Log(), (std::vector<Access>{{false, 0x83, 0xF6}, {true, 0x83, 0xF5}}));
  saa.ClearXPortOutput();
  EXPECT_EQ(chip_.Peek(0x83), 0xF4);
}

TEST_P(Saa7114Test, ResetGenlockPausesBetweenItsTwoWrites) {
  iosdk::CSaa7114 saa(master_);
  chip_.Poke(0x0E, 0x81);
  const int64_t start = kernelsim::now();
  saa.ResetGenlock();
  EXPECT_GE(kernelsim::now() - start, 9000);  // Sleep(1): 18 stalls of 50 us
  EXPECT_EQ(Written(chip_), (Rows{{0x0E, 0x01}, {0x0E, 0x81}}));
}

TEST_P(Saa7114Test, RegisterTestLeavesItsRegisterAsBefore) {
  iosdk::CSaa7114 saa(master_);
  chip_.Poke(0x18, 0x41);
  EXPECT_EQ(saa.RegTest(), 1u);
  EXPECT_EQ(chip_.Peek(0x18), 0x41);
  chip_.StickBits(0x18, 0x01, 0x01);
  EXPECT_EQ(saa.RegTest(), 0u);
  EXPECT_EQ(chip_.Peek(0x18), 0x41);
}

BRIDGE_CHIP_PATH(Saa7114Test);

}  // namespace
