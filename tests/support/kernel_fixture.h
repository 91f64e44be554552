// Fixture for tests that run code on the kernel stand-in: fails the test when it leaves pool
// blocks, system threads or IRQL violations. The test main gives every test a fresh kernel on the
// virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Platform/Common/fourcc.h"
#include "Platform/Kernel/kernel_sim.h"

class KernelTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(kernelsim::wait_system_threads_idle_exit(10LL * 10000000)) << "system threads still running";
    if (!check_leaks_) return;
    std::string leaked;
    for (auto& b : kernelsim::live_block_list())
      leaked += kernelsim::tag_string(b.tag) + "(" + std::to_string(b.size) + ") ";
    EXPECT_EQ(kernelsim::live_blocks(), 0u) << "leaked pool blocks: " << leaked;
    for (auto& v : kernelsim::irql_violations()) ADD_FAILURE() << "kernel violation: " << v;
  }
  // Ends a test that asserted on violations itself: the kernel starts over, so teardown finds none.
  void expect_violations_checked() { kernelsim::reset(); }
  bool check_leaks_ = true;
};
