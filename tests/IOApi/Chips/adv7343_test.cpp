// The ADV7343 driver on its model on the bridge card's bus, through the bit-banged master (and the
// byte engine): mode tables, sync and subcarrier lock, colour bars, the second address pair and
// the self-test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardSim/Chips/Adv7343.h"
#include "IOApi/Bus/CDualIicBus.h"
#include "IOApi/Chips/CAdv7343.h"
#include "tests/IOApi/Chips/bridge_bus_fixture.h"

namespace {

using iosdk::CAdv7343;

class Adv7343Test : public chiptest::BridgeBusTest {
 protected:
  void SetUp() override {
    BridgeBusTest::SetUp();
    card_->I2c().Attach(&chip_);
    enc_ = new CAdv7343(master_);
  }
  void TearDown() override {
    delete enc_;
    card_->I2c().Detach(&chip_);
    BridgeBusTest::TearDown();
  }
  static std::vector<std::string> Rows(uint8_t device, std::initializer_list<std::pair<uint8_t, uint8_t>> rows) {
    std::vector<std::string> out;
    for (auto [reg, value] : rows) out.push_back(Write(device, reg, value));
    return out;
  }

  cardsim::Adv7343 chip_{0x54};
  CAdv7343* enc_ = nullptr;
};

TEST_P(Adv7343Test, ModeTables) {
  EXPECT_EQ(enc_->Initial(), 1u);
  EXPECT_TRUE(model_->LineTransactions().empty());
  EXPECT_EQ(enc_->SetModePal(), 1u);
  EXPECT_EQ(Accesses(), Rows(0x54, {{0x17, 0x02}, {0x00, 0xFC}, {0x01, 0x80}, {0x80, 0x11}, {0x82, 0xC3}, {0x87, 0x20},
                                    {0x8C, 0xCB}, {0x8D, 0x8A}, {0x8E, 0x09}, {0x8F, 0x2A}}));
  EXPECT_EQ(chip_.OutputStandard(), cardsim::EncoderStandard::kPal);
  model_->ClearLineLog();
  EXPECT_EQ(enc_->SetModeNtsc(), 1u);
  EXPECT_EQ(Accesses(), Rows(0x54, {{0x17, 0x02}, {0x00, 0xFC}, {0x01, 0x80}, {0x80, 0x10}, {0x82, 0xCB}, {0x87, 0x20},
                                    {0x8C, 0x1F}, {0x8D, 0x7C}, {0x8E, 0xF0}, {0x8F, 0x21}}));
  EXPECT_EQ(chip_.OutputStandard(), cardsim::EncoderStandard::kNtsc);
}

TEST_P(Adv7343Test, SyncWritesTheLockFieldThenTheSyncRegisters) {
  struct Case {
    bool external;
    uint32_t mode;
    uint8_t lock_field;  // 0x84 after the field write, from 0xF9
    uint8_t timing;      // 0x90
    uint8_t reg84;       // 0x84 at the end
  } cases[] = {{true, 0, 0xFF, 0x74, 0x06}, {true, 1, 0xFB, 0x74, 0x06}, {false, 0, 0xF9, 0x00, 0x00}};
  for (const Case& c : cases) {
    chip_.Poke(0x84, 0xF9);
    model_->ClearLineLog();
    EXPECT_EQ(c.external ? enc_->SetExternalSync(c.mode) : enc_->SetInternalSync(), 1u);
    EXPECT_EQ(Accesses(), (std::vector<std::string>{Read(0x54, 0x84), Write(0x54, 0x84, c.lock_field),
                                                    Write(0x54, 0x90, c.timing), Write(0x54, 0x9C, 0x00),
                                                    Write(0x54, 0x84, c.reg84)}));
    EXPECT_EQ(AddressBytes()[1], 0x55);  // the read phase at the read address
    EXPECT_EQ(chip_.Peek(0x84), c.reg84);
  }
}

TEST_P(Adv7343Test, ColourBarsPowerDownAndExtras) {
  chip_.Poke(0x84, 0x06);
  EXPECT_EQ(enc_->EnableColorBars(), 1u);
  EXPECT_EQ(chip_.Peek(0x84), 0x46);
  EXPECT_EQ(enc_->DisableColorBars(), 1u);
  EXPECT_EQ(chip_.Peek(0x84), 0x06);
  EXPECT_EQ(enc_->Uninitial(), 1u);
  EXPECT_EQ(chip_.Peek(0x83), 0x08);
  model_->ClearLineLog();
  EXPECT_EQ(enc_->ReservedOp1() & enc_->ReservedOp2() & enc_->ReservedOp3() & enc_->ReservedOp4() &
                enc_->ReservedOp5(),
            1u);
  EXPECT_TRUE(model_->LineTransactions().empty());
}

TEST_P(Adv7343Test, SecondAddressPairMovesEveryAccess) {
  cardsim::Adv7343 later(0x56);
  card_->I2c().Attach(&later);
  CAdv7343 enc(master_, 0x56, 0x57);
  model_->ClearLineLog();
  enc.SetModeNtsc();
  enc.SetExternalSync(0);
  enc.SetInternalSync();
  enc.EnableColorBars();
  EXPECT_EQ(enc.RegTest(), 1u);
  enc.Uninitial();
  for (uint8_t address : AddressBytes()) ASSERT_TRUE(address == 0x56 || address == 0x57) << std::hex << int(address);
  EXPECT_TRUE(chip_.Log().empty());
  EXPECT_EQ(later.Peek(0x80), 0x10);
  card_->I2c().Detach(&later);
}

TEST_P(Adv7343Test, SelfTestRestoresTheSyncRegister) {
  chip_.Poke(0x84, 0x06);
  EXPECT_EQ(enc_->RegTest(), 1u);
  EXPECT_EQ(chip_.Peek(0x84), 0x06);
  chip_.StickBits(0x84, 0x01, 0x00);  // 0x55 reads 0x54
  EXPECT_EQ(enc_->RegTest(), 0u);
  EXPECT_EQ(chip_.Peek(0x84), 0x06);
}

TEST_P(Adv7343Test, ByteEngineCarriesTheSameTable) {
  model_->SetIicMaster(cardsim::PlxFpgaModel::IicMaster::ByteEngine);
  iosdk::CDualIicBus bus(fpga_, locks_);
  bus.m_uiEngineSelector = 1;
  CAdv7343 enc(&bus);
  EXPECT_EQ(enc.SetModePal(), 1u);
  EXPECT_EQ(chip_.Log().size(), 10u);
  EXPECT_EQ(chip_.Peek(0x82), 0xC3);
  EXPECT_EQ(enc.SetExternalSync(0), 1u);
  EXPECT_EQ(chip_.Peek(0x84), 0x06);
  EXPECT_TRUE(model_->LineTransactions().empty());
}

BRIDGE_BUS_SUITE(Adv7343Test);

}  // namespace
