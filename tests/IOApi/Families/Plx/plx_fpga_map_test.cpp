// The PCI-bridge register map on the simulated bridge card's FPGA.
#include <gtest/gtest.h>

#include "IOApi/Families/Plx/CPlxFpga.h"
#include "tests/IOApi/Bus/fpga_fixture.h"

namespace {

class PlxFpga : public fpgatest::FpgaTest {
 protected:
  void SetUp() override {
    FpgaTest::SetUp();
    plx_ = new iosdk::CPlxFpga(&device_, locks_);
    plx_->m_register_base = fpga_->m_register_base;
  }
  void TearDown() override {
    delete plx_;
    FpgaTest::TearDown();
  }
  uint32_t Bit(uint32_t reg, uint32_t bit) { return model_->Peek(reg) >> bit & 1u; }
  iosdk::CPlxFpga* plx_ = nullptr;
};

TEST_P(PlxFpga, ControlRegistersSwapOnlyForTheBridgeCardPair) {
  struct Case {
    uint32_t vendor, subsystem, a, b;
  } cases[] = {{0x5456, 0x2000, 0x90, 0x10}, {0x5456, 0x5000, 0x10, 0x90}, {0x1234, 0x2000, 0x10, 0x90}};
  for (const Case& c : cases) {
    uint32_t a = 0, b = 0, cc = 0, d = 0;
    EXPECT_EQ(plx_->GetControlRegisterAddresses(c.vendor, c.subsystem, &a, &b, &cc, &d), 1u);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(cc, 0x200u);
    EXPECT_EQ(d, 0x300u);
  }
}

TEST_P(PlxFpga, SyncSelectionUsesTwoBits) {
  EXPECT_EQ(plx_->SelectSyncFromInput1(), 1u);
  EXPECT_EQ(Bit(0x10, 4), 1u);
  EXPECT_EQ(Bit(0x90, 12), 1u);
  EXPECT_EQ(plx_->SelectSyncFromInput0(), 1u);
  EXPECT_EQ(Bit(0x10, 4), 1u);
  EXPECT_EQ(Bit(0x90, 12), 0u);
  plx_->SelectSyncFromInput1();
  EXPECT_EQ(plx_->SelectInternalSync(), 1u);
  EXPECT_EQ(Bit(0x10, 4), 0u);
  EXPECT_EQ(Bit(0x90, 12), 0u);
}

TEST_P(PlxFpga, GenlockCompareInputSetsBit25First) {
  struct Case {
    uint32_t input, bit25, bit24;
  } cases[] = {{0, 0, 1}, {1, 0, 0}, {2, 1, 0}, {3, 1, 1}, {7, 1, 1}};
  for (const Case& c : cases) {
    model_->ClearLog();
    plx_->SelectGenlockCompareInput(c.input);
    EXPECT_EQ(Bit(0x90, 25), c.bit25);
    EXPECT_EQ(Bit(0x90, 24), c.bit24);
    const auto writes = fpgatest::WrittenValues(model_->Log());
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0] >> 25 & 1u, c.bit25);  // bit 25 goes first
  }
}

TEST_P(PlxFpga, OutputBitsFollowTheCache) {
  model_->Poke(0x6C, 0x80);
  plx_->SetRegister6CBit2();
  EXPECT_EQ(model_->Peek(0x6C), 0x04u);  // without a load the cache holds 0
  model_->Poke(0x6C, 0x80);
  plx_->LoadRegister6C();
  plx_->SetRegister6CBit2();
  EXPECT_EQ(model_->Peek(0x6C), 0x84u);
  plx_->ClearRegister6CBit2();
  EXPECT_EQ(model_->Peek(0x6C), 0x80u);
}

TEST_P(PlxFpga, CacheWritesKeepTheAudioRelayAsTheRelayOperationsSetIt) {
  plx_->AudioRelayOn(0);
  EXPECT_EQ(model_->Peek(0x6C), 0x80u);
  plx_->SetRegister6CBit0();
  EXPECT_EQ(model_->Peek(0x6C), 0x81u);
  plx_->AudioRelayOff(0);
  plx_->SetRegister6CBit3();
  EXPECT_EQ(model_->Peek(0x6C), 0x09u);
}

TEST_P(PlxFpga, GenlockStatusSplitsTheWord) {
  model_->Poke(0x388, 0x00120034);
  uint32_t ref2Lock = 0, lock2Ref = 0;
  plx_->GetGenlockStatus(&ref2Lock, &lock2Ref);
  EXPECT_EQ(ref2Lock, 0x12u);
  EXPECT_EQ(lock2Ref, 0x34u);
}

TEST_P(PlxFpga, CardTimeIsLatchedByControlABit22) {
  kernelsim::advance_ms(3);
  uint64_t time = 0;
  EXPECT_EQ(plx_->GetCardTime(&time), 1u);
  const uint64_t expected = (static_cast<uint64_t>(model_->Peek(0x100)) << 32) | model_->Peek(0x68);
  EXPECT_EQ(time, expected);
  EXPECT_GE(time, 300u);
  EXPECT_EQ(Bit(0x10, 22), 0u);
  kernelsim::advance_ms(1);
  uint32_t low = 0;
  EXPECT_EQ(plx_->GetCardTimeLow(&low), 1u);
  EXPECT_EQ(low, static_cast<uint32_t>(time) + 100);
}

FPGA_PATHS(PlxFpga);

}  // namespace
