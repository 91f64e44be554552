// Register primitives of the root FPGA register map, over the simulated bridge FPGA.
#include <gtest/gtest.h>

#include <functional>

#include "IOApi/Bus/RegisterHooks.h"
#include "tests/IOApi/Bus/fpga_fixture.h"

namespace {

using fpgatest::FpgaTest;
using fpgatest::Reads;
using fpgatest::Trace;
using fpgatest::WrittenValues;
using Strings = std::vector<std::string>;

class FpgaPrimitives : public FpgaTest {};

TEST_P(FpgaPrimitives, ConstructionTakesCardNumberAndDefaultControlRegisters) {
  EXPECT_EQ(device_.m_uiCardIndex, 3u);
  // The map takes over the mutex pointer found in the lock set at construction, so it shares the
  // lock and does not own one.
  EXPECT_EQ(fpga_->m_fpga_mutex, locks_->FpgaMutex);
  EXPECT_EQ(fpga_->m_control_registers.a, 0x10u);
  EXPECT_EQ(fpga_->m_control_registers.b, 0x90u);
  EXPECT_EQ(fpga_->m_control_registers.c, 0x200u);
  EXPECT_EQ(fpga_->m_control_registers.d, 0x300u);
  EXPECT_EQ(fpga_->m_uiNoHardware, 0u);
}

TEST_P(FpgaPrimitives, NoHardwareReadsZeroAndWritesNothingWithSuccess) {
  // All ones in the register make a stray access visible: a real read would return non-zero, and a
  // real write of 0x77 would change the final value.
  model_->Poke(0x18, 0xFFFFFFFF);
  fpga_->m_uiNoHardware = 1;
  uint32_t value = 0x1234;
  EXPECT_EQ(fpga_->ReadRegister(0x18, &value), 1u);
  EXPECT_EQ(value, 0u);
  value = 0x77;
  EXPECT_EQ(fpga_->WriteRegister(0x18, &value), 1u);
  uint32_t bit = 1;
  EXPECT_EQ(fpga_->GetRegisterBit(0x18, 3, &bit), 1u);
  EXPECT_EQ(bit, 0u);
  EXPECT_EQ(fpga_->SetRegisterBit(0x18, 3, 1), 1u);
  // The bit reads as 0 without hardware, so waiting for 0 succeeds at once while waiting for 1
  // fails, even with re-reads allowed.
  EXPECT_EQ(fpga_->WaitRegisterBit(0x18, 3, 0, 10), 1u);
  EXPECT_EQ(fpga_->WaitRegisterBit(0x18, 3, 1, 10), 0u);
  EXPECT_TRUE(model_->Log().empty());
  EXPECT_EQ(model_->Peek(0x18), 0xFFFFFFFFu);
}

// One row of the wait table; `reads` is the total number of register reads, which is the first
// read plus the re-reads made.
struct WaitCase {
  const char* name;
  uint32_t arrivesOnRead;  // 1-based read that first shows the bit; 0: never
  uint32_t maxReads;
  uint32_t result;
  size_t reads;
};

class FpgaWaitRegisterBit : public FpgaTest {};

TEST_P(FpgaWaitRegisterBit, CountsReReads) {
  // maxReads counts re-reads after the first look. With 5 allowed there are 6 reads in all: a bit
  // arriving on read 6 is still seen, one arriving on read 7 is missed. With 0 there is exactly
  // one look.
  const WaitCase cases[] = {
      {"at once", 1, 5, 1, 1},
      {"on the last permitted re-read", 6, 5, 1, 6},
      {"one read too late", 7, 5, 0, 6},
      {"never", 0, 5, 0, 6},
      {"never, no re-reads", 0, 0, 0, 1},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // For arrival on read 6 the script is five zero words followed by one with bit 9 set. A bit
    // that is never to arrive gets 20 zeros, more than the six reads the longest case makes.
    std::vector<uint32_t> script(c.arrivesOnRead ? c.arrivesOnRead - 1 : 20, 0);
    if (c.arrivesOnRead) script.push_back(1u << 9);
    model_->ScriptReads(0x60, script);
    model_->ClearLog();
    EXPECT_EQ(fpga_->WaitRegisterBit(0x60, 9, 1, c.maxReads), c.result);
    EXPECT_EQ(Reads(model_->Log()), c.reads);
  }
}

// A wait that ends on a register reading all ones (the FPGA answers nothing) starts a run; the run
// lets the card go once it has lasted the wedge bound: no later wait reads it. A wait that reads a
// value ends the run, so a moment's hang keeps the card; one that runs out on another value too.
TEST_P(FpgaWaitRegisterBit, AllOnesForTheWedgeBoundLetsTheCardGo) {
  // Running out on zero is an ordinary timeout and does not start a run.
  model_->ScriptReads(0x60, std::vector<uint32_t>(20, 0));
  EXPECT_EQ(fpga_->WaitRegisterBit(0x60, 9, 1, 5), 0u);
  EXPECT_FALSE(device_.card_gone());
  // The wait is for bit 9 to be 0, which a register of all ones cannot satisfy; waiting for 1
  // would succeed at once. Twenty scripted words outlast the six reads of the wait.
  auto hung_wait = [&] {
    model_->ScriptReads(0x60, std::vector<uint32_t>(20, 0xFFFFFFFF));
    return fpga_->WaitRegisterBit(0x60, 9, 0, 5);
  };
  EXPECT_EQ(hung_wait(), 0u);
  EXPECT_FALSE(device_.card_gone()) << "a moment's hang";
  // One clock unit short of the bound, measured from the first hung wait.
  kernelsim::advance(iosdk::kCardWedgedAfter - 1);
  EXPECT_EQ(hung_wait(), 0u);
  EXPECT_FALSE(device_.card_gone()) << "within the bound";
  // A single read of a real value meets the wait and thereby ends the run.
  model_->ScriptReads(0x60, {0});
  EXPECT_EQ(fpga_->WaitRegisterBit(0x60, 9, 0, 5), 1u);
  // Counted from the first hung wait the bound would now be reached. Since the run was broken,
  // this hung wait begins a new one and the card stays.
  kernelsim::advance(1);
  EXPECT_EQ(hung_wait(), 0u);
  EXPECT_FALSE(device_.card_gone()) << "the card answered between: a new run";
  // The full bound now passes inside the new run with no answer in between, so the next hung wait
  // lets the card go.
  kernelsim::advance(iosdk::kCardWedgedAfter);
  EXPECT_EQ(hung_wait(), 0u);
  EXPECT_TRUE(device_.card_gone()) << "all ones for the wedge bound";
  model_->ClearLog();
  // The wait is allowed 1000 re-reads, so ending after at most one read shows that it gives up on
  // the card and does not use its allowance.
  EXPECT_EQ(fpga_->WaitRegisterBit(0x60, 9, 0, 1000), 0u);
  EXPECT_LE(Reads(model_->Log()), 1u) << "a wait on a card let go";
}

// Which control register a per-channel operation touches.
struct DispatchCase {
  const char* name;
  std::function<void(iosdk::CFpgaBase&, uint32_t)> call;
  // Offset of the first access for channel 0, and also for channel numbers other than 1.
  uint32_t ch0Register;
  uint32_t ch1Register;
};

class FpgaChannelDispatch : public FpgaTest {};

TEST_P(FpgaChannelDispatch, ChannelOneGoesToItsBodyEveryOtherValueToChannelZero) {
  // Both variables are mere output targets for the getters below; their values are not checked.
  // The lambdas capture them by reference, so they must outlive the table.
  uint32_t n = 0;
  uint64_t stamp = 0;
  const DispatchCase cases[] = {
      {"start video capture", [](iosdk::CFpgaBase& f, uint32_t ch) { f.StartVideoCapture(ch); }, 0x10, 0x200},
      {"stop audio capture", [](iosdk::CFpgaBase& f, uint32_t ch) { f.StopAudioCapture(ch); }, 0x90, 0x300},
      {"video capture read number",
       [&](iosdk::CFpgaBase& f, uint32_t ch) { f.GetVideoCaptureBufferReadNo(&n, ch); }, 0x94, 0x204},
      {"audio playback free count",
       [&](iosdk::CFpgaBase& f, uint32_t ch) { f.GetAudioPlaybackFreeBufferCount(&n, ch); }, 0xC4, 0x358},
      {"audio capture stamp",
       [&](iosdk::CFpgaBase& f, uint32_t ch) { f.GetAudioCaptureBufferTimeStamp(0, &stamp, ch); }, 0xC8, 0x310},
      {"video playback frame time",
       [](iosdk::CFpgaBase& f, uint32_t ch) { f.SetVideoPlaybackFrameTimeStamp(uint32_t{5}, ch); }, 0xBC, 0x254},
  };
  for (const DispatchCase& c : cases) {
    // Numbers 2 and 0xFFFFFFFF are outside the two channels. They are not rejected but act on
    // channel 0, so a caller with a wrong channel number changes channel 0's registers.
    for (uint32_t channel : {0u, 1u, 2u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(std::string(c.name) + " channel " + std::to_string(channel));
      model_->ClearLog();
      c.call(*fpga_, channel);
      auto log = model_->Log();
      // A fatal check, because front() on an empty log would be undefined behaviour.
      ASSERT_FALSE(log.empty());
      // The first access is enough to tell the channels apart; later ones may go to another
      // register, as with the high word of a 64-bit stamp.
      EXPECT_EQ(log.front().offset, channel == 1 ? c.ch1Register : c.ch0Register);
    }
  }
}

// One read-modify-write: the register before, the field placed at `shift` with `width` bits, and
// the register after.
struct FieldCase {
  const char* name;
  uint32_t before;
  uint32_t value;
  uint32_t shift;
  uint32_t width;
  uint32_t after;
};

TEST_P(FpgaPrimitives, WriteRegisterFieldMasks) {
  // Worked example for the dropped bits: 0x1F0 cut to 4 bits is 0, so bits 8 to 11 are cleared and
  // 0xFFFFFFFF becomes 0xFFFFF0FF. Width 0 has an empty mask, and widths from 32 up must not lead
  // to a shift by the full word size, which C++ leaves undefined.
  const FieldCase cases[] = {
      {"width 0 rewrites the register unchanged", 0xA5A5A5A5, 0xFFFFFFFF, 4, 0, 0xA5A5A5A5},
      {"width 32 at shift 0 writes the value whole", 0xA5A5A5A5, 0x12345678, 0, 32, 0x12345678},
      {"width above 32 is a full word", 0, 0xCAFEF00D, 0, 40, 0xCAFEF00D},
      {"value bits outside the width are dropped", 0xFFFFFFFF, 0x1F0, 8, 4, 0xFFFFF0FF},
      {"one bit", 0, 1, 20, 1, 0x00100000},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    model_->Poke(0x28, c.before);
    model_->ClearLog();
    EXPECT_EQ(fpga_->WriteRegisterField(0x28, c.value, c.shift, c.width), 1u);
    // One read and one write are made for every width, even where the field covers the whole word
    // or nothing.
    EXPECT_EQ(Trace(model_->Log()), (Strings{"r28", "w28"}));
    EXPECT_EQ(model_->Peek(0x28), c.after);
  }
}

TEST_P(FpgaPrimitives, SetRegisterBitWithValueTwoReadsAndWritesNothing) {
  model_->Poke(0x28, 0x0000F00F);
  // The register is read before the value is judged, so an illegal value costs a read but does not
  // reach the write.
  EXPECT_EQ(fpga_->SetRegisterBit(0x28, 4, 2), 0u);
  EXPECT_EQ(Trace(model_->Log()), (Strings{"r28"}));
  EXPECT_EQ(model_->Peek(0x28), 0x0000F00Fu);
  EXPECT_EQ(fpga_->SetRegisterBit(0x28, 4, 1), 1u);
  EXPECT_EQ(model_->Peek(0x28), 0x0000F01Fu);
  EXPECT_EQ(fpga_->SetRegisterBit(0x28, 0, 0), 1u);
  EXPECT_EQ(model_->Peek(0x28), 0x0000F01Eu);
  EXPECT_EQ(fpga_->OrRegister(0x28, 0x80000001), 1u);
  // OrRegister adds bits and keeps the others: 0xF01E with 0x80000001 gives 0x8000F01F.
  EXPECT_EQ(model_->Peek(0x28), 0x8000F01Fu);
}

TEST_P(FpgaPrimitives, PairsGoLowRegisterFirst) {
  model_->Poke(0x9C, 0x89ABCDEF);
  model_->Poke(0x118, 0x01234567);
  uint64_t value = 0;
  // The first offset names the low word and the second the high word; the write below takes them
  // in the same order.
  EXPECT_EQ(fpga_->ReadRegister64(0x9C, 0x118, &value), 1u);
  EXPECT_EQ(value, 0x0123456789ABCDEFull);
  EXPECT_EQ(fpga_->ReadRegister64Stable(0x9C, 0x118, &value), 1u);
  EXPECT_EQ(value, 0x0123456789ABCDEFull);
  EXPECT_EQ(fpga_->WriteRegister64(0xBC, 0x110, 0x1111111122222222ull), 1u);
  // The plain read takes one pair. The stable read takes two and compares them, which accounts for
  // the four middle reads even on a register that does not move.
  EXPECT_EQ(Trace(model_->Log()), (Strings{"r9C", "r118", "r9C", "r118", "r9C", "r118", "wBC", "w110"}));
  EXPECT_EQ(model_->Peek(0xBC), 0x22222222u);
  EXPECT_EQ(model_->Peek(0x110), 0x11111111u);
}

TEST_P(FpgaPrimitives, StableReadRepeatsUntilTwoPairsAgree) {
  // A carry from the low into the high word between the two reads of the first pair.
  model_->Poke(0x9C, 0xFFFFFFFF);
  model_->Poke(0x118, 0);
  // The pair advances by 1, one time.
  model_->SetPairDrift(0x9C, 0x118, 1, 1);
  uint64_t value = 0;
  // The torn first pair would join the old low word 0xFFFFFFFF with the new high word 1 to
  // 0x1FFFFFFFF. The next pairs agree on 0x100000000, which is what the caller gets.
  EXPECT_EQ(fpga_->ReadRegister64Stable(0x9C, 0x118, &value), 1u);
  EXPECT_EQ(value, 0x100000000ull);
}

TEST_P(FpgaPrimitives, StableReadOfAPairThatNeverAgreesEndsAtItsBound) {
  // Each step changes both words, so no two pairs can match, and the drift does not end within the
  // test.
  model_->SetPairDrift(0x158, 0x15C, 0x100000001ull, UINT32_MAX);
  uint64_t value = 0;
  EXPECT_EQ(fpga_->ReadRegister64Stable(0x158, 0x15C, &value), 0u);
  // An attempt compares two pairs of two registers each, hence four reads per attempt.
  EXPECT_EQ(Reads(model_->Log()), 4u * iosdk::CFpgaBase::kStableReadAttempts);
  uint64_t stamp = 0;
  // A time stamp getter built on the stable read hands its failure on to the caller.
  EXPECT_EQ(fpga_->GetVideoPlaybackFrameBeginTimeStamp(&stamp, 0), 0u);
}

TEST_P(FpgaPrimitives, TimesAreScaledBetweenHundredNanosecondsAndCardUnits) {
  // Times are divided by 100 on the way to the card and the remainder is lost: 1234567 becomes
  // 12345, in units of 10 microseconds.
  EXPECT_EQ(fpga_->SetVideoPlaybackFrameTimeStamp(uint64_t{1234567}, 0), 1u);
  EXPECT_EQ(model_->Peek(0xBC), 12345u);
  EXPECT_EQ(model_->Peek(0x110), 0u);
  // The quotient is 0x500000000, whose low word is 0 and whose high word is 5, so this shows the
  // scaled value is split across both registers.
  EXPECT_EQ(fpga_->SetAudioPlaybackFrameTimeStamp(uint64_t{0x0000000500000000ull} * 100, 1), 1u);
  EXPECT_EQ(model_->Peek(0x350), 0u);
  EXPECT_EQ(model_->Peek(0x354), 5u);

  model_->Poke(0x158, 12345);
  model_->Poke(0x15C, 0);
  uint64_t stamp = 0;
  EXPECT_EQ(fpga_->GetVideoPlaybackFrameBeginTimeStamp(&stamp, 1), 1u);
  // Reading multiplies by 100 again, so 12345 comes back as 1234500; the 67 dropped when writing
  // cannot be recovered.
  EXPECT_EQ(stamp, 1234500u);
  model_->Poke(0x160, 7);
  model_->Poke(0x164, 1);
  EXPECT_EQ(fpga_->GetAudioPlaybackFrameBeginTimeStampCh1(&stamp), 1u);
  EXPECT_EQ(stamp, 0x100000007ull * 100);
}

TEST_P(FpgaPrimitives, FrameTimeIsTwoPlainWritesLowFirst) {
  model_->ClearLog();
  fpga_->SetVideoPlaybackFrameTimeStamp(uint64_t{1234567}, 1);
  EXPECT_EQ(Trace(model_->Log()), (Strings{"w254", "w258"}));
  model_->ClearLog();
  // The 32-bit overload makes a single write and stores its argument unscaled, unlike the 64-bit
  // one above.
  fpga_->SetAudioPlaybackFrameTimeStamp(uint32_t{0xABCD}, 0);
  EXPECT_EQ(Trace(model_->Log()), (Strings{"wE8"}));
  EXPECT_EQ(model_->Peek(0xE8), 0xABCDu);
}

TEST_P(FpgaPrimitives, LockSetWithoutFpgaMutexStillServesEveryLockedPrimitive) {
  iosdk::CMutex* mutex = locks_->FpgaMutex;
  // The pointer is null just while the second map is constructed. It is put back at once because
  // the lock set belongs to the fixture and is used beyond this test body.
  locks_->FpgaMutex = nullptr;
  iosdk::CFpgaBase fpga(&device_, locks_);
  locks_->FpgaMutex = mutex;
  EXPECT_EQ(fpga.m_fpga_mutex, nullptr);
  uint64_t pair = 0;
  EXPECT_EQ(fpga.WriteRegisterField(0x28, 3, 4, 2), 1u);
  EXPECT_EQ(fpga.SetRegisterBit(0x28, 0, 1), 1u);
  EXPECT_EQ(fpga.OrRegister(0x28, 0x100), 1u);
  EXPECT_EQ(fpga.WriteRegister64(0x9C, 0x118, 0x500000006ull), 1u);
  EXPECT_EQ(fpga.ReadRegister64(0x9C, 0x118, &pair), 1u);
  EXPECT_EQ(fpga.ReadRegister64Stable(0x9C, 0x118, &pair), 1u);
  EXPECT_EQ(pair, 0x500000006ull);
  // Sum of the three writes: 3 at shift 4 gives 0x30, bit 0 makes it 0x31, and OR with 0x100 makes
  // it 0x131.
  EXPECT_EQ(model_->Peek(0x28), 0x131u);
}

FPGA_PATHS(FpgaPrimitives);
FPGA_PATHS(FpgaWaitRegisterBit);
FPGA_PATHS(FpgaChannelDispatch);

}  // namespace
