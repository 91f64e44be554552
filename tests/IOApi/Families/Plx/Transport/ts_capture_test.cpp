// The capture channel's passes on the DMA and board-support doubles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Plx/Transport/CTsCapture.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Plx/Transport/ts_doubles.h"
#include "tests/support/kernel_fixture.h"

using namespace iosdk;

namespace {

// Checks a capture channel by calling its passes by hand, so each test decides when data moves.
// The board double puts elements on a simulated card, DmaPass copies them into the DMA ring,
// DemuxPass checks and strips them into the packet ring, and ReadPacketsFromBuffer hands them out.
// Tests preset ring pointers to force wraps, or feed one ring directly to leave the earlier stage
// out. The fixture's channel, its doubles and the collected log lines are the shared state,
// rebuilt or cleared for each test.
std::vector<std::string> g_lines;
void Collect(void*, const char* line) { g_lines.push_back(line); }

// A packet of `pid` with continuity counter `cc` and payload flag.
std::vector<uint8_t> Packet(uint32_t pid, uint32_t cc, bool payload = true, uint32_t size = 188) {
  // Bytes not set below stay 0xFF. The PID is split over 5 and 8 bits, so 0x1FFF becomes 1F FF,
  // and the counter is cut to 4 bits, so callers may pass a running number.
  std::vector<uint8_t> p(size, 0xFF);
  p[0] = 0x47;
  p[1] = static_cast<uint8_t>((pid >> 8) & 0x1F);
  p[2] = static_cast<uint8_t>(pid & 0xFF);
  p[3] = static_cast<uint8_t>((payload ? 0x10 : 0x00) | (cc & 0x0F));
  return p;
}

class TsCaptureTest : public KernelTest {
 protected:
  void SetUp() override {
    // Must come before Init: the rings get storage only while the shims are enabled.
    shimsim::enable(true);
    g_lines.clear();
    SdkLogger::SetSink(Collect, nullptr);
    ASSERT_EQ(capture_.Init(188, kTsCaptureRing1First, kTsCaptureRing1End, 0), 1u);
  }
  void TearDown() override {
    capture_.Uninit();
    // Counted after Uninit, so it also covers channels a test built locally and dropped without
    // Uninit.
    EXPECT_EQ(shimsim::live_aligned_blocks(), 0u);
    SdkLogger::SetSink(nullptr, nullptr);
    shimsim::enable(false);
    KernelTest::TearDown();
  }
  // `count` packets of PID 0x100 with running counters onto the card.
  void Produce(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      auto p = Packet(0x100, next_cc_++);
      board_.Produce(p.data(), 1, 188);
    }
  }
  // One element carrying `packet` straight into the DMA ring.
  void Feed(const std::vector<uint8_t>& packet) {
    // Same layout as the board double's elements: 4 bytes ahead of the packet, then the packet,
    // zeros up to 256.
    uint8_t element[256] = {};
    memcpy(element + 4, packet.data(), packet.size());
    ASSERT_EQ(capture_.m_pDmaRing->PutOne(element, 256), 1u);
  }
  uint32_t DmaUsed() {
    uint32_t used = 0;
    capture_.m_pDmaRing->GetUsed(&used, nullptr);
    return used;
  }

  // Declaration order matters: each object takes a pointer to the one above it, and destruction
  // runs in reverse, so the channel goes first.
  tsdouble::CardMemory memory_;
  tsdouble::DmaDouble device_{&memory_};
  tsdouble::TsBoardDouble board_{&device_};
  CTsCapture capture_{&board_, 0, 3, &g_SdkLogger};
  uint32_t next_cc_ = 0;
};

