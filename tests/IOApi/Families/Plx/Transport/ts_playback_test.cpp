// The playback channel's gap words, passes and stop on the DMA and board-support doubles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Plx/Transport/CTsPlayback.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Plx/Transport/ts_doubles.h"
#include "tests/support/kernel_fixture.h"

using namespace iosdk;

namespace {

std::vector<std::string> g_lines;
void Collect(void*, const char* line) { g_lines.push_back(line); }

std::vector<uint8_t> Packets(uint32_t count, uint32_t size = 188, uint32_t pid = 0x100) {
  std::vector<uint8_t> out(static_cast<size_t>(count) * size);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* p = &out[static_cast<size_t>(i) * size];
    for (uint32_t b = 4; b < size; ++b) p[b] = static_cast<uint8_t>(i + b);
    p[0] = 0x47;
    p[1] = static_cast<uint8_t>(pid >> 8);
    p[2] = static_cast<uint8_t>(pid);
    p[3] = static_cast<uint8_t>(0x10 | (i & 0x0F));
  }
  return out;
}

class TsPlaybackTest : public KernelTest {
 protected:
  void SetUp() override {
    shimsim::enable(true);
    g_lines.clear();
    SdkLogger::SetSink(Collect, nullptr);
  }
  void TearDown() override {
    playback_.Uninit();
    EXPECT_EQ(shimsim::live_aligned_blocks(), 0u);
    SdkLogger::SetSink(nullptr, nullptr);
    shimsim::enable(false);
    KernelTest::TearDown();
  }
  void Init(uint32_t size = 188) {
    ASSERT_EQ(playback_.Init(size, kTsPlaybackRing1First, kTsPlaybackRing1End, 0), 1u);
  }
  // Writes packets as the application does: empty count first.
  void Write(const std::vector<uint8_t>& packets, uint32_t size = 188) {
    uint32_t empty = 0;
    playback_.GetEmptyBufferNum(&empty);
    ASSERT_EQ(playback_.WritePacketsToBuffer(packets.data(), static_cast<uint32_t>(packets.size() / size)), 1u);
  }
  // The element ring's elements from the read position on.
  std::vector<tsdouble::Element> Elements(uint32_t count) {
    std::vector<tsdouble::Element> out(count);
    uint32_t used = 0;
    playback_.m_pElementRing->GetUsed(&used, nullptr);
    EXPECT_GE(used, count);
    for (auto& e : out) playback_.m_pElementRing->GetOne(e.data(), 256);
    return out;
  }
  void Start(uint32_t rate) {
    playback_.SetBitRate(rate);
    playback_.MuxBegin();
    playback_.MuxTakeRate();
  }

  tsdouble::CardMemory memory_;
  tsdouble::DmaDouble device_{&memory_};
  tsdouble::TsBoardDouble board_{&device_};
  CTsPlayback playback_{&board_, 0, 2, &g_SdkLogger};
};

TEST_F(TsPlaybackTest, GapWordsInTheElementHeaders) {
  Init();
  Start(10000000);
  EXPECT_EQ(playback_.m_usGapA, 20u);
  EXPECT_EQ(playback_.m_usGapB, 130u);
  EXPECT_NEAR(playback_.m_dFraction, 0.7999488, 1e-7);
  ASSERT_EQ(board_.gaps_.size(), 1u);
  EXPECT_EQ(board_.gaps_[0], std::make_pair(uint8_t{0x14}, uint8_t{0}));

  auto packets = Packets(6);
  Write(packets);
  playback_.MuxPass();
  const auto e = Elements(6);
  const uint8_t b3[] = {0x82, 0x83, 0x83, 0x83, 0x83, 0x82};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(e[i][0], 0x00) << i;
    EXPECT_EQ(e[i][1], 0x14) << i;
    EXPECT_EQ(e[i][2], 0x00) << i;
    EXPECT_EQ(e[i][3], b3[i]) << i;
    EXPECT_EQ(0, memcmp(e[i].data() + 4, &packets[i * 188], 188)) << i;
  }
}

