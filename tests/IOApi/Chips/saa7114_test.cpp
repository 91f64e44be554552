// The SAA7114 and SAA7113 drivers against their models on the 0x5000 row's bus through the
// bit-banged master: the tables, the scaler reset pulse, inputs, genlock output, picture controls,
// lock and the register test.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "CardSim/Chips/Saa7113.h"
#include "CardSim/Chips/Saa7114.h"
#include "IOApi/Chips/CSaa7113.h"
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

class Saa711xTest : public chiptest::BridgeChipTest {
 protected:
  cardsim::Saa7114 chip14_;
  cardsim::Saa7113 chip13_;
};

TEST_P(Saa711xTest, InitialTablesInOrder) {
  Attach(chip14_);
  Attach(chip13_);
  iosdk::CSaa7114 saa14(master_);
  iosdk::CSaa7113 saa13(master_);
  saa14.Initial();
  Rows rows = Written(chip14_);
  ASSERT_EQ(rows.size(), 172u);  // the single write, then 171 rows
  EXPECT_EQ(rows[0], (std::pair<uint8_t, uint8_t>{0x01, 0x08}));
  EXPECT_EQ(rows[1], (std::pair<uint8_t, uint8_t>{0x01, 0x08}));
  EXPECT_EQ(rows[29], (std::pair<uint8_t, uint8_t>{0x1D, 0x01}));
  EXPECT_EQ(rows[30], (std::pair<uint8_t, uint8_t>{0x40, 0x20}));
  EXPECT_EQ(rows[61], (std::pair<uint8_t, uint8_t>{0x80, 0x00}));
  EXPECT_EQ(rows[76], (std::pair<uint8_t, uint8_t>{0x90, 0x01}));
  EXPECT_EQ(rows.back(), (std::pair<uint8_t, uint8_t>{0xEF, 0x00}));
  for (int i = 0; i < 48; ++i) EXPECT_EQ(chip14_.Peek(0xC0 + i), chip14_.Peek(0x90 + i)) << i;  // task B = task A
  EXPECT_EQ(chip14_.Peek(0x96), 0xD0);

  saa13.Initial();
  rows = Written(chip13_);
  ASSERT_EQ(rows.size(), 251u);
  EXPECT_EQ(rows.front(), (std::pair<uint8_t, uint8_t>{0x01, 0x08}));
  for (const auto& r : rows) {
    EXPECT_NE(r.first, 0x1F);
    EXPECT_FALSE(r.first >= 0x60 && r.first <= 0x62) << int(r.first);
  }
  EXPECT_EQ(chip13_.Peek(0x59), 0x54);
  EXPECT_EQ(chip13_.Peek(0x5B), 0x83);
  EXPECT_EQ(rows.back(), (std::pair<uint8_t, uint8_t>{0xFF, 0x00}));
}

TEST_P(Saa711xTest, ModeChangesEndWithTheScalerResetPulse) {
  Attach(chip14_);
  Attach(chip13_);
  iosdk::CSaa7114 saa14(master_);
  iosdk::CSaa7113 saa13(master_);
  chip14_.Poke(0x88, 0xF0);
  chip13_.Poke(0x88, 0x0F);
  saa14.SetModePal();
  EXPECT_EQ(chip14_.Log(), (std::vector<Access>{{true, 0x08, 0xB0}, {true, 0x0E, 0x81}, {true, 0x10, 0x06},
                                                {false, 0x88, 0xF0}, {true, 0x88, 0xD0}, {true, 0x88, 0xF0}}));
  chip14_.ClearLog();
  saa14.SetModeNtsc();
  EXPECT_EQ(Written(chip14_), (Rows{{0x08, 0x59}, {0x0E, 0x89}, {0x10, 0x0E}, {0x88, 0xD0}, {0x88, 0xF0}}));
  saa13.SetModePal();
  EXPECT_EQ(chip13_.Log(), (std::vector<Access>{{true, 0x08, 0x19}, {true, 0x0E, 0x81}, {true, 0x10, 0x08},
                                                {false, 0x88, 0x0F}, {true, 0x88, 0x0F}, {true, 0x88, 0x2F}}));
  chip13_.ClearLog();
  saa13.SetModeNtsc();
  EXPECT_EQ(Written(chip13_), (Rows{{0x08, 0x59}, {0x0E, 0x81}, {0x10, 0x00}, {0x88, 0x0F}, {0x88, 0x2F}}));
  EXPECT_EQ(chip13_.Peek(0x88) & 0x20, 0x20);
}

