// Kernel helpers of the KS layer: checked multiply.
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "tests/support/kernel_fixture.h"

namespace {

using KernelHelpers = KernelTest;

TEST_F(KernelHelpers, CheckedMultiply) {
  struct Case {
    uint32_t a, b, product;
    bool ok;
  } cases[] = {{0, 12345, 0, true}, {1920, 1080, 2073600, true}, {65536, 65536, 0, false}, {65535, 65537, 0xFFFFFFFF, true}};
  for (auto& c : cases) {
    // Starts at 1, a product no row expects, so the rows that expect 0 prove the helper writes out
    // even when it refuses 65536 x 65536, which is 2^32.
    uint32_t out = 1;
    EXPECT_EQ(checked_multiply(c.a, c.b, out), c.ok) << c.a << "x" << c.b;
    EXPECT_EQ(out, c.product);
  }
}

}  // namespace
