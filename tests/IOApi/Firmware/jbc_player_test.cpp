#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/jbc_assembler.h"
#include "tests/support/jbc_test_programmer.h"

using namespace iosdk;

class PlayerTest : public JbcTest {
 protected:
  RunResult run(const std::string& text, const char* action = nullptr, const char* const* init = nullptr) {
    file_ = jbctest::assemble(text);
    return run_program(*prog, file_, action, init);
  }
  std::vector<uint8_t> file_;
};

constexpr uint32_t kUnwritten = 0xDEADBEEF;
constexpr int32_t kNoExit = 0x7777;

TEST_F(PlayerTest, PushExitEndsWithItsCode) {
  RunResult r = run("format 1\npush 5\nexit\n");
  EXPECT_EQ(r.status, kJbcSuccess);
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(r.errorAddress, kUnwritten);
  EXPECT_EQ(r.formatVersion, 1);
}

TEST_F(PlayerTest, The128thPushOverflowsAtItsOwnAddress) {
  std::string text = "format 1\n";
  for (int i = 0; i < 127; i++) text += "push0\n";
  RunResult ok = run(text + "exit\n");
  EXPECT_EQ(ok.status, kJbcSuccess);
  EXPECT_EQ(ok.exitCode, 0);
  RunResult r = run(text + "push0\nexit\n");
  EXPECT_EQ(r.status, kJbcStackError);
  EXPECT_EQ(r.errorAddress, 127u);
  EXPECT_EQ(r.exitCode, kNoExit);
}

// Reads the whole stack by exiting with a packed checksum is clumsy; instead the program stores
// the stack into an integer array and exits with the count, and the test reads nothing else.
TEST_F(PlayerTest, ShuffleRunsItsNineSteps) {
  std::string text = "format 1\nint S[13]\n";
  for (int i = 1; i <= 10; i++) text += "push " + std::to_string(i) + "\n";
  text += "shuffle\n";
  // Pop the 13 values into S[12] .. S[0], then fold them into one number per position check.
  for (int i = 12; i >= 0; i--) text += "push " + std::to_string(i) + "\nstoreelem S\n";
  // exit code = sum of S[i] * (i + 1)
  text += "push0\n";
  for (int i = 0; i < 13; i++)
    text += "push " + std::to_string(i) + "\nloadelem S\npush " + std::to_string(i + 1) + "\nmul\nadd\n";
  text += "exit\n";
  RunResult r = run(text);
  ASSERT_EQ(r.status, kJbcSuccess);
  const int expected[13] = {1, 2, 9, 10, 5, 6, 7, 8, 2, 3, 4, 5, 6};
  int sum = 0;
  for (int i = 0; i < 13; i++) sum += expected[i] * (i + 1);
  EXPECT_EQ(r.exitCode, sum);
}

TEST_F(PlayerTest, ShuffleOnAShortStackFailsButRunsEveryStep) {
  RunResult r = run("format 1\npush 1\npush 2\nshuffle\nexit\n");
  EXPECT_EQ(r.status, kJbcStackError);
  EXPECT_EQ(r.errorAddress, 10u);
}

struct ExitCase {
  const char* name;
  const char* code;  // format-1 body; the program ends with "exit"
  int32_t status;
  int32_t exitCode;
};

