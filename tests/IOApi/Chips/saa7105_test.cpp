// The SAA7105 driver on its model at 0x88 on the bridge card's bus (in the SAA7128's place),
// through the bit-banged master: the initialisation table, the mode field writes, outputs, sync and
// the self-test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardSim/Chips/Saa7105.h"
#include "CardSim/Chips/Saa7128.h"
#include "IOApi/Chips/CSaa7105.h"
#include "tests/IOApi/Chips/bridge_bus_fixture.h"

namespace {

using iosdk::CSaa7105;

class Saa7105Test : public chiptest::BridgeBusTest {
 protected:
  void SetUp() override {
    BridgeBusTest::SetUp();
    card_->I2c().Detach(card_->Chip<cardsim::Saa7128>());
    card_->I2c().Attach(&chip_);
    enc_ = new CSaa7105(master_);
  }
  void TearDown() override {
    delete enc_;
    card_->I2c().Detach(&chip_);
    BridgeBusTest::TearDown();
  }
  // Field writes {register, value after it}: a read, then a write.
  static std::vector<std::string> Fields(std::initializer_list<std::pair<uint8_t, uint8_t>> fields) {
    std::vector<std::string> out;
    for (auto [reg, value] : fields) {
      out.push_back(Read(0x88, reg));
      out.push_back(Write(0x88, reg, value));
    }
    return out;
  }

  cardsim::Saa7105 chip_;
  CSaa7105* enc_ = nullptr;
};

TEST_P(Saa7105Test, InitialWritesAscendingRowsWithTheTellingValues) {
  EXPECT_EQ(enc_->Initial(), 1u);
  const std::vector<cardsim::I2cRegisterFile::Access>& log = chip_.Log();
  ASSERT_EQ(log.size(), 123u);
  for (size_t i = 1; i < log.size(); i++) EXPECT_LT(log[i - 1].reg, log[i].reg);
  EXPECT_GE(log.front().reg, 0x01);
  const uint8_t tail[][2] = {{0xF8, 0xEB}, {0xF9, 0xFF}, {0xFA, 0x07}, {0xFB, 0xFF}, {0xFC, 0x03}, {0xFD, 0x93}};
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(log[117 + i].reg, tail[i][0]);
    EXPECT_EQ(log[117 + i].value, tail[i][1]);
  }
  const uint8_t telling[][2] = {{0x63, 0xCB}, {0x64, 0x8A}, {0x65, 0x09}, {0x66, 0x2A}, {0x61, 0x06}, {0x62, 0x33},
                                {0x5A, 0x88}, {0x2D, 0x72}, {0x3A, 0x1D}, {0x17, 0x1B}, {0x18, 0x1B}, {0x19, 0x1F}};
  for (auto [reg, value] : telling) EXPECT_EQ(chip_.Peek(reg), value) << std::hex << int(reg);
}