// Packets that run over the end of the packet ring fill elements over the end of the element
// ring, each ring at its own place: every packet lands once, in order, under its header.
TEST_F(TsPlaybackTest, MuxRunsOverBothRingEnds) {
  Init();
  Start(10000000);
  const uint32_t packets_end = playback_.m_pPacketRing->ElementCount();
  const uint32_t elements_end = playback_.m_pElementRing->ElementCount();
  ASSERT_EQ(playback_.m_pPacketRing->AdvanceWrite(packets_end - 9), 1u);
  ASSERT_EQ(playback_.m_pPacketRing->AdvanceRead(packets_end - 9), 1u);
  ASSERT_EQ(playback_.m_pElementRing->AdvanceWrite(elements_end - 4), 1u);
  ASSERT_EQ(playback_.m_pElementRing->AdvanceRead(elements_end - 4), 1u);
  auto packets = Packets(20);
  Write(packets);
  EXPECT_EQ(playback_.MuxPass(), CTsPlayback::kGoOn);
  uint32_t left = 0;
  playback_.m_pPacketRing->GetUsed(&left, nullptr);
  EXPECT_EQ(left, 0u);
  const auto e = Elements(20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(e[i][1], 0x14) << i;
    EXPECT_EQ(0, memcmp(e[i].data() + 4, &packets[i * 188], 188)) << i;
  }
  EXPECT_EQ(playback_.m_uiErrorCount, 0u);
  EXPECT_EQ(playback_.m_uiSyncErrors, 0u);
}

TEST_F(TsPlaybackTest, GapWordsOf204BytePackets) {
  Init(204);
  Start(10000000);
  EXPECT_EQ(playback_.m_usGapA, 20u);
  EXPECT_EQ(playback_.m_usGapB, 140u);
  EXPECT_NEAR(playback_.m_dFraction, 0.4001536, 1e-7);
}

TEST_F(TsPlaybackTest, RatesOutsideTheLineAreRefused) {
  Init();
  EXPECT_EQ(playback_.SetBitRate(0), 0u);
  EXPECT_EQ(playback_.SetBitRate(216000001), 0u) << "the gap would wrap";
  EXPECT_EQ(playback_.SetBitRate(216000000), 0u) << "no room for the least gap of 2 bytes";
  EXPECT_EQ(playback_.m_uiTsMuxRate, 0u);
  EXPECT_EQ(playback_.SetBitRate(213700000), 1u);
  EXPECT_EQ(playback_.SetBitRate(0), 0u);
  EXPECT_EQ(playback_.m_uiTsMuxRate, 213700000u) << "a refused rate leaves the rate";
}

// Every rate the line carries gets gap words whose packet-and-gap time, (S - 1) x A + B + S + 2
// byte periods, is the packet plus the whole gap (the carry adds the fraction), those whose whole
// gap is a multiple of the packet size too; the others are refused.
TEST(TsGapWords, EveryCarriedRateKeepsItsWholeGap) {
  const struct {
    uint32_t rate, size;
    bool carried;
  } cases[] = {{10000000, 188, true},   {107900000, 188, true},  {107800000, 204, true},  {213700000, 188, true},
               {213800000, 188, false}, {213900000, 204, true},  {213950000, 204, false}, {5000, 188, true},
               {3000, 188, false},      {216000000, 204, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " at " << c.size);
    CTsPlayback::GapWords gap;
    ASSERT_EQ(CTsPlayback::GapFor(c.rate, c.size, &gap), c.carried);
    if (!c.carried) continue;
    const double g = static_cast<double>((2.16e8f - static_cast<float>(c.rate)) * static_cast<float>(c.size)) / c.rate;
    EXPECT_EQ(uint64_t(c.size - 1) * gap.a + gap.b + 2, static_cast<uint64_t>(g));
    EXPECT_NEAR(gap.fraction, g - static_cast<double>(static_cast<uint64_t>(g)), 1e-9);
  }
}

TEST_F(TsPlaybackTest, FeedThresholdIsHalfASecondOfPackets) {
  Init();
  const struct {
    uint32_t rate, tracking, threshold;
  } rows[] = {{10000000, 0, 3239}, {9745920, 0, 3239}, {9745919, 0, 3239}, {1000000, 0, 332}, {0, 1, 0}};
  for (auto& row : rows) {
    playback_.m_uiTsMuxRate = row.rate;
    playback_.m_uiCodeRateTracking = row.tracking;
    EXPECT_TRUE(playback_.HasRateOrTracking()) << row.rate;
    EXPECT_EQ(playback_.FeedThreshold(), row.threshold) << row.rate;
  }
}

TEST_F(TsPlaybackTest, TrackingWithoutARateKeepsZeroGaps) {
  Init();
  playback_.SetAsiCodeRateTrackStart(1);
  playback_.MuxBegin();
  playback_.MuxTakeRate();
  playback_.SetBitRate(10000000);  // later: ignored
  Write(Packets(2));
  playback_.MuxPass();
  for (auto& e : Elements(2)) EXPECT_EQ(0, e[0] | e[1] | e[2] | e[3]);
  EXPECT_TRUE(board_.gaps_.empty());
}