class PlayerExitTable : public PlayerTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(PlayerExitTable, Runs) {
  const ExitCase& c = GetParam();
  RunResult r = run(std::string("format 1\nscalar V 3\nint A[4] = 10 20 30 40\nbool B[16] = 3412\nbool W[40]\n") +
                    c.code + "\nexit\n");
  EXPECT_EQ(r.status, c.status);
  if (c.status == kJbcSuccess) EXPECT_EQ(r.exitCode, c.exitCode);
  else EXPECT_EQ(r.exitCode, kNoExit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerExitTable,
    ::testing::Values(
        ExitCase{"shl33", "push 1\npush 33\nshl", 0, 2}, ExitCase{"shrNegative", "push -8\npush 1\nshr", 0, -4},
        ExitCase{"div", "push -7\npush 2\ndiv", 0, -3}, ExitCase{"mod", "push -7\npush 2\nmod", 0, -1},
        ExitCase{"divZero", "push 1\npush0\ndiv", kJbcBoundsError, 0},
        ExitCase{"modZero", "push 1\npush0\nmod", kJbcBoundsError, 0},
        ExitCase{"intMinByMinusOne", "push 0x80000000\npush -1\ndiv", 0, INT32_MIN},
        ExitCase{"addWraps", "push 0x7FFFFFFF\npush 1\nadd", 0, INT32_MIN},
        ExitCase{"absMin", "push 0x80000000\nabs", 0, INT32_MIN}, ExitCase{"abs", "push -4\nabs", 0, 4},
        ExitCase{"compare", "push 2\npush 3\nlt\npush 3\npush 2\ngt\nadd\npush 4\npush 4\neq\nadd", 0, 3},
        ExitCase{"bitwise", "push 12\npush 10\nand\npush 1\nor\npush 3\nxor\nbnot\nlnot", 0, 0},
        ExitCase{"maskeqEqual", "push 4\npush 0xFF\npush 0x0F\npush 0x1F\nmaskeq", 0, 1},
        ExitCase{"maskeqZero", "push 0\npush 0xFF\npush 0x0F\npush 0x1F\nmaskeq", kJbcBoundsError, 0},
        ExitCase{"maskeq33", "push 33\npush 0xFF\npush 0x0F\npush 0x1F\nmaskeq", kJbcBoundsError, 0},
        ExitCase{"swapnNegative", "push 1\npush 2\nswapn -1", kJbcStackError, 0},
        ExitCase{"dupnNegative", "push 1\ndupn -1", kJbcStackError, 0},
        ExitCase{"dupnTooDeep", "push 1\ndupn 1", kJbcStackError, 0},
        ExitCase{"dupn", "push 7\npush 8\ndupn 1\nadd\nswapn 1\ndrop", 0, 15},
        ExitCase{"exitEmpty", "", kJbcStackError, 0}, ExitCase{"load", "load V", 0, 3},
        ExitCase{"storeArray", "push 1\nstore A", kJbcBoundsError, 0},
        ExitCase{"loadArray", "load B", kJbcBoundsError, 0},
        ExitCase{"loadBadVariable", "load 99", kJbcBoundsError, 0},
        ExitCase{"loadElemFile", "push 2\nloadelem A", 0, 30},
        ExitCase{"loadElemPastEnd", "push 4\nloadelem A", kJbcBoundsError, 0},
        ExitCase{"loadElemScalar", "push 0\nloadelem V", kJbcBoundsError, 0},
        ExitCase{"loadBitsF1", "push 4\npush 8\nloadbits B", 0, 0x23},
        ExitCase{"loadBits33", "push 0\npush 33\nloadbits W", kJbcBoundsError, 0},
        ExitCase{"loadBitsPastEnd", "push 12\npush 8\nloadbits B", kJbcBoundsError, 0},
        ExitCase{"storeBitsF1", "push 0x5A\npush 30\npush 8\nstorebits W\npush 30\npush 8\nloadbits W", 0, 0x5A},
        ExitCase{"storeBitsPastEnd", "push 1\npush 39\npush 2\nstorebits W", kJbcBoundsError, 0},
        ExitCase{"resizeScalar", "push 10\nresize V", kJbcBoundsError, 0},
        ExitCase{"resizeGrowsZeroed", "push 10\nresize A\npush 9\nloadelem A", 0, 0},
        ExitCase{"resizeKeepsWhenSmaller", "push 2\nresize A\npush 3\nloadelem A", 0, 40},
        ExitCase{"resizeHuge", "push 0x7FFFFFFF\nresize A", kJbcOutOfMemory, 0},
        ExitCase{"copyBits", "push 16\npush 0\npush 16\ncopybits B, W\npush 16\npush 16\nloadbits W", 0, 0x1234},
        ExitCase{"copyBitsPastEnd", "push 8\npush 12\npush 8\ncopybits B, W", kJbcBoundsError, 0},
        ExitCase{"copyIntoFileArray", "push 0\npush 0\npush 8\ncopybits W, B", kJbcBoundsError, 0},
        ExitCase{"cmpbits", "push 16\npush 0\npush 0\npush 0\ncmpbits B, B, B", 0, 1},
        ExitCase{"cmpbitsDiffers", "push 8\npush 0\npush 0\npush 8\ncmpbits B, B, B", 0, 0},
        ExitCase{"msg", "push 200\nmsgchar\npush0\nmsgchar\npush 0x80000000\nmsgint\nmsgstr \"hi\"\nmsgend\npush 1", 0, 1},
        ExitCase{"msgstrOutside", "msgstr 100000", kJbcBoundsError, 0},
        ExitCase{"jumpOutside", "jmp 100000", kJbcBoundsError, 0},
        ExitCase{"jumpNegative", "jmp -1", kJbcBoundsError, 0},
        ExitCase{"retToStart", "push0\nret", kJbcBoundsError, 0},
        ExitCase{"callRet", "call SUB\npush 9\nexit\nSUB:\npush 4\ndrop\nret", 0, 9},
        ExitCase{"loop", "push 1\nstore V\npush TOP\npush 5\npush 1\nTOP:\nnext V\nload V", 0, 5},
        ExitCase{"nextOnArray", "push 0\npush 5\npush 1\nnext A", kJbcBoundsError, 0},
        ExitCase{"stateOutOfRange", "state 16", kJbcJtagState, 0},
        ExitCase{"drstopOutOfRange", "drstop -1", kJbcJtagState, 0},
        ExitCase{"scan32Over32", "push 33\npush 0\ndrscan32", kJbcBoundsError, 0},
        ExitCase{"scanPastArray", "push 8\npush 12\ndrscan B", kJbcBoundsError, 0},
        ExitCase{"illegal46", "raw 46 00000000", kJbcIllegalOpcode, 0},
        ExitCase{"exportbitsF1", "raw 5C 00000000", kJbcIllegalOpcode, 0},
        ExitCase{"fetchPastCode", "raw 40 00", kJbcBoundsError, 0}));

TEST_F(PlayerTest, ErrorAddressIsCodeRelative) {
  RunResult r = run("format 1\npush 1\npush0\ndiv\nexit\n");
  EXPECT_EQ(r.status, kJbcBoundsError);
  EXPECT_EQ(r.errorAddress, 6u);
  RunResult illegal = run("format 1\npush 1\nraw 46 00000000\n");
  EXPECT_EQ(illegal.errorAddress, 5u);
}

TEST_F(PlayerTest, Format1InitListSetsScalarsByNameButNoArrays) {
  const char* init[] = {"value=42x", "a=7", "ignored", nullptr};
  RunResult r = run("format 1\nscalar VALUE 1\nint A[1] = 5\npush 0\nloadelem A\nload VALUE\nadd\nexit\n", nullptr, init);
  EXPECT_EQ(r.status, kJbcSuccess);
  EXPECT_EQ(r.exitCode, 47);
}

const char kActions[] = R"(
format 2
scalar V 0
bool B[16] = 3412
bool W[16]
action READ : FIRST SECOND THIRD
action OPTS : OPT
action STACKED : RETWITH
action SCANREV : REV
procedure FIRST
  push 1
  store V
  ret
procedure SECOND optional
  push 100
  exit
procedure THIRD recommended
  load V
  push 10
  add
  store V
  load V
  push 11
  eq
  jz BAD
  ret
BAD:
  push 99
  exit
procedure OPT optional
  push 5
  exit
procedure RETWITH
  call SUB
  push 6
  exit
SUB:
  ret
procedure REV
  push 8
  push 8
  push 15
  drscan B
  push 0
  exit
)";

