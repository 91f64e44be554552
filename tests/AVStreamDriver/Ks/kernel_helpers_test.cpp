// Kernel helpers of the driver: tagged allocation, Sleep and the timer wait, guard, checked multiply.
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "Runtime/lock_guards.h"
#include "Runtime/pool_object.h"
#include "Runtime/pool_tags.h"
#include "Runtime/runtime.h"
#include "tests/support/kernel_fixture.h"

namespace {

using KernelHelpers = KernelTest;

struct Sample : PoolObject {
  uint32_t a[8];
};

TEST_F(KernelHelpers, TaggedNewZeroFillsAndPlainNewUsesTheSdkTag) {
  auto* k = new (NonPagedPool, kTagMixDevice) Sample;
  ASSERT_NE(k, nullptr);
  for (uint32_t v : k->a) EXPECT_EQ(v, 0u);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("dxim")), 1u);
  auto* s = new Sample;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("106t")), 1u);
  delete k;
  delete s;
  Sample* none = nullptr;
  delete none;
  kernelsim::fail_allocations(kTagMixDevice, 1);
  EXPECT_EQ(new (NonPagedPool, kTagMixDevice) Sample, nullptr);
}

TEST_F(KernelHelpers, SleepChoosesStallOrTimer) {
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

TEST_F(KernelHelpers, SleepOneIsAllowedUnderASpinLockOthersAreNot) {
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
    CSpinLockGuard g(&lock);
    Sleep(2);
  }
  EXPECT_EQ(kernelsim::irql_violations().size(), 1u);
  expect_violations_checked();
}

TEST_F(KernelHelpers, TimerWaitIsExactUpToItsThirtyTwoBitBound) {
  int64_t t0 = kernelsim::now();
  EXPECT_EQ(wait_timer_us(214748364), STATUS_SUCCESS);
  EXPECT_EQ(kernelsim::now() - t0, 2147483640LL);
}

TEST_F(KernelHelpers, CheckedMultiply) {
  struct Case {
    uint32_t a, b, product;
    bool ok;
  } cases[] = {{0, 12345, 0, true}, {1920, 1080, 2073600, true}, {65536, 65536, 0, false}, {65535, 65537, 0xFFFFFFFF, true}};
  for (auto& c : cases) {
    uint32_t out = 1;
    EXPECT_EQ(checked_multiply(c.a, c.b, out), c.ok) << c.a << "x" << c.b;
    EXPECT_EQ(out, c.product);
  }
}

}  // namespace
