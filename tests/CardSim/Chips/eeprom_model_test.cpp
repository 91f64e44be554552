#include <gtest/gtest.h>

#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Chips/Eeprom24c16.h"
#include "tests/support/eeprom_bus_adapter.h"

namespace {

class EepromModelTest : public ::testing::Test {
 protected:
  EepromModelTest() : eeprom([this] { return now; }, 50000) { bus.Attach(&eeprom); }

  int64_t now = 0;
  cardsim::Eeprom24c16 eeprom;
  cardsim::I2cBus bus;
  sdktest::BusDriver driver{bus};
};

TEST_F(EepromModelTest, StartsErased) {
  for (uint32_t a = 0; a < cardsim::Eeprom24c16::kSize; ++a) ASSERT_EQ(eeprom.Peek(a), 0xFF) << a;
  uint8_t b = 0;
  EXPECT_TRUE(driver.Read(0xA0, 17, &b, 1));
  EXPECT_EQ(b, 0xFF);
}

TEST_F(EepromModelTest, DeviceAddressBitsSelectTheBlock) {
  for (uint8_t block = 0; block < 8; ++block) {
    uint8_t v = static_cast<uint8_t>(0x10 + block);
    ASSERT_TRUE(driver.Write(static_cast<uint8_t>(0xA0 | block << 1), 0x33, &v, 1));
    now += 50000;
  }
  for (uint8_t block = 0; block < 8; ++block) {
    EXPECT_EQ(eeprom.Peek(block * 256u + 0x33), 0x10 + block);
    uint8_t b = 0;
    ASSERT_TRUE(driver.Read(static_cast<uint8_t>(0xA1 | block << 1), 0x33, &b, 1));
    EXPECT_EQ(b, 0x10 + block);
  }
}

TEST_F(EepromModelTest, OnlyTheEepromAddressesAreAcknowledged) {
  uint8_t v = 1;
  EXPECT_FALSE(driver.Write(0x90, 0, &v, 1));
  EXPECT_FALSE(driver.Write(0xB0, 0, &v, 1));
  EXPECT_EQ(bus.AddressNacks(), 2u);
  EXPECT_EQ(eeprom.WriteCycles(), 0u);
}

TEST_F(EepromModelTest, WriteCycleRefusesAccessUntilItEnds) {
  uint8_t v = 0x5A;
  ASSERT_TRUE(driver.Write(0xA0, 4, &v, 1));
  EXPECT_TRUE(eeprom.Busy());
  uint8_t w = 0x77;
  EXPECT_FALSE(driver.Write(0xA0, 5, &w, 1));
  uint8_t b = 0;
  EXPECT_FALSE(driver.Read(0xA0, 4, &b, 1));
  EXPECT_EQ(eeprom.BusyNacks(), 2u);
  EXPECT_EQ(eeprom.Peek(5), 0xFF);

  now += 49999;
  EXPECT_TRUE(eeprom.Busy());
  now += 1;
  EXPECT_FALSE(eeprom.Busy());
  EXPECT_TRUE(driver.Write(0xA0, 5, &w, 1));
  EXPECT_EQ(eeprom.Peek(4), 0x5A);
  EXPECT_EQ(eeprom.Peek(5), 0x77);
  EXPECT_EQ(eeprom.WriteCycles(), 2u);
}

TEST_F(EepromModelTest, PageWriteWrapsInsideSixteenBytes) {
  uint8_t data[4] = {1, 2, 3, 4};
  ASSERT_TRUE(driver.Write(0xA2, 0x0E, data, 4));  // block 1, bytes 14, 15, then 0, 1
  EXPECT_EQ(eeprom.Peek(256 + 14), 1);
  EXPECT_EQ(eeprom.Peek(256 + 15), 2);
  EXPECT_EQ(eeprom.Peek(256 + 0), 3);
  EXPECT_EQ(eeprom.Peek(256 + 1), 4);
  EXPECT_EQ(eeprom.Peek(256 + 16), 0xFF);
  EXPECT_EQ(eeprom.WriteCycles(), 1u);
}

TEST_F(EepromModelTest, SequentialReadCrossesBlocks) {
  eeprom.Poke(255, 0xAB);
  eeprom.Poke(256, 0xCD);
  uint8_t b[2] = {};
  ASSERT_TRUE(driver.Read(0xA0, 0xFF, b, 2));
  EXPECT_EQ(b[0], 0xAB);
  EXPECT_EQ(b[1], 0xCD);
}

TEST_F(EepromModelTest, AddressOnlyWriteStartsNoWriteCycle) {
  uint8_t b = 0;
  ASSERT_TRUE(driver.Read(0xA0, 0x20, &b, 1));  // dummy write of the word address, then read
  ASSERT_TRUE(driver.Write(0xA0, 0x21, nullptr, 0));
  EXPECT_EQ(eeprom.WriteCycles(), 0u);
  EXPECT_FALSE(eeprom.Busy());
}

TEST_F(EepromModelTest, EmptyBusReadsHigh) {
  cardsim::I2cBus empty;
  sdktest::BusDriver d{empty};
  uint8_t b = 0x12;
  EXPECT_FALSE(d.Read(0xA0, 0, &b, 1));
  EXPECT_EQ(b, 0x12);  // the failed transaction left the buffer alone
  empty.Start();
  EXPECT_EQ(empty.ReadByte(false), 0xFF);
  empty.Stop();
}

}  // namespace