TEST_F(PlayerTest, Format2RunsTheActionsProceduresInOrderAndEndsWithExitCode0) {
  RunResult r = run(kActions, "read");  // names compare without case
  EXPECT_EQ(r.status, kJbcSuccess);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.formatVersion, 2);

  const char* enable[] = {"SECOND=1", nullptr};
  RunResult enabled = run(kActions, "READ", enable);
  EXPECT_EQ(enabled.exitCode, 100);
  const char* disable[] = {"third=0", nullptr};
  RunResult disabled = run(kActions, "READ", disable);
  EXPECT_EQ(disabled.status, kJbcSuccess);
  EXPECT_EQ(disabled.exitCode, 0);

  RunResult none = run(kActions, "OPTS");
  EXPECT_EQ(none.status, kJbcSuccess);
  EXPECT_EQ(none.exitCode, kNoExit);

  RunResult stacked = run(kActions, "STACKED");
  EXPECT_EQ(stacked.exitCode, 6);

  EXPECT_EQ(run(kActions, "WRITE").status, kJbcActionNotFound);
  EXPECT_EQ(run(kActions, nullptr).status, kJbcActionNotFound);
}

TEST_F(PlayerTest, Format2ReversedScanRangeScansBitsDownwards) {
  RunResult r = run(kActions, "SCANREV");
  ASSERT_EQ(r.status, kJbcSuccess);
  // Bits 15..8 of B (0x34, 0x12 in memory: bits 8..15 are 0x12) sent 15 first.
  std::vector<uint32_t> tdi;
  for (const JtagClock& c : prog->clocks_) tdi.push_back(c.tdi);
  // Reset walk (6 clocks) and one more in Run-Test/Idle, entry (3), eight data bits.
  std::vector<uint32_t> data(tdi.begin() + 10, tdi.begin() + 18);
  std::vector<uint32_t> expected;
  for (int bit = 15; bit >= 8; bit--) expected.push_back((0x1234 >> bit) & 1);
  EXPECT_EQ(data, expected);
}

