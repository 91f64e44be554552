// plivexhost jtag: plays an assembled file on the simulated chain and reports the outcome.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "AVStreamDriver/Ks/mix_device.h"
#include "tests/support/jbc_assembler.h"
#include "tests/tools/plivexhost/host_fixture.h"
#include "tools/plivexhost/host.h"

namespace plivexhost {
namespace {


class JtagCommand : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    make_dir("plivexhost_jtag", true);
    std::vector<uint8_t> file = jbctest::assemble(
        "format 2\n"
        "action READ \"check the id\" : CHECK\n"
        "note DEVICE \"one\"\n"
        "procedure CHECK\n"
        "  push 32\n  push 0\n  drswap32\n  push 0x020B10DD\n  eq\n  jz BAD\n  ret\n"
        "BAD:\n  push 7\n  exit\n");
    std::ofstream(dir_ + "/read.jbc", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                               static_cast<std::streamsize>(file.size()));
  }
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), {"jtag", dir_ + "/read.jbc"});
    return run_host(args, DriverEntry);
  }
  // A whole line of the output.
  bool shows(const std::string& line) const { return HostTest::shows(line + "\n"); }
};

TEST_F(JtagCommand, PlaysTheActionAndReportsTheOutcome) {
  ASSERT_EQ(run({"--info"}), 0) << stderr_;
  EXPECT_TRUE(shows("format 2")) << stdout_;
  EXPECT_NE(stdout_.find("CRC ok"), std::string::npos) << stdout_;
  EXPECT_TRUE(shows("action READ \"check the id\": CHECK/0")) << stdout_;
  EXPECT_TRUE(shows("note DEVICE \"one\"")) << stdout_;
  EXPECT_TRUE(shows("status 0 (success)")) << stdout_;
  EXPECT_TRUE(shows("exit code 0")) << stdout_;
  EXPECT_NE(stdout_.find("clocks "), std::string::npos) << stdout_;
}

TEST_F(JtagCommand, FailuresExitNonZero) {
  EXPECT_EQ(run({"--chain-fault", "stuck1"}), 1);
  EXPECT_TRUE(shows("exit code 7")) << stdout_;
  EXPECT_EQ(run({"--chain", "0x12345678/8"}), 1);
  EXPECT_TRUE(shows("exit code 7")) << stdout_;
  EXPECT_EQ(run({"--action", "PROGRAM"}), 1);
  EXPECT_TRUE(shows("status 24 (no such action)")) << stdout_;
  EXPECT_EQ(run({"--chain", "1,2,3,4,5"}), 2);
  EXPECT_EQ(run({"--chain-fault", "flip:3:0"}), 1);
}

// A file cut short is named as such: its CRC lies beyond its end, and nothing plays.
TEST_F(JtagCommand, AFileCutShortIsNamed) {
  std::ifstream in(dir_ + "/read.jbc", std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), 80u);
  std::ofstream(dir_ + "/cut.jbc", std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size() / 2));
  EXPECT_EQ(run_host({"jtag", dir_ + "/cut.jbc"}, DriverEntry), 1);
  EXPECT_NE(stdout_.find("CRC not checked: the file is cut short: its header places the CRC at byte "),
            std::string::npos)
      << stdout_;
  EXPECT_NE(stdout_.find(", the file holds " + std::to_string(file.size() / 2) + " bytes\n"), std::string::npos)
      << stdout_;
  EXPECT_EQ(stdout_.find("mismatch"), std::string::npos) << stdout_;
}

// A bridge card: the bridge programmer on the card's device plays the file on the card's chain
// through the simulated bridge driver; with the inert bridge API the port never opens.
TEST_F(JtagCommand, PlaysOnABridgeCardThroughItsDevice) {
  ASSERT_EQ(run_host({"--card", "px5000", "jtag", dir_ + "/read.jbc"}, DriverEntry), 0) << stderr_ << stdout_;
  EXPECT_TRUE(shows("bridge cards 1")) << stdout_;
  EXPECT_TRUE(shows("status 0 (success)")) << stdout_;
  EXPECT_TRUE(shows("exit code 0")) << stdout_;
  EXPECT_EQ(stdout_.find("clocks 0\n"), std::string::npos) << stdout_;
  EXPECT_EQ(run_host({"--card", "px5000", "--bridge-driver", "none", "jtag", dir_ + "/read.jbc"}, DriverEntry), 1);
  EXPECT_TRUE(shows("bridge cards 16")) << stdout_;
  EXPECT_TRUE(shows("clocks 0")) << stdout_;
}

