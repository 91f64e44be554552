// Register access on a started simulated card: write-back reads with their echo check, re-arming,
// three tries and the failure short cut, direct reads, the FPGA mode, the SDK's hooks, the re-open
// after a card reset and a card that goes away while the driver uses it.
#include "AVStreamDriver/CardAccess/register_access.h"

#include <string>

#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Families/A7/CA7BoardSupport.h"
#include "tests/support/sim_card.h"

namespace {

using cardsim::CardFaults;

class RegisterAccess : public simcard::CardTest {
 protected:
  // A started card of `row`; the card's log starts empty.
  SideDeviceExtension* started(const std::string& row = "virtual") {
    card_ = &make_card(row);
    class_ = std::make_unique<simcard::DoubleClass>(card_->Config().type_code);
    device_ = add_and_start(*card_);
    card_->Registers().ClearLog();
    kernelsim::clear_dbg_lines();
    return ext(device_);
  }
  void fault(CardFaults::WriteBack mode, uint16_t echo = 0x1234) {
    CardFaults f = card_->Faults();
    f.write_back = mode;
    f.wrong_echo = echo;
    card_->SetFaults(f);
  }
  size_t requests(uint32_t offset) { return card_->Registers().CountWrites(offset | kReadRequest); }
  size_t count_prefix(const std::string& prefix) {
    size_t n = 0;
    for (auto& l : kernelsim::dbg_lines()) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
  }