TEST_F(PlayerTest, UntrustedLayoutIsRefusedBeforeAnyInstruction) {
  const std::string base = "format 2\nint A[2] = 1 2\naction READ : P\nprocedure P\npush 3\nexit\n";
  struct Case {
    const char* extra;
    int32_t status;
  } cases[] = {
      {"header symbols=0x7FFFFFF0\n", kJbcIoError},   {"header code=0x7FFFFFF0\n", kJbcIoError},
      {"header debug=0x7FFFFFF0\n", kJbcIoError},     {"header data=0x7FFFFF00\n", kJbcIoError},
      {"header actioncount=1000\n", kJbcIoError},     {"header symbolcount=0xFFFFFFFF\n", kJbcIoError},
      {"header first=0x12345678\n", kJbcIoError},     {"truncate 60\n", kJbcIoError},
      {"header procedures=0xFFFFFFF0\n", kJbcIoError}, {"", kJbcSuccess},
  };
  for (const Case& c : cases) {
    prog->clear();
    RunResult r = run(base + c.extra, "READ");
    EXPECT_EQ(r.status, c.status) << c.extra;
    if (c.status != kJbcSuccess) {
      EXPECT_EQ(r.errorAddress, kUnwritten) << c.extra;
      EXPECT_TRUE(prog->clocks_.empty()) << c.extra;
    }
  }
}

TEST_F(PlayerTest, ArrayDataOutsideTheFileIsAnInputError) {
  std::vector<uint8_t> file = jbctest::assemble("format 1\nint A[2] = 1 2\npush 0\nexit\n");
  // Symbol 0 (11 bytes at the symbol table): make its size huge.
  uint32_t symbols = static_cast<uint32_t>(file[16]) << 24 | file[17] << 16 | file[18] << 8 | file[19];
  file[symbols + 7] = 0x10;
  RunResult r = run_program(*prog, file);
  EXPECT_EQ(r.status, kJbcIoError);
}

TEST_F(PlayerTest, CompressedArrayThatDoesNotUncompressIsAnInputError) {
  std::vector<uint8_t> bits(64);
  for (size_t i = 0; i < bits.size(); i++) bits[i] = static_cast<uint8_t>(i % 5);
  std::string text = "format 2\nbool C[512] compressed = " + jbctest::hex(bits) +
                     "\naction READ : P\nprocedure P\npush 8\npush 15\nloadbits C\nexit\n";
  RunResult ok = run(text, "READ");
  EXPECT_EQ(ok.status, kJbcSuccess);
  EXPECT_EQ(ok.exitCode, 1);  // bits 8 to 15: the second byte
  // Cut the stream short by shrinking its size field.
  std::vector<uint8_t> file = jbctest::assemble(text);
  uint32_t symbols = static_cast<uint32_t>(file[24]) << 24 | file[25] << 16 | file[26] << 8 | file[27];
  file[symbols + 12] = 6;
  file[symbols + 11] = 0;
  file[symbols + 10] = 0;
  file[symbols + 9] = 0;
  EXPECT_EQ(run_program(*prog, file, "READ").status, kJbcIoError);
}

