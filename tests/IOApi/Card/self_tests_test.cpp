/*
 * Runs the board's self-tests, raw chip register access and flash calls against simulated parts.
 * Chips answer with a scripted pass or fail and log each call, so the tests can tell a run that
 * stops at the first failure from one that carries on. The memory test works on a simulated window
 * that has to be mapped first, and the flash calls are checked as pairs of image source and
 * operation.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "tests/IOApi/Card/board_support_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using SelfTestsTest = bstest::BoardSupportTest;

TEST_F(SelfTestsTest, ChipRegisterSelectors) {
  // Gives the selector that reads an FPGA register a known value to return.
  regs[0x1C] = 0x5000;
  struct Case {
    uint32_t selector, reg, value, result, answer;
    const char* call;  // the write the selector makes, nullptr none
  };
  // The rows depend on their order: the reads with selectors 128 and 145 expect what rows 0 and 17
  // wrote. Adding 128 to a chip's write selector gives its read selector, so 145 reads encoder 1,
  // which 17 writes. The log shows numbers in decimal, 0x10 and 0x44 as 16 and 68.
  const Case cases[] = {
      {0, 0x10, 0x44, 1, 0x44, "D0 WriteRegister(16,68)"},
      {2, 0x11, 0x45, 1, 0x45, "D2 WriteRegister(17,69)"},
      {17, 0x12, 0x46, 1, 0x46, "E1 WriteRegister(18,70)"},
      {128, 0x10, 0, 1, 0x44, nullptr},
      {145, 0x12, 0, 1, 0x46, nullptr},
      {241, 0x1C, 0, 1, 0x5000, nullptr},
      {242, 0x50, 0x1234, 1, 0x1234, nullptr},
      {3, 0x10, 0x1, 0, 0xEE, nullptr},   // decoder 3 is not addressable
      {19, 0x10, 0x1, 0, 0xEE, nullptr},  // nor encoder 3
      {131, 0x10, 0x1, 0, 0xEE, nullptr},
      {243, 0x10, 0x1, 0, 0xEE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    log.clear();
    // The answer word starts as 0xEE, so a refused selector is seen to leave it untouched.
    iosdk::ChipRegisterRequest request = {c.selector, c.reg, c.value, 0xEE, 0};
    EXPECT_EQ(board->ChipRegisterAccess(&request, 1), c.result);
    EXPECT_EQ(request.uiResult, c.answer);
    if (c.call) {
      EXPECT_THAT(log, ElementsAre(c.call));
    } else {
      EXPECT_THAT(log, IsEmpty());
    }
  }
  EXPECT_EQ(regs[0x50], 0x1234u);

  // 240: the loop-back switch; the result word stays.
  iosdk::ChipRegisterRequest loop = {240, 1, 0, 0xEE, 0};
  EXPECT_EQ(board->ChipRegisterAccess(&loop, 1), 1u);
  EXPECT_EQ(regs.Bit(0x90, 4), 1u);
  EXPECT_EQ(loop.uiResult, 0xEEu);

  Build({.decoders = 1});
  // Selector 1 is valid in itself but names decoder 1, which a board with one decoder does not
  // have.
  iosdk::ChipRegisterRequest absent = {1, 0, 0, 0xEE, 0};
  EXPECT_EQ(board->ChipRegisterAccess(&absent, 1), 0u);
}

TEST_F(SelfTestsTest, ChipIicTestRunsEveryChip) {
  Build({.decoders = 2, .encoders = 0});
  EXPECT_EQ(board->TestChipIic(), 1u);
  EXPECT_THAT(log, ElementsAre("D0 RegTest", "D1 RegTest"));

  Build({});
  decoders[1]->passes = 0;
  EXPECT_EQ(board->TestChipIic(), 0u);
  // Four decoders and four encoders make eight entries, so the failure of decoder 1 changes the
  // result but does not end the run.
  EXPECT_EQ(log.size(), 8u);  // every chip tested after the failure
}

TEST_F(SelfTestsTest, RegLogTestStopsAtTheFirstFailureDiagnoseDoesNot) {
  Build({.decoders = 2, .encoders = 2, .audio = 1});
  iosdk::CString text;
  EXPECT_EQ(board->RegLogTestAll(3, text), 1u);
  EXPECT_THAT(log, ElementsAre("D0 RegLogTest(3)", "D1 RegLogTest(3)", "E0 RegLogTest(3)", "E1 RegLogTest(3)",
                               "A0 RegLogTest(3)", "O0 RegLogTest(3)"));
  log.clear();
  // The failing encoder still appears in the log because it is called before its answer can stop
  // the run; the chips after it do not. It stays failing for the diagnosis below.
  encoders[0]->passes = 0;
  EXPECT_EQ(board->RegLogTestAll(3, text), 0u);
  EXPECT_THAT(log, ElementsAre("D0 RegLogTest(3)", "D1 RegLogTest(3)", "E0 RegLogTest(3)"));

  log.clear();
  iosdk::CString report;
  EXPECT_EQ(board->DiagnoseAll(&report), 0u);
  EXPECT_THAT(log, ElementsAre("D0 Diagnose", "D1 Diagnose", "E0 Diagnose", "E1 Diagnose", "A0 Diagnose",
                               "O0 Diagnose"));
}

TEST_F(SelfTestsTest, CardMemoryTest) {
  // No window mapped yet.
  EXPECT_EQ(board->TestSdram(), 0u);
  ASSERT_EQ(board->MapPciBar(), 1u);
  // The single pass reaches the memory; the block copy of this build moves nothing, so the burst
  // pass reads the single pass's pattern back and both match.
  EXPECT_EQ(board->TestSdram(), 1u);
  // Each word holds 0x80000000 plus its index, so word 5 reads 0x80000005. The last index,
  // 0x1FFFFF, means the test covers 2,097,152 words.
  EXPECT_EQ(device->memory[5], 0x80000005u);
  EXPECT_EQ(device->memory.back(), 0x80000000u + 0x1FFFFF);

  // A window smaller than the test is refused before a word is written.
  device->memory.assign(16, 0);
  device->window_mapped = true;
  ASSERT_EQ(board->MapPciBar(), 1u);
  EXPECT_EQ(board->TestSdram(), 0u);
  // A started test would have left 0x80000000 in word 0, so the 0 shows that the size is checked
  // before the first write.
  EXPECT_EQ(device->memory[0], 0u);
}

TEST_F(SelfTestsTest, FpgaAndEepromTests) {
  EXPECT_EQ(board->TestFpgaRegisters(), 1u);
  EXPECT_EQ(board->TestEeprom(), 1u);
  EXPECT_EQ(eeprom.Peek(0), 0xFF);
}

TEST_F(SelfTestsTest, FlashForwarding) {
  uint8_t image[16] = {};
  struct Case {
    // Lambdas without captures convert to this plain function pointer, which lets one table hold
    // all the calls. The file and reconfigure rows take the image argument and ignore it to fit
    // the same type.
    uint32_t (*call)(iosdk::CBoardSupport&, uint8_t*);
    bstest::Log calls;
  };
  const Case cases[] = {
      {[](iosdk::CBoardSupport& b, uint8_t* i) { return b.ReadFlashToBuffer(i, 16); },
       {"LoadImageFromBuffer(16)", "ReadToImage"}},
      {[](iosdk::CBoardSupport& b, uint8_t*) { return b.ReadFlashToFile(iosdk::CString(u"a.bin")); },
       {"LoadImageFromFile", "ReadToImage"}},
      {[](iosdk::CBoardSupport& b, uint8_t* i) { return b.ProgramFlashFromBuffer(i, 16); },
       {"LoadImageFromBuffer(16)", "Program"}},
      {[](iosdk::CBoardSupport& b, uint8_t*) { return b.ProgramFlashFromFile(iosdk::CString(u"a.bin")); },
       {"LoadImageFromFile", "Program"}},
      {[](iosdk::CBoardSupport& b, uint8_t* i) { return b.VerifyFlashWithBuffer(i, 16); },
       {"LoadImageFromBuffer(16)", "Verify"}},
      {[](iosdk::CBoardSupport& b, uint8_t*) { return b.VerifyFlashWithFile(iosdk::CString(u"a.bin")); },
       {"LoadImageFromFile", "Verify"}},
      {[](iosdk::CBoardSupport& b, uint8_t* i) { return b.ProgramAndVerifyFlashFromBuffer(i, 16); },
       {"LoadImageFromBuffer(16)", "ProgramAndVerify"}},
      {[](iosdk::CBoardSupport& b, uint8_t*) { return b.ProgramAndVerifyFlashFromFile(iosdk::CString(u"a.bin")); },
       {"LoadImageFromFile", "ProgramAndVerify"}},
      {[](iosdk::CBoardSupport& b, uint8_t*) { return b.ReconfigureFpga(); }, {"Reconfigure"}},
      {[](iosdk::CBoardSupport& b, uint8_t*) { return b.ReconfigureFpgaNoWait(); }, {"ReconfigureNoWait"}},
  };
  // Running the table with both answers shows that the result is passed on from the flash and is
  // not a constant.
  for (uint32_t answer : {1u, 0u}) {
    flash->result = answer;
    for (const Case& c : cases) {
      log.clear();
      // The image source's result (0 here) is not examined: the operation's result stands.
      EXPECT_EQ(c.call(*board, image), answer);
      EXPECT_EQ(Of("F"), c.calls);
    }
  }
  uint32_t state = 0, percent = 0;
  // The loop above ends with 0 as the scripted answer, so it has to be set back to 1.
  flash->result = 1;
  EXPECT_EQ(board->GetFlashProgress(&state, &percent), 1u);
  EXPECT_EQ(state, 3u);
  EXPECT_EQ(percent, 42u);
}

}  // namespace