TEST_F(TsPlaybackTest, RateChangeAtTheNextPass) {
  Init();
  Start(10000000);
  Write(Packets(1));
  playback_.MuxPass();
  ASSERT_EQ(playback_.SetBitRate(20000000), 1u);
  EXPECT_EQ(board_.gaps_.size(), 1u) << "not before the next pass";
  Write(Packets(1));
  playback_.MuxPass();
  ASSERT_EQ(board_.gaps_.size(), 2u);
  const auto e = Elements(2);
  EXPECT_EQ(e[0][1], 20);
  EXPECT_EQ(e[1][1], playback_.m_usGapA);
  EXPECT_EQ(board_.gaps_[1].first, playback_.m_usGapA & 0xFF);
  EXPECT_EQ(playback_.m_usGapA, 9u);
}

TEST_F(TsPlaybackTest, HoldMultiplexesNothing) {
  Init();
  Start(10000000);
  Write(Packets(3));
  playback_.CheckContinuity(Packets(1, 188, 0x200).data());
  playback_.CheckContinuity(Packets(1, 188, 0x200).data());  // one error waiting to be logged
  playback_.SetMuxHold(1);
  EXPECT_EQ(playback_.MuxPass(), CTsPlayback::kPause);
  playback_.SetMuxHold(2);
  EXPECT_EQ(playback_.MuxPass(), CTsPlayback::kGoOn) << "any other hold spins";
  uint32_t used = 0;
  playback_.m_pElementRing->GetUsed(&used, nullptr);
  EXPECT_EQ(used, 0u);
  EXPECT_TRUE(g_lines.empty());
  playback_.SetMuxHold(0);
  playback_.MuxPass();
  playback_.m_pElementRing->GetUsed(&used, nullptr);
  EXPECT_EQ(used, 3u);
  ASSERT_EQ(g_lines.size(), 1u) << "the first change is logged at once";
  EXPECT_EQ(g_lines[0], "Ts Playback iomix  Card 2 Channal 0 Sync_Err 0 CC_Err 1");
}

TEST_F(TsPlaybackTest, BadSyncCountsAndAsserts) {
  Init();
  Start(10000000);
  auto packets = Packets(2);
  packets[188] = 0x46;
  Write(packets);
  playback_.MuxPass();
  EXPECT_EQ(playback_.m_uiSyncErrors, 1u);
  const auto asserts = kernelsim::assertions();
  ASSERT_EQ(asserts.size(), 1u);
  EXPECT_EQ(asserts[0].line, 527u);
  EXPECT_EQ(asserts[0].file, "..\\Source\\IOApi\\Transport\\TsMultiplexer.cpp");
  EXPECT_EQ(asserts[0].assertion, "*(pchar)==0x47");
  const auto e = Elements(2);
  EXPECT_EQ(e[1][4], 0x46) << "still multiplexed";
}

TEST_F(TsPlaybackTest, WritesCheckTheCountReported) {
  Init();
  uint32_t empty = 0;
  playback_.GetEmptyBufferNum(&empty);
  EXPECT_EQ(empty, 3239u);
  auto packets = Packets(3240);
  EXPECT_EQ(playback_.WritePacketsToBuffer(packets.data(), 3240), 0u);
  EXPECT_EQ(playback_.WritePacketsToBuffer(packets.data(), 0x40000001), 0u) << "count x size wraps to one packet";
  EXPECT_EQ(playback_.WritePacketsToBuffer(packets.data(), 0), 0u);
  EXPECT_EQ(playback_.WritePacketsToBuffer(packets.data(), 3239), 1u);
  playback_.GetActualEmptyBufferNum(&empty);
  EXPECT_EQ(empty, 0u);
}

