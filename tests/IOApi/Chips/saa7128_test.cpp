// The SAA7128 driver on an SAA7128 model at 0x88 on the bridge card's bus (the board's own, at its
// alternate address, taken off the bus), through the bit-banged master:
// tables and field changes as the line decoder sees them, sync, outputs, the alternate address and
// the self-test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardSim/Chips/Saa7128.h"
#include "IOApi/Chips/CSaa7128.h"
#include "tests/IOApi/Chips/bridge_bus_fixture.h"

namespace {

using iosdk::CSaa7128;

class Saa7128Test : public chiptest::BridgeBusTest {
 protected:
  void SetUp() override {
    BridgeBusTest::SetUp();
    board_ = card_->Chip<cardsim::Saa7128>();
    ASSERT_NE(board_, nullptr);
    card_->I2c().Detach(board_);
    card_->I2c().Attach(&own_);
    chip_ = &own_;
    enc_ = new CSaa7128(master_);
  }
  void TearDown() override {
    delete enc_;
    if (board_) {
      card_->I2c().Detach(&own_);
      card_->I2c().Attach(board_);
    }
    BridgeBusTest::TearDown();
  }
  // Writes of {register, value} rows at 0x88.
  static std::vector<std::string> Rows(std::initializer_list<std::pair<uint8_t, uint8_t>> rows) {
    std::vector<std::string> out;
    for (auto [reg, value] : rows) out.push_back(Write(0x88, reg, value));
    return out;
  }
  // Field changes {register, value after the change}: one read, then one write.
  static std::vector<std::string> Fields(std::initializer_list<std::pair<uint8_t, uint8_t>> fields) {
    std::vector<std::string> out;
    for (auto [reg, value] : fields) {
      out.push_back(Read(0x88, reg));
      out.push_back(Write(0x88, reg, value));
    }
    return out;
  }