TEST_F(PlayerTest, StepLimitEndsAnEndlessLoop) {
  prog->SetJbcStepLimit(1000);
  RunResult r = run("format 1\nTOP:\njmp TOP\n");
  EXPECT_EQ(r.status, kJbcStepLimit);
}

// A long WAIT ends at the limit: no clock past it and none of the WAIT's microseconds.
TEST_F(PlayerTest, StepLimitEndsALongWait) {
  prog->SetJbcStepLimit(1000);
  RunResult r = run("format 1\npush 0\npush 5000\npush " + std::to_string(CJbcProgrammer::kMaxWaitCycles) +
                    "\nwait idle, reset\nexit\n");
  EXPECT_EQ(r.status, kJbcStepLimit);
  EXPECT_LT(prog->count_, 1000u);
  EXPECT_TRUE(prog->delays_.empty());
  // The WAIT stops asking at its first refused clock; the few after it are the end state's.
  EXPECT_LT(prog->JbcStepsRefused(), 10u);
}

// WAITs on the simulated chain: one past a ceiling (microseconds or clocks) is refused whole,
// with no clock of the WAIT and no delay; below the ceilings the WAIT clocks and waits. A step
// limit ends what an unrefused long WAIT would clock.
class PlayerOnChainTest : public PlayerTest {
 protected:
  cardsim::JtagChain* chain_for_test() override { return &chain_; }
  cardsim::JtagChain chain_{{{0x020B10DD, 10, 4096}}};
};

TEST_F(PlayerOnChainTest, WaitsPastTheirCeilingAreRefused) {
  constexpr uint32_t kUs = CJbcProgrammer::kMaxWaitMicroseconds, kCycles = CJbcProgrammer::kMaxWaitCycles;
  struct Case {
    const char* name;
    uint32_t cycles;
    uint32_t microseconds;
    int32_t status;
    std::vector<int32_t> delays;
  } cases[] = {
      {"35 minutes", 0, 2100000000, kJbcWaitLimit, {}},
      {"one microsecond past the ceiling", 0, kUs + 1, kJbcWaitLimit, {}},
      {"ten clocks and a microsecond past the ceiling", 10, kUs + 1, kJbcWaitLimit, {}},
      {"2^31 - 1 clocks", 0x7FFFFFFF, 0, kJbcWaitLimit, {}},
      {"one clock past the ceiling, with 5 ms", kCycles + 1, 5000, kJbcWaitLimit, {}},
      {"the microsecond ceiling", 0, kUs, kJbcSuccess, {static_cast<int32_t>(kUs)}},
      {"ten clocks and 5 ms", 10, 5000, kJbcSuccess, {5000}},
  };
  auto clocks_of = [&](uint32_t cycles, uint32_t microseconds, RunResult* r) {
    const uint64_t before = chain_.rising_edges();
    *r = run("format 1\npush 0\npush " + std::to_string(microseconds) + "\npush " + std::to_string(cycles) +
             "\nwait idle, idle\nexit\n");
    return chain_.rising_edges() - before;
  };
  prog->SetJbcStepLimit(1000);
  // Clocks of a run whose WAIT neither clocks nor waits (the reset at the end), and of one whose
  // WAIT clocks once (the walk to Run-Test/Idle too).
  RunResult r{};
  const uint64_t none = clocks_of(0, 0, &r);
  ASSERT_EQ(r.status, kJbcSuccess);
  const uint64_t one = clocks_of(1, 0, &r);
  ASSERT_EQ(r.status, kJbcSuccess);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prog->delays_.clear();
    const uint64_t clocks = clocks_of(c.cycles, c.microseconds, &r);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(prog->delays_, c.delays);
    EXPECT_EQ(clocks, c.status == kJbcWaitLimit || c.cycles == 0 ? none : one - 1 + c.cycles);
  }
}

