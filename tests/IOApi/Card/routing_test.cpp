/*
 * Drives the routing calls of the board support class against simulated chips, registers and an
 * EEPROM, and checks what reaches each of them. Chip calls land in a shared log under a prefix
 * such as D1 or E0, so a test can compare both the chip chosen and the order of calls. A routing
 * code carries a chip or output index in its high four bits and a kind in its low four, though
 * some kinds go to chip 0 whatever the index. Build sets up a new board with an empty log, while
 * the EEPROM bytes outlive it, which lets a test place marker bytes before or after it.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "tests/IOApi/Card/board_support_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The tests look at bit 0 (relay 0), bit 4 (genlock to decoder 0) and bit 12 (set for NTSC) of
// this register.
constexpr uint32_t kControlA = 0x10;
constexpr uint32_t kControlB = 0x90;
// Stored bytes.
constexpr uint32_t kStoredSource = 58;
constexpr uint32_t kStoredAudioSource = 89;
constexpr uint32_t kStoredSync = 57;
constexpr uint32_t kStoredStandard = 56;

using RoutingTest = bstest::BoardSupportTest;

// Each row checks four effects apart from one another: the result, the decoder call, the stored
// byte and the remembered source. They do not go together: 0x14 is accepted and stored, yet no
// decoder is called and the remembered source stays 0.
TEST_F(RoutingTest, VideoSourceCodes) {
  struct Case {
    uint32_t channel, code, result;
    bstest::Log calls;  // chip calls
    int stored;         // stored byte, -1 none
    uint32_t current;   // channel 0's remembered source afterwards
  };
  const Case cases[] = {
      {0, 0x13, 1, {"D1 SelectSdiInput"}, 0x13, 0x13},
      {0, 0x14, 1, {}, 0x14, 0},            // kind 4: stored only
      {0, 0x15, 1, {"D0 SelectCvbsInput"}, 0x15, 0x15},  // kind 5: decoder 0's composite
      {0, 0x27, 1, {"D2 SelectCvbs2Input"}, 0x27, 0x27},
      {0, 0x3A, 1, {"D3 SelectVCvbsInput"}, 0x3A, 0x3A},
      {5, 0x00, 0, {}, -1, 0},              // channel past 4
      {0, 0x80000000, 1, {}, 0x00, 0},      // bit 31: stores the low byte only
      {0, 0x8000001B, 1, {}, 0x1B, 0},
      {0, 0x0B, 0, {}, -1, 0},              // kind 11 is not a video input
      {0, 0x40, 0, {}, -1, 0},              // no decoder 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Build({});
    // 0xEE is none of the codes in the table, so finding it afterwards proves that the byte was
    // not written.
    eeprom.Poke(kStoredSource, 0xEE);
    EXPECT_EQ(board->SetVideoSource(c.channel, c.code), c.result);
    bstest::Log chips;
    // Only decoder entries are compared; calls to other chips in the same log do not count here.
    for (const std::string& l : log)
      if (l[0] == 'D') chips.push_back(l);
    EXPECT_EQ(chips, c.calls);
    EXPECT_EQ(eeprom.Peek(kStoredSource), c.stored < 0 ? 0xEE : c.stored);
    EXPECT_EQ(board->m_auiVideoSource[0], c.current);
  }
}

TEST_F(RoutingTest, RejectedSourcesAreNotStored) {
  Build({.decoders = 1});
  eeprom.Poke(kStoredSource, 0xEE);
  EXPECT_EQ(board->SetVideoSource(0, 0x13), 0u);  // decoder 1 absent
  EXPECT_EQ(eeprom.Peek(kStoredSource), 0xEE);
  EXPECT_EQ(board->SetVideoSource(0, 0x14), 1u);  // kind 4 needs no decoder
  EXPECT_EQ(eeprom.Peek(kStoredSource), 0x14);

  // Poked before Build on purpose: the EEPROM keeps its bytes when the board is built again.
  eeprom.Poke(kStoredAudioSource, 0xEE);
  Build({.audio = 1});
  // 0x12 asks for audio chip 1, which this board lacks; 0x04 below names chip 0 but a kind it does
  // not accept. Neither may reach the chip or the store.
  EXPECT_EQ(board->SetAudioSource(0, 0x12), 0u);
  EXPECT_EQ(board->SetAudioSource(0, 0x04), 0u);
  EXPECT_EQ(eeprom.Peek(kStoredAudioSource), 0xEE);
  EXPECT_EQ(board->SetAudioSource(0, 0x02), 1u);
  EXPECT_EQ(eeprom.Peek(kStoredAudioSource), 0x02);
  EXPECT_THAT(log, ElementsAre("A0 SetSource(2)"));
}

TEST_F(RoutingTest, DefaultKindsWithoutDecoderZeroSelectNothing) {
  Build({.decoders = 2});
  decoders[0].reset();
  // The chip object is gone at this point, so the board's pointer has to be cleared before the
  // next call or it would dangle.
  board->m_pDecoders[0] = nullptr;
  // The index in 0x16 is 1 and decoder 1 is present, but kind 6 goes to decoder 0. With that one
  // missing the call still answers 1 and selects nothing.
  EXPECT_EQ(board->SetVideoSource(0, 0x16), 1u);
  EXPECT_THAT(log, IsEmpty());

  Build({.encoders = 2});
  encoders[0].reset();
  board->m_pEncoders[0] = nullptr;
  EXPECT_EQ(board->SetVideoOutput(0, 0x15), 1u);
  EXPECT_THAT(log, IsEmpty());
}

TEST_F(RoutingTest, ManualSourceResetsTheChannelAndSelectsWithTheSameArguments) {
  EXPECT_EQ(board->ResetVideoSource(1), 1u);
  // 255 marks a channel with no source chosen; 0 would not do, since 0 is a valid source code.
  EXPECT_EQ(board->m_auiVideoSource[1], 255u);
  EXPECT_EQ(board->ResetVideoSource(4), 1u);  // nothing past the four channels

  EXPECT_EQ(board->SetVideoSource(0, 0x05, 1), 1u);
  EXPECT_EQ(board->m_aManualVideoSources, 0x05u);
  EXPECT_EQ(board->m_auiVideoSource[0], 0x05u);
  // With 0 as the third argument the source is selected but the manual record keeps the earlier
  // 0x05.
  EXPECT_EQ(board->SetVideoSource(0, 0x02, 0), 1u);
  EXPECT_EQ(board->m_aManualVideoSources, 0x05u);
}

// The three-argument form reaches the overrides of the reset and the two-argument form, both for
// the caller's channel.
class ManualSourceSpy : public iosdk::CBoardSupport {
 public:
  using CBoardSupport::CBoardSupport;
  // Logs first and then forwards, so the board state changes as it would without the spy.
  uint32_t ResetVideoSource(uint32_t channel) override {
    calls.push_back("Reset(" + bstest::Num(channel) + ")");
    return CBoardSupport::ResetVideoSource(channel);
  }
  // This override hides the base's other SetVideoSource overloads; the using declaration after it
  // brings the three-argument form back so that the test can call it.
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override {
    calls.push_back("Set(" + bstest::Num(channel) + "," + bstest::Num(source) + ")");
    return CBoardSupport::SetVideoSource(channel, source);
  }
  using CBoardSupport::SetVideoSource;
  bstest::Log calls;
};

TEST_F(RoutingTest, ManualFormCallsTheOverridesWithTheCallersChannel) {
  ManualSourceSpy spy(0, device.get(), fpga.get(), lock_set.get(), store.get(), decoders[0].get());
  // A third argument of 1 resets the channel before selecting; with 0 in the next call the reset
  // is left out, so the log holds one Reset and two Set entries. The codes are logged in decimal,
  // 0x10 as 16.
  EXPECT_EQ(spy.SetVideoSource(2, 0x01, 1), 1u);
  EXPECT_EQ(spy.SetVideoSource(3, 0x10, 0), 0u);  // no decoder 1 on this board: the two-argument answer
  EXPECT_THAT(spy.calls, ElementsAre("Reset(2)", "Set(2,1)", "Set(3,16)"));
  EXPECT_EQ(spy.m_aManualVideoSources, 1u);
}

TEST_F(RoutingTest, InputStatus) {
  decoders[1]->locked = 0;
  // 7 is neither locked nor unlocked, so a status the call does not write can be told from one it
  // does.
  uint32_t status = 7;
  EXPECT_EQ(board->GetVideoInputStatus(0x13, &status), 1u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(board->GetVideoInputStatus(0x02, &status), 1u);
  EXPECT_EQ(status, 1u);
  // These codes answer 1 without writing the status, so a caller must set its variable beforehand
  // and cannot rely on the result alone.
  for (uint32_t code : {4u, 5u, 6u, 59u, 0x1Bu}) {
    status = 7;
    EXPECT_EQ(board->GetVideoInputStatus(code, &status), 1u);
    EXPECT_EQ(status, 7u) << code;
  }
  Build({.decoders = 1});
  EXPECT_EQ(board->GetVideoInputStatus(0x20, &status), 0u);
}

TEST_F(RoutingTest, VideoOutputs) {
  EXPECT_EQ(board->SetVideoOutput(1, 0x23), 1u);
  // The index in 0x14 is 1, yet kind 4 goes to encoder 0, as the log below shows.
  EXPECT_EQ(board->SetVideoOutput(1, 0x14), 1u);
  EXPECT_EQ(board->SetVideoOutput(1, 0x17), 0u);
  EXPECT_THAT(log, ElementsAre("E2 SelectSdiOutput", "E0 SelectCvbsOutput"));
  uint32_t out = 0;
  // The index asked for is the high digit of the code: 0x23 was kept at index 2 together with its
  // channel, and only that channel can read it back.
  EXPECT_EQ(board->GetVideoOutput(1, 2, &out), 1u);
  EXPECT_EQ(out, 0x23u);
  EXPECT_EQ(board->GetVideoOutput(1, 4, &out), 0u);
  EXPECT_EQ(board->GetVideoOutput(0, 2, &out), 0u);  // index 2 holds channel 1's output

  EXPECT_EQ(board->SetAudioOutput(0, 0x31), 1u);
  EXPECT_EQ(board->GetAudioOutput(0, 3, &out), 1u);
  EXPECT_EQ(out, 0x31u);
  EXPECT_EQ(board->SetAudioOutput(0, 0x34), 0u);
}

TEST_F(RoutingTest, SyncSources) {
  struct Case {
    uint32_t source;
    uint32_t bit4;       // control A bit 4: genlock to decoder 0
    const char* encoders;  // what the encoders got
    const char* genlock;   // the decoder told to give genlock, "" none
  };
  const Case cases[] = {
      // The root map has no genlock select for decoders 1-3: control A stays as it was.
      {0x01, 1, "SetExternalSync(0)", "D0"}, {0x14, 1, "SetExternalSync(0)", "D1"},
      {0x27, 1, "SetExternalSync(0)", "D2"}, {0x37, 1, "SetExternalSync(0)", "D3"},
      {0x34, 0, "SetExternalSync(0)", ""},   // decoder 3 lists no kind 4
      {0x80, 0, "SetInternalSync", ""},      {0x45, 0, "SetExternalSync(0)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Build({});
    // Bit 4 starts set so that a source which clears it shows up. For decoders 1 to 3 the expected
    // 1 is therefore this starting value, left alone.
    regs[kControlA] = 1u << 4;
    ASSERT_EQ(board->SetSyncMode(c.source), 1u);
    EXPECT_EQ(regs.Bit(kControlA, 4), c.bit4);
    EXPECT_EQ(regs.Bit(kControlB, 23), 1u);  // bracket closed
    EXPECT_EQ(eeprom.Peek(kStoredSync), c.source);
    EXPECT_THAT(Of("E0"), ElementsAre(c.encoders));
    EXPECT_THAT(Of("E3"), ElementsAre(c.encoders));
    for (const char* d : {"D0", "D1", "D2", "D3"}) {
      bstest::Log want;
      // Only the decoder that supplies the sync is told to give genlock, and decoder 0 also gets a
      // genlock reset after that. The lists are compared whole, so an extra call on another
      // decoder fails too.
      if (std::string(d) == c.genlock) want.push_back("EnableGenlockOutput");
      if (std::string(d) == "D0" && std::string(c.genlock) == "D0") want.push_back("ResetGenlock");
      EXPECT_EQ(Of(d), want) << d;
    }
  }
}

// 52 is 0x34. Control A drops the genlock bit as for internal sync, but the encoders are still set
// to external sync.
TEST_F(RoutingTest, SyncTo52IsInternalAtTheFpgaOnly) {
  regs[kControlA] = 1u << 4;
  ASSERT_EQ(board->SetSyncMode(52), 1u);
  EXPECT_EQ(regs.Bit(kControlA, 4), 0u);
  EXPECT_THAT(Of("E1"), ElementsAre("SetExternalSync(0)"));
  EXPECT_THAT(Of("D3"), IsEmpty());
}

TEST_F(RoutingTest, LockWaitFallsBackToInternalSyncWithoutASignal) {
  // This card type waits for the decoder to lock; the 0x5000 set further down does not.
  regs[0x1C] = 0x5050;
  decoders[0]->locked = 0;
  const int64_t before = kernelsim::now();
  ASSERT_EQ(board->SetSyncMode(0x02), 1u);
  const int64_t waited = kernelsim::now() - before;
  // 500 ms, then 500 polls of a 1 ms pause (each a stall of 18 x 50 us).
  EXPECT_GE(waited, 950 * kMs);
  EXPECT_LT(waited, 1100 * kMs);
  EXPECT_EQ(eeprom.Peek(kStoredSync), 0x80);
  // The one entry shows that the fallback is decided before the encoders are programmed: they
  // never see the external setting.
  EXPECT_THAT(Of("E0"), ElementsAre("SetInternalSync"));

  // With a signal the wait ends at the first poll and the source stands.
  decoders[0]->locked = 1;
  ASSERT_EQ(board->SetSyncMode(0x02), 1u);
  EXPECT_EQ(eeprom.Peek(kStoredSync), 0x02);

  // A card type without the wait keeps the source at once.
  regs[0x1C] = 0x5000;
  decoders[0]->locked = 0;
  const int64_t start = kernelsim::now();
  ASSERT_EQ(board->SetSyncMode(0x02), 1u);
  EXPECT_EQ(eeprom.Peek(kStoredSync), 0x02);
  EXPECT_LT(kernelsim::now() - start, 950 * kMs);  // only the genlock reset's 500 ms
}

TEST_F(RoutingTest, StandardLockModeAndRelays) {
  // Only the low byte picks the standard, so 0x100 counts as 0.
  ASSERT_EQ(board->SetVideoStandard(0x100), 1u);  // low byte 0: NTSC
  EXPECT_EQ(regs.Bit(kControlA, 12), 1u);
  EXPECT_EQ(board->m_uiPalFlag, 0u);
  EXPECT_EQ(eeprom.Peek(kStoredStandard), 0);
  EXPECT_THAT(Of("D2"), ElementsAre("SetModeNtsc"));
  ASSERT_EQ(board->SetVideoStandard(1), 1u);
  EXPECT_EQ(regs.Bit(kControlA, 12), 0u);
  EXPECT_EQ(board->m_uiPalFlag, 1u);
  EXPECT_EQ(eeprom.Peek(kStoredStandard), 1);

  log.clear();
  // Channel 2 still reaches decoder 0, and 0x100 again counts as 0 because just the low byte is
  // used.
  ASSERT_EQ(board->SetLockMode(2, 0x100), 1u);
  ASSERT_EQ(board->SetLockMode(0, 1), 1u);
  EXPECT_THAT(log, ElementsAre("D0 SetVcrMode", "D0 SetFastLockMode"));
  Build({.decoders = 0});
  // Byte 60 holds the lock mode. Without a decoder the call answers 1 but leaves the byte alone.
  eeprom.Poke(60, 0xEE);
  EXPECT_EQ(board->SetLockMode(0, 1), 1u);
  EXPECT_EQ(eeprom.Peek(60), 0xEE);

  // Mode 2 and relay 4 are both out of range: modes are 0 or 1, relays 0 to 3.
  EXPECT_EQ(board->SetRelay(0, 2), 0u);
  EXPECT_EQ(board->SetRelay(4, 1), 0u);
  EXPECT_EQ(board->SetRelay(0, 1), 1u);
  EXPECT_EQ(regs.Bit(kControlA, 0), 1u);
  EXPECT_EQ(board->SetRelay(2, 1), 1u);  // no relay there: kept only
  uint32_t mode = 0;
  EXPECT_EQ(board->GetVideoRelay(2, &mode), 1u);
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(board->GetVideoRelay(4, &mode), 0u);
  EXPECT_EQ(board->SetAudioRelay(0, 1), 1u);
  EXPECT_EQ(regs.Bit(0x6C, 7), 1u);
}

TEST_F(RoutingTest, StoreFlagClearedStoresNothing) {
  board->m_uiStoreToEeprom = 0;
  // Counting the writes also catches one that stores the value already there, which comparing
  // bytes would miss.
  const uint32_t writes = Writes();
  board->SetVideoSource(0, 0x02);
  board->SetAudioSource(0, 0x01);
  board->SetVideoOutput(0, 0x01);
  board->SetAudioOutput(0, 0x01);
  board->SetSyncMode(0x80);
  board->SetVideoStandard(0);
  board->SetLockMode(0, 1);
  EXPECT_EQ(Writes(), writes);
}

}  // namespace
