// Control, queue and time-stamp bodies of the root FPGA register map on the bridge layout.
#include <gtest/gtest.h>

#include "tests/IOApi/Bus/fpga_fixture.h"

namespace {

using fpgatest::FpgaTest;
using fpgatest::Trace;
using fpgatest::WrittenValues;
using Strings = std::vector<std::string>;
using Values = std::vector<uint32_t>;

class FpgaRootBodies : public FpgaTest {};

// The same state word is judged from both sides: what a capture reader finds filled and what a
// playback writer finds free.
struct CountCase {
  const char* name;
  uint32_t state;
  uint32_t filled;  // capture count of the word
  uint32_t free;    // playback free count of the same word
};

TEST_P(FpgaRootBodies, QueueCountsFromTheStateWord) {
  // The write position W is in the low byte, the read position R in the next one, bit 30 means
  // empty and bit 31 full. Filled is (W - R) mod 8 and free is (R - W) mod 8: W 1, R 3 gives 6 and
  // 2. With W = R both differences are 0, so the flags have to decide, and without a flag neither
  // side reports a buffer. Full wins over empty.
  const CountCase cases[] = {
      {"W 2, R 6", 0x00000602, 4, 4},
      {"W 6, R 2", 0x00000206, 4, 4},
      {"W 1, R 3", 0x00000301, 6, 2},
      {"W = R, neither flag", 0x00000505, 0, 0},
      {"full and empty together count as full", 0xC0000000, 8, 0},
      {"empty", 0x40000404, 0, 8},
      {"full", 0x80000303, 8, 0},
      {"positions of 9 read as 7", 0x00000902, 3, 5},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One word goes into four different queues, so the capture and playback counts are checked on
    // both media and through the channel argument as well as a Ch0 body.
    model_->Poke(0x204, c.state);  // video capture, channel 1
    model_->Poke(0xC0, c.state);   // audio capture, channel 0
    model_->Poke(0x98, c.state);   // video playback, channel 0
    model_->Poke(0x358, c.state);  // audio playback, channel 1
    // A start value no case expects, so a getter that returned success without storing a count
    // would be noticed.
    uint32_t count = 99;
    EXPECT_EQ(fpga_->GetVideoCaptureBufferCount(&count, 1), 1u);
    EXPECT_EQ(count, c.filled);
    count = 99;
    EXPECT_EQ(fpga_->GetAudioCaptureBufferCountCh0(&count), 1u);
    EXPECT_EQ(count, c.filled);
    count = 99;
    EXPECT_EQ(fpga_->GetVideoPlaybackFreeBufferCount(&count, 0), 1u);
    EXPECT_EQ(count, c.free);
    count = 99;
    EXPECT_EQ(fpga_->GetAudioPlaybackFreeBufferCount(&count, 1), 1u);
    EXPECT_EQ(count, c.free);
  }
}

TEST_P(FpgaRootBodies, PositionsAndFlagsOfTheStateWord) {
  model_->Poke(0x94, 0xA0000903);  // full, acknowledge, read 9, write 3
  uint32_t n = 0;
  EXPECT_EQ(fpga_->GetVideoCaptureBufferReadNo(&n, 0), 1u);
  // A position above 7 is clamped, not masked: 9 becomes 7, where a mask of the low three bits
  // would give 1.
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(fpga_->GetVideoCaptureBufferWriteNo(&n, 0), 1u);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(fpga_->IsVideoCaptureBufferFull(0), 1u);
  EXPECT_EQ(fpga_->IsVideoCaptureBufferEmpty(0), 0u);
  // The flag is 1 for this full word and 0 for the empty word further down.
  EXPECT_EQ(fpga_->GetVideoCaptureBufferFlag(0), 1u);
  // Empty, with a read byte of 0x12, which is 18 and again clamps to 7, and a write byte of 0.
  model_->Poke(0x304, 0x40001200);
  EXPECT_EQ(fpga_->GetAudioCaptureBufferWriteNoCh1(&n), 1u);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(fpga_->GetAudioCaptureBufferReadNo(&n, 1), 1u);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(fpga_->IsAudioCaptureBufferEmpty(1), 1u);
  EXPECT_EQ(fpga_->GetAudioCaptureBufferFlag(1), 0u);
  model_->Poke(0x250, 0x40000000);
  uint32_t empty = 0;
  // The playback query returns success and stores the flag through the pointer, while the capture
  // queries above return the flag itself. A caller must not mix up the two conventions.
  EXPECT_EQ(fpga_->IsVideoPlaybackBufferEmpty(1, &empty), 1u);
  EXPECT_EQ(empty, 1u);
}

TEST_P(FpgaRootBodies, BufferTimeStampIndexRules) {
  // Gives the eight buffers distinct stamps, with low words from 0x9C and high words from 0x118 in
  // steps of 4, so a wrong index shows in the result.
  for (uint32_t i = 0; i < 8; i++) {
    model_->Poke(0x9C + 4 * i, 1000 + i);
    model_->Poke(0x118 + 4 * i, i);
  }
  uint64_t stamp = 0;
  uint32_t raw = 0;
  EXPECT_EQ(fpga_->GetVideoCaptureBufferTimeStamp(3, &stamp, 0), 1u);
  // The 64-bit form joins both words and scales them to 100 ns units; the 32-bit form below
  // returns the low word as it stands.
  EXPECT_EQ(stamp, ((3ull << 32) + 1003) * 100);
  EXPECT_EQ(fpga_->GetVideoCaptureBufferTimeStamp(9, &stamp, 0), 1u);
  // An index past the last buffer falls back to buffer 0 in the 64-bit form: low 1000, high 0,
  // times 100.
  EXPECT_EQ(stamp, 1000u * 100);
  EXPECT_EQ(fpga_->GetVideoCaptureBufferTimeStamp(7, &raw, 0), 1u);
  EXPECT_EQ(raw, 1007u);
  // The 32-bit form treats a bad index differently: it reports success and stores 0. The 55 proves
  // that the zero was really written.
  raw = 55;
  EXPECT_EQ(fpga_->GetVideoCaptureBufferTimeStamp(9, &raw, 0), 1u);
  EXPECT_EQ(raw, 0u);
  // Index 8, the first past the eight buffers: buffer 0's pair, and no 32-bit word at all (the
  // register after buffer 7's is not read).
  model_->Poke(0x9C + 4 * 8, 4242);
  // The two words land at 0xBC and 0x138. Offset 0xBC also takes the channel 0 playback frame
  // time, so reading it as a capture stamp would return an unrelated time.
  model_->Poke(0x118 + 4 * 8, 9);
  EXPECT_EQ(fpga_->GetVideoCaptureBufferTimeStamp(8, &stamp, 0), 1u);
  EXPECT_EQ(stamp, 1000u * 100);
  raw = 55;
  EXPECT_EQ(fpga_->GetVideoCaptureBufferTimeStamp(8, &raw, 0), 1u);
  EXPECT_EQ(raw, 0u);
  // Channel 1 audio stamps start at 0x310 with the same step, so buffer 2 is at 0x318.
  model_->Poke(0x310 + 4 * 2, 77);
  EXPECT_EQ(fpga_->GetAudioCaptureBufferTimeStamp(2, &raw, 1), 1u);
  EXPECT_EQ(raw, 77u);
}

struct BitCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  uint32_t (*call)(iosdk::CFpgaBase&);
  uint32_t before;  // control A
  uint32_t after;
};

