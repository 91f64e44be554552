// The CS4265 driver against the codec model of the 0x6000 row through IIC_Oper (both engines), and
// through CA7Iic on a Grabix row: the six-row table, register access and the self-tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "CardSim/Chips/Cs4265.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Chips/CCs4265.h"
#include "tests/IOApi/Chips/xilinx_chip_fixture.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

using cardsim::Cs4265;
using iosdk::CCs4265;
using Rows = std::vector<std::pair<uint8_t, uint8_t>>;

const Rows kInitial = {{0x02, 0x0F}, {0x03, 0x10}, {0x04, 0x10}, {0x05, 0x00}, {0x06, 0x00}, {0x02, 0x00}};

Rows Written(const Cs4265& chip) {
  Rows rows;
  for (const Cs4265::Write& w : chip.Writes()) rows.push_back({w.reg, w.value});
  return rows;
}

class Cs4265Test : public chiptest::XilinxChipTest {
 protected:
  Cs4265& Chip() { return *card_->Chip<Cs4265>(); }
};

TEST_P(Cs4265Test, EveryInitialWritesTheSixRowsAndPowersUp) {
  CCs4265 codec(iic_);
  EXPECT_TRUE(Chip().Silent());  // powered down until programmed
  codec.Initial();
  codec.Initial();
  Rows twice = kInitial;
  twice.insert(twice.end(), kInitial.begin(), kInitial.end());
  EXPECT_EQ(Written(Chip()), twice);
  EXPECT_EQ(Chip().Peek(0x02), 0x00);
  EXPECT_FALSE(Chip().Silent());
}

TEST_P(Cs4265Test, RegisterAccessSendsTheLowByte) {
  CCs4265 codec(iic_);
  Chip().Poke(0x00, 0xC4);
  uint32_t value = 0xFFFFFFFF;
  EXPECT_EQ(codec.ReadRegister(0x100, &value), 1u);
  EXPECT_EQ(value, 0xC4u);
  EXPECT_EQ(codec.WriteRegister(0x105, 0x1234), 1u);
  EXPECT_EQ(Chip().Peek(0x05), 0x34);
}

TEST_P(Cs4265Test, SelfTestsKeepThePowerRegister) {
  CCs4265 codec(iic_);
  codec.Initial();
  Chip().Poke(0x03, 0x10);
  EXPECT_EQ(codec.RegTest(), 1u);
  EXPECT_EQ(Chip().Peek(0x03), 0x10);
  iosdk::CString text;
  CCs4265::s_test_value = 0x101;  // only the low byte is written
  EXPECT_EQ(codec.RegLogTest(1, text), 1u);
  EXPECT_EQ(CCs4265::s_test_value, 0x102u);
  EXPECT_EQ(Chip().Peek(0x02), 0x00);  // audio stays on
  EXPECT_FALSE(Chip().Writes().empty());
  bool tested = false;
  for (const Cs4265::Write& w : Chip().Writes()) tested |= w.reg == 0x02 && w.value == 0x01;
  EXPECT_TRUE(tested);

  // The model refuses data bytes: a mismatch.
  Chip().NakDataAfter(0);
  EXPECT_EQ(codec.RegLogTest(0, text), 1u);
  EXPECT_EQ(CCs4265::s_test_value, 0x103u);
  EXPECT_EQ(codec.RegLogTest(1, text), 0u);
  EXPECT_EQ(CCs4265::s_test_value, 0x103u);
  EXPECT_EQ(codec.RegTest(), 0u);
  EXPECT_EQ(Chip().Peek(0x02), 0x00);
  EXPECT_EQ(Chip().Peek(0x03), 0x10);
}

XILINX_CHIP_ENGINES(Cs4265Test);

class Cs4265A7Test : public a7test::A7FpgaTest {};

TEST_F(Cs4265A7Test, ProgramsOverTheA7Master) {
  Open("grabix");
  Cs4265 chip;
  card_->I2c().Attach(&chip);
  auto* iic = new iosdk::CA7Iic(fpga_);
  auto* codec = new CCs4265(iic);
  codec->Initial();
  EXPECT_EQ(Written(chip), kInitial);
  uint32_t value = 0;
  EXPECT_EQ(codec->ReadRegister(0x04, &value), 1u);
  EXPECT_EQ(value, 0x10u);
  delete codec;
  delete iic;
  card_->I2c().Detach(&chip);
}

TEST(Cs4265NoBus, WritesNothingAndReadsZero) {
  CCs4265 codec(static_cast<iosdk::IIC_Oper*>(nullptr));
  uint32_t value = 0x55;
  EXPECT_EQ(codec.ReadRegister(0x02, &value), 1u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(codec.WriteRegister(0x02, 1), 1u);
}

}  // namespace
