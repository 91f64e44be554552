// IIC_Oper against the simulated Xilinx I/O card's I2C engines, with a register-file device (0x40)
// and the 24C16 on bus 0.
#include <gtest/gtest.h>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Bus/IIC_Oper.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"

namespace {

using Access = cardsim::I2cRegisterFile::Access;

class IicOperTest : public xilinxtest::XilinxFpgaTest {
 protected:
  void OpenMaster(uint32_t version) {
    Open(version);
    card_->I2c().Attach(&slave_);
    iic_ = new iosdk::IIC_Oper(fpga_, 0);
  }
  void TearDown() override {
    delete iic_;
    if (card_) card_->I2c().Detach(&slave_);
    XilinxFpgaTest::TearDown();
  }
  size_t EngineAccesses() {
    size_t n = 0;
    for (uint32_t reg : {0x6024u, 0x6058u, 0x605Cu, 0x6060u, 0x6064u}) n += Reads(reg) + Writes(reg);
    return n;
  }

  cardsim::I2cRegisterFile slave_{0x40};
  iosdk::IIC_Oper* iic_ = nullptr;
};

// Both engines: the one-byte engine below FPGA 0x60300, the word engine from it.
class IicOperEngines : public IicOperTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  bool WordEngine() const { return GetParam() >= 0x60300; }
};

TEST_P(IicOperEngines, WritesAndReadsARegisterFileDevice) {
  OpenMaster(GetParam());
  const uint8_t data[2] = {0x12, 0x34};
  EXPECT_EQ(iic_->Write(0x40, 0xFF, data, 2), 1u);
  EXPECT_EQ(slave_.Log(), (std::vector<Access>{{true, 0xFF, 0x12}, {true, 0x00, 0x34}}));
  uint8_t back[2] = {};
  EXPECT_EQ(iic_->Read(0x41, 0xFF, back, 2), 1u);
  EXPECT_EQ(back[0], 0x12);
  EXPECT_EQ(back[1], 0x34);
  EXPECT_EQ(Writes(0x6024) > 0, !WordEngine());
  EXPECT_EQ(Writes(0x605C) > 0, WordEngine());
  // The bus was requested around every byte and given back after it.
  EXPECT_EQ(Model().ArbitrationFaults(), 0u);
  EXPECT_EQ(Writes(0x6000), 8u);
  EXPECT_NE(Peek(0x6000) & (1u << 29), 0u);
}

// Both engines are polled with zero waits only: a byte costs the engine's byte times on the clock
// and nothing of the master's own (the one-byte engine takes a byte time a command: device,
// sub-address and data).
TEST_P(IicOperEngines, EachByteTakesTheEngineTimeOnTheClock) {
  OpenMaster(GetParam());
  constexpr int64_t kByteTime = 250;  // 25 us
  if (WordEngine()) {
    card_->WordEngine()->SetByteTime(kByteTime);
  } else {
    Model().ByteEngine().SetByteTime(kByteTime);
  }
  const uint8_t data[2] = {5, 6};
  const int64_t start = kernelsim::now();
  EXPECT_EQ(iic_->Write(0x40, 0x20, data, 2), 1u);
  EXPECT_EQ(kernelsim::now() - start, (WordEngine() ? 2 : 6) * kByteTime);
  EXPECT_EQ(slave_.Log(), (std::vector<Access>{{true, 0x20, 5}, {true, 0x21, 6}}));
}

TEST_P(IicOperEngines, SettingsStoreRunsOverTheMaster) {
  OpenMaster(GetParam());
  iosdk::CBoardEeprom store(iic_);
  store.m_WriteDevice = 0xA0;
  store.m_ReadDevice = 0xA1;
  EXPECT_EQ(store.SetLinePhase(700), 1u);
  EXPECT_EQ(card_->Eeprom().Peek(62), 188);
  EXPECT_EQ(card_->Eeprom().Peek(253), 2);
  uint32_t phase = 0;
  EXPECT_EQ(store.GetLinePhase(&phase), 1u);
  EXPECT_EQ(phase, 700u);
}

