// The TVP5147 driver against the decoder model of the 0x5000 row through the bit-banged master:
// the initialisation table and its pause, lock, inputs, standards, genlock output, picture controls
// and the register test.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "CardSim/Chips/Tvp5147.h"
#include "IOApi/Chips/CTvp5147.h"
#include "tests/IOApi/Chips/bridge_chip_fixture.h"

namespace {

using cardsim::Tvp5147;
using Access = cardsim::I2cRegisterFile::Access;
using Rows = std::vector<std::pair<uint8_t, uint8_t>>;

class Tvp5147Test : public chiptest::BridgeChipTest {
 protected:
  void SetUp() override {
    BridgeChipTest::SetUp();
    chip_ = card_->Chip<Tvp5147>();
    ASSERT_NE(chip_, nullptr);
    chip_->SetSource(&source_);
  }
  Rows Written() const {
    Rows rows;
    for (const Tvp5147::Write& w : chip_->Writes()) rows.push_back({w.reg, w.value});
    return rows;
  }
  Tvp5147* chip_ = nullptr;
};

TEST_P(Tvp5147Test, InitialPausesAfterTheResetRows) {
  iosdk::CTvp5147 tvp(master_);
  tvp.Initial();
  const Rows rows = Written();
  ASSERT_EQ(rows.size(), 43u);
  const Rows head = {{0xE8, 0x02}, {0xE9, 0x00}, {0xEA, 0x80}, {0xE0, 0x01}};
  EXPECT_EQ(Rows(rows.begin(), rows.begin() + 4), head);
  EXPECT_EQ(rows[16], (std::pair<uint8_t, uint8_t>{0x03, 0x01}));
  EXPECT_EQ(rows[17], (std::pair<uint8_t, uint8_t>{0x03, 0x00}));
  EXPECT_EQ(rows[18], (std::pair<uint8_t, uint8_t>{0x00, 0x0C}));
  EXPECT_EQ(rows[34], (std::pair<uint8_t, uint8_t>{0x75, 0x16}));
  EXPECT_EQ(rows[42], (std::pair<uint8_t, uint8_t>{0xE0, 0x08}));
  const auto& w = chip_->Writes();
  EXPECT_GE(w[18].time - w[17].time, 10 * 10000);
}

TEST_P(Tvp5147Test, LockNeedsBothStatusBits) {
  iosdk::CTvp5147 tvp(master_);
  tvp.SelectCvbsInput();
  struct Case {
    bool locked;
    uint8_t stuck_mask, stuck_level;
    uint32_t lock;
  } cases[] = {{true, 0, 0, 1}, {false, 0, 0, 0}, {true, 0x04, 0x00, 0}, {false, 0x06, 0x02, 0}};
  for (const Case& c : cases) {
    source_.SetLocked(c.locked);
    chip_->StickBits(0x3A, c.stuck_mask, c.stuck_level);
    EXPECT_EQ(tvp.GetLockStatus(), c.lock);
  }
}

TEST_P(Tvp5147Test, InputsWriteTheSelectWholeThenTwoFields) {
  iosdk::CTvp5147 tvp(master_);
  chip_->Poke(0x07, 0x3F);
  chip_->Poke(0x0D, 0xF7);
  tvp.SelectYcInput();
  EXPECT_EQ(Written(), (Rows{{0x00, 0x55}, {0x07, 0xBF}, {0x0D, 0xFF}}));
  chip_->ClearWrites();
  tvp.SelectYuvInput();
  EXPECT_EQ(Written(), (Rows{{0x00, 0x96}, {0x07, 0xBF}, {0x0D, 0xFF}}));
  chip_->ClearWrites();
  tvp.SelectCvbsInput();
  EXPECT_EQ(Written(), (Rows{{0x00, 0x0C}, {0x07, 0x3F}, {0x0D, 0xF7}}));
}

// The board's input is composite: the decoder locks only while its input select names it, as
// the initialisation table leaves it.
TEST_P(Tvp5147Test, LocksOnlyOnTheInputItsSelectNames) {
  iosdk::CTvp5147 tvp(master_);
  source_.SetLocked(true);
  EXPECT_EQ(tvp.GetLockStatus(), 0u) << "power-on select";
  tvp.Initial();
  EXPECT_EQ(tvp.GetLockStatus(), 1u);
  struct Case {
    void (iosdk::CTvp5147::*select)();
    uint32_t lock;
  } cases[] = {{&iosdk::CTvp5147::SelectYcInput, 0},
               {&iosdk::CTvp5147::SelectCvbsInput, 1},
               {&iosdk::CTvp5147::SelectYuvInput, 0},
               {&iosdk::CTvp5147::SelectCvbsInput, 1}};
  for (const Case& c : cases) {
    (tvp.*c.select)();
    EXPECT_EQ(tvp.GetLockStatus(), c.lock) << int(chip_->Peek(0x00));
    EXPECT_EQ(chip_->Locked(), c.lock == 1);
  }
  source_.SetLocked(false);
  EXPECT_EQ(tvp.GetLockStatus(), 0u);
}

TEST_P(Tvp5147Test, StandardsGenlockFastLockAndPictureControls) {
  iosdk::CTvp5147 tvp(master_);
  tvp.SetModeNtsc();
  tvp.SetModePal();
  chip_->Poke(0x31, 0xF8);
  tvp.EnableGenlockOutput();
  EXPECT_EQ(chip_->Peek(0x31), 0xFD);
  tvp.DisableGenlockOutput();
  chip_->Poke(0x75, 0x06);
  tvp.SetFastLockMode();
  tvp.SetHue(0x00);
  tvp.SetContrast(0x11);
  tvp.SetBrightness(0x22);
  tvp.SetSaturation(0x33);
  EXPECT_EQ(Written(), (Rows{{0x1E, 0x02}, {0x1F, 0x00}, {0x1E, 0x70}, {0x1F, 0x02}, {0x31, 0xFD}, {0x31, 0xF8},
                             {0x75, 0x16}, {0x0C, 0x80}, {0x0A, 0x11}, {0x09, 0x22}, {0x0B, 0x33}}));
}

TEST_P(Tvp5147Test, RegisterTestRestoresItsRegister) {
  iosdk::CTvp5147 tvp(master_);
  chip_->Poke(0xE8, 0x61);
  EXPECT_EQ(tvp.RegTest(), 1u);
  EXPECT_EQ(chip_->Peek(0xE8), 0x61);
  chip_->StickBits(0xE8, 0x01, 0x01);
  EXPECT_EQ(tvp.RegTest(), 0u);
  EXPECT_EQ(chip_->Peek(0xE8), 0x61);
}

BRIDGE_CHIP_PATH(Tvp5147Test);

}  // namespace
