// The PCI-bridge FPGA model on its own: what it reads back after host writes, on a test clock.
#include <gtest/gtest.h>

#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Chips/Eeprom24c16.h"
#include "CardSim/Families/Plx/PlxFpgaModel.h"

namespace {

using cardsim::PlxFpgaModel;

class PlxFpgaModelTest : public ::testing::Test {
 protected:
  int64_t now_ = 1000;
  cardsim::RegisterFile registers_;
  PlxFpgaModel model_{registers_, [this] { return now_; }};
};

TEST_F(PlxFpgaModelTest, ControlLayoutFollowsTheSubsystem) {
  EXPECT_EQ(PlxFpgaModel::ForSubsystem(0x5456, 0x2000).control, (std::array<uint32_t, 4>{0x90, 0x10, 0x200, 0x300}));
  EXPECT_EQ(PlxFpgaModel::ForSubsystem(0x5456, 0x5000).control, (std::array<uint32_t, 4>{0x10, 0x90, 0x200, 0x300}));
  EXPECT_EQ(PlxFpgaModel::ForSubsystem(0x1234, 0x2000).control, (std::array<uint32_t, 4>{0x10, 0x90, 0x200, 0x300}));
}

TEST_F(PlxFpgaModelTest, RequestIsAcknowledgedAfterItsDelayAndDropsWithIt) {
  cardsim::RegisterFile registers;
  PlxFpgaModel swapped{registers, [this] { return now_; }, PlxFpgaModel::ForSubsystem(0x5456, 0x2000)};
  swapped.Poke(0x94, 0x00000102);
  swapped.SetAckDelay(0x94, 500);
  swapped.Write(0x10, 1u << 5);  // control B of this card: video capture lock, channel 0
  EXPECT_EQ(swapped.Read(0x94), 0x00000102u);
  now_ += 499;
  EXPECT_EQ(swapped.Read(0x94) >> 29 & 1u, 0u);
  now_ += 1;
  EXPECT_EQ(swapped.Read(0x94), 0x20000102u);
  swapped.Write(0x10, 0);
  EXPECT_EQ(swapped.Read(0x94), 0x00000102u);
  swapped.Write(0x90, 1u << 5);  // control A: no request
  now_ += 1000;
  EXPECT_EQ(swapped.Read(0x94), 0x00000102u);
}

TEST_F(PlxFpgaModelTest, ByteEngineBusyForAByteTimeAndNakKeepsBitFifteen) {
  cardsim::I2cBus bus;
  cardsim::Eeprom24c16 eeprom;
  bus.Attach(&eeprom);
  model_.AttachIicBus(0, &bus);
  model_.Write(0x60, 0xA091);  // start, send 0xA0
  EXPECT_EQ(model_.Read(0x60) & 0x8200u, 0x8200u);
  model_.Write(0x60, 0x1111);  // ignored while busy
  now_ += 999;
  EXPECT_EQ(model_.Read(0x60) & 0x8200u, 0x8200u);
  now_ += 1;
  EXPECT_EQ(model_.Read(0x60) & 0x8200u, 0u) << "acknowledged";
  model_.Write(0x60, 0xB091);  // nobody at 0xB0
  now_ += 1000;
  EXPECT_EQ(model_.Read(0x60) & 0x8200u, 0x8000u) << "not acknowledged, not busy";
  model_.Write(0x60, 0x0069);  // receive without a selected device: the bus reads high
  now_ += 1000;
  EXPECT_EQ(model_.Read(0x60) >> 16 & 0xFFu, 0xFFu);
}

TEST_F(PlxFpgaModelTest, ControlBBitNineteenSelectsTheBus) {
  cardsim::I2cBus bus0, bus1;
  cardsim::Eeprom24c16 eeprom;
  bus1.Attach(&eeprom);
  model_.AttachIicBus(0, &bus0);
  model_.AttachIicBus(1, &bus1);
  model_.Write(0x60, 0xA091);
  now_ += 1000;
  EXPECT_EQ(model_.Read(0x60) & 0x8000u, 0x8000u);
  model_.Write(0x90, 1u << 19);
  EXPECT_EQ(model_.SelectedIicBus(), 1u);
  model_.Write(0x60, 0xA091);
  now_ += 1000;
  EXPECT_EQ(model_.Read(0x60) & 0x8000u, 0u);
}

TEST_F(PlxFpgaModelTest, LineLatchAppliesOnTheFallingStrobe) {
  model_.SetIicMaster(PlxFpgaModel::IicMaster::LineLatch);
  model_.SetLatchDelay(50);
  model_.Write(0x60, 0x0);  // drive data low, clock low: not applied yet
  EXPECT_TRUE(model_.SdaLine());
  EXPECT_TRUE(model_.SclLine());
  model_.Write(0x60, 0x8);
  EXPECT_EQ(model_.Read(0x60) & 0x20u, 0u);
  model_.Write(0x60, 0x0);
  EXPECT_FALSE(model_.SdaLine());
  EXPECT_FALSE(model_.SclLine());
  EXPECT_EQ(model_.Read(0x60) & 0x30u, 0u) << "data reads low, latch not yet done";
  now_ += 50;
  EXPECT_EQ(model_.Read(0x60) & 0x20u, 0x20u);
}

TEST_F(PlxFpgaModelTest, AccessLogKeepsOrderTimeAndValues) {
  model_.Write(0x24, 5);
  now_ += 7;
  model_.Read(0x24);
  auto log = model_.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].write);
  EXPECT_EQ(log[0].time, 1000);
  EXPECT_FALSE(log[1].write);
  EXPECT_EQ(log[1].time, 1007);
  EXPECT_EQ(log[1].value, 5u);
}

}  // namespace
