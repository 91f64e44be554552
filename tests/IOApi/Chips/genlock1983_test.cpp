// The 1983 genlock clock driver against the chip model of the 0x6000 row through IIC_Oper (both
// engines), and through CA7Iic on a Grabix row: initialisation, reference presence, genlock state,
// the per-mode clock choice and the self-tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CardSim/Chips/Genlock1983.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Chips/CGenlock1983.h"
#include "tests/IOApi/Chips/xilinx_chip_fixture.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

using cardsim::Genlock1983;
using iosdk::CGenlock1983;
using Rows = std::vector<std::pair<uint8_t, uint8_t>>;

Rows Written(const cardsim::I2cRegisterFile& chip) {
  Rows rows;
  for (const auto& a : chip.Log())
    if (a.write) rows.push_back({a.reg, a.value});
  return rows;
}

class Genlock1983Test : public chiptest::XilinxChipTest {
 protected:
  Genlock1983& Chip() { return *card_->Chip<Genlock1983>(); }
};

TEST_P(Genlock1983Test, InitialLeavesGenlockOffThenEnableTurnsItOn) {
  CGenlock1983 clock(iic_);
  clock.Initial();
  EXPECT_EQ(Written(Chip()), (Rows{{0x05, 0x80}, {0x34, 0x30}, {0x05, 0x27}, {0x09, 0x12}, {0x11, 0x24},
                                   {0x1A, 0x03}, {0x0A, 0x0E}}));
  uint32_t state = 0x55;
  clock.GetGenlockState(&state);
  EXPECT_EQ(state, 0u);
  Chip().ClearLog();
  clock.EnableGenlockOutput();
  EXPECT_EQ(Written(Chip()), (Rows{{0x05, 0x2F}, {0x1A, 0x00}}));
  clock.GetGenlockState(&state);
  EXPECT_EQ(state, 1u);
  clock.DisableGenlockOutput();
  EXPECT_EQ(Chip().Peek(0x1A), 0x03);
  clock.GetGenlockState(&state);
  EXPECT_EQ(state, 0u);
  Chip().Poke(0x05, 0x80);
  clock.GetGenlockState(&state);
  EXPECT_EQ(state, 0xFFFFFFFFu);
}

TEST_P(Genlock1983Test, ReferencePresentOnEitherStatusBit) {
  CGenlock1983 clock(iic_);
  EXPECT_EQ(clock.IsSignalPresent(), 0u);  // no reference connected
  Chip().ConnectReference(true);
  EXPECT_EQ(clock.IsSignalPresent(), 1u);
  struct Case {
    uint8_t status;
    uint32_t present;
  } cases[] = {{0x01, 1}, {0x10, 1}, {0x11, 1}, {0x00, 0}, {0x0E, 0}};
  for (const Case& c : cases) {
    Chip().HoldStatus(c.status);
    EXPECT_EQ(clock.IsSignalPresent(), c.present) << int(c.status);
  }
}

