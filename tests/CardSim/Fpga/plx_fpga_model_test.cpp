// The PCI-bridge FPGA model on its own: what it reads back after host writes, on a test clock.
#include <gtest/gtest.h>

#include "CardSim/Chips/Eeprom24c16.h"
#include "CardSim/Fpga/PlxFpgaModel.h"
#include "CardSim/Bus/I2cBus.h"

namespace {

using cardsim::PlxFpgaModel;

// Drives the model through its register interface and checks what reads return as time passes. The
// model takes its time from m_now through a lambda, so nothing finishes until a test moves m_now,
// which makes the last tick before a deadline testable. m_now is declared before m_model so that
// it is initialized before the model is built around it.
class PlxFpgaModelTest : public ::testing::Test {
 protected:
  int64_t m_now = 1000;
  PlxFpgaModel m_model{[this] { return m_now; }};
};

TEST_F(PlxFpgaModelTest, ControlLayoutFollowsTheSubsystem) {
  EXPECT_EQ(PlxFpgaModel::ForSubsystem(0x5456, 0x2000).control, (std::array<uint32_t, 4>{0x90, 0x10, 0x200, 0x300}));
  EXPECT_EQ(PlxFpgaModel::ForSubsystem(0x5456, 0x5000).control, (std::array<uint32_t, 4>{0x10, 0x90, 0x200, 0x300}));
  EXPECT_EQ(PlxFpgaModel::ForSubsystem(0x1234, 0x2000).control, (std::array<uint32_t, 4>{0x10, 0x90, 0x200, 0x300}));
}

TEST_F(PlxFpgaModelTest, RequestIsAcknowledgedAfterItsDelayAndDropsWithIt) {
  // With this layout control A is 0x90 and control B is 0x10, the reverse of the default that
  // m_model uses.
  PlxFpgaModel swapped{[this] { return m_now; }, PlxFpgaModel::ForSubsystem(0x5456, 0x2000)};
  swapped.Poke(0x94, 0x00000102);
  swapped.SetAckDelay(0x94, 500);
  swapped.Write(0x10, 1u << 5);  // control B of this card: video capture lock, channel 0
  EXPECT_EQ(swapped.Read(0x94), 0x00000102u);
  m_now += 499;
  EXPECT_EQ(swapped.Read(0x94) >> 29 & 1u, 0u);
  m_now += 1;
  // Bit 29 joins the poked value rather than replacing it: 0x00000102 | 0x20000000. It first shows
  // 500 ticks after the request, not at 499.
  EXPECT_EQ(swapped.Read(0x94), 0x20000102u);
  swapped.Write(0x10, 0);
  EXPECT_EQ(swapped.Read(0x94), 0x00000102u);
  swapped.Write(0x90, 1u << 5);  // control A: no request
  m_now += 1000;
  EXPECT_EQ(swapped.Read(0x94), 0x00000102u);
}

TEST_F(PlxFpgaModelTest, ByteEngineBusyForAByteTimeAndNakKeepsBitFifteen) {
  cardsim::I2cBus bus;
  cardsim::Eeprom24c16 eeprom;
  bus.Attach(&eeprom);
  m_model.AttachIicBus(0, &bus);
  m_model.Write(0x60, 0xA091);  // start, send 0xA0
  // Bit 9 is busy. Bit 15 also reads 1 while busy, so it means a missing acknowledge only once bit
  // 9 is 0: 0x8200 is running, 0x8000 ended without acknowledge, 0 ended with it.
  EXPECT_EQ(m_model.Read(0x60) & 0x8200u, 0x8200u);
  m_model.Write(0x60, 0x1111);  // ignored while busy
  m_now += 999;
  EXPECT_EQ(m_model.Read(0x60) & 0x8200u, 0x8200u);
  m_now += 1;
  EXPECT_EQ(m_model.Read(0x60) & 0x8200u, 0u) << "acknowledged";
  m_model.Write(0x60, 0xB091);  // nobody at 0xB0
  m_now += 1000;
  EXPECT_EQ(m_model.Read(0x60) & 0x8200u, 0x8000u) << "not acknowledged, not busy";
  m_model.Write(0x60, 0x0069);  // receive without a selected device: the bus reads high
  m_now += 1000;
  EXPECT_EQ(m_model.Read(0x60) >> 16 & 0xFFu, 0xFFu);
}

TEST_F(PlxFpgaModelTest, ControlBBitNineteenSelectsTheBus) {
  cardsim::I2cBus bus0, bus1;
  cardsim::Eeprom24c16 eeprom;
  bus1.Attach(&eeprom);
  m_model.AttachIicBus(0, &bus0);
  m_model.AttachIicBus(1, &bus1);
  // The EEPROM sits on bus 1 only, so the same command word fails on the initially selected bus 0
  // and is acknowledged after the switch.
  m_model.Write(0x60, 0xA091);
  m_now += 1000;
  EXPECT_EQ(m_model.Read(0x60) & 0x8000u, 0x8000u);
  m_model.Write(0x90, 1u << 19);
  EXPECT_EQ(m_model.SelectedIicBus(), 1u);
  m_model.Write(0x60, 0xA091);
  m_now += 1000;
  EXPECT_EQ(m_model.Read(0x60) & 0x8000u, 0u);
}

TEST_F(PlxFpgaModelTest, LineLatchAppliesOnTheFallingStrobe) {
  m_model.SetIicMaster(PlxFpgaModel::IicMaster::LineLatch);
  m_model.SetLatchDelay(50);
  m_model.Write(0x60, 0x0);  // drive data low, clock low: not applied yet
  EXPECT_TRUE(m_model.SdaLine());
  EXPECT_TRUE(m_model.SclLine());
  // Bit 3 is the strobe. The first write of 0 had no falling edge, as the strobe was not high
  // before; raising it here and dropping it next applies the lines.
  m_model.Write(0x60, 0x8);
  EXPECT_EQ(m_model.Read(0x60) & 0x20u, 0u);
  m_model.Write(0x60, 0x0);
  EXPECT_FALSE(m_model.SdaLine());
  EXPECT_FALSE(m_model.SclLine());
  EXPECT_EQ(m_model.Read(0x60) & 0x30u, 0u) << "data reads low, latch not yet done";
  m_now += 50;
  // Bit 5 reports the latch done, 50 ticks after the falling strobe; bit 4 is the data line.
  EXPECT_EQ(m_model.Read(0x60) & 0x20u, 0x20u);
}

TEST_F(PlxFpgaModelTest, AccessLogKeepsOrderTimeAndValues) {
  m_model.Write(0x24, 5);
  m_now += 7;
  m_model.Read(0x24);
  auto log = m_model.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].write);
  EXPECT_EQ(log[0].time, 1000);
  EXPECT_FALSE(log[1].write);
  EXPECT_EQ(log[1].time, 1007);
  EXPECT_EQ(log[1].value, 5u);
}

}  // namespace
