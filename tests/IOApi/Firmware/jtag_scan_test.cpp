#include <gtest/gtest.h>

#include <vector>

#include "CardSim/Jtag/JtagChain.h"
#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"
#include "tests/support/jbc_test_programmer.h"

using namespace iosdk;
using V = std::vector<uint32_t>;

class ScanTest : public JbcTest {
 protected:
  void SetUp() override {
    JbcTest::SetUp();
    prog->InitJtag();
  }
  void TearDown() override {
    prog->FreeJtagBuffers(0);
    JbcTest::TearDown();
  }
};

TEST_F(ScanTest, WalksFromUndeterminedAndBetweenStates) {
  EXPECT_EQ(prog->GotoJtagState(4), kJbcSuccess);
  EXPECT_EQ(prog->tms(), (V{1, 1, 1, 1, 1, 0, 1, 0, 0}));
  prog->clear();
  EXPECT_EQ(prog->GotoJtagState(4), kJbcSuccess);  // Shift-DR stays with TMS 0
  EXPECT_EQ(prog->tms(), (V{0}));
  prog->clear();
  EXPECT_EQ(prog->GotoJtagState(8), kJbcSuccess);
  prog->clear();
  EXPECT_EQ(prog->GotoJtagState(8), kJbcSuccess);  // Update-DR: no clock
  EXPECT_TRUE(prog->clocks_.empty());
  EXPECT_EQ(prog->GotoJtagState(11), kJbcSuccess);
  prog->clear();
  EXPECT_EQ(prog->GotoJtagState(10), kJbcJtagState);  // the table keeps Shift-IR
  EXPECT_EQ(prog->tms(), (V(9, 0)));
  prog->clear();
  EXPECT_EQ(prog->GotoJtagState(16), kJbcJtagState);
  EXPECT_EQ(prog->GotoJtagState(0xFFFFFFFF), kJbcJtagState);
  EXPECT_TRUE(prog->clocks_.empty());
}

TEST_F(ScanTest, DrScanWithPreambleAndPostamble) {
  ASSERT_EQ(prog->GotoJtagState(1), kJbcSuccess);
  ASSERT_EQ(prog->SetDrPreamble(2, 0, nullptr), kJbcSuccess);
  ASSERT_EQ(prog->SetDrPostamble(1, 0, nullptr), kJbcSuccess);
  prog->clear();
  const uint8_t data[1] = {0xA5};
  ASSERT_EQ(prog->DrScan(8, data, 0), kJbcSuccess);
  V tms = prog->tms();
  V expected = {1, 0, 0};
  for (int i = 0; i < 11; i++) expected.push_back(i == 10 ? 1 : 0);
  expected.insert(expected.end(), {0, 1, 1, 0});
  EXPECT_EQ(tms, expected);
  V tdi;
  for (size_t i = 3; i < 14; i++) tdi.push_back(prog->clocks_[i].tdi);
  EXPECT_EQ(tdi, (V{1, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1}));
  EXPECT_EQ(prog->JtagState(), 1);
}

