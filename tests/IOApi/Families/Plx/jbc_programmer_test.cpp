/*
 * Checks the bridge-card JBC programmer step by step: opening and closing the port, single line
 * and clock calls, delays, and whole actions. Calls go from the programmer to a bridge double,
 * which logs them by name and can be told to fail one; line words go on to a decoder that logs
 * them and clocks a one-device chain. An action returns 1 only if the program ran, its exit code
 * was 0 and the port closed, so the tests look at status and exit code separately. Line and clock
 * tests open the port first and clear the log of what the open wrote.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardSim/Jtag/JtagChain.h"
#include "CardSim/Jtag/JtagLineDecoder.h"
#include "IOApi/Firmware/Jtag/ByteBlasterPort.h"
#include "IOApi/Families/Plx/CPlxJbcProgrammer.h"
#include "tests/support/jbc_assembler.h"
#include "tests/support/jbc_test_programmer.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/plx_bridge_double.h"

using namespace iosdk;
using Calls = std::vector<std::string>;

class PlxProgrammerTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    // The port's seam is static and would carry over from an earlier test, so it is cleared before
    // the programmer is made.
    ByteBlasterPort::SetSeam(nullptr);
    // The card index 3 comes back in the logged FindCard(3), which shows that it is passed
    // through.
    prog = new CPlxJbcProgrammer(3, &bridge);
  }
  void TearDown() override {
    delete prog;
    KernelTest::TearDown();
  }

  cardsim::JtagChain chain{{{0x020B10DD, 10, 16}}};
  cardsim::JtagLineDecoder decoder{&chain};
  PlxBridgeDouble bridge{&decoder};
  CPlxJbcProgrammer* prog = nullptr;
};

TEST_F(PlxProgrammerTest, OpenPortExercisesTheLinesAndLeavesThemAtRest) {
  ASSERT_EQ(prog->OpenPort(), 1u);
  EXPECT_EQ(bridge.calls(), (Calls{"FindCard(3)", "OpenCard", "SetBridgeRegisterBit(0x18,6,0)", "MapBar(2)",
                                   "SetUserOutput(0)", "SetUserOutput(0)"}));
  const std::vector<uint32_t>& writes = decoder.writes();
  ASSERT_EQ(writes.size(), 21u);
  EXPECT_EQ(writes.front(), 0x13ACu);
  // 0x1FAC differs from the rest word 0x13AC in bits 10 and 11; the sequence must end with both
  // low again.
  EXPECT_EQ(writes[17], 0x1FACu);
  EXPECT_EQ(writes.back(), 0x13ACu);
  EXPECT_EQ(prog->LineWord(), 0x13ACu);
  // TCK rose three times with TMS high: the TAP is in Test-Logic-Reset.
  EXPECT_EQ(chain.rising_edges(), 3u);
  EXPECT_EQ(chain.state(), 0);

  ASSERT_EQ(prog->ClosePort(), 1u);
  // The open made six calls, so the close begins at index 6. It undoes the open: user output and
  // register bit go back to 1 before the BAR is unmapped and the card closed.
  Calls close(bridge.calls().begin() + 6, bridge.calls().end());
  EXPECT_EQ(close, (Calls{"SetUserOutput(1)", "SetBridgeRegisterBit(0x18,6,1)", "UnmapBar", "CloseCard"}));
  EXPECT_FALSE(bridge.mapped());
}

TEST_F(PlxProgrammerTest, EveryFailingOpenStepFailsTheOpen) {
  // These steps come before the first line word, so a failure in one of them must leave the
  // decoder's log empty.
  for (const char* step : {"FindCard", "OpenCard", "SetBridgeRegisterBit", "MapBar"}) {
    PlxBridgeDouble failing(&decoder);
    failing.fail(step);
    CPlxJbcProgrammer p(0, &failing);
    EXPECT_EQ(p.OpenPort(), 0u) << step;
    EXPECT_TRUE(decoder.writes().empty()) << step;
  }
  PlxBridgeDouble output(&decoder);
  output.fail("SetUserOutput");
  CPlxJbcProgrammer p(0, &output);
  EXPECT_EQ(p.OpenPort(), 0u);  // the last user-output result is the open's result
  // Unlike the steps above, a failed user output does not cut the sequence short: all 21 words are
  // still written.
  EXPECT_EQ(decoder.writes().size(), 21u);
}

TEST_F(PlxProgrammerTest, LineLevelsAboveOneAreRefusedWithoutAWrite) {
  ASSERT_EQ(prog->OpenPort(), 1u);
  decoder.clear_writes();
  // Levels are 0 or 1; anything higher returns 0 and leaves the stored line word as it was.
  EXPECT_EQ(prog->SetJtagLine1(2), 0u);
  EXPECT_EQ(prog->SetJtagLine0(7), 0u);
  EXPECT_TRUE(decoder.writes().empty());
  EXPECT_EQ(prog->LineWord(), 0x13ACu);
  prog->ClosePort();
}

TEST_F(PlxProgrammerTest, ClockWritesAndTdoRead) {
  ASSERT_EQ(prog->OpenPort(), 1u);
  decoder.clear_writes();
  EXPECT_EQ(prog->JtagIo(1, 0, 0), 0u);
  // A clock without a TDO read takes 200 writes. With the third argument set it takes 50 writes
  // and 50 reads more, and the result follows the TDO level.
  EXPECT_EQ(decoder.writes().size(), 200u);
  EXPECT_EQ(bridge.reads(), 0);
  decoder.clear_writes();
  chain.set_stuck_tdo(1);
  EXPECT_EQ(prog->JtagIo(0, 1, 1), 1u);
  EXPECT_EQ(decoder.writes().size(), 250u);
  EXPECT_EQ(bridge.reads(), 50);
  chain.set_stuck_tdo(0);
  EXPECT_EQ(prog->JtagIo(0, 1, 1), 0u);
  prog->ClosePort();
}

TEST_F(PlxProgrammerTest, DelaysSleepWholeMillisecondsAndAtLeastOne) {
  struct Case {
    int32_t microseconds;
    // In units of 100 ns. Zero, negative and sub-millisecond delays become one millisecond, which
    // lasts 9000 units on this clock; 2500 microseconds is cut to 2 ms, 20000 units.
    int64_t hundredNs;
  } cases[] = {{0, 9000}, {-5, 9000}, {999, 9000}, {1000, 9000}, {2500, 20000}};
  for (const Case& c : cases) {
    int64_t before = kernelsim::now();
    prog->DelayMicroseconds(c.microseconds);
    EXPECT_EQ(kernelsim::now() - before, c.hundredNs) << c.microseconds;
  }
}

TEST_F(PlxProgrammerTest, InertBridgeMakesEveryActionFailWithoutAWrite) {
  PlxBridgeDouble inert(&decoder, true);
  CPlxJbcProgrammer p(0, &inert);
  // READ would exit with 0 if it ran, so its failure below comes from the port.
  std::vector<uint8_t> file = jbctest::assemble("format 2\naction READ : P\nprocedure P\npush 0\nexit\n");
  p.LoadImageFromBuffer(file.data(), static_cast<uint32_t>(file.size()));
  EXPECT_EQ(p.ActionRead(), 0u);
  EXPECT_EQ(p.ActionVerify(), 0u);
  EXPECT_EQ(p.ActionProgram(), 0u);
  EXPECT_EQ(p.ActionProgramNoCable(), 0u);
  // The reserved actions return 1 even on an inert bridge.
  EXPECT_EQ(p.ActionReserved(), 1u);
  EXPECT_EQ(p.ActionReservedEx(1, 2), 1u);
  EXPECT_TRUE(decoder.writes().empty());
  EXPECT_EQ(inert.reads(), 0);
  // The cable stays as the substitutes leave it: nothing opened, nothing closed, no exit.
  EXPECT_FALSE(ByteBlasterPort::HandleValid());
  EXPECT_FALSE(ByteBlasterPort::ExitRequested());
  // A close with no open handle must not raise the exit request.
  ByteBlasterPort::Close();
  EXPECT_FALSE(ByteBlasterPort::ExitRequested());
}

TEST_F(PlxProgrammerTest, BaseClassRunsTheProgramOnLinesThatDoNothing) {
  // The program reads an IDCODE; the inert lines give all zeros, so it exits with 1.
  std::vector<uint8_t> file = jbctest::assemble(R"(
format 2
action READ : P
procedure P
  push 10
  push 6
  irscan32
  push 32
  push 0
  drswap32
  push 0x020B10DD
  eq
  jz BAD
  ret
BAD:
  push 1
  exit
)");
  CJbcProgrammer base;
  base.LoadImageFromBuffer(file.data(), static_cast<uint32_t>(file.size()));
  EXPECT_EQ(base.ActionRead(), 0u);  // the run failed: exit code 1
  // Running to an exit instruction counts as success for the status, whatever the code; a missing
  // image gives kJbcIoError instead.
  EXPECT_EQ(base.LastStatus(), kJbcSuccess);
  EXPECT_EQ(base.LastExitCode(), 1);
  // The program does not outlive the action: a second run without an image has none.
  CJbcProgrammer empty;
  EXPECT_EQ(empty.ActionRead(), 0u);
  EXPECT_EQ(empty.LastStatus(), kJbcIoError);
}

TEST_F(PlxProgrammerTest, FailedClosePortFailsTheAction) {
  std::vector<uint8_t> file = jbctest::assemble("format 2\naction READ : P\nprocedure P\nret\n");
  PlxBridgeDouble failing(&decoder);
  // The program itself succeeds with exit code 0, so the failed close is the one cause of the 0
  // returned by the action.
  failing.fail("CloseCard");
  CPlxJbcProgrammer p(0, &failing);
  p.LoadImageFromBuffer(file.data(), static_cast<uint32_t>(file.size()));
  EXPECT_EQ(p.ActionRead(), 0u);
  EXPECT_EQ(p.LastStatus(), kJbcSuccess);
  EXPECT_EQ(p.LastExitCode(), 0);
  EXPECT_EQ(prog->ActionRead(), 0u);  // no image loaded: no program
}
