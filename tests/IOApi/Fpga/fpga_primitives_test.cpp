// Register primitives of the root FPGA register map, over the simulated bridge FPGA.
#include <gtest/gtest.h>

#include <functional>

#include "tests/IOApi/Fpga/fpga_fixture.h"

namespace {

using fpgatest::FpgaTest;
using fpgatest::Reads;
using fpgatest::Trace;
using fpgatest::WrittenValues;
using Strings = std::vector<std::string>;

// FPGA_PATHS at the end of the file runs this suite with Path::Bar, so register accesses travel
// through BAR space 3 to the model.
class FpgaPrimitives : public FpgaTest {};

// The fixture gives the number 3 to the lock set and not to the device object, so finding it in
// the device shows that building CFpgaBase passes it on. The dispatch test below relies on the
// same four control register offsets.
TEST_P(FpgaPrimitives, ConstructionTakesCardNumberAndDefaultControlRegisters) {
  EXPECT_EQ(m_device.m_uiCardIndex, 3u);
  EXPECT_EQ(m_fpga->m_pFpgaMutex, m_locks->FpgaMutex);
  EXPECT_EQ(m_fpga->m_ControlRegisters.uiA, 0x10u);
  EXPECT_EQ(m_fpga->m_ControlRegisters.uiB, 0x90u);
  EXPECT_EQ(m_fpga->m_ControlRegisters.uiC, 0x200u);
  EXPECT_EQ(m_fpga->m_ControlRegisters.uiD, 0x300u);
  EXPECT_EQ(m_fpga->m_uiNoHardware, 0u);
}

TEST_P(FpgaPrimitives, NoHardwareReadsZeroAndWritesNothingWithSuccess) {
  // All ones in the model make a stray read visible, because each read below expects 0.
  m_model.Poke(0x18, 0xFFFFFFFF);
  m_fpga->m_uiNoHardware = 1;
  uint32_t value = 0x1234;
  EXPECT_EQ(m_fpga->ReadRegister(0x18, &value), 1u);
  EXPECT_EQ(value, 0u);
  value = 0x77;
  EXPECT_EQ(m_fpga->WriteRegister(0x18, &value), 1u);
  uint32_t bit = 1;
  EXPECT_EQ(m_fpga->GetRegisterBit(0x18, 3, &bit), 1u);
  EXPECT_EQ(bit, 0u);
  EXPECT_EQ(m_fpga->SetRegisterBit(0x18, 3, 1), 1u);
  // A register without hardware reads as 0, so waiting for 0 succeeds and waiting for 1 runs out,
  // although bit 3 is set in the model.
  EXPECT_EQ(m_fpga->WaitRegisterBit(0x18, 3, 0, 10), 1u);
  EXPECT_EQ(m_fpga->WaitRegisterBit(0x18, 3, 1, 10), 0u);
  EXPECT_TRUE(m_model.Log().empty());
  EXPECT_EQ(m_model.Peek(0x18), 0xFFFFFFFFu);
}

struct WaitCase {
  const char* name;
  uint32_t arrivesOnRead;  // 1-based read that first shows the bit; 0: never
  // Counts the re-reads after the first read, so a wait makes at most maxReads + 1 reads: 5 allows
  // 6, and 0 still allows one.
  uint32_t maxReads;
  uint32_t result;
  size_t reads;
};

class FpgaWaitRegisterBit : public FpgaTest {};

TEST_P(FpgaWaitRegisterBit, CountsReReads) {
  const WaitCase cases[] = {
      {"at once", 1, 5, 1, 1},
      {"on the last permitted re-read", 6, 5, 1, 6},
      {"one read too late", 7, 5, 0, 6},
      {"never", 0, 5, 0, 6},
      {"never, no re-reads", 0, 0, 0, 1},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Arrival on read 6 becomes five zeros followed by bit 9. For a bit that never arrives, 20
    // zeros outlast the 6 reads the wait may make.
    std::vector<uint32_t> script(c.arrivesOnRead ? c.arrivesOnRead - 1 : 20, 0);
    if (c.arrivesOnRead) script.push_back(1u << 9);
    m_model.ScriptReads(0x60, script);
    m_model.ClearLog();
    EXPECT_EQ(m_fpga->WaitRegisterBit(0x60, 9, 1, c.maxReads), c.result);
    EXPECT_EQ(Reads(m_model.Log()), c.reads);
  }
}

// Which control register a per-channel operation touches.
struct DispatchCase {
  const char* name;
  std::function<void(iosdk::CFpgaBase&, uint32_t)> call;
  // Offset of the first register access expected for each channel; later accesses of the same call
  // are not compared.
  uint32_t ch0Register;
  uint32_t ch1Register;
};

class FpgaChannelDispatch : public FpgaTest {};

// Only the value 1 selects channel 1. Channels 2 and 0xFFFFFFFF are not refused but land on
// channel 0's registers.
TEST_P(FpgaChannelDispatch, ChannelOneGoesToItsBodyEveryOtherValueToChannelZero) {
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
    for (uint32_t channel : {0u, 1u, 2u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(std::string(c.name) + " channel " + std::to_string(channel));
      m_model.ClearLog();
      c.call(*m_fpga, channel);
      auto log = m_model.Log();
      ASSERT_FALSE(log.empty());
      // Comparing just the first access lets one table cover plain writes, read-modify-writes and
      // register pairs.
      EXPECT_EQ(log.front().offset, channel == 1 ? c.ch1Register : c.ch0Register);
    }
  }
}

struct FieldCase {
  const char* name;
  uint32_t before;
  uint32_t value;
  uint32_t shift;
  uint32_t width;
  uint32_t after;
};

// The field mask is built from width and moved up by shift. For width 4 at shift 8 it is 0xF00;
// the low four bits of 0x1F0 are 0, so 0xFFFFFFFF becomes 0xFFFFF0FF. Widths of 32 and more need
// their own case, since shifting a 32-bit value by 32 is undefined in C++.
TEST_P(FpgaPrimitives, WriteRegisterFieldMasks) {
  const FieldCase cases[] = {
      {"width 0 rewrites the register unchanged", 0xA5A5A5A5, 0xFFFFFFFF, 4, 0, 0xA5A5A5A5},
      {"width 32 at shift 0 writes the value whole", 0xA5A5A5A5, 0x12345678, 0, 32, 0x12345678},
      {"width above 32 is a full word", 0, 0xCAFEF00D, 0, 40, 0xCAFEF00D},
      {"value bits outside the width are dropped", 0xFFFFFFFF, 0x1F0, 8, 4, 0xFFFFF0FF},
      {"one bit", 0, 1, 20, 1, 0x00100000},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    m_model.Poke(0x28, c.before);
    m_model.ClearLog();
    EXPECT_EQ(m_fpga->WriteRegisterField(0x28, c.value, c.shift, c.width), 1u);
    // Width 0 also costs one read and one write, which matters for registers that react to being
    // accessed.
    EXPECT_EQ(Trace(m_model.Log()), (Strings{"r28", "w28"}));
    EXPECT_EQ(m_model.Peek(0x28), c.after);
  }
}

// A bit value other than 0 or 1 is noticed after the register has been read, so the read stays in
// the log while the write is dropped and the call returns 0.
TEST_P(FpgaPrimitives, SetRegisterBitWithValueTwoReadsAndWritesNothing) {
  m_model.Poke(0x28, 0x0000F00F);
  EXPECT_EQ(m_fpga->SetRegisterBit(0x28, 4, 2), 0u);
  EXPECT_EQ(Trace(m_model.Log()), (Strings{"r28"}));
  EXPECT_EQ(m_model.Peek(0x28), 0x0000F00Fu);
  EXPECT_EQ(m_fpga->SetRegisterBit(0x28, 4, 1), 1u);
  EXPECT_EQ(m_model.Peek(0x28), 0x0000F01Fu);
  EXPECT_EQ(m_fpga->SetRegisterBit(0x28, 0, 0), 1u);
  EXPECT_EQ(m_model.Peek(0x28), 0x0000F01Eu);
  EXPECT_EQ(m_fpga->OrRegister(0x28, 0x80000001), 1u);
  EXPECT_EQ(m_model.Peek(0x28), 0x8000F01Fu);
}

TEST_P(FpgaPrimitives, PairsGoLowRegisterFirst) {
  m_model.Poke(0x9C, 0x89ABCDEF);
  m_model.Poke(0x118, 0x01234567);
  uint64_t value = 0;
  EXPECT_EQ(m_fpga->ReadRegister64(0x9C, 0x118, &value), 1u);
  EXPECT_EQ(value, 0x0123456789ABCDEFull);
  EXPECT_EQ(m_fpga->ReadRegister64Stable(0x9C, 0x118, &value), 1u);
  EXPECT_EQ(value, 0x0123456789ABCDEFull);
  EXPECT_EQ(m_fpga->WriteRegister64(0xBC, 0x110, 0x1111111122222222ull), 1u);
  // The plain 64-bit read takes one pair. The stable read takes two pairs even when nothing
  // changes, because it needs a second pair to compare with the first.
  EXPECT_EQ(Trace(m_model.Log()), (Strings{"r9C", "r118", "r9C", "r118", "r9C", "r118", "wBC", "w110"}));
  EXPECT_EQ(m_model.Peek(0xBC), 0x22222222u);
  EXPECT_EQ(m_model.Peek(0x110), 0x11111111u);
}

TEST_P(FpgaPrimitives, StableReadRepeatsUntilTwoPairsAgree) {
  // A carry from the low into the high word between the two reads of the first pair.
  m_model.Poke(0x9C, 0xFFFFFFFF);
  m_model.Poke(0x118, 0);
  // The pair moves from 0x00000000FFFFFFFF to 0x0000000100000000 between its two halves, so a
  // single low-then-high read would give the torn value 0x1FFFFFFFF.
  m_model.SetPairDrift(0x9C, 0x118, 1, 1);
  uint64_t value = 0;
  EXPECT_EQ(m_fpga->ReadRegister64Stable(0x9C, 0x118, &value), 1u);
  EXPECT_EQ(value, 0x100000000ull);
}

TEST_P(FpgaPrimitives, StableReadOfAPairThatNeverAgreesEndsAtItsBound) {
  // Each step of 0x100000001 changes both halves, and UINT32_MAX steps do not run out within the
  // test, so no two pairs can match.
  m_model.SetPairDrift(0x158, 0x15C, 0x100000001ull, UINT32_MAX);
  uint64_t value = 0;
  EXPECT_EQ(m_fpga->ReadRegister64Stable(0x158, 0x15C, &value), 0u);
  // One attempt is two pairs, hence four register reads.
  EXPECT_EQ(Reads(m_model.Log()), 4u * iosdk::CFpgaBase::kStableReadAttempts);
  uint64_t stamp = 0;
  // This getter reads the same drifting pair and hands the failed stable read on to its caller.
  EXPECT_EQ(m_fpga->GetVideoPlaybackFrameBeginTimeStamp(&stamp, 0), 0u);
}

TEST_P(FpgaPrimitives, TimesAreScaledBetweenHundredNanosecondsAndCardUnits) {
  // 1234567 / 100 is cut to 12345. Reading 12345 back gives 1234500, so up to 99 units of 100 ns
  // are lost on a round trip.
  EXPECT_EQ(m_fpga->SetVideoPlaybackFrameTimeStamp(uint64_t{1234567}, 0), 1u);
  EXPECT_EQ(m_model.Peek(0xBC), 12345u);
  EXPECT_EQ(m_model.Peek(0x110), 0u);
  // The quotient 0x500000000 does not fit 32 bits, which proves that the high register receives
  // its part.
  EXPECT_EQ(m_fpga->SetAudioPlaybackFrameTimeStamp(uint64_t{0x0000000500000000ull} * 100, 1), 1u);
  EXPECT_EQ(m_model.Peek(0x350), 0u);
  EXPECT_EQ(m_model.Peek(0x354), 5u);

  m_model.Poke(0x158, 12345);
  m_model.Poke(0x15C, 0);
  uint64_t stamp = 0;
  EXPECT_EQ(m_fpga->GetVideoPlaybackFrameBeginTimeStamp(&stamp, 1), 1u);
  EXPECT_EQ(stamp, 1234500u);
  m_model.Poke(0x160, 7);
  m_model.Poke(0x164, 1);
  EXPECT_EQ(m_fpga->GetAudioPlaybackFrameBeginTimeStampCh1(&stamp), 1u);
  EXPECT_EQ(stamp, 0x100000007ull * 100);
}

TEST_P(FpgaPrimitives, FrameTimeIsTwoPlainWritesLowFirst) {
  m_model.ClearLog();
  m_fpga->SetVideoPlaybackFrameTimeStamp(uint64_t{1234567}, 1);
  EXPECT_EQ(Trace(m_model.Log()), (Strings{"w254", "w258"}));
  m_model.ClearLog();
  // The 32-bit overload writes a single register and stores the number unscaled, unlike the 64-bit
  // overload above, which divides by 100 and writes a pair.
  m_fpga->SetAudioPlaybackFrameTimeStamp(uint32_t{0xABCD}, 0);
  EXPECT_EQ(Trace(m_model.Log()), (Strings{"wE8"}));
  EXPECT_EQ(m_model.Peek(0xE8), 0xABCDu);
}

TEST_P(FpgaPrimitives, LockSetWithoutFpgaMutexStillServesEveryLockedPrimitive) {
  iosdk::CMutex* mutex = m_locks->FpgaMutex;
  // CFpgaBase takes the mutex pointer in its constructor, so the null needs to be there only while
  // the object is built. It is put back before the first check, so that the lock set holds its own
  // mutex again at teardown.
  m_locks->FpgaMutex = nullptr;
  iosdk::CFpgaBase fpga(&m_device, m_locks);
  m_locks->FpgaMutex = mutex;
  EXPECT_EQ(fpga.m_pFpgaMutex, nullptr);
  uint64_t pair = 0;
  EXPECT_EQ(fpga.WriteRegisterField(0x28, 3, 4, 2), 1u);
  EXPECT_EQ(fpga.SetRegisterBit(0x28, 0, 1), 1u);
  EXPECT_EQ(fpga.OrRegister(0x28, 0x100), 1u);
  EXPECT_EQ(fpga.WriteRegister64(0x9C, 0x118, 0x500000006ull), 1u);
  EXPECT_EQ(fpga.ReadRegister64(0x9C, 0x118, &pair), 1u);
  EXPECT_EQ(fpga.ReadRegister64Stable(0x9C, 0x118, &pair), 1u);
  EXPECT_EQ(pair, 0x500000006ull);
  // 3 at shift 4 gives 0x30, bit 0 adds 0x01 and the OR adds 0x100.
  EXPECT_EQ(m_model.Peek(0x28), 0x131u);
}

// A TEST_P suite has no runs until it is instantiated, so a new suite in this file needs its own
// line here.
FPGA_PATHS(FpgaPrimitives);
FPGA_PATHS(FpgaWaitRegisterBit);
FPGA_PATHS(FpgaChannelDispatch);

}  // namespace