TEST_P(IicOperEngines, LengthZeroTouchesNothing) {
  OpenMaster(GetParam());
  card_->Registers().ClearLog();
  EXPECT_EQ(iic_->Write(0x40, 0, nullptr, 0), 1u);
  EXPECT_EQ(iic_->Read(0x41, 0, nullptr, 0), 1u);
  EXPECT_TRUE(card_->Registers().Log().empty());
}

TEST_P(IicOperEngines, ArbitrationOffLeavesTheRequestRegistersAlone) {
  OpenMaster(GetParam());
  iic_->SetArbitration(0);
  card_->Registers().ClearLog();
  const uint8_t byte = 7;
  EXPECT_EQ(iic_->Write(0x40, 3, &byte, 1), 1u);
  uint8_t back = 0;
  EXPECT_EQ(iic_->Read(0x41, 3, &back, 1), 1u);
  EXPECT_EQ(back, 7);
  EXPECT_EQ(Reads(0x6000) + Writes(0x6000) + Reads(0x6044) + Writes(0x6044), 0u);
}

TEST_P(IicOperEngines, WaitsWhileTheSecondMasterHoldsTheBus) {
  OpenMaster(GetParam());
  Model().HoldBus(300 * 10000);
  const uint8_t byte = 9;
  uint32_t result = 0;
  const int64_t ms = Ms([&] { result = iic_->Write(0x40, 1, &byte, 1); });
  EXPECT_EQ(result, 1u);
  EXPECT_GE(ms, 300);
  EXPECT_LE(ms, 310);
  EXPECT_EQ(slave_.Peek(1), 9);
  EXPECT_EQ(Model().ArbitrationFaults(), 0u);
}

TEST_P(IicOperEngines, GivesUpAfterAboutASecondWhenTheBusStaysTaken) {
  OpenMaster(GetParam());
  Model().HoldBus(cardsim::XilinxFpgaModel::kForever);
  const uint8_t byte = 9;
  uint32_t result = 1;
  const int64_t ms = Ms([&] { result = iic_->Write(0x40, 1, &byte, 1); });
  EXPECT_EQ(result, 0u);
  EXPECT_GE(ms, 900);
  EXPECT_LE(ms, 1100);
  EXPECT_EQ(Peek(0x6000) & (1u << 29), 0u);  // the request stays
  EXPECT_EQ(EngineAccesses(), 0u);
  EXPECT_EQ(Logged("IIC_Oper Write failed1 address=40,Sub=1 "), 1u);
  uint8_t back = 0;
  EXPECT_EQ(iic_->Read(0x41, 1, &back, 1), 0u);
  EXPECT_EQ(Logged("IIC_Oper Read failed1 address=41,Sub=1 "), 1u);
}

// A bus found held through a whole wait is looked at once a byte, not waited on again; the first
// byte that finds it free takes it and writes.
TEST_P(IicOperEngines, ABusFoundHeldIsLookedAtOnceUntilItIsFree) {
  OpenMaster(GetParam());
  Model().HoldBus(cardsim::XilinxFpgaModel::kForever);
  const uint8_t byte = 9;
  EXPECT_EQ(iic_->Write(0x40, 1, &byte, 1), 0u);
  EXPECT_TRUE(iic_->bus_held());
  const size_t looks = Reads(0x6044);
  uint8_t back = 0;
  const int64_t ms = Ms([&] {
    EXPECT_EQ(iic_->Read(0x41, 1, &back, 1), 0u);
    EXPECT_EQ(iic_->Write(0x40, 2, &byte, 1), 0u);
  });
  EXPECT_LT(ms, 5);
  EXPECT_EQ(Reads(0x6044) - looks, 2u) << "one look a byte";
  EXPECT_EQ(EngineAccesses(), 0u);
  Model().HoldBus(0);
  EXPECT_EQ(iic_->Write(0x40, 1, &byte, 1), 1u);
  EXPECT_FALSE(iic_->bus_held());
  EXPECT_EQ(slave_.Peek(1), 9);
}