TEST_P(FpgaRootBodies, AutoStartBitsHaveOppositeSenses) {
  // Channel 0 is enabled by clearing bit 17, channel 1 by setting bit 18. Channel 5 acts as
  // channel 0. Rows that start from 0x00060000 have both bits set and show that the other
  // channel's bit survives.
  const BitCase cases[] = {
      {"enable 0 clears A17", [](iosdk::CFpgaBase& f) { return f.EnableAutoStart(0); }, 0x00060000, 0x00040000},
      {"enable 1 sets A18", [](iosdk::CFpgaBase& f) { return f.EnableAutoStart(1); }, 0, 0x00040000},
      {"enable 5 clears A17", [](iosdk::CFpgaBase& f) { return f.EnableAutoStart(5); }, 0x00020000, 0},
      {"disable 0 sets A17", [](iosdk::CFpgaBase& f) { return f.DisableAutoStart(0); }, 0, 0x00020000},
      {"disable 1 clears A18", [](iosdk::CFpgaBase& f) { return f.DisableAutoStart(1); }, 0x00060000, 0x00020000},
  };
  for (const BitCase& c : cases) {
    SCOPED_TRACE(c.name);
    model_->Poke(0x10, c.before);
    EXPECT_EQ(c.call(*fpga_), 1u);
    EXPECT_EQ(model_->Peek(0x10), c.after);
  }
}

TEST_P(FpgaRootBodies, ResetWindowRegistersLoadsThenStrobesA20) {
  // A bit that has nothing to do with the strobe, set beforehand to show that the strobe's
  // read-modify-write keeps it.
  model_->Poke(0x10, 0x1);
  EXPECT_EQ(fpga_->ResetWindowRegisters(), 1u);
  auto log = model_->Log();
  // The four window values are written before bit 20 is raised and dropped, so the strobe finds
  // them in place.
  EXPECT_EQ(Trace(log), (Strings{"w3C", "w44", "w40", "w48", "r10", "w10", "r10", "w10"}));
  EXPECT_EQ(WrittenValues(log), (Values{0, 0, 720, 288, 0x00100001, 0x1}));
}