  cardsim::Card* card_ = nullptr;
  std::unique_ptr<simcard::DoubleClass> class_;
  PKSDEVICE device_ = nullptr;
};

TEST_F(RegisterAccess, WriteBackReadTakesTheAnswerAndClearsTheArea) {
  SideDeviceExtension* e = started();
  EXPECT_EQ(read_register(e, kRegFpgaVersion), 0x60100u);
  EXPECT_EQ(requests(kRegFpgaVersion), 1u);
  for (int i = 0; i < 8; i++) EXPECT_EQ(e->write_back_area[i], 0) << i;
  // Writes go out in card order.
  write_register(register_address(e, 0x1040), RtlUlongByteSwap(0x12345678), e);
  EXPECT_EQ(card_->Registers().Peek(0x1040), 0x12345678u);
  EXPECT_EQ(read_register(e, 0x1040), 0x12345678u);
}

TEST_F(RegisterAccess, EchoZeroIsAcceptedForAnyRegister) {
  SideDeviceExtension* e = started();
  fault(CardFaults::WriteBack::WrongEcho, 0);
  EXPECT_EQ(read_register(e, kRegFpgaVersion), 0x60100u);
  EXPECT_EQ(e->card_reset, 0);
}

TEST_F(RegisterAccess, AnswerForAnotherRegisterIsRejectedLoggedReArmedAndRetried) {
  SideDeviceExtension* e = started();
  fault(CardFaults::WriteBack::WrongEcho);
  EXPECT_EQ(read_register(e, kRegIdentification), 0xFFFFFFFFu);
  EXPECT_EQ(requests(kRegIdentification), 3u);
  EXPECT_EQ(card_->Registers().CountWrites(kRegWriteBackArea), 3u);
  EXPECT_EQ(count_prefix("tolvane  ReadRegister_WriteBack_imp  ERROR  t--> 0x6008  ulFlag 0x1234  r--> "), 3u);
  EXPECT_EQ(count_prefix("tolvane  ReadRegister_WriteBack_imp  0x6008  fail...  try "), 3u);
  EXPECT_EQ(e->read_failures, 1);

  // One wrong answer, then the card answers again: the retry succeeds.
  fault(CardFaults::WriteBack::Normal);
  EXPECT_EQ(read_register(e, kRegIdentification), 0x10000u);
  EXPECT_EQ(e->read_failures, 0);
}

TEST_F(RegisterAccess, ThreeTimeOutsFlagAResetThatTheNextCheckReopens) {
  SideDeviceExtension* e = started();
  fault(CardFaults::WriteBack::Late);
  CardFaults f = card_->Faults();
  f.write_back_delay = 1000000;  // 100 ms: after all three tries gave up
  card_->SetFaults(f);
  int64_t t0 = kernelsim::now();
  EXPECT_EQ(read_register(e, kRegFpgaVersion), 0xFFFFFFFFu);
  EXPECT_GE(kernelsim::now() - t0, 3 * 200000);
  EXPECT_EQ(requests(kRegFpgaVersion), 3u);
  EXPECT_EQ(e->card_reset, 1);
  EXPECT_EQ(e->read_failures, 1);
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  ReadRegister_WriteBack_imp  0x600c  fail..."));

  // The late answers land in the area; the next read takes none of them for its own.
  kernelsim::advance_ms(200);
  fault(CardFaults::WriteBack::Normal);
  kernelsim::clear_dbg_lines();
  CTolvaneAPI* t = tolvane(device_);
  EXPECT_EQ(t->check_card_reset(), 1);
  EXPECT_EQ(e->card_reset, 0);
  EXPECT_EQ(count_prefix("tolvane  CConfig::imp_open_card  6528  "), 1u);
  // Nothing flagged: no re-open.
  EXPECT_EQ(t->check_card_reset(), 0);
  EXPECT_EQ(count_prefix("tolvane  CConfig::imp_open_card  6528  "), 1u);
}

TEST_F(RegisterAccess, PastAThousandFailuresReadsFailAtOnceUntilTheReopen) {
  SideDeviceExtension* e = started();
  e->read_failures = 1001;
  EXPECT_EQ(read_register(e, kRegFpgaVersion), 0xFFFFFFFFu);
  EXPECT_EQ(requests(kRegFpgaVersion), 0u) << "the card is not asked";
  e->read_failures = 1000;
  EXPECT_EQ(read_register(e, kRegFpgaVersion), 0x60100u);
  EXPECT_EQ(e->read_failures, 0);
  e->read_failures = 1001;
  EXPECT_EQ(tolvane(device_)->reopen_card(), 1);
  EXPECT_EQ(e->read_failures, 0);
}

TEST_F(RegisterAccess, DirectReadIsOneLoadSwapped) {
  SideDeviceExtension* e = started("0x7080");
  ASSERT_EQ(e->read_reg_direct, 1u);
  EXPECT_EQ(read_register(e, kRegFpgaVersion), 0x70449u);
  EXPECT_EQ(card_->Registers().CountReads(kRegFpgaVersion), 1u);
  EXPECT_EQ(requests(kRegFpgaVersion), 0u);
}

TEST_F(RegisterAccess, FpgaModeHandsTheCardToTheTool) {
  SideDeviceExtension* e = started();
  // From a millisecond tick, so the wait ends on one whatever timer resolution the driver asked for.
  kernelsim::advance(10000 - kernelsim::now() % 10000);
  int64_t t0 = kernelsim::now();
  set_fpga_mode(e);
  EXPECT_EQ(kernelsim::now() - t0, 100 * 10000);
  set_fpga_mode(e);
  EXPECT_EQ(count_prefix("tolvane  set_fpga_mode  ON"), 1u);
  EXPECT_EQ(read_register(e, kRegFpgaVersion), 0xFFFFFFFFu);
  write_register(register_address(e, 0x1040), RtlUlongByteSwap(5), e);
  SideDeviceExtension* context = e;
  write_register_hook(&context, 0x1040, RtlUlongByteSwap(6));
  EXPECT_EQ(read_register_hook(&context, kRegFpgaVersion), 0xFFFFFFFFu);
  EXPECT_EQ(card_->Registers().CountWrites(0x1040), 0u);
  // The tool's own accesses still reach the card.
  EXPECT_EQ(read_register_imp(e, kRegFpgaVersion), 0x60100u);
  write_register_imp(register_address(e, 0x1040), RtlUlongByteSwap(7));
  EXPECT_EQ(card_->Registers().Peek(0x1040), 7u);
}

TEST_F(RegisterAccess, HooksReachTheExtensionTheContextHolds) {
  SideDeviceExtension* e = started();
  SideDeviceExtension* context = e;
  write_register_hook(&context, 0x1044, RtlUlongByteSwap(0xABCD));
  EXPECT_EQ(card_->Registers().Peek(0x1044), 0xABCDu);
  EXPECT_EQ(read_register_hook(&context, 0x1044), 0xABCDu);
  SideDeviceExtension* none = nullptr;
  write_register_hook(&none, 0x1044, 1);
  EXPECT_EQ(card_->Registers().CountWrites(0x1044), 1u);
}

// The hand-over gives the SDK's device-I/O object of the real card model the address of the card's
// pDevExt, through which its register hooks reach the card.
TEST_F(RegisterAccess, SdkDeviceHoldsTheAddressOfTheCardsExtensionPointer) {
  device_ = add_card(0x7080);
  ASSERT_NE(device_, nullptr);
  CTolvaneAPI* t = tolvane(device_);
  auto* board = static_cast<iosdk::CA7BoardSupport*>(t->io_api->GetBoardSupportObject());
  ASSERT_NE(board, nullptr);
  ASSERT_NE(board->m_pCardDevice, nullptr);
  EXPECT_EQ(board->m_pCardDevice->m_pHardwareContext, static_cast<void*>(&t->pDevExt));
  uint32_t version = 0;
  EXPECT_EQ(board->m_pCardDevice->GetGeneralRegister(kRegFpgaVersion, &version), 1u);
  EXPECT_EQ(version, card_of(device_)->Config().fpga_version);
}

TEST_F(RegisterAccess, FailedReadAtDispatchLevelPausesWithoutWaiting) {
  SideDeviceExtension* e = started();
  fault(CardFaults::WriteBack::Never);
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  EXPECT_EQ(read_register(e, kRegFpgaVersion), 0xFFFFFFFFu);
  KeLowerIrql(old);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
}

// The longest a failed write-back read takes: its tries and their pauses.
constexpr int64_t kReadSpan = kWriteBackTries * kWriteBackTimeout + 100000;

// A write-back read that failed every try: a card no longer on the PCI bus is let go at once; one
// that still answers on the bus (its FPGA hung) once its reads have failed in a row for the wedge
// bound, well under the second a pin's stop waits for the API mutex a thread in such reads holds.
// Then no read asks it.
TEST_F(RegisterAccess, FailedReadsLetGoACardOffTheBusAtOnceAndAHungOneAfterTheWedgeBound) {
  for (const std::string fault : {"removed", "hung"}) {
    SCOPED_TRACE(fault);
    SideDeviceExtension* e = started();
    std::string error;
    ASSERT_TRUE(card_->SetFault(fault, "", &error)) << error;
    const int64_t t0 = kernelsim::now();
    EXPECT_EQ(read_register(e, kRegFpgaVersion), 0xFFFFFFFFu);
    EXPECT_EQ(e->card_gone, fault == "removed" ? 1 : 0) << "after one failed read";
    while (!e->card_gone && kernelsim::now() - t0 < 20000000) read_register(e, kRegFpgaVersion);
    EXPECT_EQ(e->card_gone, 1);
    if (fault == "hung") EXPECT_GE(kernelsim::now() - t0, kWedgedAfter) << "let go before the wedge bound";
    EXPECT_LE(kernelsim::now() - t0, kWedgedAfter + kReadSpan) << "the reads before the card was let go";
    const uint64_t accesses = card_->MmioAccesses();
    EXPECT_EQ(read_register(e, kRegFpgaVersion), 0xFFFFFFFFu);
    EXPECT_EQ(card_->MmioAccesses(), accesses) << "a card let go is not asked";
    remove(device_);
  }
}

// Write-back reads unanswered for a moment shorter than the wedge bound cost those reads only: the
// card is kept, its next read answers, and a later stall starts its own run.
TEST_F(RegisterAccess, AStallShorterThanTheWedgeBoundKeepsTheCard) {
  SideDeviceExtension* e = started();
  const ULONG version = read_register(e, kRegFpgaVersion);
  ASSERT_NE(version, 0xFFFFFFFFu);
  for (int stall = 0; stall < 2; stall++) {
    SCOPED_TRACE(stall);
    fault(CardFaults::WriteBack::Never);
    const int64_t t0 = kernelsim::now();
    // Reads as long as the last one ends within the bound.
    while (kernelsim::now() - t0 + kReadSpan < kWedgedAfter) EXPECT_EQ(read_register(e, kRegFpgaVersion), 0xFFFFFFFFu);
    EXPECT_EQ(e->card_gone, 0) << "a stall of " << (kernelsim::now() - t0) / 10000 << " ms";
    fault(CardFaults::WriteBack::Normal);
    EXPECT_EQ(read_register(e, kRegFpgaVersion), version);
  }
  remove(device_);
}

TEST_F(RegisterAccess, SurpriseRemovalMidRunNeitherHangsNorBreaksIrql) {
  SideDeviceExtension* e = started();
  CTolvaneAPI* t = tolvane(device_);
  t->channel(0).m_pending_color[CConfig::kHue] = 9;
  card_->SurpriseRemove();
  kssim::surprise_removal(device_);
  // The removal notice marks the card gone: reads answer all ones without reaching it.
  EXPECT_EQ(e->card_gone, 1);
  const uint64_t accesses = card_->MmioAccesses();
  EXPECT_EQ(read_register(e, kRegFpgaVersion), 0xFFFFFFFFu);
  EXPECT_EQ(card_->MmioAccesses(), accesses);
  // The check thread and the next card check run against a card that answers nothing.
  kernelsim::advance_ms(5);
  t->check_card_reset();
  remove(device_);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
}

}  // namespace
