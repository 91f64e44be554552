// An assembled format-2 program played by the bridge-card programmer against a two-device chain:
// READ checks the far device's IDCODE through the other device's BYPASS, PROGRAM scans a
// compressed array into its configuration register, VERIFY reads it back and compares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardSim/Jtag/JtagChain.h"
#include "CardSim/Jtag/JtagLineDecoder.h"
#include "IOApi/Families/Plx/CPlxJbcProgrammer.h"
#include "tests/support/jbc_assembler.h"
#include "tests/support/jbc_test_programmer.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/plx_bridge_double.h"

using namespace iosdk;

namespace {

// The two IDs differ in bits 12 and 13, so a program that expects the wrong one fails at its
// compare.
constexpr uint32_t kFarId = 0x020B10DD;
constexpr uint32_t kNearId = 0x020B20DD;

// The first 64 bytes follow i * 37 + 5. Later ones copy the byte 48 back and flip bit 0 at odd
// positions: byte 64 repeats byte 16, 0x55, while byte 65 turns byte 17, 0x7A, into 0x7B. From
// byte 112 on the two flips cancel, so each byte equals the one 96 back, which gives the
// compression long repeats.
std::vector<uint8_t> configuration() {
  std::vector<uint8_t> bytes(512);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i < 64 ? i * 37 + 5 : bytes[i - 48] ^ (i & 1));
  return bytes;
}

// SETUP pads the scans for the near device: 10 instruction bits keep it in BYPASS and 1 data bit
// passes through its bypass register. The exit code tells the failures apart: 3 for a wrong ID, 2
// for wrong data, and 0 when the procedures just return. The mask M is 1024 F digits, 4096 one
// bits, so COMPARE checks the whole array.
std::string program_text(uint32_t expectedId) {
  std::string ones(1024, 'F');
  return "format 2\n"
         "bool C[4096] compressed = " + jbctest::hex(configuration()) + "\n"
         "bool M[4096] compressed = " + ones + "\n"
         "bool R[4096]\n"
         "action READ \"check the id\" : SETUP CHECKID\n"
         "action PROGRAM : SETUP WRITE\n"
         "action VERIFY : SETUP COMPARE\n"
         "note DEVICE \"far device of two\"\n"
         "procedure SETUP\n"
         "  push 10\n  irpre\n  push 1\n  drpre\n  ret\n"
         "procedure CHECKID\n"
         "  push 10\n  push 6\n  irscan32\n"
         "  push 32\n  push 0\n  drswap32\n"
         "  push " + std::to_string(expectedId) + "\n  eq\n  jz BADID\n  ret\n"
         "BADID:\n  push 3\n  exit\n"
         "procedure WRITE\n"
         "  push 10\n  push 2\n  irscan32\n"
         "  push 4096\n  push 4095\n  push 0\n  drscan C\n"
         "  push 0\n  push 0\n  push 0\n  push 10\n  wait idle, idle\n"  // ten clocks in Run-Test/Idle
         "  ret\n"
         "procedure COMPARE\n"
         "  push 10\n  push 2\n  irscan32\n"
         "  push 4096\n  push 4095\n  push 0\n  push 4095\n  push 0\n  drswap C, R\n"
         "  push 4095\n  push 0\n  push 4095\n  push 0\n  push 4095\n  push 0\n  cmpbits C, R, M\n"
         "  jz BADDATA\n  ret\n"
         "BADDATA:\n  push 2\n  exit\n";
}

}  // namespace

class EndToEndTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    // These tests look at the chain and not at the words written, and 4096-bit scans would make a
    // very long log.
    decoder.set_logging(false);
    prog = new CPlxJbcProgrammer(0, &bridge);
  }
  void TearDown() override {
    delete prog;
    KernelTest::TearDown();
  }
  void load(const std::vector<uint8_t>& file) {
    // The member keeps the bytes alive, so the pointer handed over stays valid during the actions
    // that follow.
    file_ = file;
    prog->LoadImageFromBuffer(file_.data(), static_cast<uint32_t>(file_.size()));
  }

  // Device 0 sits at TDI, device 1 at TDO.
  cardsim::JtagChain chain{{{kFarId, 10, 4096}, {kNearId, 10, 4096}}};
  cardsim::JtagLineDecoder decoder{&chain};
  PlxBridgeDouble bridge{&decoder};
  CPlxJbcProgrammer* prog = nullptr;
  std::vector<uint8_t> file_;
};