TEST_P(FpgaRootBodies, PulsesWriteZeroOneZero) {
  model_->Poke(0x90, 0x800);
  EXPECT_EQ(fpga_->AdvanceVideoCaptureBuffer(0), 1u);
  // Bit 2 is pulsed while bit 11 stays set. The leading zero write guarantees a rising edge even
  // if the bit had been left at 1.
  EXPECT_EQ(WrittenValues(model_->LogOf(0x90)), (Values{0x800, 0x804, 0x800}));
  model_->ClearLog();
  EXPECT_EQ(fpga_->AdvanceAudioPlaybackBuffer(1), 1u);
  EXPECT_EQ(WrittenValues(model_->LogOf(0x300)), (Values{0, 0x100, 0}));
}

// A map whose bit writes fail from the n-th on.
class FailingBitWrites : public iosdk::CFpgaBase {
 public:
  using CFpgaBase::CFpgaBase;
  // The pulse bodies reach the register through this virtual method, so overriding it is enough to
  // make a chosen step fail.
  uint32_t SetRegisterBit(uint32_t reg, uint32_t bit, uint32_t value) override {
    if (++calls_ >= fail_from_) return 0;
    return CFpgaBase::SetRegisterBit(reg, bit, value);
  }
  // Counts refused calls too, since it is raised before the comparison.
  uint32_t calls_ = 0;
  // Number of the first call that fails, counted from 1; with 2 the opening zero write still gets
  // through.
  uint32_t fail_from_ = 2;
};

TEST_P(FpgaRootBodies, PulseStopsAtTheFirstFailedWrite) {
  FailingBitWrites fpga(&device_, locks_);
  EXPECT_EQ(fpga.PulseControlABit21(), 0u);
  // The third step is not attempted after the second fails, and the zero already written remains
  // the last value.
  EXPECT_EQ(fpga.calls_, 2u);
  EXPECT_EQ(WrittenValues(model_->Log()), (Values{0}));
}

TEST_P(FpgaRootBodies, ControlBitsLandAtTheStoredAddresses) {
  // Control A and B swapped, as on the card with subsystem 0x5456 / 0x2000.
  uint32_t a, b, c, d;
  EXPECT_EQ(fpga_->GetControlRegisterAddresses(0x5456, 0x2000, &a, &b, &c, &d), 1u);
  EXPECT_EQ((Values{a, b, c, d}), (Values{0x10, 0x90, 0x200, 0x300}));
  // From here on control A's bits land at 0x90 and control B's at 0x10. A body with a fixed offset
  // in place of the stored address would show up in the wrong register.
  fpga_->SetControlRegisterAddresses(0x90, 0x10, 0x200, 0x300);
  fpga_->StartVideoCapture(0);
  fpga_->StartAudioCapture(0);
  fpga_->SelectSyncFromInput0();
  fpga_->SetVideoStandardNtsc(0);
  fpga_->VideoRelayOn(0);
  // Channel 1 has no relay, so this call must add no bit to the sums below.
  fpga_->VideoRelayOn(1);
  fpga_->StartVideoCapture(1);
  fpga_->WriteControlDBit12(1);
  fpga_->WriteControlBBit23(1);
  // The value 7 is neither 0 nor 1 and leaves the bit as the call before set it.
  fpga_->WriteControlBBit23(7);
  fpga_->EnableVideoLoopback();
  EXPECT_EQ(model_->Peek(0x90), (1u << 2) | (1u << 4) | (1u << 12) | 1u);
  EXPECT_EQ(model_->Peek(0x10), (1u << 11) | (1u << 23) | (1u << 4));
  EXPECT_EQ(model_->Peek(0x200), 1u << 4);
  EXPECT_EQ(model_->Peek(0x300), 1u << 12);
  fpga_->SelectInternalSync();
  fpga_->DisableVideoLoopback();
  // The two calls clear one bit 4 in each register and leave the other bits alone.
  EXPECT_EQ(model_->Peek(0x90), (1u << 2) | (1u << 12) | 1u);
  EXPECT_EQ(model_->Peek(0x10), (1u << 11) | (1u << 23));
}

