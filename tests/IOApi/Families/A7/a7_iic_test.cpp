// The A7 FPGA's I2C master against the simulated card's word engine, with a register-file device
// (0x40) and the 24C16 on bus 0.
#include <gtest/gtest.h>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Bus/RegisterHooks.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

using Access = cardsim::I2cRegisterFile::Access;

class A7Iic : public a7test::A7FpgaTest {
 protected:
  void OpenMaster(const char* row = "grabix", uint32_t version = 0) {
    Open(row, version);
    card_->I2c().Attach(&slave_);
    iic_ = new iosdk::CA7Iic(fpga_);
  }
  void TearDown() override {
    delete iic_;
    if (card_) card_->I2c().Detach(&slave_);
    A7FpgaTest::TearDown();
  }
  cardsim::I2cWordEngine& Engine() { return *card_->WordEngine(); }
  // Milliseconds of virtual time `f` took.
  template <typename F>
  int64_t Ms(F f) {
    const int64_t start = kernelsim::now();
    f();
    return (kernelsim::now() - start) / 10000;
  }

  cardsim::I2cRegisterFile slave_{0x40};
  iosdk::CA7Iic* iic_ = nullptr;
};

TEST_F(A7Iic, WritesAndReadsConsecutiveSubAddressesWrappingAt256) {
  OpenMaster();
  const uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(iic_->Write(0x40, 0xFE, data, 3), 1u);
  EXPECT_EQ(slave_.Log(), (std::vector<Access>{{true, 0xFE, 1}, {true, 0xFF, 2}, {true, 0x00, 3}}));
  uint8_t back[3] = {};
  EXPECT_EQ(iic_->Read(0x41, 0xFE, back, 3), 1u);
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(back[1], 2);
  EXPECT_EQ(back[2], 3);
  EXPECT_EQ(Writes(0x6018), 3u);  // one command per byte
  EXPECT_EQ(Writes(0x601C), 3u);
}

TEST_F(A7Iic, ReadOfAnAbsentDeviceGivesFF) {
  OpenMaster();
  uint8_t byte = 0;
  EXPECT_EQ(iic_->Read(0x52, 0, &byte, 1), 1u);  // the engine has no acknowledge bit
  EXPECT_EQ(byte, 0xFF);
}

// The master polls with zero waits only: each byte costs the engine's byte time on the clock and
// nothing of its own.
TEST_F(A7Iic, EachByteTakesTheEngineByteTimeOnTheClock) {
  OpenMaster();
  constexpr int64_t kByteTime = 250;  // 25 us
  Engine().SetByteTime(kByteTime);
  const uint8_t data[3] = {1, 2, 3};
  int64_t start = kernelsim::now();
  EXPECT_EQ(iic_->Write(0x40, 0x10, data, 3), 1u);
  EXPECT_EQ(kernelsim::now() - start, 3 * kByteTime);
  uint8_t back[3] = {};
  start = kernelsim::now();
  EXPECT_EQ(iic_->Read(0x41, 0x10, back, 3), 1u);
  EXPECT_EQ(kernelsim::now() - start, 3 * kByteTime);
  EXPECT_EQ(back[2], 3);
}

TEST_F(A7Iic, StuckEngineFailsAfterASecondAndDiesAfterThreeTimeOuts) {
  OpenMaster();
  Engine().SetNeverDone(true);
  const uint8_t data[2] = {7, 8};
  uint32_t result = 1;
  // First byte: its done bit never comes (1 s); second byte: the control bit stays set (1 s).
  EXPECT_NEAR(Ms([&] { result = iic_->Write(0x40, 0, data, 2); }), 2000, 5);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(Logged("A7 IIC WriteOneByte failed2 address=40,Sub=0 "), 2u);
  EXPECT_EQ(iic_->m_iTimeoutCount, 2);
  EXPECT_NEAR(Ms([&] { result = iic_->Write(0x40, 0, data, 1); }), 1000, 5);
  EXPECT_EQ(iic_->m_iTimeoutCount, 3);

  // Dead: every byte fails at once with one bit read and no engine write.
  card_->Registers().ClearLog();
  EXPECT_EQ(Ms([&] { result = iic_->Write(0x40, 0, data, 2); }), 0);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(card_->Registers().CountReads(0x6010), 2u);
  EXPECT_EQ(card_->Registers().CountWrites(0x6010), 0u);
  EXPECT_EQ(card_->Registers().CountWrites(0x6018), 0u);

  // The card model hands the register set over again at open: the master works again.
  Engine().SetNeverDone(false);
  Engine().SetControlStuck(false);
  {
    auto lock = card_->Lock();
    card_->Registers().Poke(0x6010, 0);
  }
  const uint32_t set[4] = {0x6010, 0x6014, 0x6018, 0x601C};
  iic_->SetRegisterSet(set);
  EXPECT_EQ(iic_->Write(0x40, 0, data, 2), 1u);
  EXPECT_EQ(slave_.Peek(1), 8);
}

