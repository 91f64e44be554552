// The A7 register map's rings, time stamps and DMA engines against the simulated A7 FPGA, and the
// facade's forwarding object over them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "IOApi/Facade/CA7FpgaProxy.h"
#include "IOApi/Families/A7/ChannelCardMemoryLayout.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"
#include "tests/support/signal_check.h"

namespace a7test {
namespace {

constexpr int64_t kPeriod = 400000;  // the model's default frame period, 100-ns units

// Lets `frames` frame periods pass on the card.
void Frames(uint32_t frames) { kernelsim::advance(frames * kPeriod); }

// Fixture with channel 0 capturing from a locked input into a ring of eight buffers. Nothing runs
// by itself: frames arrive when a test moves the clock on with Frames, one for each period of
// 400000 units, or 40 ms.
class A7Rings : public A7FpgaTest {
 protected:
  void SetUp() override {
    A7FpgaTest::SetUp();
    Open();
    SetUpCaptureRing(0);
    Model().SetInput(0, true);
    fpga_->StartVideoCapture(0);
  }
  uint32_t Filled() {
    // The count starts at a value no ring of eight can report, so a call that fails to write it is
    // noticed.
    uint32_t count = 99;
    fpga_->CountFilledVideoCaptureBuffers(0, 8, &count);
    return count;
  }
};

// Follows the read number R and the write number W once round the ring. Six frames filled and
// taken leave R = W = 6; four more bring W to (6 + 4) mod 8 = 2, and the count is 2 - 6 + 8 = 4.
TEST_F(A7Rings, FilledCountFollowsTheRing) {
  EXPECT_EQ(Filled(), 0u);  // empty
  Frames(6);
  EXPECT_EQ(Filled(), 6u);
  for (int i = 0; i < 6; i++) fpga_->AdvanceVideoCaptureBuffer(0);
  EXPECT_EQ(Filled(), 0u);
  Frames(4);  // W = 2, R = 6
  uint32_t r = 0, w = 0;
  fpga_->GetVideoCaptureBufferReadNo(&r, 0);
  fpga_->GetVideoCaptureBufferWriteNo(&w, 0);
  EXPECT_EQ(r, 6u);
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(Filled(), 4u);
  // Only four buffers are free, so four of the ten frames are stored and six are lost. W is then
  // equal to R again, as in an empty ring, and the count must still come out as 8 and not 0.
  Frames(10);  // full: frames are dropped
  EXPECT_EQ(Filled(), 8u);
  EXPECT_EQ(fpga_->IsVideoCaptureBufferFull(0), 1u);
  uint32_t ready = 0;
  fpga_->IsVideoFrameReady(0, &ready);
  EXPECT_EQ(ready, 1u);
}

// The flag answers for the moment of the lock: 0 with an empty ring, 1 once a frame is there.
// Releasing puts it back to 0 even though the frame has not been taken.
TEST_F(A7Rings, RequestFlagAndRelease) {
  fpga_->LockVideoCaptureBuffer(0);
  EXPECT_EQ(fpga_->GetVideoCaptureBufferFlag(0), 0u);  // nothing filled yet
  fpga_->ReleaseVideoCaptureBuffer(0);
  Frames(1);
  fpga_->LockVideoCaptureBuffer(0);
  EXPECT_EQ(fpga_->GetVideoCaptureBufferFlag(0), 1u);
  fpga_->ReleaseVideoCaptureBuffer(0);
  EXPECT_EQ(fpga_->GetVideoCaptureBufferFlag(0), 0u);
}

TEST_F(A7Rings, FramesComeOnlyWhileTheBoardInputIsSelected) {
  Frames(2);
  EXPECT_EQ(Filled(), 2u);
  // With another input selected the ring keeps the two frames it has and gains none. Selecting the
  // board's own input again lets it go on from there.
  fpga_->SelectChannelInput(0, 4);  // the SDI input: the Grabix HDMI has none
  Frames(3);
  EXPECT_EQ(Filled(), 2u);
  uint32_t ready = 1;
  fpga_->IsVideoFrameReady(0, &ready);
  EXPECT_EQ(ready, 0u);
  fpga_->SelectChannelInput(0, kHdmiInput);
  Frames(1);
  EXPECT_EQ(Filled(), 3u);
}

// Frame ready is the input front end's: a locked input that no other selection hides, with or
// without capture running.
TEST_F(A7Rings, FrameReadyFollowsTheInputNotTheCapture) {
  auto ready = [&] {
    uint32_t r = 99;
    fpga_->IsVideoFrameReady(0, &r);
    return r;
  };
  // Capture is stopped at the start and stays stopped, so each change in the answers below comes
  // from the input or its selection.
  fpga_->StopVideoCapture(0);
  EXPECT_EQ(ready(), 1u) << "locked, no input named yet";
  fpga_->SelectChannelInput(0, kHdmiInput);
  EXPECT_EQ(ready(), 1u) << "locked, its input named";
  Model().SetInput(0, false);
  EXPECT_EQ(ready(), 0u) << "no signal";
  Model().SetInput(0, true);
  fpga_->SelectChannelInput(0, 4);
  EXPECT_EQ(ready(), 0u) << "another input named";
}

// Time passes equally before and after the audio input is selected. The result is 3 and not 6, so
// blocks missed while no input was selected are not made up later.
TEST_F(A7Rings, AudioBlocksComeOnlyWhileTheInputsAudioIsSelected) {
  fpga_->SetAudioCaptureBufferAddresses(0x2000000, 30720, 0);
  fpga_->SetAudioCaptureRingSize(8, 0);
  fpga_->LoadAudioCaptureRing(0);
  fpga_->StartAudioCapture(0);
  auto blocks = [&] {
    uint32_t n = 99;
    fpga_->CountFilledAudioCaptureBuffers(0, 8, &n);
    return n;
  };
  kernelsim::advance(3 * 400000);
  EXPECT_EQ(blocks(), 0u) << "no audio input selected";
  fpga_->SelectAudioInput(0, 4);  // HDMI-embedded audio
  kernelsim::advance(3 * 400000);
  EXPECT_EQ(blocks(), 3u);
}

TEST_F(A7Rings, FramesHaveTheProgrammedSize) {
  // The register holds the width in the upper 16 bits and the height in the lower 16, here
  // 0x028001E0. It is set before the first frame, so that frame takes 640 * 480 * 2 = 614400
  // bytes.
  Poke(0x5008, 640 << 16 | 480);
  Frames(1);
  // This check must come before the memory is read, because asking for the count is what brings
  // the frame into card memory.
  ASSERT_EQ(Filled(), 1u);  // the ring catches up when read
  std::vector<uint8_t> frame(640 * 480 * 2);
  ASSERT_TRUE(card_->Memory().Read(0, frame.data(), frame.size()));
  EXPECT_EQ(signalcheck::frame_number(signalcheck::yuy2(frame.data(), 640, 480)), 1);
}

// The HDMI board feeds receiver block 0 and the SDI board block 2. The other block must have no
// source and a status of 0, so a driver that looks at the wrong block sees no signal.
TEST(A7BoardInputs, EachReceiverBlockReadsItsBoardsInput) {
  struct Case {
    const char* row;
    uint32_t block, other;
  } cases[] = {{"grabix", 0, 2}, {"grabixsdi", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    auto card = cardsim::BuildCard(c.row, {});
    ASSERT_TRUE(card && card->A7());
    card->A7()->SetInput(0, true);
    cardsim::A7DecoderBlock& blocks = card->A7()->Decoders();
    EXPECT_EQ(blocks.Source(c.block), &card->A7()->Source(0));
    EXPECT_EQ(blocks.Source(c.other), nullptr);
    EXPECT_EQ(blocks.Status(c.block) & 1u, 1u);
    EXPECT_EQ(blocks.Status(c.other), 0u);
  }
}

TEST_F(A7Rings, BufferStampIsTheCardTimeOfItsFill) {
  const int64_t start = card_->CardTime();
  Frames(1);
  uint64_t stamp = 0;
  ASSERT_EQ(fpga_->GetVideoCaptureBufferTimeStamp(0, &stamp, 0), 1u);
  // The card counts time in steps of 100 units, so the expected stamp is the fill time rounded
  // down to a multiple of 100.
  EXPECT_EQ(stamp, uint64_t((start + kPeriod) / 100 * 100));
  // Each buffer has a low word at 0x5010 + 4n and a high word at 0x5030 + 4n. For buffer 5 these
  // are 0x5024 and 0x5044, and the two are joined before the multiplication by 100.
  Poke(0x5010 + 4 * 5, 0x34);
  Poke(0x5030 + 4 * 5, 0x12);
  fpga_->GetVideoCaptureBufferTimeStamp(5, &stamp, 0);
  EXPECT_EQ(stamp, (0x12ull << 32 | 0x34) * 100);
  // The last valid index is 7. Index 8 returns 0 and must leave the caller's variable as it was.
  uint64_t untouched = 7;
  EXPECT_EQ(fpga_->GetVideoCaptureBufferTimeStamp(8, &untouched, 0), 0u);
  EXPECT_EQ(untouched, 7u);
}

// Here the driver fills the ring and the card empties it. After eight advances the write number is
// back at the read number, which has to count as full, not empty.
TEST_F(A7Rings, PlaybackRingOfEight) {
  fpga_->SetVideoPlaybackBufferAddresses(0x10000000, 0x100000, 1);
  fpga_->SetVideoPlaybackRingSize(8, 1);
  fpga_->LoadVideoPlaybackRing(1);
  uint32_t count = 99;
  fpga_->GetVideoPlaybackFilledCount(&count, 1);
  EXPECT_EQ(count, 0u);
  for (int i = 0; i < 3; i++) fpga_->AdvanceVideoPlaybackBuffer(1);
  fpga_->GetVideoPlaybackFilledCount(&count, 1);
  EXPECT_EQ(count, 3u);
  for (int i = 0; i < 5; i++) fpga_->AdvanceVideoPlaybackBuffer(1);
  fpga_->GetVideoPlaybackFilledCount(&count, 1);
  EXPECT_EQ(count, 8u);  // W = R, full
  EXPECT_EQ(fpga_->IsVideoPlaybackBufferFull(1), 1u);
  EXPECT_EQ(fpga_->IsVideoPlaybackBufferFull(0), 0u);  // channel 1's ring, not channel 0's
  // Nothing is consumed before the channel is enabled. Afterwards the card takes one buffer each
  // period, so two periods bring the count from 8 to 6.
  fpga_->EnableVideoPlaybackChannel(1);
  Frames(2);
  fpga_->GetVideoPlaybackFilledCount(&count, 1);
  EXPECT_EQ(count, 6u);
}

// Stamps are divided by 100 before they are written. The quotient 0x123456789 is split into
// 0x23456789 at 0x3210 and 1 at 0x3214, while channel 0's register 0x3010 must stay untouched.
TEST_F(A7Rings, PlaybackTimeGoesToTheChannelsRegisters) {
  fpga_->SetVideoPlaybackFrameTimeStamp(uint64_t{0x123456789} * 100, 1u);
  EXPECT_EQ(Peek(0x3210), 0x23456789u);
  EXPECT_EQ(Peek(0x3214), 1u);
  EXPECT_EQ(Peek(0x3010), 0u);
  fpga_->SetAudioPlaybackFrameTimeStamp(uint64_t{500}, 0u);
  EXPECT_EQ(Peek(0x2010), 5u);
}

TEST_F(A7Rings, DmaEnginesProgramMoveAndReportIdle) {
  // The frame of buffer 0 travels to driver buffer 1 through engine 2.
  Frames(1);
  // The arguments are engine, driver buffer, offset in that buffer, card address and length. The
  // registers must show the same transfer, with the offset of 16 added to the buffer's bus
  // address.
  ASSERT_EQ(fpga_->StartDMAWrite(2, 1, 16, 0, 64), 1u);
  EXPECT_EQ(Peek(0x1600), 0u);
  EXPECT_EQ(Peek(0x1604), uint32_t(device_->m_ullChannelBuffer[1]) + 16);
  EXPECT_EQ(Peek(0x1608), 64u);
  // The engine stays busy until the clock moves, so the busy state can be checked here before the
  // millisecond passes.
  EXPECT_EQ(fpga_->IsWriteDmaIdle(2), 0u);
  EXPECT_EQ(fpga_->IsWriteDmaIdle(0), 1u);
  kernelsim::advance_ms(1);
  EXPECT_EQ(fpga_->IsWriteDmaIdle(2), 1u);
  // What the card held where the engine read: the start of the rendered frame.
  uint8_t card[64];
  ASSERT_TRUE(card_->Memory().Read(0, card, sizeof card));
  // The host memory is divided into eight equal driver buffers, so buffer 1 starts at kHostBytes /
  // 8, and the data begins 16 bytes into it.
  EXPECT_EQ(std::memcmp(host_ + kHostBytes / 8 + 16, card, sizeof card), 0);
  EXPECT_EQ(card[0], cardsim::SignalSource::kGrey);

  // Read engines are numbered from 0 but sit behind the four write engines, so read engine 1 has
  // its registers at 0x1900. Driver buffers follow the same rule: playback buffer 2 is entry 6 of
  // the device's table.
  ASSERT_EQ(fpga_->StartDMARead(1, 2, 0, 0x200000, 32), 1u);
  EXPECT_EQ(Peek(0x1900), 0x200000u);
  EXPECT_EQ(Peek(0x1904), uint32_t(device_->m_ullChannelBuffer[6]));
  EXPECT_EQ(Peek(0x190C) >> 31, 1u);
  EXPECT_EQ(fpga_->IsReadDmaIdle(1), 0u);
  kernelsim::advance_ms(1);
  EXPECT_EQ(fpga_->IsReadDmaIdle(1), 1u);
}

// A capture transfer carries card memory as it stood when the engine started, though the card
// writes over the range before the transfer ends.
TEST_F(A7Rings, ACaptureTransferCarriesCardMemoryAsItStoodAtItsStart) {
  Frames(1);
  uint8_t before[64];
  ASSERT_TRUE(card_->Memory().Read(0, before, sizeof before));
  ASSERT_EQ(before[0], cardsim::SignalSource::kGrey);
  ASSERT_EQ(fpga_->StartDMAWrite(2, 1, 16, 0, sizeof before), 1u);
  // The range is overwritten after the start and before the clock moves. A transfer that copied
  // the memory only at its end would deliver 0x5A.
  ASSERT_TRUE(card_->Memory().Fill(0, 0x5A, sizeof before));
  kernelsim::advance_ms(1);
  EXPECT_EQ(fpga_->IsWriteDmaIdle(2), 1u);
  EXPECT_EQ(std::memcmp(host_ + kHostBytes / 8 + 16, before, sizeof before), 0);
}

// Each refused start must return 0 without a single register access, so the log has to keep its
// length. Writes accept engines and buffers 0 to 3, and an entry of 0 in the buffer table counts
// as a missing buffer.
TEST_F(A7Rings, DmaRefusesNumbersPastItsEnginesAndAMissingDriverBuffer) {
  const size_t before = card_->Registers().Log().size();
  EXPECT_EQ(fpga_->StartDMAWrite(4, 0, 0, 0, 64), 0u);
  EXPECT_EQ(fpga_->StartDMAWrite(0, 4, 0, 0, 64), 0u);
  EXPECT_EQ(fpga_->StartDMARead(0, 7, 0, 0, 64), 0u);
  device_->m_ullChannelBuffer[3] = 0;
  EXPECT_EQ(fpga_->StartDMAWrite(0, 3, 0, 0, 64), 0u);
  EXPECT_EQ(card_->Registers().Log().size(), before);
  // An engine that does not exist is reported as not idle, so a 0 from this call does not prove
  // that a transfer is running.
  EXPECT_EQ(fpga_->IsWriteDmaIdle(4), 0u);
  EXPECT_EQ(fpga_->IsReadDmaIdle(9), 0u);
  // A zero length is logged, programmed and started.
  EXPECT_EQ(fpga_->StartDMAWrite(0, 0, 0, 0, 0), 1u);
  EXPECT_EQ(Logged("StartDMAWrite dma_size=0"), 2u);
}

// Each write engine has its own byte in the register, engine 0 the lowest, and the engine is idle
// when its byte is zero. With 0x00FF00FF engines 0 and 2 are busy and engines 1 and 3 idle.
TEST_F(A7Rings, IdleByteNumbering) {
  card_->Registers().Define(0x1780, cardsim::RegisterKind::ReadOnly, 0x00FF00FF);
  EXPECT_EQ(fpga_->IsWriteDmaIdle(0), 0u);
  EXPECT_EQ(fpga_->IsWriteDmaIdle(1), 1u);
  EXPECT_EQ(fpga_->IsWriteDmaIdle(2), 0u);
  EXPECT_EQ(fpga_->IsWriteDmaIdle(3), 1u);
}

TEST_F(A7FpgaTest, ChannelMemoryLayout) {
  Open();
  iosdk::FillChannelMemoryLayouts(device_->m_ChannelLayout, 2, 2, iosdk::kDefaultFrameStride);
  iosdk::ChannelCardMemoryLayout record;
  fpga_->GetChannelMemoryLayout(&record, 1);
  EXPECT_EQ(record.words[2], 83189760u);
  fpga_->GetChannelMemoryLayout(&record, 0);
  EXPECT_EQ(record.words[4], 83435520u);
  // The record is filled with 0xAB so that a refused channel number can be seen to leave it alone.
  std::memset(&record, 0xAB, sizeof record);
  fpga_->GetChannelMemoryLayout(&record, 9);
  EXPECT_EQ(record.words[0], 0xABABABABu);
}

// ---- the playback frame-begin stamp check

class FrameBegin : public A7FpgaTest {
 protected:
  void SetUp() override {
    A7FpgaTest::SetUp();
    Open();
  }
  uint32_t Read(uint64_t* stamp) { return fpga_->GetVideoPlaybackFrameBeginTimeStamp(stamp, 0); }
};

TEST_F(FrameBegin, LatchesTheCardClock) {
  kernelsim::advance_ms(20);
  uint64_t stamp = 0;
  EXPECT_EQ(Read(&stamp), 1u);
  // The card clock counts in steps of 100 units, so the stamp is the clock times 100.
  EXPECT_EQ(stamp, Model().CardClock() * 100);
  // Taking the latch clears bit 1 and then sets it, so the bit is still set afterwards.
  EXPECT_EQ(Peek(0x6004) >> 1 & 1u, 1u);
}

// The model is told to deliver a faulty high word. The extra bits have to be removed from the
// stamp and the event logged once.
TEST_F(FrameBegin, AHighWordPastTenBitsIsLoggedAndMasked) {
  Model().SetStampHighFault(true);
  uint64_t stamp = 0;
  Read(&stamp);
  EXPECT_EQ(stamp >> 32, 0u);
  EXPECT_EQ(Logged("Error0:"), 1u);
}

// The check compares how far the card's clock and the host's have moved since the last reading. A
// step of 150 * 10000 is accepted and one of 250 * 10000 is not, so the limit lies between them.
TEST_F(FrameBegin, DriftBeyondTheLimitFailsOneTryAndRebases) {
  uint64_t stamp = 0;
  kernelsim::advance_ms(10);
  EXPECT_EQ(Read(&stamp), 1u);
  Model().StepCardClock(150 * 10000);
  kernelsim::advance_ms(10);
  EXPECT_EQ(fpga_->try_GetVideoPlaybackFrameBeginTimeStamp(&stamp, 0), 1u);
  EXPECT_EQ(fpga_->try_GetVideoPlaybackFrameBeginTimeStamp(&stamp, 0), 1u);
  Model().StepCardClock(250 * 10000);
  EXPECT_EQ(fpga_->try_GetVideoPlaybackFrameBeginTimeStamp(&stamp, 0), 0u);
  // The failed try has taken the new clock as its reference, so the next try finds no drift and
  // passes.
  EXPECT_EQ(fpga_->try_GetVideoPlaybackFrameBeginTimeStamp(&stamp, 0), 1u);
  Model().StepCardClock(250 * 10000);
  // This call uses the version that tries again, so its caller sees 1 although the first try
  // failed. That hidden failure is the second of the two messages in the log.
  EXPECT_EQ(Read(&stamp), 1u);  // the retry passes
  EXPECT_EQ(Logged("card time check ERROR!"), 2u);
}

// Both clocks move on by the same 500 ms, so there is no drift and the call succeeds. What is
// logged is the long gap since the previous stamp, which has to come through exactly as 500 *
// 10000 units.
TEST_F(FrameBegin, AJumpOfHalfASecondIsLoggedAndPasses) {
  uint64_t first = 0, second = 0;
  kernelsim::advance_ms(10);
  Read(&first);
  kernelsim::advance_ms(500);
  EXPECT_EQ(Read(&second), 1u);
  EXPECT_EQ(Logged(" Error:last"), 1u);
  EXPECT_EQ(second - first, 500u * 10000);
}

// ---- the forwarding object

class Proxy : public A7Rings {
 protected:
  void SetUp() override {
    A7Rings::SetUp();
    // The proxy does not own the register map; it is pointed at the fixture's own object once
    // A7Rings::SetUp has opened the card. Calls through either one therefore act on the same card.
    proxy_.m_pFpga = fpga_;
  }
  // The driver's per-frame sequence: count, take the read number and stamp, advance.
  uint64_t TakeFrame() {
    uint32_t count = 0, read = 0;
    uint64_t stamp = 0;
    proxy_.CountFilledVideoCaptureBuffers(0, 8, &count);
    proxy_.GetVideoCaptureBufferReadNo(&read, 0);
    proxy_.GetVideoCaptureBufferTimeStamp(read, &stamp, 0);
    // The advance comes last because it gives the buffer back to the ring. The number and the
    // stamp have to be read while the buffer is still the driver's.
    proxy_.AdvanceVideoCaptureBuffer(0);
    return stamp;
  }
  iosdk::CA7FpgaProxy proxy_;
};

// Thirty frames go round the ring of eight more than three times, so the stamps are also checked
// across the wrap from buffer 7 to buffer 0. The first stamp has no predecessor and is not
// compared.
TEST_F(Proxy, FramesTakenOnePerPeriodAreOnePeriodApart) {
  uint64_t last = 0;
  for (int i = 0; i < 30; i++) {
    Frames(1);
    uint64_t stamp = TakeFrame();
    if (i > 0) EXPECT_EQ(stamp - last, uint64_t(kPeriod)) << i;
    last = stamp;
  }
}

// Reads and writes both count as accesses, so a change that adds a register read to the per-frame
// path fails here, as does one that leaves an allocation behind.
TEST_F(Proxy, OneFrameIsThirteenAccessesAndNoAllocation) {
  Frames(3);
  const size_t before = card_->Registers().Log().size();
  const size_t blocks = kernelsim::live_blocks();
  TakeFrame();
  EXPECT_EQ(card_->Registers().Log().size() - before, 13u);
  EXPECT_EQ(kernelsim::live_blocks(), blocks);
}

// Nine frames meet a ring of eight, so the count stops at 8. The refused index 8 must come back as
// 0 with the stamp untouched, just as it does without the proxy.
TEST_F(Proxy, ForwardsResultsAndRefusals) {
  Frames(9);
  uint32_t count = 0;
  EXPECT_EQ(proxy_.CountFilledVideoCaptureBuffers(0, 8, &count), 1u);
  EXPECT_EQ(count, 8u);
  uint64_t stamp = 5;
  EXPECT_EQ(proxy_.GetVideoCaptureBufferTimeStamp(8, &stamp, 0), 0u);
  EXPECT_EQ(stamp, 5u);
  proxy_.StartAudioCapture(1);
  EXPECT_EQ(Peek(0x4200) & 1u, 1u);
  proxy_.StopAudioCapture(1);
  EXPECT_EQ(Peek(0x4200) & 1u, 0u);
}

// Every operation of the proxy reaches its own operation of the register map with its arguments
// unchanged: through the proxy and directly, the same register accesses (written values included),
// the same result and the same values out. Channel 1, whose rings are empty, so that the full and
// empty tests of a ring answer apart.
TEST_F(Proxy, EveryOperationForwardsToItsTarget) {
  // The outputs start with the same marker values on both sides. An operation that writes none of
  // them therefore compares equal, and one that writes on one side only does not.
  struct Outs {
    uint32_t n = 0xAB;
    uint64_t time = 0xCD;
    iosdk::ChannelCardMemoryLayout layout = {};
  };
  using Call = std::function<uint32_t(Outs&)>;
  struct Row {
    const char* name;
    Call proxy, direct;
  };
  iosdk::CA7Fpga* f = fpga_;
  iosdk::CA7FpgaProxy* p = &proxy_;
  const uint32_t c = 1;
  const uint64_t t = 0x123456789ull;
// Builds a row from one operation name and one argument list, so the two calls cannot differ by a
// slip in typing. The arguments may name o, the outputs of the run in question. SetVideoControlBit
// is written out by hand because its target has another name, StartVideoCapture.
#define FORWARD(op, ...) \
  Row { #op, [=](Outs& o) { (void)o; return p->op(__VA_ARGS__); }, [=](Outs& o) { (void)o; return f->op(__VA_ARGS__); } }
  const Row rows[] = {
      FORWARD(GetChannelMemoryLayout, &o.layout, 1),
      FORWARD(StopVideoCapture, c),
      FORWARD(StartVideoCapture, c),
      Row{"SetVideoControlBit", [=](Outs&) { return p->SetVideoControlBit(c); },
          [=](Outs&) { return f->StartVideoCapture(c); }},
      FORWARD(StopAudioCapture, c),
      FORWARD(StartAudioCapture, c),
      FORWARD(IsVideoCaptureBufferFull, c),
      FORWARD(IsVideoCaptureBufferEmpty, c),
      FORWARD(IsAudioCaptureBufferFull, c),
      FORWARD(IsAudioCaptureBufferEmpty, c),
      FORWARD(DisableVideoPlaybackChannel, c),
      FORWARD(EnableVideoPlaybackChannel, c),
      FORWARD(DisableAudioPlaybackChannel, c),
      FORWARD(EnableAudioPlaybackChannel, c),
      FORWARD(FlushAudioPlaybackBuffer, c),
      FORWARD(FlushVideoPlaybackBuffer, c),
      FORWARD(IsAudioPlaybackBufferFull, c),
      FORWARD(IsAudioPlaybackBufferEmpty, c),
      FORWARD(IsVideoPlaybackBufferFull, c),
      FORWARD(IsVideoPlaybackBufferEmpty, c),
      FORWARD(LockVideoCaptureBuffer, c),
      FORWARD(ReleaseVideoCaptureBuffer, c),
      FORWARD(GetVideoCaptureBufferFlag, c),
      FORWARD(GetVideoCaptureBufferReadNo, &o.n, c),
      FORWARD(GetVideoCaptureBufferTimeStamp, 3, &o.time, c),
      FORWARD(AdvanceVideoCaptureBuffer, c),
      FORWARD(LockAudioCaptureBuffer, c),
      FORWARD(ReleaseAudioCaptureBuffer, c),
      FORWARD(GetAudioCaptureBufferFlag, c),
      FORWARD(GetAudioCaptureBufferReadNo, &o.n, c),
      FORWARD(GetAudioCaptureBufferTimeStamp, 5, &o.time, c),
      FORWARD(AdvanceAudioCaptureBuffer, c),
      FORWARD(GetVideoPlaybackFrameBeginTimeStamp, &o.time, c),
      FORWARD(try_GetVideoPlaybackFrameBeginTimeStamp, &o.time, c),
      FORWARD(GetVideoPlaybackBufferReadNo, &o.n, c),
      FORWARD(GetVideoPlaybackBufferWriteNo, &o.n, c),
      FORWARD(GetVideoPlaybackFilledCount, &o.n, c),
      FORWARD(SetVideoPlaybackFrameTimeStamp, t, c),
      FORWARD(AdvanceVideoPlaybackBuffer, c),
      FORWARD(GetAudioPlaybackBufferReadNo, &o.n, c),
      FORWARD(GetAudioPlaybackBufferWriteNo, &o.n, c),
      FORWARD(GetAudioPlaybackFilledCount, &o.n, c),
      FORWARD(SetAudioPlaybackFrameTimeStamp, t + 1, c),
      FORWARD(AdvanceAudioPlaybackBuffer, c),
      FORWARD(IsWriteDmaIdle, 2),
      FORWARD(StartDMAWrite, 2, 3, 0x40, 0x1000, 0x100),
      FORWARD(CountFilledVideoCaptureBuffers, c, 4, &o.n),
  };
#undef FORWARD
  // Gives channel 1's layout a value other than zero, since the outputs start with a zeroed layout
  // and a proxy that returned nothing would otherwise pass.
  device_->m_ChannelLayout[1].words[iosdk::ChannelCardMemoryLayout::kAudioCaptureBase] = 0x5151;
  using Access = std::tuple<bool, uint32_t, uint32_t>;  // write, offset, value written
  auto run = [&](const Call& call, Outs& outs, uint32_t* result) {
    card_->Registers().ClearLog();
    *result = call(outs);
    std::vector<Access> log;
    // A write keeps its value, but a read is entered as 0, because what a register returns may
    // change between the two runs. The order and the offsets of the reads are still compared.
    for (const cardsim::RegisterAccess& a : card_->Registers().Log())
      log.emplace_back(a.write, a.offset, a.write ? a.value : 0);
    return log;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Outs through, direct;
    uint32_t r1 = 0, r2 = 0;
    // The proxy goes first and the direct call follows at once on the same card, with the log
    // cleared before each, so the two lists hold one operation apiece.
    const std::vector<Access> a1 = run(row.proxy, through, &r1);
    const std::vector<Access> a2 = run(row.direct, direct, &r2);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(through.n, direct.n);
    EXPECT_EQ(through.time, direct.time);
    EXPECT_EQ(0, std::memcmp(&through.layout, &direct.layout, sizeof through.layout));
  }
}

// Operations of the map no other test names, on channel 1: each writes its bits where the layout
// puts them (from a known register value), and the do-nothing ones touch nothing.
TEST_F(A7Rings, ChannelOneOperationsWriteTheirBits) {
  using Writes = std::vector<std::pair<uint32_t, uint32_t>>;
  // Runs one operation and returns just its writes, in order. Reads are left out because many of
  // these operations read a register before they change some bits in it.
  auto writes_of = [&](const std::function<uint32_t()>& op, uint32_t* result) {
    card_->Registers().ClearLog();
    *result = op();
    Writes w;
    for (const cardsim::RegisterAccess& a : card_->Registers().Log())
      if (a.write) w.emplace_back(a.offset, a.value);
    return w;
  };
  const uint32_t g = Peek(0x6004);
  // The last two elements make up the timing word: 0x56 << 16 | 0x1234 = 0x561234.
  uint32_t record[4] = {0, 1, 0x1234, 0x56};
  Writes addresses;  // eight buffers from the base, one stride apart
  // Buffer 7, the last one, gets 0x100000 + 7 * 0x8000 = 0x138000 at 0x223C.
  for (uint32_t n = 0; n < 8; n++) addresses.emplace_back(0x2220 + 4 * n, 0x100000 + 0x8000 * n);
  // Each case names a register value to start from and the exact writes expected. For the ring
  // size, 0x1B is cut to its low four bits, so the top byte goes from 0x0F to 0x0B. Bit 28 must
  // stay clear there, because it is the load bit, which LoadAudioPlaybackRing sets and clears
  // again in two writes.
  struct Case {
    const char* name;
    uint32_t reg, before;  // preset; reg 0: none
    std::function<uint32_t()> op;
    Writes writes;
  } cases[] = {
      {"SetCaptureModeBit", 0x5200, 0x10, [&] { return fpga_->SetCaptureModeBit(1, 1); }, {{0x5200, 0x14}}},
      {"SetPlaybackModeBit", 0x3200, 0x01, [&] { return fpga_->SetPlaybackModeBit(1, 1); }, {{0x3200, 0x09}}},
      {"SetAudioPlaybackRingSize", 0x2200, 0x0F000001, [&] { return fpga_->SetAudioPlaybackRingSize(0x1B, 1); },
       {{0x2200, 0x0B000001}}},
      {"LoadAudioPlaybackRing", 0x2200, 0x0B000001, [&] { return fpga_->LoadAudioPlaybackRing(1); },
       {{0x2200, 0x1B000001}, {0x2200, 0x0B000001}}},
      {"SetAudioPlaybackBufferAddresses", 0, 0, [&] { return fpga_->SetAudioPlaybackBufferAddresses(0x100000, 0x8000, 1); },
       addresses},
      {"LatchPlaybackTime", 0, 0, [&] { return fpga_->LatchPlaybackTime(); }, {{0x6004, g & ~2u}, {0x6004, g | 2u}}},
      {"PulseOutputSyncReset", 0x6004, g, [&] { return fpga_->PulseOutputSyncReset(); },
       {{0x6004, g | 1u << 20}, {0x6004, g & ~(1u << 20)}}},
      {"SetOutputTimingWord", 0, 0, [&] { return fpga_->SetOutputTimingWord(record); }, {{0x3264, 0x561234}}},
      {"SetAudioOutputRoute", 0, 0, [&] { return fpga_->SetAudioOutputRoute(1, 2); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one card, so each sets its own starting value. PulseOutputSyncReset needs
    // this because LatchPlaybackTime, just before it, leaves bit 1 of 0x6004 set.
    if (c.reg) card_->Registers().Poke(c.reg, c.before);
    uint32_t result = 0;
    const Writes w = writes_of(c.op, &result);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(w, c.writes);
  }
  uint32_t bit = 7;
  // These reads depend on the cases above: the first two have left the mode bits of channel 1 set,
  // bit 2 of 0x5200 and bit 3 of 0x3200.
  EXPECT_EQ(fpga_->GetCaptureModeBit(1, &bit), 1u);
  EXPECT_EQ(bit, 1u);
  EXPECT_EQ(fpga_->GetPlaybackModeBit(1, &bit), 1u);
  EXPECT_EQ(bit, 1u);
  fpga_->StartAudioCapture(1);
  EXPECT_EQ(fpga_->IsAudioCaptureEnabled(1), 1u);
  fpga_->StopAudioCapture(1);
  EXPECT_EQ(fpga_->IsAudioCaptureEnabled(1), 0u);
}

// The filled count of a ring that wrapped (write number below the read number) wraps by the ring's
// own size.
TEST_F(A7Rings, FilledCountWrapsByTheRingSize) {
  // In the ring of four, three frames are taken and two more arrive: R = 3, W = 5 mod 4 = 1, and
  // the count is 1 - 3 + 4 = 2. Wrapping by eight would give 6. In the ring of eight, R = 6 and W
  // = 2 give 4.
  struct Case {
    uint32_t ring, taken, more, filled;
  } cases[] = {{4, 3, 2, 2}, {8, 6, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ring);
    // Capture is stopped while the ring gets its new size and is loaded again. The expected
    // numbers hold only if reading and writing both begin at buffer 0, also in the second round.
    fpga_->StopVideoCapture(0);
    fpga_->SetVideoCaptureRingSize(c.ring, 0);
    fpga_->LoadVideoCaptureRing(0);
    fpga_->StartVideoCapture(0);
    Frames(c.taken);
    for (uint32_t i = 0; i < c.taken; i++) fpga_->AdvanceVideoCaptureBuffer(0);
    Frames(c.more);
    uint32_t r = 0, w = 0, count = 99;
    fpga_->GetVideoCaptureBufferReadNo(&r, 0);
    fpga_->GetVideoCaptureBufferWriteNo(&w, 0);
    EXPECT_LT(w, r) << "the ring wrapped";
    EXPECT_EQ(fpga_->CountFilledVideoCaptureBuffers(0, c.ring, &count), 1u);
    EXPECT_EQ(count, c.filled);
  }
}

// Control bits and fields that land where the map's layout puts them: the frame-drop bit (29) of a
// channel's capture control, the input routes (bits 18-23) of its capture and audio controls.
TEST_F(A7Rings, ChannelControlBitsAndRoutes) {
  for (uint32_t c : {0u, 1u}) {
    SCOPED_TRACE(c);
    const uint32_t video = 0x5000 + 0x200 * c, audio = 0x4000 + 0x200 * c;
    const uint32_t v0 = Peek(video), a0 = Peek(audio);
    EXPECT_EQ(fpga_->SetFrameDropBit(1, c), 1u);
    EXPECT_EQ(Peek(video), v0 | 1u << 29);
    fpga_->SetFrameDropBit(0, c);
    EXPECT_EQ(Peek(video), v0 & ~(1u << 29));
    // The route field has six bits and 0x7F has seven, so the value is cut to 0x3F. The check of
    // the other bits makes sure that the seventh does not spill into bit 24.
    fpga_->SetChannelInputRoute(c, 0x7F);
    EXPECT_EQ(Peek(video) >> 18 & 0x3F, 0x3Fu);
    // Bit 29 is taken out of the expected value because the frame-drop bit was cleared just
    // before, whatever it was at the start.
    EXPECT_EQ(Peek(video) & ~(0x3Fu << 18), v0 & ~(1u << 29) & ~(0x3Fu << 18));
    fpga_->SetAudioInputRoute(c, 5);
    // Route 5 is stored as 5 << 18 = 0x140000, in the same bit positions as the video route but in
    // the audio control register.
    EXPECT_EQ(Peek(audio), (a0 & ~(0x3Fu << 18)) | 5u << 18);
  }
}

}  // namespace
}  // namespace a7test