TEST_F(TsCaptureTest, InitRefusesOtherSizesFirst) {
  CTsCapture other(&board_, 0, 0, nullptr);
  // A refused size leaves the default of 188 in place and creates neither rings nor port.
  EXPECT_EQ(other.Init(190, kTsCaptureRing1First, kTsCaptureRing1End, 0), 0u);
  EXPECT_EQ(other.m_uiPacketSize, 188u);
  EXPECT_EQ(other.m_pPacketRing, nullptr);
  EXPECT_EQ(other.m_pPort, nullptr);
  EXPECT_EQ(other.SetDmaChannel(1), 0u) << "no port";

  // With these arguments Init still succeeds but builds the packet ring alone, its elements as
  // large as the packet.
  CTsCapture simulated(&board_, 1, 0, nullptr);
  ASSERT_EQ(simulated.Init(204, kTsCaptureRing0First, kTsCaptureRing0End, 0), 1u);
  EXPECT_EQ(simulated.m_pDmaRing, nullptr);
  EXPECT_EQ(simulated.m_pPort, nullptr);
  EXPECT_EQ(simulated.m_pPacketRing->ElementSize(), 204u);

  // The double now returns 0 for this call without moving its pointer, which shows that Init
  // passes on a failure to set the read pointer.
  board_.fail_.insert("SetTsCaptureReadPointer");
  CTsCapture refused(&board_, 0, 0, nullptr);
  EXPECT_EQ(refused.Init(188, kTsCaptureRing1First, kTsCaptureRing1End, 0), 0u);

  // 16 is the highest channel number accepted, and the refused 17 comes first.
  EXPECT_EQ(capture_.SetDmaChannel(17), 0u);
  EXPECT_EQ(capture_.SetDmaChannel(16), 1u);
  EXPECT_EQ(capture_.m_pPort->m_uiDmaChannel, 16u);
}

TEST_F(TsCaptureTest, DmaPassTakesContiguousThenTheRestThenPauses) {
  // The DMA ring's free region reaches its end with 25 contiguous elements.
  capture_.m_pDmaRing->AdvanceWrite(25920 - 25);
  // Moving both pointers equally leaves the ring empty, but 25 elements before its end. The 60
  // packets then need two passes, 25 up to the end and 35 from the start.
  capture_.m_pDmaRing->AdvanceRead(25920 - 25);
  Produce(60);
  EXPECT_EQ(capture_.DmaPass(), CTsCapture::kGoOn);
  EXPECT_EQ(DmaUsed(), 25u);
  EXPECT_EQ(capture_.DmaPass(), CTsCapture::kPause) << "no contiguous room after a wrap: a pause";
  EXPECT_EQ(DmaUsed(), 60u);
  ASSERT_EQ(device_.transfers_.size(), 2u);
  EXPECT_EQ(device_.transfers_[0].length, 25u * 256);
  EXPECT_EQ(device_.transfers_[1].length, 35u * 256);

  // 32 waiting stay on the card; 33 move.
  Produce(32);
  EXPECT_EQ(capture_.DmaPass(), CTsCapture::kPause);
  EXPECT_EQ(device_.transfers_.size(), 2u);
  Produce(1);
  capture_.DmaPass();
  EXPECT_EQ(device_.transfers_.size(), 3u);
  // Nothing has been demuxed in between, so the ring holds 60 + 33.
  EXPECT_EQ(DmaUsed(), 93u);
}

TEST_F(TsCaptureTest, DmaPassAdvancesOnlyByWhatMoved) {
  capture_.m_pDmaRing->AdvanceWrite(25920 - 10);
  capture_.m_pDmaRing->AdvanceRead(25920 - 10);
  // An element is 64 words, so the empty card ring starts 5 elements before its end. The 10 that
  // fit contiguously in the DMA ring must therefore come as two transfers of 5.
  board_.capture_read_ = board_.capture_write_ = kTsCaptureRing1End - 64 * 5;
  Produce(40);
  device_.fail_from_ = 2;  // the card ring's second piece fails
  uint32_t free = 0, contiguous = 0;
  capture_.m_pDmaRing->GetFree(&free, &contiguous);
  ASSERT_EQ(contiguous, 10u);
  EXPECT_EQ(capture_.DmaPass(), CTsCapture::kPause);
  EXPECT_EQ(DmaUsed(), 5u) << "five elements arrived before the failure";
}

TEST_F(TsCaptureTest, DrainAtStopEndsAtTheFirstFailure) {
  Produce(100);
  // Seven stale elements, so that a count of 0 afterwards proves a reset and not just an unused
  // ring.
  capture_.m_pDmaRing->AdvanceWrite(7);
  capture_.DmaDrain();
  EXPECT_EQ(DmaUsed(), 0u) << "the ring is reset and the drained elements are not kept";
  EXPECT_EQ(board_.CaptureWaiting(), 0u);

  Produce(100);
  // The switch counts transfers from 1 over the whole log, so this makes the very next one fail.
  device_.fail_from_ = device_.transfers_.size() + 1;
  const size_t before = device_.transfers_.size();
  capture_.DmaDrain();  // would loop for ever on a failing card
  // The double logs a failing transfer too, so one more entry means a single attempt.
  EXPECT_EQ(device_.transfers_.size(), before + 1);
}

