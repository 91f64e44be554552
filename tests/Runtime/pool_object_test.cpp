// Tagged pool allocation of PoolObject: zero fill, the tag of each form of new, failed allocations.
#include "Runtime/pool_object.h"
#include "Runtime/pool_tags.h"
#include "tests/support/kernel_fixture.h"

namespace {

using PoolAllocation = KernelTest;

struct Sample : PoolObject {
  uint32_t a[8];
};

TEST_F(PoolAllocation, TaggedNewZeroFillsAndPlainNewUsesTheSdkTag) {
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

}  // namespace
