// The bit-banged master, the byte-engine accessor, the dual bus and the device accessor on a
// simulated PCI-bridge card: the line interface of register 0x60 feeds the card's line decoder,
// the byte engine drives the bus control B bit 19 selects. A register-file device sits at 0x40 on
// bus 0, the card's own one at 0x18 on bus 1.
#include <gtest/gtest.h>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Bus/CDualIicBus.h"
#include "IOApi/Bus/CI2cDevice.h"
#include "tests/IOApi/Bus/fpga_fixture.h"

namespace {

using cardsim::I2cLineDecoder;
using cardsim::PlxFpgaModel;
using Byte = I2cLineDecoder::Byte;

// Fixture for the tests below: each starts with the register-file device attached to bus 0 and the
// card model listening to the line latch. A test that wants the byte engine switches the model
// itself, and sets the selector as well when it goes through the dual bus.
class DualBus : public fpgatest::FpgaTest {
 protected:
  void SetUp() override {
    FpgaTest::SetUp();
    card_->I2c().Attach(&slave_);
    model_->SetIicMaster(PlxFpgaModel::IicMaster::LineLatch);
  }
  void TearDown() override {
    // Detached before the base class tears down, because that destroys the card whose bus holds a
    // reference to the device.
    card_->I2c().Detach(&slave_);
    FpgaTest::TearDown();
  }
  // Expects exactly one logged transaction. An empty log gives a default transaction, since back()
  // on an empty vector is undefined; the test then fails on its expectations and does not crash.
  I2cLineDecoder::Transaction OnlyTransaction() {
    auto all = model_->LineTransactions();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? I2cLineDecoder::Transaction{} : all.back();
  }

