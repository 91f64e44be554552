// The ADV7341 driver on its model at 0x56/0x57: through IIC_Oper on the 0x6000 row's bus (byte and
// word engine) and through the A7 master on a Grabix row, the same tables and self-tests.
#include <gtest/gtest.h>

#include <vector>

#include "CardSim/Chips/Adv7341.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Bus/IIC_Oper.h"
#include "IOApi/Chips/CAdv7341.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"

namespace {

using Access = cardsim::I2cRegisterFile::Access;
using iosdk::CAdv7341;

std::vector<Access> Rows(std::initializer_list<std::pair<uint8_t, uint8_t>> rows) {
  std::vector<Access> out;
  for (auto [reg, value] : rows) out.push_back({true, reg, value});
  return out;
}

std::vector<Access> HdRows(uint8_t standard) {
  return Rows({{0x17, 0x02}, {0x00, 0x1C}, {0x01, 0x30}, {0x30, standard}, {0x31, 0x01}, {0x33, 0x6C}});
}

// Mode tables, output selection and the writes-nothing modes, the same on every master.
void CheckModes(CAdv7341& enc, cardsim::Adv7341& chip) {
  EXPECT_EQ(enc.Initial(), 1u);
  EXPECT_TRUE(chip.Log().empty());
  const auto pal = Rows({{0x17, 0x02}, {0x00, 0xFC}, {0x01, 0x00}, {0x80, 0x11}, {0x82, 0xC1}, {0x87, 0x20},
                         {0x88, 0x10}, {0x8C, 0xCB}, {0x8D, 0x8A}, {0x8E, 0x09}, {0x8F, 0x2A}});
  const auto ntsc = Rows({{0x17, 0x02}, {0x00, 0xFC}, {0x01, 0x00}, {0x80, 0x10}, {0x82, 0xC9}, {0x87, 0x20},
                          {0x88, 0x10}, {0x8C, 0x1F}, {0x8D, 0x7C}, {0x8E, 0xF0}, {0x8F, 0x21}});
  using S = cardsim::EncoderStandard;
  struct Case {
    uint32_t mode;
    std::vector<Access> rows;
    S standard;  // the output standard the chip then plays (a mode writing nothing keeps the last)
  } cases[] = {{0, ntsc, S::kNtsc},
               {1, pal, S::kPal},
               {9, {}, S::kPal},
               {10, HdRows(0x4C), S::k720p24},
               {11, HdRows(0x44), S::k720p25},
               {12, HdRows(0x3C), S::k720p30},
               {13, HdRows(0x3C), S::k720p30},
               {14, HdRows(0x34), S::k720p50},
               {15, HdRows(0x2C), S::k720p60},
               {16, HdRows(0x2C), S::k720p60},
               {30, HdRows(0x84), S::k1080p25},
               {31, HdRows(0x74), S::k1080i50},
               {32, HdRows(0x6C), S::k1080i60},
               {33, HdRows(0x6C), S::k1080i60},
               {34, HdRows(0x7C), S::k1080p30},
               {35, HdRows(0x7C), S::k1080p30},
               {36, HdRows(0x8C), S::k1080p24},
               {37, HdRows(0x8C), S::k1080p24},
               {42, {}, S::k1080p24},
               {44, {}, S::k1080p24}};
  for (const Case& c : cases) {
    chip.ClearLog();
    EXPECT_EQ(enc.SetVideoMode(c.mode), 1u) << c.mode;
    EXPECT_EQ(chip.Log(), c.rows) << c.mode;
    EXPECT_EQ(chip.OutputStandard(), c.standard) << c.mode;
  }
  struct Output {
    uint32_t (CAdv7341::*select)();
    uint8_t value;
  } outputs[] = {{&CAdv7341::SetModeNtsc, 0xC9},    {&CAdv7341::SetModePal, 0xC1},
                 {&CAdv7341::SelectYcOutput, 0xCB}, {&CAdv7341::SelectYuvOutput, 0xC9},
                 {&CAdv7341::SelectCvbsOutput, 0xCB}};
  for (const Output& o : outputs) {
    EXPECT_EQ((enc.*o.select)(), 1u);
    EXPECT_EQ(chip.Peek(0x82), o.value);
  }
}

// Both self-tests pass and fail with every tested register as it was.
void CheckSelfTests(CAdv7341& enc, cardsim::Adv7341& chip) {
  const uint8_t kLogged[] = {0xA0, 0xA1, 0x9C, 0x9D, 0x9E, 0x9F, 0x87};
  for (uint8_t reg : kLogged) chip.Poke(reg, uint8_t(reg ^ 0x5A));
  EXPECT_EQ(enc.RegTest(), 1u);
  iosdk::CString text;
  CAdv7341::s_test_value = 0x1C3;
  chip.ClearLog();
  EXPECT_EQ(enc.RegLogTest(1, text), 1u);
  EXPECT_EQ(CAdv7341::s_test_value, 0x1C4u);
  size_t patterns = 0;
  for (const Access& a : chip.Log()) patterns += a.write && a.value == 0xC3;
  EXPECT_EQ(patterns, 7u);
  for (uint8_t reg : kLogged) EXPECT_EQ(chip.Peek(reg), reg ^ 0x5A) << std::hex << int(reg);

  chip.StickBits(0x9D, 0x01, 0x01);  // held bit 0 set, patterns 0xAA and 0xC4 clear it
  chip.StickBits(0x87, 0x01, 0x01);
  EXPECT_EQ(enc.RegTest(), 0u);
  EXPECT_EQ(enc.RegLogTest(1, text), 0u);
  EXPECT_EQ(CAdv7341::s_test_value, 0x1C4u);  // not advanced by a stopped run
  EXPECT_EQ(enc.RegLogTest(0, text), 1u);
  EXPECT_EQ(CAdv7341::s_test_value, 0x1C5u);
  EXPECT_EQ(enc.m_PassCount, 0u);  // this encoder keeps no pass counter
  for (uint8_t reg : kLogged) EXPECT_EQ(chip.Peek(reg), reg ^ 0x5A) << std::hex << int(reg);
}

class Adv7341OverIicOper : public xilinxtest::XilinxFpgaTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    XilinxFpgaTest::SetUp();
    Open(GetParam());
    chip_ = card_->Chip<cardsim::Adv7341>();
    ASSERT_NE(chip_, nullptr);
    iic_ = new iosdk::IIC_Oper(fpga_, 0);
    enc_ = new CAdv7341(iic_);
  }
  void TearDown() override {
    delete enc_;
    delete iic_;
    XilinxFpgaTest::TearDown();
  }
  cardsim::Adv7341* chip_ = nullptr;
  iosdk::IIC_Oper* iic_ = nullptr;
  CAdv7341* enc_ = nullptr;
};