// All the WAITs of a run together have ceilings too, so that a loop of waits each within its own
// ceiling ends: the WAIT that would take the run past one is refused whole, with no clock and no
// delay of it; waits up to the run's ceilings pass.
TEST_F(PlayerTest, TheWaitsOfARunEndAtTheRunsCeilings) {
  constexpr uint64_t kRunUs = CJbcProgrammer::kMaxRunWaitMicroseconds, kRunCycles = CJbcProgrammer::kMaxRunWaitCycles;
  const std::string us_wait = "push " + std::to_string(CJbcProgrammer::kMaxWaitMicroseconds) + "\npush 0\nwait idle, idle\n";
  const std::string clock_wait = "push 0\npush " + std::to_string(CJbcProgrammer::kMaxWaitCycles) + "\nwait idle, idle\n";
  struct Case {
    const char* name;
    std::string text;
    int32_t status;
    size_t delays;
    uint64_t microseconds;
    uint64_t cycles;
  } cases[] = {
      {"an endless loop of 99-s waits", "L:\npush 99000000\npush 0\nwait idle, idle\njmp L\n", kJbcWaitLimit, 2,
       198000000, 0},
      {"an endless loop of 2^24-clock waits", "L:\n" + clock_wait + "jmp L\n", kJbcWaitLimit, 0, 0, kRunCycles},
      {"waits up to both of the run's ceilings", us_wait + clock_wait + us_wait + clock_wait + "push 0\nexit\n",
       kJbcSuccess, 2, kRunUs, kRunCycles},
      {"ten clocks and a microsecond past the run's ceiling",
       us_wait + us_wait + "push 1\npush 10\nwait idle, idle\nexit\n", kJbcWaitLimit, 2, kRunUs, 0},
      {"a clock past the run's ceiling, with 5 ms", clock_wait + clock_wait + "push 5000\npush 1\nwait idle, idle\nexit\n",
       kJbcWaitLimit, 0, 0, kRunCycles},
  };
  prog->logging_ = false;
  // Ends what the ceilings would not: the loops' instructions and a few clocks past the run's ceiling.
  prog->SetJbcStepLimit(kRunCycles + 100000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prog->delays_.clear();
    prog->count_ = 0;
    RunResult r = run("format 1\n" + c.text);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(prog->delays_.size(), c.delays);
    EXPECT_EQ(prog->JbcWaitedMicroseconds(), c.microseconds);
    EXPECT_EQ(prog->JbcWaitedCycles(), c.cycles);
    // The WAITs' clocks and the few of the walks to Run-Test/Idle and of the end's reset.
    EXPECT_GE(prog->count_, c.cycles);
    EXPECT_LT(prog->count_, c.cycles + 100);
  }
}

// A clock wait counts against the time ceilings at the rate of the chain it clocks. On a chain of
// 35,000 clocks a second (a bridge card's) a 2^24-clock wait, within its clock ceiling but some
// 8 minutes long, ends with the wait-limit status after its first slice of clocks, and a loop of
// 2^20-clock waits (30 s each) ends before the run's time ceiling; a wait that fits passes with
// its time counted.
TEST_F(PlayerTest, ClockWaitsCountAtTheRateOfTheirChain) {
  constexpr uint64_t kRunUs = CJbcProgrammer::kMaxRunWaitMicroseconds;
  struct Case {
    const char* name;
    std::string text;
    int32_t status;
    uint64_t min_us, max_us;  // what the run's waits took, as counted and on the kernel's clock
    uint64_t max_cycles;
  } cases[] = {
      {"a 2^24-clock wait", "push 0\npush 16777216\nwait idle, idle\npush 0\nexit\n", kJbcWaitLimit, 100000, 1000000,
       CJbcProgrammer::kWaitClockSlice},
      {"an endless loop of 2^20-clock waits", "L:\npush 0\npush 1048576\nwait idle, idle\njmp L\n", kJbcWaitLimit,
       kRunUs - 31000000, kRunUs, 7u << 20},
      {"a 2^20-clock wait", "push 0\npush 1048576\nwait idle, idle\npush 0\nexit\n", kJbcSuccess, 29000000, 31000000,
       1u << 20},
  };
  prog->logging_ = false;
  prog->clock_100ns_ = 10000000 / 35000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t start = kernelsim::now();
    RunResult r = run("format 1\n" + c.text);
    const uint64_t took_us = static_cast<uint64_t>(kernelsim::now() - start) / 10;
    EXPECT_EQ(r.status, c.status);
    EXPECT_GE(prog->JbcWaitedMicroseconds(), c.min_us);
    EXPECT_LE(prog->JbcWaitedMicroseconds(), c.max_us);
    EXPECT_LE(prog->JbcWaitedCycles(), c.max_cycles);
    // The run itself, its clocks outside the waits too, on the kernel's clock.
    EXPECT_LE(took_us, c.max_us + 200000) << "virtual ms " << took_us / 1000;
  }
}