// The chip locks to a reference only with genlock on and the reference's format programmed; the
// status shows the reference (bit 4) and the lock (bit 0).
TEST_P(Genlock1983Test, LocksOnlyWhenProgrammedForTheReferenceItIsGiven) {
  using Ref = Genlock1983::Reference;
  CGenlock1983 clock(iic_);
  clock.Initial();
  struct Program {
    const char* name;
    void (CGenlock1983::*mode)();
    Ref matches;
  } programs[] = {{"NTSC", &CGenlock1983::SetModeNtsc, Ref::k525},
                  {"PAL", &CGenlock1983::SetModePal, Ref::k625},
                  {"1080i50", &CGenlock1983::SetMode1080i50, Ref::k1080i50}};
  for (const Ref reference : {Ref::k525, Ref::k625, Ref::k1080i50}) {
    Chip().ConnectReference(reference);
    for (const Program& p : programs) {
      SCOPED_TRACE(std::string(p.name) + " for reference " + std::to_string(int(reference)));
      clock.DisableGenlockOutput();
      (clock.*p.mode)();
      EXPECT_FALSE(Chip().Locked()) << "genlock off";
      EXPECT_EQ(Chip().Peek(0x02) & 0x11, 0) << "the register file keeps no status";
      uint8_t status = 0;
      ASSERT_TRUE(iic_->Read(0xCF, 0x02, &status, 1));
      EXPECT_EQ(status & 0x11, 0x10);
      clock.EnableGenlockOutput();
      EXPECT_FALSE(Chip().Locked()) << "the lock mode change drops the format";
      (clock.*p.mode)();
      EXPECT_EQ(Chip().Locked(), p.matches == reference);
      ASSERT_TRUE(iic_->Read(0xCF, 0x02, &status, 1));
      EXPECT_EQ(status & 0x11, p.matches == reference ? 0x11 : 0x10);
      EXPECT_EQ(clock.IsSignalPresent(), 1u);
    }
  }
  // A 1080i60 change keeps the 1080i50 format: still locked to a 1080i50 reference.
  Chip().ConnectReference(Ref::k1080i50);
  clock.SetMode1080i50();
  clock.SetMode1080i60();
  EXPECT_TRUE(Chip().Locked());
  Chip().ConnectReference(Ref::kNone);
  EXPECT_FALSE(Chip().Locked());
  EXPECT_EQ(clock.IsSignalPresent(), 0u);
}

