// The ADV7393 driver on its model at 0x56 on the 0x6400 row's I2C bus, through IIC_Oper: the
// sixteen mode writers, the output selectors, the encoder interface's mode operations and the
// self-test.
#include <gtest/gtest.h>

#include <vector>

#include "CardSim/Chips/Adv7393.h"
#include "IOApi/Bus/IIC_Oper.h"
#include "IOApi/Chips/CAdv7393.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"

namespace {

using Access = cardsim::I2cRegisterFile::Access;
using iosdk::CAdv7393;

class Adv7393Test : public xilinxtest::XilinxFpgaTest {
 protected:
  void SetUp() override {
    XilinxFpgaTest::SetUp();
    Open(0, "px6400");
    card_->I2c().Attach(&chip_);
    iic_ = new iosdk::IIC_Oper(fpga_, 0);
    enc_ = new CAdv7393(iic_);
  }
  void TearDown() override {
    delete enc_;
    delete iic_;
    if (card_) card_->I2c().Detach(&chip_);
    XilinxFpgaTest::TearDown();
  }
  cardsim::Adv7393 chip_;
  iosdk::IIC_Oper* iic_ = nullptr;
  CAdv7393* enc_ = nullptr;
};

std::vector<Access> Rows(std::initializer_list<std::pair<uint8_t, uint8_t>> rows) {
  std::vector<Access> out;
  for (auto [reg, value] : rows) out.push_back({true, reg, value});
  return out;
}

std::vector<Access> HdRows(uint8_t standard) {
  return Rows({{0x17, 0x02}, {0x00, 0x1C}, {0x01, 0x10}, {0x30, standard}, {0x31, 0x01}});
}

TEST_F(Adv7393Test, EveryWriterResetsFirstAndStepsTheStandard) {
  std::vector<Access> pal = Rows({{0x17, 0x02}, {0x00, 0x1C}, {0x01, 0x00}, {0x80, 0x11}, {0x82, 0xC3}, {0x8C, 0xCB},
                                  {0x8D, 0x8A}, {0x8E, 0x09}, {0x8F, 0x2A}});
  std::vector<Access> pal_variant = pal;
  pal_variant[4].value = 0xC1;
  using S = cardsim::EncoderStandard;
  struct Case {
    uint32_t (CAdv7393::*write)();
    std::vector<Access> rows;
    S standard;  // the output standard the chip then plays
  } cases[] = {
      {&CAdv7393::SetModeNtscTable, Rows({{0x17, 0x02}, {0x00, 0x1C}, {0x01, 0x00}, {0x80, 0x10}, {0x82, 0xCB}}),
       S::kNtsc},
      {&CAdv7393::SetModeNtscVariant, Rows({{0x17, 0x02}, {0x00, 0x1C}, {0x01, 0x00}, {0x80, 0x10}, {0x82, 0xC9}}),
       S::kNtsc},
      {&CAdv7393::SetModePalTable, pal, S::kPal},
      {&CAdv7393::SetModePalVariant, pal_variant, S::kPal},
      {&CAdv7393::SetMode720p60, HdRows(0x2C), S::k720p60},
      {&CAdv7393::SetMode720p50, HdRows(0x34), S::k720p50},
      {&CAdv7393::SetMode720p30, HdRows(0x3C), S::k720p30},
      {&CAdv7393::SetMode720p25, HdRows(0x44), S::k720p25},
      {&CAdv7393::SetMode720p24, HdRows(0x4C), S::k720p24},
      {&CAdv7393::SetModeSpare720, HdRows(0x54), S::kNone},
      {&CAdv7393::SetMode1080i60, HdRows(0x6C), S::k1080i60},
      {&CAdv7393::SetMode1080i50, HdRows(0x74), S::k1080i50},
      {&CAdv7393::SetMode1080p30, HdRows(0x7C), S::k1080p30},
      {&CAdv7393::SetMode1080p25, HdRows(0x84), S::k1080p25},
      {&CAdv7393::SetMode1080p24, HdRows(0x8C), S::k1080p24},
      {&CAdv7393::SetModeSpare1080, HdRows(0x94), S::kNone},
  };
  for (const Case& c : cases) {
    chip_.ClearLog();
    EXPECT_EQ((enc_->*c.write)(), 1u);
    EXPECT_EQ(chip_.Log(), c.rows) << &c - cases;
    EXPECT_EQ(chip_.OutputStandard(), c.standard) << &c - cases;
  }
}

TEST_F(Adv7393Test, OutputSelectorsRewriteTheOutputRegister) {
  enc_->SetModePalTable();
  EXPECT_EQ(chip_.Peek(0x82), 0xC3);
  EXPECT_EQ(enc_->SelectCompositeOutput(), 1u);
  EXPECT_EQ(chip_.Peek(0x82), 0xCB);
  EXPECT_EQ(enc_->SelectComponentOutput(), 1u);
  EXPECT_EQ(chip_.Peek(0x82), 0xC9);
}

TEST_F(Adv7393Test, EncoderInterfaceModesAndInitialWriteNothing) {
  iosdk::CVideoEncoderChip* encoder = enc_;
  card_->Registers().ClearLog();
  EXPECT_EQ(encoder->Initial(), 1u);
  EXPECT_EQ(encoder->SetModePal(), 1u);
  EXPECT_EQ(encoder->SetModeNtsc(), 1u);
  EXPECT_TRUE(chip_.Log().empty());
  EXPECT_TRUE(card_->Registers().Log().empty());
}

TEST_F(Adv7393Test, SelfTestRestoresItsRegister) {
  chip_.Poke(0x87, 0x20);
  EXPECT_EQ(enc_->RegTest(), 1u);
  EXPECT_EQ(chip_.Peek(0x87), 0x20);
  chip_.StickBits(0x87, 0x02, 0x00);  // 0xAA reads 0xA8
  EXPECT_EQ(enc_->RegTest(), 0u);
  EXPECT_EQ(chip_.Peek(0x87), 0x20);
}

}  // namespace