// A hung FPGA reads all ones while the card still answers on the bus: each wait ends within a few
// looks instead of polling it for its second, and not as a time-out of a live engine. A moment's hang
// keeps the card: its bytes arrive again. Hung for the wedge bound, the card is let go and every later
// byte fails at once.
TEST_F(A7Iic, AHungFpgaEndsEachWaitWithinAFewLooksAndIsLetGoAfterTheWedgeBound) {
  OpenMaster();
  slave_.Poke(0x10, 0x5A);
  std::string error;
  ASSERT_TRUE(card_->SetFault("hung", "", &error)) << error;
  const uint64_t polls = kernelsim::blind_polls();
  uint8_t byte = 0;
  EXPECT_EQ(iic_->Read(0x41, 0x10, &byte, 1), 0u);
  EXPECT_EQ(byte, 0xFF);
  EXPECT_LE(kernelsim::blind_polls() - polls, iosdk::CA7Iic::kHungReads);
  EXPECT_FALSE(device_->card_gone()) << "a moment's hang";
  EXPECT_EQ(iic_->m_iTimeoutCount, 0) << "not a time-out of a live engine";
  cardsim::CardFaults sound = card_->Faults();
  sound.hung = false;
  card_->SetFaults(sound);
  EXPECT_EQ(iic_->Read(0x41, 0x10, &byte, 1), 1u);
  EXPECT_EQ(byte, 0x5A) << "the card answers again";

  ASSERT_TRUE(card_->SetFault("hung", "", &error)) << error;
  EXPECT_EQ(iic_->Read(0x41, 0x10, &byte, 1), 0u);
  kernelsim::advance(iosdk::kCardWedgedAfter);
  EXPECT_EQ(iic_->Read(0x41, 0x10, &byte, 1), 0u);
  EXPECT_TRUE(device_->card_gone()) << "hung for the wedge bound";
  const size_t reads = card_->MmioAccesses();
  const uint8_t data[2] = {7, 8};
  EXPECT_EQ(iic_->Write(0x40, 0, data, 2), 0u);
  EXPECT_EQ(card_->MmioAccesses(), reads) << "a card let go is not touched again";
}

TEST_F(A7Iic, FailedReadByteFillsTheBufferAndLaterBytesStillArrive) {
  OpenMaster();
  for (uint8_t i = 0; i < 4; i++) slave_.Poke(i, static_cast<uint8_t>(0x10 + i));
  Engine().LoseDoneOfCommand(3);
  uint8_t back[4] = {};
  EXPECT_EQ(iic_->Read(0x41, 0, back, 4), 0u);
  EXPECT_EQ(back[0], 0xFF);
  EXPECT_EQ(back[1], 0xFF);
  EXPECT_EQ(back[2], 0xFF);
  EXPECT_EQ(back[3], 0x13);
  EXPECT_EQ(Logged("A7 IIC Read failed2 address=41,Sub=0 "), 1u);
  EXPECT_EQ(Logged("IIC_Oper ReadOneByte_new-WaitRegBit failed, Reg:0x6014,bit:0x0,value:0x1"), 1u);
}

// The engine control that loses one register's read: only that byte fails, once.
TEST_F(A7Iic, LosingTheReadOfOneRegisterFailsThatByteOnce) {
  OpenMaster();
  for (uint8_t i = 0; i < 4; i++) slave_.Poke(i, static_cast<uint8_t>(0x10 + i));
  Engine().LoseDoneOfRead(0x41, 2);
  uint8_t back[4] = {};
  EXPECT_EQ(iic_->Read(0x41, 0, back, 4), 0u);
  EXPECT_EQ(back[2], 0xFF);
  EXPECT_EQ(back[3], 0x13);
  EXPECT_EQ(iic_->Read(0x41, 0, back, 4), 1u);
  EXPECT_EQ(back[2], 0x12);
}

TEST_F(A7Iic, WideReadTakesStatusBits8To31) {
  OpenMaster();
  slave_.Poke(5, 0x56);
  Engine().SetStatusHigh(0x1234);
  uint32_t value = 0;
  EXPECT_EQ(iic_->ReadEx(0x41, 5, &value, 1), 1u);
  EXPECT_EQ(value, 0x123456u);
}