  cardsim::I2cRegisterFile slave_{0x40};
};

// Nothing answers at 0x52, so the third field of each byte, the acknowledge, is false. The master
// reports 0 but still clocks out the register number and both data bytes and ends with a stop,
// which leaves the bus idle for the next transfer.
TEST_P(DualBus, NakedWriteStillSendsEveryByteAndTheStop) {
  iosdk::CI2cAdapter master(fpga_);
  const uint8_t data[2] = {0x11, 0x22};
  EXPECT_EQ(master.WriteRegisters(0x52, 0x05, data, 2), 0u);
  const auto t = OnlyTransaction();
  EXPECT_EQ(t.bytes, (std::vector<Byte>{{0x52, false, false}, {0x05, false, false}, {0x11, false, false},
                                         {0x22, false, false}}));
  EXPECT_TRUE(t.stopped);
  EXPECT_EQ(model_->LineErrors(), std::vector<std::string>{});
}

// The read sends the write address and register number, then a repeated start with 0x41, hence two
// starts in one transaction. In the byte list the second field marks bytes sent by the device. The
// master withholds the acknowledge on 0xFF, the last byte, so that the device releases the data
// line before the stop.
TEST_P(DualBus, ReadAcknowledgesEveryByteButTheLast) {
  iosdk::CI2cAdapter master(fpga_);
  const uint8_t data[3] = {0xA1, 0x5B, 0xFF};
  EXPECT_EQ(master.WriteRegisters(0x40, 0x10, data, 3), 1u);
  EXPECT_EQ(slave_.Peek(0x11), 0x5B);
  model_->ClearLineLog();
  uint8_t back[3] = {};
  EXPECT_EQ(master.ReadRegisters(0x41, 0x10, back, 3), 1u);
  EXPECT_EQ(back[0], 0xA1);
  EXPECT_EQ(back[1], 0x5B);
  EXPECT_EQ(back[2], 0xFF);
  const auto t = OnlyTransaction();
  EXPECT_EQ(t.starts, 2u);
  EXPECT_EQ(t.bytes, (std::vector<Byte>{{0x40, false, true},
                                         {0x10, false, true},
                                         {0x41, false, true},
                                         {0xA1, true, true},
                                         {0x5B, true, true},
                                         {0xFF, true, false}}));
  EXPECT_TRUE(t.stopped);
  EXPECT_EQ(model_->LineErrors(), std::vector<std::string>{});
}

TEST_P(DualBus, ReadOfNothingMakesNoTransfer) {
  iosdk::CI2cAdapter master(fpga_);
  uint8_t guard = 0x77;
  EXPECT_EQ(master.ReadRegisters(0x41, 0, &guard, 0), 1u);
  EXPECT_EQ(guard, 0x77);
  EXPECT_TRUE(model_->LineTransactions().empty());
}

TEST_P(DualBus, FieldUpdateChangesOnlyItsBits) {
  iosdk::CI2cAdapter master(fpga_);
  slave_.Poke(3, 0x81);
  uint8_t value = 0xFE;  // low three bits: 6
  // The field is three bits wide at bit 4. The low bits of 0xFE are 6, shifted to 0x60; bits 4 to
  // 6 of 0x81 are already clear, so the register becomes 0x81 | 0x60 = 0xE1. The upper bits of the
  // value must not leak into the register.
  EXPECT_EQ(master.UpdateRegisterField(0x40, 0x41, 3, &value, 4, 3), 1u);
  EXPECT_EQ(slave_.Peek(3), 0xE1);
}

TEST_P(DualBus, ShadowedTransfersKeepTheCopyInside256Bytes) {
  iosdk::CI2cAdapter master(fpga_);
  uint8_t shadow[256] = {};
  const uint8_t data[2] = {5, 6};
  // Two bytes from register 0xFF: the second index wraps to 0x00, in the shadow as on the device,
  // so the copy never runs past its 256 bytes.
  EXPECT_EQ(master.WriteRegistersShadowed(0x40, 0xFF, data, 2, shadow), 1u);
  EXPECT_EQ(shadow[0xFF], 5);
  EXPECT_EQ(shadow[0x00], 6);
  EXPECT_EQ(slave_.Peek(0x00), 6);
  model_->ClearLineLog();
  uint8_t back[2] = {};
  // The result 2 goes with a read answered from the shadow; the empty log confirms that the bus
  // was not used.
  EXPECT_EQ(master.ReadShadowRegisters(0x41, 0xFF, back, 2, shadow), 2u);
  EXPECT_EQ(back[1], 6);
  EXPECT_TRUE(model_->LineTransactions().empty());
  uint8_t value = 1;
  // The old value 5 comes from the shadow, so no bus read is needed. Setting bit 7 gives 0x85,
  // which goes to both the device and the shadow.
  EXPECT_EQ(master.UpdateShadowedField(0x40, 0x41, 0xFF, &value, 7, 1, shadow), 1u);
  EXPECT_EQ(shadow[0xFF], 0x85);
  EXPECT_EQ(slave_.Peek(0xFF), 0x85);
  EXPECT_EQ(model_->LineTransactions().size(), 1u);  // the write only
}

// With the selector left alone the bus object uses the line master, with 1 the byte engine. The
// model is switched separately and has to match. The final read returns 0x3C from the line master
// and 0x4D from the engine, so both reach the same device.
TEST_P(DualBus, SelectorPicksTheMaster) {
  iosdk::CDualIicBus bus(fpga_, locks_);
  const uint8_t byte = 0x3C;
  EXPECT_EQ(bus.WriteRegisters(0x40, 1, &byte, 1), 1u);
  EXPECT_EQ(model_->LineTransactions().size(), 1u);

  model_->ClearLineLog();
  model_->SetIicMaster(PlxFpgaModel::IicMaster::ByteEngine);
  bus.m_uiEngineSelector = 1;
  const uint8_t other = 0x4D;
  EXPECT_EQ(bus.WriteRegisters(0x40, 2, &other, 1), 1u);
  uint8_t back[2] = {};
  EXPECT_EQ(bus.ReadRegisters(0x41, 1, back, 2), 1u);
  EXPECT_EQ(back[0], 0x3C);
  EXPECT_EQ(back[1], 0x4D);
  EXPECT_TRUE(model_->LineTransactions().empty());
}

TEST_P(DualBus, TransfersRunWithoutTheLockSetsMutexes) {
  iosdk::CMutex* first = locks_->IicMasterMutex0;
  iosdk::CMutex* second = locks_->IicMasterMutex1;
  locks_->IicMasterMutex0 = nullptr;
  locks_->IicMasterMutex1 = nullptr;
  iosdk::CDualIicBus bus(fpga_, locks_);
  const uint8_t byte = 9;
  EXPECT_EQ(bus.WriteRegisters(0x40, 0, &byte, 1), 1u);
  uint8_t value = 3;
  // Register 0 holds 9 (binary 1001); putting 3 into the two bits at bit 0 gives binary 1011,
  // which is 11.
  EXPECT_EQ(bus.UpdateRegisterField(0x40, 0x41, 0, &value, 0, 2), 1u);
  EXPECT_EQ(slave_.Peek(0), 11);
  // The mutexes go back into the set because the fixture deletes it afterwards, and the set frees
  // them through these pointers.
  locks_->IicMasterMutex0 = first;
  locks_->IicMasterMutex1 = second;
}

TEST_P(DualBus, ByteAccessReadFailingOnTheSecondByteFillsTheBuffer) {
  model_->SetIicMaster(PlxFpgaModel::IicMaster::ByteEngine);
  iosdk::CI2cByteAccess access(fpga_);
  slave_.Poke(0, 1);
  slave_.Poke(1, 2);
  slave_.NakAddressAfter(2);  // the first byte's write and read addresses
  uint8_t back[2] = {};
  // Each byte is a transfer of its own with a write and a read address, so the third address, the
  // first of byte two, is refused. The failure overwrites the whole buffer with 0xFF, including
  // the 1 already read for the first byte.
  EXPECT_EQ(access.ReadRegisters(0x41, 0, back, 2), 0u);
  EXPECT_EQ(back[0], 0xFF);
  EXPECT_EQ(back[1], 0xFF);
}

TEST_P(DualBus, ByteAccessWriteGoesOnAfterAFailedByte) {
  model_->SetIicMaster(PlxFpgaModel::IicMaster::ByteEngine);
  iosdk::CI2cByteAccess access(fpga_);
  // Only the first address is refused. Register 0x20 therefore keeps 0 while 0x21 and 0x22 are
  // written, and the overall result still reports the failure.
  slave_.NakAddresses(0, 1);
  const uint8_t data[3] = {7, 8, 9};
  EXPECT_EQ(access.WriteRegisters(0x40, 0x20, data, 3), 0u);
  EXPECT_EQ(slave_.Peek(0x20), 0);
  EXPECT_EQ(slave_.Peek(0x21), 8);
  EXPECT_EQ(slave_.Peek(0x22), 9);
}

// A device on bus 1 at 0x18 / 0x19.
class Bus1Device : public iosdk::CI2cDevice {
 public:
  explicit Bus1Device(iosdk::CDualIicBus* owner) : CI2cDevice(owner) {
    m_WriteAddress = 0x18;
    m_ReadAddress = 0x19;
  }
};

TEST_P(DualBus, DeviceAccessGoesToBusOneAndReturnsToBusZero) {
  model_->SetIicMaster(PlxFpgaModel::IicMaster::ByteEngine);
  iosdk::CDualIicBus bus(fpga_, locks_);
  bus.m_uiEngineSelector = 1;
  Bus1Device device(&bus);
  // Only the low byte of 0x1AB reaches the device, so the read gives back 0xAB. Register 6 of the
  // bus 0 device stays 0, which shows that the write went to the other bus.
  EXPECT_EQ(device.WriteRegister(6, 0x1AB), 1u);
  EXPECT_EQ(card_->Bus1Device().Peek(6), 0xAB);
  EXPECT_EQ(slave_.Peek(6), 0);
  uint32_t value = 0;
  EXPECT_EQ(device.ReadRegister(6, &value), 1u);
  EXPECT_EQ(value, 0xABu);
  EXPECT_EQ(model_->SelectedIicBus(), 0u);

  // From here on the device refuses its address. Bus 0 must be selected again after a failed
  // access too, or the next bus 0 transfer would go out on bus 1.
  card_->Bus1Device().NakAddressAfter(0);
  EXPECT_EQ(device.ReadRegister(6, &value), 0u);
  EXPECT_EQ(model_->SelectedIicBus(), 0u);
  EXPECT_EQ(device.WriteRegister(6, 1), 0u);
  EXPECT_EQ(model_->SelectedIicBus(), 0u);
}

TEST_P(DualBus, SettingsStoreRunsOverBothMasters) {
  iosdk::CDualIicBus bus(fpga_, locks_);
  iosdk::CBoardEeprom store(&bus);
  store.m_WriteDevice = 0xA0;
  store.m_ReadDevice = 0xA1;
  // The flag is written by the line master to EEPROM byte 123 and read back below by the byte
  // engine, so both must address the EEPROM alike.
  EXPECT_EQ(store.SetAutoStartFlag(1), 1u);
  EXPECT_EQ(card_->Eeprom().Peek(123), 1);
  EXPECT_TRUE(model_->LineErrors().empty());

  model_->SetIicMaster(PlxFpgaModel::IicMaster::ByteEngine);
  bus.m_uiEngineSelector = 1;
  uint32_t flag = 0;
  EXPECT_EQ(store.GetAutoStartFlag(&flag), 1u);
  EXPECT_EQ(flag, 1u);
  const uint8_t bytes[2] = {0x42, 0x43};
  // The offset needs more than eight bits, and the two bytes end exactly on 0x2FF, the last byte
  // of a 256-byte block.
  EXPECT_EQ(store.WriteBytes(0x2FE, bytes, 2), 1u);
  EXPECT_EQ(card_->Eeprom().Peek(0x2FF), 0x43);
}

// The suite runs on the mapped register window only, not on the BAR path.
INSTANTIATE_TEST_SUITE_P(Window, DualBus, ::testing::Values(fpgatest::Path::Window), fpgatest::PathName);

}  // namespace