// Register reads that answer late make each poll of the busy bit longer: the wait still ends
// after about a second on the clock, not after 1002 of those polls.
TEST_P(IicOperEngines, TheWaitForAHeldBusIsBoundedOnTheClock) {
  OpenMaster(GetParam());
  std::string error;
  ASSERT_TRUE(card_->SetFault("writeback-late", "1000", &error)) << error;
  Model().HoldBus(cardsim::XilinxFpgaModel::kForever);
  const uint8_t byte = 9;
  uint32_t result = 1;
  const int64_t ms = Ms([&] { result = iic_->Write(0x40, 1, &byte, 1); });
  EXPECT_EQ(result, 0u);
  EXPECT_GE(ms, 1000);
  EXPECT_LE(ms, 1050);
  EXPECT_TRUE(iic_->bus_held());
}

INSTANTIATE_TEST_SUITE_P(Versions, IicOperEngines, ::testing::Values(0x602FFu, 0x60300u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return info.param >= 0x60300 ? std::string("WordEngine") : std::string("OneByteEngine");
                         });

TEST_F(IicOperTest, NakedAddressFailsTheSubAddressStep) {
  OpenMaster(0x60200);
  const uint8_t byte = 1;
  EXPECT_EQ(iic_->Write(0x52, 4, &byte, 1), 0u);
  EXPECT_EQ(Logged("IIC_Oper WriteRegAddress WaitRegBit failed, Reg:0x6024,bit:0xf,value:0x0"), 1u);
  EXPECT_EQ(Logged("IIC_Oper WriteOneByte WriteRegAddress failed address=52,Sub=4 "), 1u);
  EXPECT_EQ(Logged("IIC_Oper Write failed2 address=52,Sub=4 "), 1u);
  EXPECT_EQ(Peek(0x6000) & (1u << 29), 0u);
}

TEST_F(IicOperTest, ReadWhoseSecondByteFailsFillsTheWholeBuffer) {
  OpenMaster(0x60200);
  slave_.Poke(0, 0x11);
  slave_.Poke(1, 0x22);
  slave_.NakAddressAfter(2);  // the first byte's write and read addresses
  uint8_t back[2] = {};
  EXPECT_EQ(iic_->Read(0x41, 0, back, 2), 0u);
  EXPECT_EQ(back[0], 0xFF);
  EXPECT_EQ(back[1], 0xFF);
  EXPECT_EQ(Logged("IIC_Oper ReadOneByte WriteRegAddress failed address=41,Sub=1 "), 1u);
  EXPECT_EQ(Logged("IIC_Oper Read failed2 address=41,Sub=1 "), 1u);
}

TEST_F(IicOperTest, StuckWordEngineFailsAfterItsPolls) {
  OpenMaster(0x60300);
  card_->WordEngine()->SetNeverDone(true);
  const uint8_t byte = 1;
  EXPECT_EQ(iic_->Write(0x40, 0, &byte, 1), 0u);
  EXPECT_EQ(Logged("IIC_Oper WriteOneByte_new-WaitRegBit failed, Reg:0x6060,bit:0x1,value:0x1"), 1u);
  EXPECT_EQ(Reads(0x6060), 1u + iosdk::IIC_Oper::kWaitPolls);
}

// A wait makes `count` polls after its first read; the bit showing only at the last poll is too
// late: the wait counts as failed.
TEST_F(IicOperTest, WaitSucceedsOnlyBeforeItsLastPoll) {
  OpenMaster(0x60300);
  constexpr uint32_t kReg = 0x7000;
  struct Case {
    uint32_t shows_at;  // the read (1: the first) from which bit 1 reads 1; 0: never
    uint32_t result;
    size_t reads;
  } cases[] = {{1, 1, 1}, {5, 1, 5}, {6, 0, 6}, {0, 0, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows_at);
    uint32_t reads = 0;
    card_->Registers().OnRead(kReg, [&reads, c](uint32_t, uint32_t) {
      ++reads;
      return c.shows_at && reads >= c.shows_at ? 2u : 0u;
    });
    card_->Registers().ClearLog();
    EXPECT_EQ(iic_->WaitRegBit(kReg, 1, 1, 5), c.result);
    EXPECT_EQ(Reads(kReg), c.reads);
  }
  card_->Registers().OnRead(kReg, nullptr);
}

}  // namespace