TEST_F(EndToEndTest, ReadChecksTheFarIdThroughTheOthersBypass) {
  load(jbctest::assemble(program_text(kFarId)));
  EXPECT_EQ(prog->ActionRead(), 1u);
  EXPECT_EQ(prog->LastStatus(), kJbcSuccess);
  EXPECT_EQ(prog->LastExitCode(), 0);
  EXPECT_EQ(chain.state(), 1);

  load(jbctest::assemble(program_text(kNearId)));
  EXPECT_EQ(prog->ActionRead(), 0u);
  // The program itself ran without error, so the status is success; exit code 3 is what fails the
  // action.
  EXPECT_EQ(prog->LastStatus(), kJbcSuccess);
  EXPECT_EQ(prog->LastExitCode(), 3);
  EXPECT_EQ(chain.state(), 1);
}

TEST_F(EndToEndTest, ProgramThenVerifyAndAFlippedBitFailsTheVerify) {
  load(jbctest::assemble(program_text(kFarId)));
  ASSERT_EQ(prog->ActionProgramNoCable(), 1u);
  EXPECT_EQ(chain.config(0), configuration());
  EXPECT_EQ(chain.config(1), std::vector<uint8_t>(512, 0));  // BYPASS left it alone
  EXPECT_EQ(chain.state(), 1);

  EXPECT_EQ(prog->ActionVerify(), 1u);
  EXPECT_EQ(prog->LastExitCode(), 0);

  // Bit 1000 lies in byte 125 of the far device. One wrong bit must be enough to reach BADDATA.
  chain.flip_config_bit(0, 1000);
  EXPECT_EQ(prog->ActionVerify(), 0u);
  EXPECT_EQ(prog->LastStatus(), kJbcSuccess);
  EXPECT_EQ(prog->LastExitCode(), 2);
  EXPECT_EQ(chain.state(), 1);
}

TEST_F(EndToEndTest, StuckTdoOrAnAbsentDeviceFailsTheRead) {
  load(jbctest::assemble(program_text(kFarId)));
  // The ID now reads as 0xFFFFFFFF, so the compare fails and the program leaves with 3.
  chain.set_stuck_tdo(1);
  EXPECT_EQ(prog->ActionRead(), 0u);
  EXPECT_EQ(prog->LastExitCode(), 3);
  chain.set_stuck_tdo(-1);
  chain.set_absent(1, true);  // the preamble bit now lands in the far device
  EXPECT_EQ(prog->ActionRead(), 0u);
  EXPECT_EQ(prog->LastExitCode(), 3);
}

TEST_F(EndToEndTest, TheSameFileOnTheLoggingClockHookMatchesTheChainState) {
  // This programmer drives the chain directly, without bridge or decoder, and keeps its own idea
  // of the TAP state, which must agree with the chain's.
  TestProgrammer test(&chain);
  file_ = jbctest::assemble(program_text(kFarId));
  RunResult r = run_program(test, file_, "READ");
  EXPECT_EQ(r.status, kJbcSuccess);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(test.JtagState(), chain.state());
  EXPECT_EQ(chain.state(), 1);
}

TEST_F(EndToEndTest, ChainFollowsTheLayerExceptAfterAnEmptyScanUntilTheNextWalkToIdle) {
  TestProgrammer test(&chain);
  test.InitJtag();
  // Each walk starts where the last one ended, so the list also covers moves between the data and
  // instruction sides.
  for (uint32_t state : {4u, 6u, 11u, 13u, 0u, 1u, 8u, 15u}) {
    ASSERT_EQ(test.GotoJtagState(state), kJbcSuccess);
    EXPECT_EQ(chain.state(), test.JtagState()) << state;
  }
  const uint8_t bits[1] = {0x5A};
  ASSERT_EQ(test.DrScan(8, bits, 0), kJbcSuccess);
  EXPECT_EQ(chain.state(), test.JtagState());
  ASSERT_EQ(test.SetDrStopState(6), kJbcSuccess);
  // With no bits to shift, the layer still records the stop state set above, and the two states
  // part.
  ASSERT_EQ(test.DrScan(0, nullptr, 0), kJbcSuccess);
  EXPECT_EQ(test.JtagState(), 6);
  EXPECT_EQ(chain.state(), 4);  // no data clock left Shift-DR
  // The layer starts this walk from a state the chain is not in, yet both must end in
  // Run-Test/Idle.
  ASSERT_EQ(test.GotoJtagState(1), kJbcSuccess);
  EXPECT_EQ(chain.state(), 1);
  // The test called InitJtag itself, without a program run around it, so it also frees the buffers
  // itself.
  test.FreeJtagBuffers(0);
}