TEST_F(TsCaptureTest, DemuxChecksContinuityPerPid) {
  // The error counts are running totals, and each row depends on the counters left by the rows
  // before it.
  const struct {
    std::vector<uint8_t> packet;
    uint32_t errors;
    const char* what;
  } rows[] = {
      {Packet(0x20, 7), 0, "a first PID: any counter"},
      {Packet(0x20, 8), 0, "+1 with payload"},
      {Packet(0x21, 15), 0, "another PID's first"},
      {Packet(0x21, 0), 0, "15 -> 0"},
      {Packet(0x21, 0, false), 0, "same counter without payload"},
      {Packet(0x21, 0, true), 1, "same counter with payload"},
      {Packet(0x21, 1, false), 2, "moved counter without payload"},
      {Packet(0x21, 5), 3, "a jump; its counter is taken over"},
      {Packet(0x21, 6), 3, "+1 from the taken-over counter"},
      {Packet(0x1FFF, 3), 3, "null packets never"},
      {Packet(0x1FFF, 9), 3, "null packets never"},
  };
  capture_.DemuxBegin();
  for (auto& row : rows) {
    Feed(row.packet);
    capture_.DemuxPass();
    EXPECT_EQ(capture_.m_uiErrorCount, row.errors) << row.what;
  }
}

// Packets whose elements run over the end of the DMA ring land past the end of the packet ring
// too, each ring at its own place: every packet arrives once, in order.
TEST_F(TsCaptureTest, DemuxRunsOverBothRingEnds) {
  const uint32_t elements = capture_.m_pDmaRing->ElementCount();
  // The 20 elements split 7 + 13 in this ring; the packet ring gets a different offset, so the two
  // copies cannot rely on a common wrap.
  ASSERT_EQ(capture_.m_pDmaRing->AdvanceWrite(elements - 7), 1u);
  ASSERT_EQ(capture_.m_pDmaRing->AdvanceRead(elements - 7), 1u);
  ASSERT_EQ(capture_.m_pPacketRing->AdvanceWrite(elements - 12), 1u);
  ASSERT_EQ(capture_.m_pPacketRing->AdvanceRead(elements - 12), 1u);
  capture_.DemuxBegin();
  std::vector<uint8_t> sent;
  for (uint32_t i = 0; i < 20; ++i) {
    auto p = Packet(0x100, i);
    // The counter repeats after 16, so without this index packets 0 and 16 would be identical and
    // a swap would go unseen.
    p[4] = static_cast<uint8_t>(i);
    Feed(p);
    sent.insert(sent.end(), p.begin(), p.end());
  }
  EXPECT_EQ(capture_.DemuxPass(), CTsCapture::kGoOn);
  EXPECT_EQ(DmaUsed(), 0u);
  EXPECT_EQ(capture_.m_uiErrorCount, 0u);
  uint32_t count = 0;
  // Needed before the read, which is checked against the count this call found.
  capture_.GetFillBufferNum(&count);
  ASSERT_EQ(count, 20u);
  std::vector<uint8_t> out(sent.size());
  ASSERT_EQ(capture_.ReadPacketsFromBuffer(out.data(), 20), 1u);
  EXPECT_EQ(out, sent);
}

