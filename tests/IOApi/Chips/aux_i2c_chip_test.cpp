// The one-register device on bus 1 of a simulated PCI-bridge card, through the byte engine.
#include <gtest/gtest.h>

#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Bus/CDualIicBus.h"
#include "IOApi/Chips/CAuxI2cChip.h"
#include "tests/IOApi/Bus/fpga_fixture.h"

namespace {

using cardsim::PlxFpgaModel;
using iosdk::CAuxI2cChip;

class AuxI2cChip : public fpgatest::FpgaTest {
 protected:
  void SetUp() override {
    FpgaTest::SetUp();
    model_->SetIicMaster(PlxFpgaModel::IicMaster::ByteEngine);
    bus_ = new iosdk::CDualIicBus(fpga_, locks_);
    bus_->m_uiEngineSelector = 1;
    chip_ = new CAuxI2cChip(bus_);
  }
  void TearDown() override {
    delete chip_;
    delete bus_;
    FpgaTest::TearDown();
  }
  uint8_t Register0() { return card_->Bus1Device().Peek(0); }

  iosdk::CDualIicBus* bus_ = nullptr;
  CAuxI2cChip* chip_ = nullptr;
};

TEST_P(AuxI2cChip, NothingBeforeTheDeviceIsIdentified) {
  EXPECT_EQ(chip_->SetControl(0x40), 0u);
  EXPECT_EQ(chip_->m_ucControl, 0x01);
  EXPECT_EQ(chip_->SetControlBit7(), 0u);
  EXPECT_EQ(chip_->WriteControlBit0Clear(), 0u);
  EXPECT_EQ(Register0(), 0x81) << "nothing written";
  uint8_t shadow = 0;
  EXPECT_EQ(chip_->GetControl(&shadow), 1u);
  EXPECT_EQ(shadow, 0x01);
}

TEST_P(AuxI2cChip, IdentifiedDeviceTakesTheShadowBits) {
  uint32_t present = 0;
  ASSERT_EQ(chip_->Identify(&present), 1u);
  EXPECT_EQ(present, 16u);
  EXPECT_EQ(model_->SelectedIicBus(), 0u) << "back on bus 0";
  const struct {
    uint32_t (*op)(CAuxI2cChip*);
    uint32_t result;
    uint8_t written;
  } rows[] = {
      {[](CAuxI2cChip* c) { return c->SetControlBit3(2); }, 1, 0x09},
      {[](CAuxI2cChip* c) { return c->SetControlBit3(3); }, 0, 0x09},
      {[](CAuxI2cChip* c) { return c->SetControlBit1(); }, 1, 0x0B},
      {[](CAuxI2cChip* c) { return c->SetControlBit7(); }, 1, 0x8B},
      {[](CAuxI2cChip* c) { return c->WriteControlBit0Clear(); }, 1, 0x8A},
      {[](CAuxI2cChip* c) { return c->SetControlBit0(2); }, 1, 0x8A},  // only 1 sets bit 0
      {[](CAuxI2cChip* c) { return c->SetControlBit0(1); }, 1, 0x8B},
      {[](CAuxI2cChip* c) { return c->SetControlBit3(1); }, 1, 0x83},
      {[](CAuxI2cChip* c) { return c->ClearControlBit7(); }, 1, 0x03},
      {[](CAuxI2cChip* c) { return c->ClearControlBit1(); }, 1, 0x01},
      {[](CAuxI2cChip* c) { return c->SetControl(0x40); }, 1, 0x40},
  };
  int i = 0;
  for (auto& row : rows) {
    EXPECT_EQ(row.op(chip_), row.result) << i;
    EXPECT_EQ(Register0(), row.written) << i;
    ++i;
  }
  EXPECT_EQ(chip_->m_ucControl, 0x40);
}

TEST_P(AuxI2cChip, AbsentOrOtherDeviceIsNotPresent) {
  uint32_t present = 9;
  card_->Bus1Device().Poke(0, 0x80);
  EXPECT_EQ(chip_->Identify(&present), 1u);
  EXPECT_EQ(present, 0u);
  card_->Bus1Device().Poke(0, 0x81);
  chip_->Identify(&present);
  EXPECT_EQ(present, 16u);
  card_->Bus1Device().NakAddressAfter(0);
  EXPECT_EQ(chip_->Identify(&present), 1u);
  EXPECT_EQ(present, 0u);
  EXPECT_EQ(chip_->SetControl(0x40), 0u);
}

TEST(AuxI2cChipRow, TheRowOptionRemovesTheDevice) {
  cardsim::CardConfig config = cardsim::RowConfig(*cardsim::FindRow("0x5000"));
  EXPECT_TRUE(config.bus1_device);
  config.bus1_device = false;
  cardsim::Card without(config);
  auto with = cardsim::BuildCard("0x5000");
  for (cardsim::Card* card : {&without, with.get()}) {
    card->I2c1().Start();
    const bool acknowledged = card->I2c1().WriteByte(0x19);
    card->I2c1().Stop();
    EXPECT_EQ(acknowledged, card == with.get());
  }
  EXPECT_EQ(with->Bus1Device().Peek(0), 0x81);
}

INSTANTIATE_TEST_SUITE_P(Window, AuxI2cChip, ::testing::Values(fpgatest::Path::Window), fpgatest::PathName);

}  // namespace