TEST_P(FpgaRootBodies, RelaysActOnChannelZeroOnly) {
  model_->Poke(0x6C, 0x0F);
  EXPECT_EQ(fpga_->AudioRelayOn(0), 1u);
  // Bit 7 is the relay: 0x0F becomes 0x8F, and the low bits stay.
  EXPECT_EQ(model_->Peek(0x6C), 0x8Fu);
  model_->ClearLog();
  // For channel 1 the call is a success without register access, so a caller cannot tell from the
  // result that nothing was switched.
  EXPECT_EQ(fpga_->AudioRelayOff(1), 1u);
  EXPECT_EQ(fpga_->VideoRelayOff(1), 1u);
  EXPECT_TRUE(model_->Log().empty());
  EXPECT_EQ(fpga_->AudioRelayOff(0), 1u);
  EXPECT_EQ(model_->Peek(0x6C), 0x0Fu);
}

TEST_P(FpgaRootBodies, CardIdentityOfTheBridgeRow) {
  uint32_t type = 0;
  uint32_t version = 0;
  EXPECT_EQ(fpga_->GetCardType(&type), 1u);
  EXPECT_EQ(fpga_->GetFpgaVersion(&version), 1u);
  EXPECT_EQ(type, 0x5000u);
  // The version is compared with the simulated card's configuration, so it follows the card, while
  // the type is a fixed value.
  EXPECT_EQ(version, card_->Config().fpga_version);
  uint32_t a, b, c, d;
  fpga_->GetControlRegisterAddresses(card_->Config().subsystem_vendor, card_->Config().subsystem, &a, &b, &c, &d);
  EXPECT_EQ((Values{a, b, c, d}), (Values{0x10, 0x90, 0x200, 0x300}));
}

TEST_P(FpgaRootBodies, PlainRegisters) {
  model_->Poke(0x1C, 0x5000);
  model_->Poke(0xF0, 0x12);
  model_->Poke(0x18, 0xABCD);
  // Bits 0 and 4 together, one for each of the two status queries.
  model_->Poke(0x14, 0x11);
  uint32_t v = 0;
  EXPECT_EQ(fpga_->GetCardType(&v), 1u);
  EXPECT_EQ(v, 0x5000u);
  EXPECT_EQ(fpga_->GetFpgaVersion(&v), 1u);
  EXPECT_EQ(v, 0x12u);
  EXPECT_EQ(fpga_->GetFpgaStatusWord(&v), 1u);
  EXPECT_EQ(v, 0xABCDu);
  EXPECT_EQ(fpga_->IsStatusBit0Set(), 1u);
  EXPECT_EQ(fpga_->IsStatusBit4Set(), 1u);
  fpga_->SetLinePhase(11);
  fpga_->SetFieldPhase(22);
  fpga_->WriteOptionRegister28(33);
  fpga_->WriteOptionRegister30(44);
  fpga_->SetAudioPlaybackBufferIndex(5, 1);
  EXPECT_EQ((Values{model_->Peek(0x24), model_->Peek(0x2C), model_->Peek(0x28), model_->Peek(0x30)}),
            (Values{11, 22, 33, 44}));
  EXPECT_EQ(model_->Peek(0xEC), 5u);
}

TEST_P(FpgaRootBodies, SelfTestOnAStuckScratchFailsAtTheSecondReadBack) {
  // The stuck value equals the first test pattern, so the first read-back passes and the mismatch
  // appears at the second. That proves a second, different pattern is tried.
  model_->StickRegister(0x50, 0x55AA55AA);
  EXPECT_EQ(fpga_->TestRegisters(), 0u);
  EXPECT_EQ(Trace(model_->Log()), (Strings{"w50", "r50", "w50", "r50"}));
  model_->UnstickRegister(0x50);
  model_->ClearLog();
  EXPECT_EQ(fpga_->TestRegisters(), 1u);
  // A full pass is 10000 times the four accesses traced above.
  EXPECT_EQ(model_->Log().size(), 40000u);
}

TEST_P(FpgaRootBodies, NoHardwareFlagsAndCounts) {
  // The card's word says empty, but without hardware it is not read. Zero takes its place, which
  // has the empty bit clear, so the flag comes out as 1.
  model_->Poke(0x94, 0x40000000);
  fpga_->m_uiNoHardware = 1;
  uint32_t count = 99;
  EXPECT_EQ(fpga_->GetVideoCaptureBufferFlag(0), 1u);
  EXPECT_EQ(fpga_->GetAudioCaptureBufferFlag(1), 1u);
  EXPECT_EQ(fpga_->GetVideoCaptureBufferCount(&count, 0), 1u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(fpga_->GetVideoPlaybackFreeBufferCount(&count, 0), 1u);
  // A zero word has equal positions and no flag, so playback sees no free buffer and capture sees
  // no filled one.
  EXPECT_EQ(count, 0u);
  // The self test is the exception among these calls: without hardware it reports failure.
  EXPECT_EQ(fpga_->TestRegisters(), 0u);
  EXPECT_TRUE(model_->Log().empty());
}

FPGA_PATHS(FpgaRootBodies);

}  // namespace