TEST_F(TsCaptureTest, BadSyncIsCopiedUncheckedAndCountsAreCapped) {
  capture_.DemuxBegin();
  auto bad = Packet(0x30, 4);
  bad[0] = 0x46;
  // Had the bad packet's counter 4 been stored, 9 would count as a jump.
  auto next = Packet(0x30, 9);
  Feed(bad);
  Feed(next);
  capture_.DemuxPass();
  EXPECT_EQ(capture_.m_uiErrorCount, 0u) << "the bad packet set no counter";
  uint32_t count = 0;
  capture_.GetFillBufferNum(&count);
  ASSERT_EQ(count, 2u);
  std::vector<uint8_t> out(2 * 188);
  ASSERT_EQ(capture_.ReadPacketsFromBuffer(out.data(), 2), 1u);
  EXPECT_EQ(0, memcmp(out.data(), bad.data(), 188));

  // 5,000 waiting packets report 3240; a read checks the uncapped count.
  std::vector<uint8_t> filler(188, 0x47);
  // Goes straight into the packet ring, past the demux and its checks.
  for (int i = 0; i < 5000; ++i) capture_.m_pPacketRing->PutOne(filler.data(), 188);
  capture_.GetFillBufferNum(&count);
  EXPECT_EQ(count, 3240u);
  std::vector<uint8_t> big(5001 * 188);
  EXPECT_EQ(capture_.ReadPacketsFromBuffer(big.data(), 5001), 0u);
  // 0x40000000 x 188 is a multiple of 2^32, so a 32-bit product leaves just 188 bytes. The count
  // itself has to be compared.
  EXPECT_EQ(capture_.ReadPacketsFromBuffer(big.data(), 0x40000001), 0u) << "count x size wraps to one packet";
  EXPECT_EQ(capture_.ReadPacketsFromBuffer(big.data(), 5000), 1u);
  EXPECT_EQ(capture_.ReadPacketsFromBuffer(big.data(), 1), 0u) << "the count found is used up";
}

TEST_F(TsCaptureTest, ErrorLineEveryTwoSecondsWhenChanged) {
  capture_.DemuxBegin();
  auto feed = [&](uint32_t cc) {
    Feed(Packet(0x40, cc));
    capture_.DemuxPass();
  };
  feed(0);
  feed(5);  // one error at once: not logged before 2 s
  EXPECT_TRUE(g_lines.empty());
  kernelsim::advance_ms(2001);
  // No new packet is fed: the pass reports on time even when the DMA ring is empty.
  capture_.DemuxPass();
  ASSERT_EQ(g_lines.size(), 1u);
  // Compared character by character, spelling and double spaces included. The 3 is the one given
  // to the fixture's constructor.
  EXPECT_EQ(g_lines[0], "Ts Capture Card 3  Channal 0   CC_Err  1");
  kernelsim::advance_ms(3000);
  capture_.DemuxPass();
  EXPECT_EQ(g_lines.size(), 1u) << "unchanged: no line";
}

TEST_F(TsCaptureTest, EnableAndDisableOnceEach) {
  EXPECT_EQ(capture_.Enable(), 1u);
  EXPECT_EQ(capture_.Enable(), 1u);
  EXPECT_EQ(board_.count("StartTsCapture"), 1u);
  // One thread for each of the two passes; the second Enable succeeds without starting more.
  EXPECT_EQ(shimsim::thread_start_count(), 2u);
  EXPECT_EQ(capture_.Disable(), 1u);
  EXPECT_EQ(capture_.Disable(), 1u);
  EXPECT_EQ(board_.count("StopTsCapture"), 1u);
  EXPECT_EQ(capture_.m_hDmaThread, nullptr);
}

TEST_F(TsCaptureTest, InsideTheDriverOnlyTheFlagMoves) {
  shimsim::enable(false);
  CTsCapture inert(&board_, 0, 0, nullptr);
  ASSERT_EQ(inert.Init(188, kTsCaptureRing1First, kTsCaptureRing1End, 0), 1u);
  EXPECT_FALSE(inert.m_pDmaRing->HasStorage());
  EXPECT_FALSE(inert.m_pPacketRing->HasStorage());
  // Well above the 32 that stay on the card, so the pause below is not due to too little data.
  Produce(100);
  EXPECT_EQ(inert.Enable(), 1u);
  EXPECT_EQ(inert.m_uiStopped, 0u);
  EXPECT_EQ(inert.DmaPass(), CTsCapture::kPause);
  EXPECT_EQ(inert.Disable(), 1u);
  EXPECT_EQ(inert.m_uiStopped, 1u);
  EXPECT_TRUE(device_.transfers_.empty()) << "nothing moves without storage";
  // Starts at 9 so that a 0 shows the call wrote it.
  uint32_t count = 9;
  inert.GetFillBufferNum(&count);
  EXPECT_EQ(count, 0u);
  // TearDown releases the fixture's channel, which was set up with the shims enabled.
  shimsim::enable(true);
}

}  // namespace
