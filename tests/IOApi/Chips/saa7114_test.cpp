// The SAA7114 driver against its model on the 0x5000 row's bus through the bit-banged master:
// the tables, the scaler reset pulse, inputs, the X port, genlock output, picture controls, lock and
// the register test.
#include <gtest/gtest.h>

#include <cstdint>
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

TEST_P(Saa7114Test, InitialWritesTheFirstRowTwiceThenTheTable) {
  iosdk::CSaa7114 saa(master_);
  saa.Initial();
  Rows rows = Written(chip_);
  ASSERT_EQ(rows.size(), 172u);  // the single write, then 171 rows
  EXPECT_EQ(rows[0], (std::pair<uint8_t, uint8_t>{0x01, 0x08}));
  EXPECT_EQ(rows[1], (std::pair<uint8_t, uint8_t>{0x01, 0x08}));
  EXPECT_EQ(rows[29], (std::pair<uint8_t, uint8_t>{0x1D, 0x01}));
  EXPECT_EQ(rows[30], (std::pair<uint8_t, uint8_t>{0x40, 0x20}));
  EXPECT_EQ(rows[61], (std::pair<uint8_t, uint8_t>{0x80, 0x00}));
  EXPECT_EQ(rows[76], (std::pair<uint8_t, uint8_t>{0x90, 0x01}));
  EXPECT_EQ(rows.back(), (std::pair<uint8_t, uint8_t>{0xEF, 0x00}));
  for (int i = 0; i < 48; ++i) EXPECT_EQ(chip_.Peek(0xC0 + i), chip_.Peek(0x90 + i)) << i;  // task B = task A
  EXPECT_EQ(chip_.Peek(0x96), 0xD0);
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

  source_.SetLocked(true);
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