// A program that never ends stops at the step limit; --steps sets it, and a bad count is refused.
TEST_F(JtagCommand, AJumpToSelfEndsWithTheStepLimitStatus) {
  std::vector<uint8_t> file = jbctest::assemble("format 1\nL:\njmp L\n");
  std::ofstream(dir_ + "/loop.jbc", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  EXPECT_EQ(run_host({"jtag", dir_ + "/loop.jbc"}, DriverEntry), 1) << "the default limit";
  EXPECT_TRUE(shows("status 30 (step limit)")) << stdout_;
  EXPECT_EQ(run_host({"jtag", dir_ + "/loop.jbc", "--steps", "1000"}, DriverEntry), 1);
  EXPECT_TRUE(shows("status 30 (step limit)")) << stdout_;
  EXPECT_EQ(run_host({"jtag", dir_ + "/loop.jbc", "--steps", "-5"}, DriverEntry), 2);
  EXPECT_EQ(run_host({"jtag", dir_ + "/loop.jbc", "--steps", "many"}, DriverEntry), 2);
  // On a bridge card the bridge programmer runs it under the same limit.
  for (const std::vector<std::string>& steps : {std::vector<std::string>{}, {"--steps", "1000"}}) {
    std::vector<std::string> args = {"--card", "px5000", "jtag", dir_ + "/loop.jbc"};
    args.insert(args.end(), steps.begin(), steps.end());
    EXPECT_EQ(run_host(args, DriverEntry), 1) << (steps.empty() ? "the default limit" : "--steps");
    EXPECT_TRUE(shows("bridge cards 1")) << stdout_;
    EXPECT_TRUE(shows("status 30 (step limit)")) << stdout_;
  }
}

// A WAIT longer than any device needs ends the run at once with the wait-limit status, on the
// simulated chain, on a Xilinx row (the simulated chain too) and on a bridge card's chain: 35
// minutes, and 2^31 - 1 clocks (under a step limit that ends them if they run).
TEST_F(JtagCommand, WaitsLongerThanAnyDeviceNeedsAreRefused) {
  const std::pair<const char*, const char*> files[] = {
      {"jtag-wait-35min.jbc", "format 1\npush 0\npush 2100000000\npush 0\nwait idle, idle\nexit\n"},
      {"jtag-cycles-2g.jbc", "format 1\npush 0\npush 0\npush 0x7FFFFFFF\nwait idle, idle\nexit\n"}};
  for (const auto& [name, text] : files) {
    std::vector<uint8_t> file = jbctest::assemble(text);
    std::ofstream(dir_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    for (const std::vector<std::string>& card :
         {std::vector<std::string>{}, {"--card", "0x6000"}, {"--card", "px5000"}}) {
      SCOPED_TRACE(std::string(name) + (card.empty() ? "" : " " + card[1]));
      std::vector<std::string> args = card;
      args.insert(args.end(), {"jtag", dir_ + "/" + name, "--steps", "100000"});
      EXPECT_EQ(run_host(args, DriverEntry), 1) << stderr_;
      EXPECT_TRUE(shows("status 31 (wait limit)")) << stdout_;
      EXPECT_TRUE(HostTest::shows("\ntime 0.0")) << stdout_;
    }
  }
}

// The waits of a run together have ceilings too: an endless loop of 99-s waits, each within its
// own ceiling, ends at its third wait, 198 s in, with the wait-limit status and the ceilings in
// words, on the simulated chain, on a Xilinx row and on a bridge card's chain.
TEST_F(JtagCommand, AnEndlessLoopOfWaitsEndsAtTheRunsCeiling) {
  std::vector<uint8_t> file = jbctest::assemble("format 1\nL:\npush 99000000\npush 0\nwait idle, idle\njmp L\n");
  std::ofstream(dir_ + "/loop-waits.jbc", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  for (const std::vector<std::string>& card : {std::vector<std::string>{}, {"--card", "0x6000"}, {"--card", "px5000"}}) {
    SCOPED_TRACE(card.empty() ? "simulated chain" : card[1]);
    std::vector<std::string> args = card;
    args.insert(args.end(), {"jtag", dir_ + "/loop-waits.jbc"});
    EXPECT_EQ(run_host(args, DriverEntry), 1) << stderr_;
    EXPECT_TRUE(shows("status 31 (wait limit)")) << stdout_;
    EXPECT_TRUE(shows("a wait was refused: one wait may take at most 100 s or 16777216 clocks, all the waits of a run "
                      "at most 200 s or 33554432 clocks; this run's waits had taken 198.000000 s and 0 clocks"))
        << stdout_;
    const size_t at = stdout_.find("\ntime ");
    ASSERT_NE(at, std::string::npos) << stdout_;
    const double seconds = std::stod(stdout_.substr(at + 6));
    EXPECT_GE(seconds, 198.0);
    EXPECT_LT(seconds, 200.0);
  }
}

}  // namespace
}  // namespace plivexhost
