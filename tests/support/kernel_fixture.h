// Fixture for tests that run code on the kernel stand-in: starts from a fresh kernel on the
// virtual clock and fails the test when it leaves pool blocks, system threads or IRQL violations.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Platform/Kernel/kernel_sim.h"

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override { kernelsim::reset(); }
  void TearDown() override {
    EXPECT_TRUE(kernelsim::wait_system_threads_idle_exit(10LL * 10000000)) << "system threads still running";
    if (!check_leaks_) return;
    std::string leaked;
    for (auto& b : kernelsim::live_block_list())
      leaked += kernelsim::tag_string(b.tag) + "(" + std::to_string(b.size) + ") ";
    EXPECT_EQ(kernelsim::live_blocks(), 0u) << "leaked pool blocks: " << leaked;
    for (auto& v : kernelsim::irql_violations()) ADD_FAILURE() << "kernel violation: " << v;
  }
  // For tests that assert on violations themselves.
  void expect_violations_checked() { kernelsim::reset(); }
  bool check_leaks_ = true;
};

// Tag value from its characters in memory order: tag("dxim") == 0x6D697864.
constexpr ULONG pool_tag(const char (&s)[5]) {
  return (ULONG)(unsigned char)s[0] | (ULONG)(unsigned char)s[1] << 8 | (ULONG)(unsigned char)s[2] << 16 |
         (ULONG)(unsigned char)s[3] << 24;
}