  cardsim::Saa7128 own_{0x88};
  cardsim::Saa7128* board_ = nullptr;
  cardsim::Saa7128* chip_ = nullptr;
  CSaa7128* enc_ = nullptr;
};

TEST_P(Saa7128Test, InitialWritesTheHundredAndFourRows) {
  struct Run {
    uint8_t first, last, value;
  } runs[] = {{0x01, 0x27, 0x00}, {0x28, 0x28, 0x21}, {0x29, 0x29, 0x1D}, {0x2A, 0x2C, 0x00}, {0x2D, 0x2D, 0x38},
              {0x2E, 0x37, 0x00}, {0x38, 0x39, 0x1A}, {0x3A, 0x3A, 0x1B}, {0x4E, 0x4E, 0x00}, {0x50, 0x50, 0x00},
              {0x54, 0x54, 0x0C}, {0x55, 0x59, 0x00}, {0x5A, 0x5A, 0x0F}, {0x5B, 0x5B, 0x7D}, {0x5C, 0x5C, 0xAF},
              {0x5D, 0x5D, 0x33}, {0x5E, 0x5F, 0x35}, {0x60, 0x60, 0x00}, {0x61, 0x61, 0x86}, {0x62, 0x62, 0x33},
              {0x63, 0x63, 0xCB}, {0x64, 0x64, 0x8A}, {0x65, 0x65, 0x09}, {0x66, 0x66, 0x2A}, {0x67, 0x6B, 0x00},
              {0x6C, 0x6C, 0x02}, {0x6D, 0x6D, 0x20}, {0x6E, 0x6E, 0xA0}, {0x6F, 0x6F, 0x14}, {0x70, 0x71, 0x49},
              {0x72, 0x72, 0x00}, {0x73, 0x73, 0x42}, {0x74, 0x74, 0x08}, {0x75, 0x75, 0x03}, {0x76, 0x76, 0x05},
              {0x77, 0x77, 0x16}, {0x78, 0x78, 0x04}, {0x79, 0x79, 0x16}, {0x7A, 0x7F, 0x00}};
  std::vector<std::string> expected;
  for (const Run& r : runs)
    for (uint32_t reg = r.first; reg <= r.last; reg++) expected.push_back(Write(0x88, uint8_t(reg), r.value));
  ASSERT_EQ(expected.size(), 104u);
  EXPECT_EQ(enc_->Initial(), 1u);
  EXPECT_EQ(Accesses(), expected);
  EXPECT_EQ(chip_->Peek(0x61), 0x86);
}

TEST_P(Saa7128Test, ModesWriteTheirTableThenEightFieldChanges) {
  struct Case {
    uint32_t (CSaa7128::*set)();
    std::vector<std::string> rows;
    std::vector<std::string> fields;
    uint8_t reg61;  // 0x61 from 0xA5
  };
  // Registers 0x28, 0x5D-0x5F and 0x62 hold 0xFF before: their fields replace the low bits.
  const Case cases[] = {
      {&CSaa7128::SetModePal,
       Rows({{0x5A, 0x0F}, {0x5B, 0x7D}, {0x5C, 0xAF}, {0x63, 0xCB}, {0x64, 0x8A}, {0x65, 0x09}, {0x66, 0x2A},
             {0x73, 0x42}, {0x76, 0x05}, {0x77, 0x16}, {0x78, 0x04}, {0x79, 0x16}}),
       Fields({{0x28, 0xE1}, {0x5D, 0xF3}, {0x5E, 0xF5}, {0x5F, 0xF5}, {0x61, 0xA5}, {0x61, 0xA7}, {0x61, 0xA6},
               {0x62, 0xB3}}),
       0xA6},
      {&CSaa7128::SetModeNtsc,
       Rows({{0x5A, 0x35}, {0x5B, 0x76}, {0x5C, 0xA5}, {0x63, 0x1F}, {0x64, 0x7C}, {0x65, 0xF0}, {0x66, 0x21},
             {0x73, 0x54}, {0x76, 0x06}, {0x77, 0x10}, {0x78, 0x05}, {0x79, 0x10}}),
       Fields({{0x28, 0xD9}, {0x5D, 0xFA}, {0x5E, 0xEE}, {0x5F, 0xEE}, {0x61, 0xB5}, {0x61, 0xB5}, {0x61, 0xB5},
               {0x62, 0xC2}}),
       0xB5},
  };
  for (const Case& c : cases) {
    for (uint8_t reg : {0x28, 0x5D, 0x5E, 0x5F, 0x62}) chip_->Poke(reg, 0xFF);
    chip_->Poke(0x61, 0xA5);
    model_->ClearLineLog();
    EXPECT_EQ((enc_->*c.set)(), 1u);
    std::vector<std::string> expected = c.rows;
    expected.insert(expected.end(), c.fields.begin(), c.fields.end());
    EXPECT_EQ(Accesses(), expected);
    EXPECT_EQ(chip_->Peek(0x61), c.reg61);
    EXPECT_EQ(chip_->OutputStandard(), c.set == &CSaa7128::SetModePal ? cardsim::EncoderStandard::kPal
                                                                        : cardsim::EncoderStandard::kNtsc);
  }
}

TEST_P(Saa7128Test, SyncChangesOnlyTheLockBits) {
  for (uint32_t reg = 0; reg < 256; reg++) chip_->Poke(uint8_t(reg), 0xFF);
  model_->ClearLineLog();
  EXPECT_EQ(enc_->SetExternalSync(0), 1u);
  EXPECT_TRUE(model_->LineTransactions().empty());
  EXPECT_EQ(enc_->SetInternalSync(), 1u);
  EXPECT_EQ(Accesses(), (std::vector<std::string>{Read(0x88, 0x62), Write(0x88, 0x62, 0x7F), Read(0x88, 0x5E),
                                                  Write(0x88, 0x5E, 0xBF)}));
  for (uint32_t reg = 0; reg < 256; reg++) {
    const uint8_t expected = reg == 0x62 ? 0x7F : reg == 0x5E ? 0xBF : 0xFF;
    EXPECT_EQ(chip_->Peek(uint8_t(reg)), expected) << std::hex << reg;
  }
  EXPECT_EQ(enc_->EnableExternalLock(), 1u);
  EXPECT_EQ(chip_->Peek(0x62), 0xFF);
  EXPECT_EQ(chip_->Peek(0x5E), 0xFF);
}

TEST_P(Saa7128Test, PhaseColourBarsAndOutputs) {
  enc_->Initial();
  EXPECT_EQ(enc_->SetChromaPhase(0xFF), 1u);
  EXPECT_EQ(chip_->Peek(0x5A), 0xFF);
  EXPECT_EQ(enc_->EnableColorBars(), 1u);
  EXPECT_EQ(chip_->Peek(0x3A), 0x9B);
  EXPECT_EQ(enc_->DisableColorBars(), 1u);
  EXPECT_EQ(chip_->Peek(0x3A), 0x1B);
  EXPECT_EQ(enc_->ConfigureInputPort(), 1u);
  EXPECT_EQ(chip_->Peek(0x3A), 0x1B);  // bit 3 already set by the table
  chip_->Poke(0x3A, 0x00);
  enc_->ConfigureInputPort();
  EXPECT_EQ(chip_->Peek(0x3A), 0x08);
  EXPECT_EQ(enc_->EnableDacOutputs(), 1u);
  EXPECT_EQ(chip_->Peek(0x61), 0x06);
  EXPECT_EQ(chip_->Peek(0x2D), 0x3F);
  EXPECT_EQ(enc_->Uninitial(), 1u);
  EXPECT_EQ(chip_->Peek(0x6E), 0xE0);
  EXPECT_EQ(chip_->Peek(0x61), 0x86);
  EXPECT_EQ(chip_->Peek(0x2D), 0x38);
}

// The single-bit operations change their bit and nothing else of the register.
TEST_P(Saa7128Test, PortBitsChangeOnlyTheirBit) {
  enc_->Initial();
  struct {
    const char* name;
    uint32_t (iosdk::CSaa7128::*op)();
    uint8_t reg, before, after;
  } cases[] = {
      {"0x2D bit 7 set", &iosdk::CSaa7128::SetOutputPortBit7, 0x2D, 0x38, 0xB8},
      {"0x2D bit 7 clear", &iosdk::CSaa7128::ClearOutputPortBit7, 0x2D, 0xFF, 0x7F},
      {"0x2D bit 6 set", &iosdk::CSaa7128::SetOutputPortBit6, 0x2D, 0x38, 0x78},
      {"0x2D bit 6 clear", &iosdk::CSaa7128::ClearOutputPortBit6, 0x2D, 0xFF, 0xBF},
      {"0x3A bit 3 clear", &iosdk::CSaa7128::ClearInputPortBit3, 0x3A, 0x1B, 0x13},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    chip_->Poke(c.reg, c.before);
    EXPECT_EQ((enc_->*c.op)(), 1u);
    EXPECT_EQ(chip_->Peek(c.reg), c.after);
  }
}

TEST_P(Saa7128Test, AlternateAddressMovesEveryAccess) {
  cardsim::Saa7128 second(0x8C);
  card_->I2c().Attach(&second);
  EXPECT_EQ(enc_->SetAlternateAddress(), 1u);
  model_->ClearLineLog();
  enc_->Initial();
  enc_->SetModeNtsc();
  enc_->SetInternalSync();
  enc_->EnableExternalLock();
  enc_->ConfigureInputPort();
  enc_->EnableDacOutputs();
  enc_->EnableColorBars();
  enc_->SetChromaPhase(0x10);
  EXPECT_EQ(enc_->RegTest(), 1u);
  enc_->Uninitial();
  for (uint8_t address : AddressBytes()) ASSERT_TRUE(address == 0x8C || address == 0x8D) << std::hex << int(address);
  EXPECT_TRUE(chip_->Log().empty());
  EXPECT_EQ(second.Peek(0x61) & 0x11, 0x11);  // NTSC
  EXPECT_EQ(second.Peek(0x6E) & 0x40, 0x40);
  card_->I2c().Detach(&second);
}

TEST_P(Saa7128Test, SelfTestRestoresItsRegister) {
  chip_->Poke(0x26, 0x12);
  EXPECT_EQ(enc_->RegTest(), 1u);
  EXPECT_EQ(chip_->Peek(0x26), 0x12);
  chip_->StickBits(0x26, 0x80, 0x00);  // 0xAA reads 0x2A
  model_->ClearLineLog();
  EXPECT_EQ(enc_->RegTest(), 0u);
  EXPECT_EQ(chip_->Peek(0x26), 0x12);
  EXPECT_EQ(Accesses(), (std::vector<std::string>{Read(0x88, 0x26), Write(0x88, 0x26, 0x55), Read(0x88, 0x26),
                                                  Write(0x88, 0x26, 0xAA), Read(0x88, 0x26), Write(0x88, 0x26, 0x12)}));
}

BRIDGE_BUS_SUITE(Saa7128Test);

}  // namespace
