// The settings store's write-back cache, built by the test (no constructor builds one) and driven
// through the store over a 24C16 on a simulated bus.
#include <gtest/gtest.h>

#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Chips/Eeprom24c16.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Store/CRegShadowTable.h"
#include "tests/support/eeprom_bus_adapter.h"
#include "tests/support/kernel_fixture.h"

namespace {

using iosdk::CRegShadowTable;

class ShadowTable : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    eeprom_.Erase();
    bus_.Attach(&eeprom_);
    store_ = new iosdk::CBoardEeprom(&master_, 0xA0, 0xA1);
    EXPECT_EQ(store_->m_pShadowTable, nullptr);
    table_ = new CRegShadowTable(store_, 0);
    store_->m_pShadowTable = table_;
    store_->m_CacheEnabled = 1;
  }
  void TearDown() override {
    delete store_;
    KernelTest::TearDown();
  }
  size_t Transactions() const { return master_.driver.log.size(); }

  cardsim::I2cBus bus_;
  cardsim::Eeprom24c16 eeprom_;
  sdktest::TestA7Iic master_{bus_};
  iosdk::CBoardEeprom* store_ = nullptr;
  CRegShadowTable* table_ = nullptr;
};

TEST_F(ShadowTable, WritesWaitInTheTableUntilTheFlush) {
  const uint8_t bytes[2] = {0x12, 0x34};
  EXPECT_EQ(store_->WriteBytes(100, bytes, 2), 1u);
  EXPECT_EQ(Transactions(), 0u);
  EXPECT_EQ(table_->m_uiDirty, 1u);
  uint8_t back[2] = {};
  EXPECT_EQ(store_->ReadBytes(100, back, 2), 1u);
  EXPECT_EQ(back[1], 0x34);
  EXPECT_EQ(Transactions(), 0u);
  EXPECT_EQ(eeprom_.Peek(100), 0xFF);

  EXPECT_EQ(store_->FlushCache(), 1u);
  EXPECT_EQ(eeprom_.Peek(100), 0x12);
  EXPECT_EQ(eeprom_.Peek(101), 0x34);
  EXPECT_EQ(table_->m_uiDirty, 0u);
  EXPECT_EQ(store_->m_CacheEnabled, 1u);
  EXPECT_EQ(table_->m_Entries[100].valid, 1);  // still pending for a later flush
}

TEST_F(ShadowTable, FlushWritesEntriesAboveByte255) {
  const uint8_t byte = 0x5A;
  EXPECT_EQ(store_->WriteBytes(0x3F0, &byte, 1), 1u);
  EXPECT_EQ(store_->WriteBytes(2047, &byte, 1), 1u);
  uint8_t back = 0;
  EXPECT_EQ(store_->ReadBytes(0x3F0, &back, 1), 1u);
  EXPECT_EQ(back, 0x5A);
  store_->FlushCache();
  EXPECT_EQ(eeprom_.Peek(0x3F0), 0x5A);
  EXPECT_EQ(eeprom_.Peek(2047), 0x5A);
}

TEST_F(ShadowTable, FlushWithNothingPendingWritesNothing) {
  uint8_t back = 0;
  store_->ReadBytes(5, &back, 1);  // a clean entry
  const size_t before = Transactions();
  store_->FlushCache();
  EXPECT_EQ(Transactions(), before);
}

TEST_F(ShadowTable, DeviceReadsAreRecordedOnlyWhenEveryByteWasRead) {
  eeprom_.Poke(20, 7);
  uint8_t back[2] = {};
  EXPECT_EQ(store_->ReadBytes(20, back, 2), 1u);
  EXPECT_EQ(table_->Contains(20), 1u);
  EXPECT_EQ(table_->m_Entries[20].valid, 0);
  const size_t before = Transactions();
  EXPECT_EQ(store_->ReadBytes(20, back, 2), 1u);
  EXPECT_EQ(back[0], 7);
  EXPECT_EQ(Transactions(), before);

  bus_.Detach(&eeprom_);
  EXPECT_EQ(store_->ReadBytes(30, back, 2), 0u);
  EXPECT_EQ(table_->Contains(30), 0u);
}

TEST_F(ShadowTable, LimitsOfTheTable) {
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(store_->WriteBytes(10, five, 5), 0u);  // more than one entry holds
  EXPECT_EQ(table_->Contains(10), 0u);
  EXPECT_EQ(table_->Store(2048, five, 1), 0u);
  table_->StoreRaw(2048, five, 1);
  table_->StoreRaw(3, five, 5);
  EXPECT_EQ(table_->Contains(3), 0u);
  EXPECT_EQ(table_->Contains(2048), 0u);
  EXPECT_EQ(table_->m_uiDirty, 0u);
}

TEST_F(ShadowTable, FetchCopiesTheRequestedLength) {
  const uint8_t one = 9;
  EXPECT_EQ(table_->Store(40, &one, 1), 1u);
  uint8_t out[3] = {0xEE, 0xEE, 0xEE};
  EXPECT_EQ(table_->Fetch(40, out, 3), 1u);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[1], 0);  // what the entry's data holds
  EXPECT_EQ(table_->Fetch(41, out, 1), 0u);
}

TEST_F(ShadowTable, RawRecordTurnsAPendingEntryClean) {
  const uint8_t pending = 1;
  const uint8_t device = 2;
  table_->Store(50, &pending, 1);
  table_->StoreRaw(50, &device, 1);
  store_->FlushCache();
  EXPECT_EQ(eeprom_.Peek(50), 0xFF);
  EXPECT_EQ(Transactions(), 0u);
}

}  // namespace