TEST_P(Adv7341OverIicOper, ModeTablesAndOutputs) { CheckModes(*enc_, *chip_); }
TEST_P(Adv7341OverIicOper, SelfTestsRestoreTheirRegisters) { CheckSelfTests(*enc_, *chip_); }

// The one-byte engine below FPGA 0x60300, the word engine from it.
INSTANTIATE_TEST_SUITE_P(Engines, Adv7341OverIicOper, ::testing::Values(0x602FFu, 0x60300u));

class Adv7341OverA7Iic : public a7test::A7FpgaTest {
 protected:
  void SetUp() override {
    A7FpgaTest::SetUp();
    Open("grabixsdi");
    card_->I2c().Attach(&chip_);
    iic_ = new iosdk::CA7Iic(fpga_);
    enc_ = new CAdv7341(iic_);
  }
  void TearDown() override {
    delete enc_;
    delete iic_;
    if (card_) card_->I2c().Detach(&chip_);
    A7FpgaTest::TearDown();
  }
  cardsim::Adv7341 chip_;
  iosdk::CA7Iic* iic_ = nullptr;
  CAdv7341* enc_ = nullptr;
};

TEST_F(Adv7341OverA7Iic, ModeTablesAndOutputs) { CheckModes(*enc_, chip_); }
TEST_F(Adv7341OverA7Iic, SelfTestsRestoreTheirRegisters) { CheckSelfTests(*enc_, chip_); }

}  // namespace