TEST_F(ScanTest, ZeroLengthScanStopsInPause) {
  ASSERT_EQ(prog->GotoJtagState(1), kJbcSuccess);
  ASSERT_EQ(prog->SetDrStopState(6), kJbcSuccess);
  prog->clear();
  ASSERT_EQ(prog->DrScan(0, nullptr, 0), kJbcSuccess);
  EXPECT_EQ(prog->tms(), (V{1, 0, 0, 0}));
  EXPECT_EQ(prog->JtagState(), 6);
  // From Pause-DR the next scan enters through Exit2-DR.
  ASSERT_EQ(prog->SetIrStopState(13), kJbcSuccess);
  prog->clear();
  ASSERT_EQ(prog->IrScan(0, nullptr, 0), kJbcSuccess);
  EXPECT_EQ(prog->tms(), (V{1, 1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(prog->JtagState(), 13);
}

TEST_F(ScanTest, WaitsWalkOnlyFromADeterminedState) {
  EXPECT_EQ(prog->WaitMicroseconds(10, 1), kJbcSuccess);
  EXPECT_TRUE(prog->clocks_.empty());
  EXPECT_EQ(prog->delays_, (std::vector<int32_t>{10}));
  ASSERT_EQ(prog->GotoJtagState(0), kJbcSuccess);
  prog->clear();
  EXPECT_EQ(prog->WaitCycles(5, 0), kJbcSuccess);
  EXPECT_EQ(prog->tms(), (V(5, 1)));
  prog->clear();
  EXPECT_EQ(prog->WaitMicroseconds(10, 1), kJbcSuccess);
  EXPECT_EQ(prog->tms(), (V{0}));
  EXPECT_EQ(prog->WaitCycles(3, 17), kJbcJtagState);
}

// A wait that meets the step limit clocks up to it and stops asking: one refused step.
TEST_F(ScanTest, WaitCyclesStopsAtTheStepLimit) {
  ASSERT_EQ(prog->GotoJtagState(1), kJbcSuccess);
  prog->clear();
  prog->SetJbcStepLimit(5);
  EXPECT_EQ(prog->WaitCycles(100000, 1), kJbcStepLimit);
  EXPECT_EQ(prog->tms(), (V(5, 0)));
  EXPECT_EQ(prog->JbcStepsRefused(), 1u);
}

TEST_F(ScanTest, WorkspaceLimits) {
  ASSERT_EQ(prog->SetJbcWorkspace(640), 1u);
  prog->InitJtag();
  EXPECT_EQ(prog->SetDrPreamble(1024, 0, nullptr), kJbcSuccess);
  EXPECT_EQ(prog->SetDrPreamble(1025, 0, nullptr), kJbcOutOfMemory);
  EXPECT_EQ(prog->SetIrPostamble(256, 0, nullptr), kJbcSuccess);
  EXPECT_EQ(prog->SetIrPostamble(257, 0, nullptr), kJbcOutOfMemory);
  ASSERT_EQ(prog->SetDrPreamble(0, 0, nullptr), kJbcSuccess);
  std::vector<uint8_t> bits(512, 0);
  EXPECT_EQ(prog->DrScan(2048, bits.data(), 0), kJbcSuccess);
  EXPECT_EQ(prog->DrScan(2049, bits.data(), 0), kJbcOutOfMemory);
  EXPECT_EQ(prog->IrScan(257, bits.data(), 0), kJbcOutOfMemory);  // postamble 256 + 257 = 513
  ASSERT_EQ(prog->SetIrPostamble(0, 0, nullptr), kJbcSuccess);
  EXPECT_EQ(prog->IrScan(512, bits.data(), 0), kJbcSuccess);
}

TEST_F(ScanTest, FailedSetterLeavesNoFreedStorageBehind) {
  ASSERT_EQ(prog->SetDrPreamble(8, 0, nullptr), kJbcSuccess);
  kernelsim::fail_allocations(0, 1);
  EXPECT_EQ(prog->SetDrPreamble(64, 0, nullptr), kJbcOutOfMemory);
  // The next run's end frees the buffers once; a further preamble works again.
  EXPECT_EQ(prog->SetDrPreamble(4, 0, nullptr), kJbcSuccess);
}

TEST_F(ScanTest, DataBitsFromAStartAndAllOnesWithoutData) {
  const uint8_t data[2] = {0xF0, 0x0F};
  ASSERT_EQ(prog->SetIrPreamble(8, 4, data), kJbcSuccess);  // bits 4..11: 1111 1111
  ASSERT_EQ(prog->GotoJtagState(1), kJbcSuccess);
  prog->clear();
  ASSERT_EQ(prog->IrScan(0, nullptr, 0), kJbcSuccess);
  for (size_t i = 4; i < 12; i++) EXPECT_EQ(prog->clocks_[i].tdi, 1u) << i;
}

// A wait past its ceiling is refused before it walks the TAP, clocks or waits; one at the ceiling
// runs. (A step limit ends an unrefused long wait.)
TEST_F(ScanTest, WaitsPastTheirCeilingAreRefusedWithoutAClockOrADelay) {
  ASSERT_EQ(prog->GotoJtagState(0), kJbcSuccess);
  prog->clear();
  prog->SetJbcStepLimit(1000);
  EXPECT_EQ(prog->WaitCycles(CJbcProgrammer::kMaxWaitCycles + 1, 1), kJbcWaitLimit);
  EXPECT_EQ(prog->WaitCycles(0x7FFFFFFF, 1), kJbcWaitLimit);
  EXPECT_EQ(prog->WaitMicroseconds(CJbcProgrammer::kMaxWaitMicroseconds + 1, 1), kJbcWaitLimit);
  EXPECT_EQ(prog->WaitMicroseconds(2100000000, 1), kJbcWaitLimit);  // 35 minutes
  EXPECT_EQ(prog->WaitMicroseconds(0xFFFFFFFF, 1), kJbcWaitLimit);
  EXPECT_TRUE(prog->clocks_.empty());
  EXPECT_TRUE(prog->delays_.empty());
  EXPECT_EQ(prog->JtagState(), 0);
  EXPECT_EQ(prog->WaitMicroseconds(CJbcProgrammer::kMaxWaitMicroseconds, 1), kJbcSuccess);
  EXPECT_EQ(prog->delays_, (std::vector<int32_t>{static_cast<int32_t>(CJbcProgrammer::kMaxWaitMicroseconds)}));
  // A count that is negative as a signed value clocks nothing and is no error.
  prog->clear();
  EXPECT_EQ(prog->WaitCycles(0x80000000u, 1), kJbcSuccess);
  EXPECT_TRUE(prog->clocks_.empty());
}