// Genlock on takes both registers: a lock mode other than 0x2F with the free-run select at 0, or
// the free-run select off 0 with the lock mode at 0x2F, leaves the chip unlocked to the reference
// whose format it was given; the status read over the bus shows the reference but no lock.
TEST_P(Genlock1983Test, LocksOnlyWithBothHalvesOfGenlockOn) {
  CGenlock1983 clock(iic_);
  clock.Initial();
  Chip().ConnectReference(Genlock1983::Reference::k625);
  struct Case {
    const char* name;
    uint8_t lockMode;
    uint8_t freeRun;
    bool locked;
  } cases[] = {{"genlock on", 0x2F, 0x00, true},
               {"lock mode off, free-run select on", 0x27, 0x00, false},
               {"lock mode reset, free-run select on", 0x80, 0x00, false},
               {"lock mode on, free-run select off", 0x2F, 0x03, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.EnableGenlockOutput();
    clock.SetModePal();
    uint8_t status = 0;
    ASSERT_TRUE(iic_->Read(0xCF, 0x02, &status, 1));
    ASSERT_EQ(status & 0x11, 0x11) << "locked before the change";
    // Each register written on its own, then the reference's format again.
    ASSERT_TRUE(iic_->Write(0xCE, 0x05, &c.lockMode, 1));
    ASSERT_TRUE(iic_->Write(0xCE, 0x1A, &c.freeRun, 1));
    clock.SetModePal();
    ASSERT_TRUE(iic_->Read(0xCF, 0x02, &status, 1));
    EXPECT_EQ(status & 0x11, c.locked ? 0x11 : 0x10);
  }
}

TEST_P(Genlock1983Test, VideoModesChooseTheClockAndReferenceFormat) {
  CGenlock1983 clock(iic_);
  struct Case {
    uint32_t mode;
    Rows rows;
  } cases[] = {
      {0, {{0x07, 0x00}, {0x09, 0x12}}}, {1, {{0x07, 0x01}, {0x09, 0x12}}}, {31, {{0x07, 0x16}, {0x09, 0x12}}},
      {42, {{0x09, 0x12}}},              {44, {{0x09, 0x12}}},              {34, {{0x09, 0x12}}},
      {43, {{0x09, 0x13}}},              {35, {{0x09, 0x13}}},              {9, {{0x09, 0x13}}},
      {10, {{0x09, 0x12}}},              {16, {{0x09, 0x13}}},              {32, {{0x09, 0x12}}},
      {33, {{0x09, 0x13}}},              {37, {{0x09, 0x13}}},              {2, {}},
      {120, {}},
  };
  for (const Case& c : cases) {
    Chip().ClearLog();
    EXPECT_EQ(clock.SetVideoMode(c.mode), 0u);
    EXPECT_EQ(Written(Chip()), c.rows) << "mode " << c.mode;
  }
  clock.SetVideoMode(31);
  clock.SetVideoMode(32);
  EXPECT_EQ(Chip().Peek(0x07), 0x16);
}

TEST_P(Genlock1983Test, NoFpgaMeansNoLockAnswerAndNoAccess) {
  CGenlock1983 clock(iic_);
  card_->Registers().ClearLog();
  Chip().ClearLog();
  EXPECT_EQ(clock.GetLockStatus(), 0u);
  EXPECT_EQ(clock.IsInputStable(), 0u);
  uint32_t mode = 0x77;
  EXPECT_EQ(clock.GetSdiVideoMode(&mode), 0u);
  EXPECT_EQ(mode, 0x77u);
  EXPECT_TRUE(card_->Registers().Log().empty());
  EXPECT_TRUE(Chip().Log().empty());
}

TEST_P(Genlock1983Test, SelfTestsLeaveTheirRegistersAsBefore) {
  CGenlock1983 clock(iic_);
  clock.Initial();
  const uint8_t regs[] = {0x0A, 0x19, 0x1D, 0x0C, 0x0E, 0x10, 0x30};
  for (uint8_t r : regs)
    if (r != 0x0A) Chip().Poke(r, static_cast<uint8_t>(r + 1));
  auto as_before = [&] {
    for (uint8_t r : regs) EXPECT_EQ(Chip().Peek(r), r == 0x0A ? 0x0E : r + 1) << "register " << int(r);
  };
  EXPECT_EQ(clock.RegTest(), 1u);
  as_before();
  iosdk::CString text;
  CGenlock1983::s_test_value = 0xFF;
  EXPECT_EQ(clock.RegLogTest(1, text), 1u);
  EXPECT_EQ(CGenlock1983::s_test_value, 0);  // wraps at 256
  as_before();
  Chip().StickBits(0x30, 0x01, 0x01);  // 0x31 reads as stored
  EXPECT_EQ(clock.RegTest(), 0u);
  EXPECT_EQ(clock.RegLogTest(1, text), 0u);
  EXPECT_EQ(CGenlock1983::s_test_value, 0);
  EXPECT_EQ(clock.RegLogTest(0, text), 1u);
  EXPECT_EQ(CGenlock1983::s_test_value, 1);
  as_before();
}

XILINX_CHIP_ENGINES(Genlock1983Test);

class Genlock1983A7Test : public a7test::A7FpgaTest {};

TEST_F(Genlock1983A7Test, RunsOverTheA7Master) {
  Open("grabix");
  Genlock1983 chip;
  card_->I2c().Attach(&chip);
  auto* iic = new iosdk::CA7Iic(fpga_);
  auto* clock = new CGenlock1983(iic);
  clock->Initial();
  EXPECT_EQ(chip.Peek(0x05), 0x27);
  EXPECT_EQ(chip.Peek(0x1A), 0x03);
  chip.ConnectReference(true);
  EXPECT_EQ(clock->IsSignalPresent(), 1u);
  EXPECT_EQ(clock->RegTest(), 1u);
  delete clock;
  delete iic;
  card_->I2c().Detach(&chip);
}

TEST(Genlock1983NoBus, TestsPassAtOnce) {
  CGenlock1983 clock(static_cast<iosdk::IIC_Oper*>(nullptr));
  EXPECT_EQ(clock.RegTest(), 1u);
  iosdk::CString text;
  const uint8_t value = CGenlock1983::s_test_value;
  EXPECT_EQ(clock.RegLogTest(1, text), 1u);
  EXPECT_EQ(CGenlock1983::s_test_value, uint8_t(value + 1));
}

}  // namespace