TEST_P(Saa711xTest, PictureControlsFollowEachChipsCurve) {
  Attach(chip14_);
  Attach(chip13_);
  iosdk::CSaa7114 saa14(master_);
  iosdk::CSaa7113 saa13(master_);
  struct Case {
    uint8_t value, saa7114, saa7113;
  } contrast[] = {{0, 0, 0}, {127, 0x43, 0x46}, {128, 68, 71}, {255, 0x80, 0x80}};
  for (const Case& c : contrast) {
    saa14.SetContrast(c.value);
    saa13.SetContrast(c.value);
    EXPECT_EQ(chip14_.Peek(0x0B), c.saa7114) << int(c.value);
    EXPECT_EQ(chip13_.Peek(0x0B), c.saa7113) << int(c.value);
  }
  saa14.SetHue(0x00);
  saa13.SetHue(0x80);
  EXPECT_EQ(chip14_.Peek(0x0D), 0x80);
  EXPECT_EQ(chip13_.Peek(0x0D), 0x00);
  saa14.SetSaturation(0xFF);
  saa13.SetBrightness(0x12);
  EXPECT_EQ(chip14_.Peek(0x0C), 0x7F);
  EXPECT_EQ(chip13_.Peek(0x0A), 0x12);
}

TEST_P(Saa711xTest, InputsGenlockAndLock) {
  Attach(chip14_);
  Attach(chip13_);
  iosdk::CSaa7114 saa14(master_);
  iosdk::CSaa7113 saa13(master_);
  chip14_.Poke(0x02, 0xC5);
  chip14_.Poke(0x09, 0x01);
  saa14.SelectYcInput();
  EXPECT_EQ(chip14_.Peek(0x02), 0xC9);
  EXPECT_EQ(chip14_.Peek(0x09), 0x81);
  saa14.SelectCvbs2Input();
  EXPECT_EQ(chip14_.Peek(0x02), 0xC2);
  EXPECT_EQ(chip14_.Peek(0x09), 0x01);
  saa14.EnableGenlockOutput();
  saa13.EnableGenlockOutput();
  EXPECT_EQ(chip14_.Peek(0x13), 0x80);
  EXPECT_EQ(chip13_.Peek(0x11), 0x04);
  saa14.SetFastLockMode();
  EXPECT_EQ(chip14_.Peek(0x08), 0x18);
  saa14.SetVcrMode();
  EXPECT_EQ(chip14_.Peek(0x08), 0x08);

  chip13_.Poke(0x02, 0xC5);
  saa13.SetCvbsChannel(1);
  chip13_.ClearLog();
  saa13.SelectCvbsInput();
  EXPECT_TRUE(chip13_.Log().empty());
  saa13.SetCvbsChannel(3);
  saa13.SelectCvbsInput();
  EXPECT_EQ(chip13_.Peek(0x02), 0xC3);
  saa13.SetCvbsChannel(0);
  saa13.SelectCvbsInput();
  EXPECT_EQ(chip13_.Peek(0x02), 0xC0);

  source_.SetLocked(true);
  EXPECT_EQ(saa14.GetLockStatus(), 1u);
  EXPECT_EQ(saa13.GetLockStatus(), 1u);
  source_.SetLocked(false);
  EXPECT_EQ(saa14.GetLockStatus(), 0u);
  EXPECT_EQ(saa13.GetLockStatus(), 0u);
}

TEST_P(Saa711xTest, ResetGenlockPausesBetweenItsTwoWrites) {
  Attach(chip14_);
  iosdk::CSaa7114 saa14(master_);
  chip14_.Poke(0x0E, 0x81);
  const int64_t start = kernelsim::now();
  saa14.ResetGenlock();
  EXPECT_GE(kernelsim::now() - start, 10000);
  EXPECT_EQ(Written(chip14_), (Rows{{0x0E, 0x01}, {0x0E, 0x81}}));
}

TEST_P(Saa711xTest, RegisterTestsLeaveTheirRegistersAsBefore) {
  Attach(chip14_);
  Attach(chip13_);
  iosdk::CSaa7114 saa14(master_);
  iosdk::CSaa7113 saa13(master_);
  chip14_.Poke(0x18, 0x41);
  chip13_.Poke(0x05, 0x01);
  EXPECT_EQ(saa14.RegTest(), 1u);
  EXPECT_EQ(saa13.RegTest(), 1u);
  EXPECT_EQ(chip14_.Peek(0x18), 0x41);
  EXPECT_EQ(chip13_.Peek(0x05), 0x01);
  chip14_.StickBits(0x18, 0x01, 0x01);
  chip13_.StickBits(0x05, 0x01, 0x01);
  EXPECT_EQ(saa14.RegTest(), 0u);
  EXPECT_EQ(saa13.RegTest(), 0u);
  EXPECT_EQ(chip14_.Peek(0x18), 0x41);
  EXPECT_EQ(chip13_.Peek(0x05), 0x01);
}

BRIDGE_CHIP_PATH(Saa711xTest);

}  // namespace
