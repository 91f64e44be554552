/*
 * Runs the linked GoogleTest tests, resetting the simulated kernel before each one starts.
 */
#include <gtest/gtest.h>

#include "Platform/Kernel/kernel_sim.h"

namespace {
class KernelReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { kernelsim::reset(); }
};
}  // namespace

// GoogleTest's listener list owns the appended KernelReset and deletes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new KernelReset);
  return RUN_ALL_TESTS();
}