TEST_F(TsPlaybackTest, FeedWaitsForRoomAndAdvancesOnlyPastWhatArrived) {
  Init();
  Start(10000000);
  Write(Packets(40));
  playback_.MuxPass();
  // The card ring with 31 free elements takes nothing.
  board_.playback_write_ = kTsPlaybackRing1First + 64 * (25920 - 32);
  EXPECT_EQ(playback_.FeedPass(), CTsPlayback::kPause);
  EXPECT_TRUE(device_.transfers_.empty());

  board_.playback_read_ = board_.playback_write_ = kTsPlaybackRing1End - 64 * 10;
  device_.fail_from_ = 2;  // the card ring's second piece fails
  playback_.FeedPass();
  uint32_t used = 0;
  playback_.m_pElementRing->GetUsed(&used, nullptr);
  EXPECT_EQ(used, 30u) << "ten elements reached the card";
  device_.fail_from_ = 0;
  playback_.FeedPass();
  playback_.m_pElementRing->GetUsed(&used, nullptr);
  EXPECT_EQ(used, 0u);
  const auto played = board_.Consume(40);
  ASSERT_EQ(played.size(), 40u);
  const auto packets = Packets(40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(0, memcmp(played[i].data() + 4, &packets[i * 188], 188)) << i;
}

TEST_F(TsPlaybackTest, FeedSplitsAtTheHostRingEnd) {
  Init();
  Start(10000000);
  playback_.m_pElementRing->AdvanceWrite(3230);
  playback_.m_pElementRing->AdvanceRead(3230);
  Write(Packets(40));
  playback_.MuxPass();
  playback_.FeedPass();
  ASSERT_EQ(device_.transfers_.size(), 2u) << "ten to the host ring's end, then thirty";
  EXPECT_EQ(device_.transfers_[0].length, 10u * 256);
  EXPECT_EQ(device_.transfers_[1].length, 30u * 256);
  EXPECT_TRUE(g_lines.empty());
  board_.Consume(40);
  playback_.FeedPass();
  playback_.FeedPass();
  EXPECT_TRUE(g_lines.empty()) << "the card is empty but has room";
  board_.never_drains_ = true;
  playback_.FeedPass();
  EXPECT_EQ(g_lines, std::vector<std::string>{"Ts playback buffer empty!"});
}

// The application may write as soon as Enable returns, before the mux thread has begun: those
// packets are the stream's start and are multiplexed in order, whichever thread runs first.
TEST_F(TsPlaybackTest, PacketsWrittenBeforeTheMuxThreadBeginsArePlayed) {
  Init();
  ASSERT_EQ(playback_.SetBitRate(10000000), 1u);
  ASSERT_EQ(playback_.Enable(), 1u);
  const auto packets = Packets(3239);
  Write(packets);
  playback_.MuxBegin();
  playback_.MuxTakeRate();
  EXPECT_EQ(playback_.MuxPass(), CTsPlayback::kGoOn);
  const auto e = Elements(3239);
  for (int i : {0, 1, 3238}) EXPECT_EQ(0, memcmp(e[i].data() + 4, &packets[i * 188], 188)) << i;
  EXPECT_EQ(playback_.Disable(), 1u);
}

TEST_F(TsPlaybackTest, DisableGivesTheCardTwoSecondsToPlayOut) {
  Init();
  board_.never_drains_ = true;
  ASSERT_EQ(playback_.Enable(), 1u);
  const int64_t start = now_100ns();
  ASSERT_EQ(playback_.Disable(), 1u);
  const int64_t took = now_100ns() - start;
  EXPECT_GE(took, 2000LL * 10000);
  EXPECT_LE(took, 2010LL * 10000);
  EXPECT_EQ(playback_.Disable(), 1u);

  board_.never_drains_ = false;
  ASSERT_EQ(playback_.Enable(), 1u);
  const int64_t again = now_100ns();
  playback_.Disable();
  EXPECT_LE(now_100ns() - again, 2LL * 10000) << "an empty card ends the wait at once";
}

TEST_F(TsPlaybackTest, InsideTheDriverOnlyTheFlagMoves) {
  shimsim::enable(false);
  CTsPlayback inert(&board_, 0, 0, nullptr);
  ASSERT_EQ(inert.Init(188, kTsPlaybackRing1First, kTsPlaybackRing1End, 0), 1u);
  EXPECT_FALSE(inert.m_pPacketRing->HasStorage());
  inert.SetBitRate(10000000);
  EXPECT_EQ(inert.Enable(), 1u);
  EXPECT_EQ(inert.m_uiStopped, 0u);
  auto packets = Packets(1);
  uint32_t empty = 9;
  inert.GetEmptyBufferNum(&empty);
  EXPECT_EQ(empty, 0u);
  EXPECT_EQ(inert.WritePacketsToBuffer(packets.data(), 1), 0u);
  EXPECT_EQ(inert.Disable(), 1u);
  EXPECT_EQ(inert.m_uiStopped, 1u);
  EXPECT_TRUE(device_.transfers_.empty());
  shimsim::enable(true);
}

}  // namespace