// A stop poll ends a run within a slice of its asking: between instructions, in a data scan, in a
// clock wait and in a timed wait. The run ends with kJbcStopped at the instruction it was in, the
// poll is not asked again, and a chain the run clocked is reset to Run-Test/Idle all the same.
TEST_F(PlayerOnChainTest, AStopPollEndsTheRunAndStillResetsTheChain) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"an endless loop", "L:\njmp L\n"},
      {"a loop of 4096-bit data scans", "bool B[4096]\nL:\npush 4096\npush 0\ndrscan B\njmp L\n"},
      {"a 2^24-clock wait", "push 0\npush 16777216\nwait idle, idle\npush 0\nexit\n"},
      {"a loop of 99-s waits", "L:\npush 99000000\npush 0\nwait idle, idle\njmp L\n"},
  };
  struct Poll {
    int asked = 0;
  } poll;
  prog->logging_ = false;
  prog->sleep_ = true;
  // Ends what a poll that is not asked would leave running.
  prog->SetJbcStepLimit(1u << 22);
  prog->SetJbcStopPoll([](void* context) { return ++static_cast<Poll*>(context)->asked >= 5; }, &poll);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    poll.asked = 0;
    prog->count_ = 0;
    prog->delays_.clear();
    const int64_t start = kernelsim::now();
    const uint64_t edges = chain_.rising_edges();
    const int state = chain_.state();
    RunResult r = run("format 1\n" + c.text);
    EXPECT_EQ(r.status, kJbcStopped);
    EXPECT_EQ(poll.asked, 5);
    // Four slices of steps, or of 100 ms, and the reset's clocks.
    EXPECT_LE(prog->count_, 5 * CJbcProgrammer::kStopPollSteps + 10);
    EXPECT_LE(kernelsim::now() - start, 4 * 1000000) << "virtual ms " << (kernelsim::now() - start) / 10000;
    for (int32_t d : prog->delays_) EXPECT_LE(d, static_cast<int32_t>(CJbcProgrammer::kStopPollMicroseconds));
    // A run that clocked the chain leaves it at Run-Test/Idle; one that did not leaves it alone.
    EXPECT_EQ(chain_.state(), chain_.rising_edges() > edges ? 1 : state);
  }
  // Without a poll the same kind of run goes on to its step limit.
  prog->SetJbcStopPoll(nullptr, nullptr);
  prog->SetJbcStepLimit(100000);
  EXPECT_EQ(run("format 1\nL:\njmp L\n").status, kJbcStepLimit);
}

TEST_F(PlayerTest, StorageCeilingAndFailedAllocationsGiveOutOfMemory) {
  EXPECT_EQ(run("format 1\nbool B[0x7FFFFFFF]\npush 0\nexit\n").status, kJbcOutOfMemory);
  kernelsim::fail_allocations(0, 1, 1);  // the run record succeeds, the variables fail
  EXPECT_EQ(run("format 1\nscalar V 1\npush 0\nexit\n").status, kJbcOutOfMemory);
}