TEST_F(A7Iic, SuccessAfterTwoTimeOutsClearsTheCount) {
  OpenMaster();
  const uint8_t byte = 1;
  Engine().SetNeverDone(true);
  EXPECT_EQ(iic_->Write(0x40, 0, &byte, 1), 0u);  // the done bit never comes
  EXPECT_EQ(iic_->Write(0x40, 0, &byte, 1), 0u);  // the control bit stays set
  EXPECT_EQ(iic_->m_iTimeoutCount, 2);
  Engine().SetNeverDone(false);
  EXPECT_EQ(iic_->Write(0x40, 0, &byte, 1), 1u);
  EXPECT_EQ(iic_->m_iTimeoutCount, 0);
  Engine().LoseDoneOfCommand(1);
  EXPECT_EQ(iic_->Write(0x40, 0, &byte, 1), 0u);
  EXPECT_EQ(iic_->m_iTimeoutCount, 1);
  EXPECT_EQ(iic_->Write(0x40, 0, &byte, 1), 1u);
}

TEST_F(A7Iic, OlderFpgaIsReachedAtItsOlderRegistersOnceTheSetIsHandedOver) {
  OpenMaster("narvo", 0x702FF);
  // A card object builds its map and master before the FPGA version is known.
  iosdk::CAioFpga map(device_, locks_);
  iosdk::CA7Iic iic(&map);
  EXPECT_EQ(iic.m_Registers[0], 0x6010u);
  uint32_t version = 0;
  map.GetFpgaVersion(&version);
  uint32_t set[4];
  for (uint32_t i = 0; i < 4; i++) set[i] = map.m_FpgaAddressMap[107 + i];
  iic.SetRegisterSet(set);
  const uint8_t byte = 0x5A;
  card_->Registers().ClearLog();
  EXPECT_EQ(iic.Write(0x40, 9, &byte, 1), 1u);
  EXPECT_EQ(slave_.Peek(9), 0x5A);
  uint8_t back = 0;
  EXPECT_EQ(iic.Read(0x41, 9, &back, 1), 1u);
  EXPECT_EQ(back, 0x5A);
  for (const cardsim::RegisterAccess& a : card_->Registers().Log())
    EXPECT_TRUE(a.offset >= 0x6068 && a.offset <= 0x6074) << std::hex << a.offset;
}

// The second master (map entries 127-130) drives the card's second bus, from FPGA 0x70300 only:
// below it those registers belong to the first master's older set.
TEST_F(A7Iic, SecondMasterDrivesTheSecondBus) {
  OpenMaster();
  cardsim::I2cRegisterFile second{0x40};
  card_->I2c1().Attach(&second);
  iosdk::CA7Iic iic(fpga_);
  uint32_t set[4];
  for (uint32_t i = 0; i < 4; i++) set[i] = fpga_->m_FpgaAddressMap[127 + i];
  EXPECT_EQ(std::vector<uint32_t>(set, set + 4), (std::vector<uint32_t>{0x6060, 0x6064, 0x6068, 0x606C}));
  iic.SetRegisterSet(set);
  card_->Registers().ClearLog();
  const uint8_t byte = 0x5A;
  EXPECT_EQ(iic.Write(0x40, 9, &byte, 1), 1u);
  EXPECT_EQ(second.Peek(9), 0x5A);
  EXPECT_EQ(slave_.Peek(9), 0);
  uint8_t back = 0;
  EXPECT_EQ(iic.Read(0x41, 9, &back, 1), 1u);
  EXPECT_EQ(back, 0x5A);
  for (const cardsim::RegisterAccess& a : card_->Registers().Log())
    EXPECT_TRUE(a.offset >= 0x6060 && a.offset <= 0x606C) << std::hex << a.offset;
  card_->I2c1().Detach(&second);
  card_->I2c().Detach(&slave_);
  Close();

  Open("narvo", 0x702FF);
  EXPECT_EQ(card_->SecondWordEngine(), nullptr);
}

TEST_F(A7Iic, SettingsStoreRunsOverTheMaster) {
  OpenMaster();
  iosdk::CBoardEeprom store(iic_, 0xA0, 0xA1);
  const uint8_t bytes[2] = {0x11, 0x22};
  EXPECT_EQ(store.WriteBytes(0x1FE, bytes, 2), 1u);
  EXPECT_EQ(card_->Eeprom().Peek(0x1FE), 0x11);
  EXPECT_EQ(card_->Eeprom().Peek(0x1FF), 0x22);
  uint8_t back[2] = {};
  EXPECT_EQ(store.ReadBytes(0x1FE, back, 2), 1u);
  EXPECT_EQ(back[1], 0x22);
  EXPECT_EQ(store.SetAutoStartFlag(1), 1u);
  uint32_t flag = 0;
  EXPECT_EQ(store.GetAutoStartFlag(&flag), 1u);
  EXPECT_EQ(flag, 1u);
}

}  // namespace
