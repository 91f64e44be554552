// Waits of the runtime: Sleep as stall or timer, its IRQL rule under a spin-lock guard, the timer wait.
#include "Runtime/runtime.h"
#include "Runtime/lock_guards.h"
#include "tests/support/kernel_fixture.h"

namespace {

using RuntimeWaits = KernelTest;

// Elapsed virtual time is compared exactly, in 100 ns units: Sleep(1) takes 9000, which is 900 us
// rather than a full millisecond, while 2 and 200 ms take 10000 units per millisecond.
TEST_F(RuntimeWaits, SleepChoosesStallOrTimer) {
  struct Case {
    uint32_t ms;
    int64_t elapsed_100ns;
  } cases[] = {{1, 9000}, {0, 0}, {2, 20000}, {200, 2000000}};
  for (auto& c : cases) {
    int64_t t0 = kernelsim::now();
    Sleep(c.ms);
    EXPECT_EQ(kernelsim::now() - t0, c.elapsed_100ns) << "Sleep(" << c.ms << ")";
  }
}

TEST_F(RuntimeWaits, SleepOneIsAllowedUnderASpinLockOthersAreNot) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  {
    CSpinLockGuard g(&lock);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
    Sleep(1);
  }
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
  {
    // The guard holds DISPATCH_LEVEL again, so this longer Sleep still returns but leaves one
    // recorded IRQL violation.
    CSpinLockGuard g(&lock);
    Sleep(2);
  }
  EXPECT_EQ(kernelsim::irql_violations().size(), 1u);
  expect_violations_checked();
}

TEST_F(RuntimeWaits, TimerWaitIsExactUpToItsThirtyTwoBitBound) {
  int64_t t0 = kernelsim::now();
  // 214748364 us is 2147483640 units, the last whole microsecond that fits a signed 32-bit count;
  // one more gives 2147483650.
  EXPECT_EQ(wait_timer_us(214748364), STATUS_SUCCESS);
  EXPECT_EQ(kernelsim::now() - t0, 2147483640LL);
}

TEST_F(RuntimeWaits, TimerWaitsPastThirtyTwoBitsAreNotShortened) {
  for (uint32_t us : {214748365u, 300000000u, 0xFFFFFFFFu}) {
    const int64_t t0 = kernelsim::now();
    EXPECT_EQ(wait_timer_us(us), STATUS_SUCCESS);
    // The 10LL factor keeps the expected product in 64 bits.
    EXPECT_EQ(kernelsim::now() - t0, 10LL * us) << us;
  }
}

}  // namespace