TEST_P(Saa7105Test, ModesMakeTwentyNineFieldWrites) {
  struct Case {
    uint32_t (CSaa7105::*set)();
    std::vector<std::string> fields;
    uint8_t partial[5];  // 0x28, 0x29, 0x61, 0x62, 0x99 from 0x00
  };
  // Every register holds 0xFF before, partial fields keeping the bits around them; then 0x00.
  const Case cases[] = {
      {&CSaa7105::SetModePal,
       Fields({{0x28, 0xE1}, {0x29, 0xDD}, {0x5B, 0x7D}, {0x5C, 0xAF}, {0x5D, 0x33}, {0x5E, 0x35}, {0x5F, 0x35},
               {0x61, 0xFE}, {0x61, 0xEE}, {0x62, 0xB3}, {0x63, 0xCB}, {0x64, 0x8A}, {0x65, 0x09}, {0x66, 0x2A},
               {0x70, 0x16}, {0x71, 0x92}, {0x72, 0x61}, {0x73, 0x42}, {0x76, 0x05}, {0x77, 0x16}, {0x78, 0x04},
               {0x79, 0x16}, {0x7B, 0x36}, {0x81, 0x73}, {0x82, 0x5A}, {0x83, 0x1B}, {0x91, 0xBE}, {0x98, 0xBF},
               {0x99, 0xF6}}),
       {0x21, 0x1D, 0x02, 0x33, 0x06}},
      {&CSaa7105::SetModeNtsc,
       Fields({{0x28, 0xD9}, {0x29, 0xDD}, {0x5B, 0x76}, {0x5C, 0xA5}, {0x5D, 0x3A}, {0x5E, 0x2E}, {0x5F, 0x2E},
               {0x61, 0xFD}, {0x61, 0xFD}, {0x62, 0xC3}, {0x63, 0x1F}, {0x64, 0x7C}, {0x65, 0xF0}, {0x66, 0x21},
               {0x70, 0x14}, {0x71, 0xA0}, {0x72, 0x61}, {0x73, 0x54}, {0x76, 0x06}, {0x77, 0x10}, {0x78, 0x05},
               {0x79, 0x10}, {0x7B, 0x02}, {0x81, 0x3B}, {0x82, 0xF6}, {0x83, 0x20}, {0x91, 0xC6}, {0x98, 0xB3},
               {0x99, 0xF6}}),
       {0x19, 0x1D, 0x11, 0x43, 0x06}},
  };
  for (const Case& c : cases) {
    for (uint32_t reg = 0; reg < 256; reg++) chip_.Poke(uint8_t(reg), 0xFF);
    model_->ClearLineLog();
    EXPECT_EQ((enc_->*c.set)(), 1u);
    EXPECT_EQ(Accesses(), c.fields);
    const cardsim::EncoderStandard standard =
        c.set == &CSaa7105::SetModePal ? cardsim::EncoderStandard::kPal : cardsim::EncoderStandard::kNtsc;
    EXPECT_EQ(chip_.OutputStandard(), standard);
    for (uint32_t reg = 0; reg < 256; reg++) chip_.Poke(uint8_t(reg), 0x00);
    (enc_->*c.set)();
    const uint8_t partial[] = {0x28, 0x29, 0x61, 0x62, 0x99};
    for (int i = 0; i < 5; i++) EXPECT_EQ(chip_.Peek(partial[i]), c.partial[i]) << std::hex << int(partial[i]);
    EXPECT_EQ(chip_.OutputStandard(), standard);
  }
}

TEST_P(Saa7105Test, OutputsSyncAndColourBars) {
  for (uint32_t reg = 0; reg < 256; reg++) chip_.Poke(uint8_t(reg), 0xFF);
  model_->ClearLineLog();
  EXPECT_EQ(enc_->SelectCvbsOutput(), 1u);
  EXPECT_EQ(Accesses(), Fields({{0x2D, 0xB0}, {0x17, 0x1B}, {0x18, 0x1B}, {0x19, 0x1F}}));
  model_->ClearLineLog();
  EXPECT_EQ(enc_->SelectYuvOutput(), 1u);
  EXPECT_EQ(Accesses(), Fields({{0x2D, 0x80}, {0x17, 0x1B}, {0x18, 0x1B}, {0x19, 0x1B}}));
  model_->ClearLineLog();
  EXPECT_EQ(enc_->SetInternalSync(), 1u);
  EXPECT_EQ(Accesses(), Fields({{0x62, 0x7F}}));  // the field sequence lock does nothing here
  EXPECT_EQ(enc_->EnableExternalLock(), 1u);
  EXPECT_EQ(chip_.Peek(0x62), 0xFF);
  model_->ClearLineLog();
  EXPECT_EQ(enc_->SetChromaPhase(0x42), 1u);
  EXPECT_EQ(Accesses(), (std::vector<std::string>{Write(0x88, 0x5A, 0x42)}));
  EXPECT_EQ(enc_->DisableColorBars(), 1u);
  EXPECT_EQ(chip_.Peek(0x3A), 0x7F);
  EXPECT_EQ(enc_->EnableColorBars(), 1u);
  EXPECT_EQ(chip_.Peek(0x3A), 0xFF);
  chip_.Poke(0x61, 0x06);
  EXPECT_EQ(enc_->Uninitial(), 1u);
  EXPECT_EQ(chip_.Peek(0x61), 0x46);
}

TEST_P(Saa7105Test, SelfTestRestoresItsRegister) {
  chip_.Poke(0x26, 0x3C);
  EXPECT_EQ(enc_->RegTest(), 1u);
  EXPECT_EQ(chip_.Peek(0x26), 0x3C);
  chip_.StickBits(0x26, 0x01, 0x00);  // 0x55 reads 0x54
  EXPECT_EQ(enc_->RegTest(), 0u);
  EXPECT_EQ(chip_.Peek(0x26), 0x3C);
  for (uint8_t address : AddressBytes()) ASSERT_TRUE(address == 0x88 || address == 0x89);
}

BRIDGE_BUS_SUITE(Saa7105Test);

}  // namespace
