// Both channels running on the running form's threads: playback feeds capture through one card
// ring of the doubles, on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Plx/Transport/CTsCapture.h"
#include "IOApi/Families/Plx/Transport/CTsPlayback.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Plx/Transport/ts_doubles.h"
#include "tests/support/kernel_fixture.h"

using namespace iosdk;

namespace {

constexpr uint32_t kRate = 10000000;
constexpr uint32_t kSize = 188;

constexpr uint32_t kNull = 0xFFFFFFFF;

// Packet n of a stream of two PIDs, continuity counters running, the index in the payload; kNull:
// a null packet.
void MakePacket(uint32_t n, uint8_t* p) {
  const uint32_t pid = n == kNull ? 0x1FFF : n % 3 == 0 ? 0x100 : 0x200;
  const uint32_t index = n % 3 == 0 ? n / 3 : n - n / 3 - 1;
  memset(p, 0, kSize);
  p[0] = 0x47;
  p[1] = static_cast<uint8_t>(pid >> 8);
  p[2] = static_cast<uint8_t>(pid);
  p[3] = static_cast<uint8_t>(0x10 | (index & 0x0F));
  memcpy(p + 4, &n, sizeof n);
}

using TsLoopTest = KernelTest;

TEST_F(TsLoopTest, PlaybackFeedsCaptureForFiveSeconds) {
  tsdouble::CardMemory memory;
  tsdouble::DmaDouble device(&memory);
  tsdouble::TsBoardDouble board(&device);
  const uint32_t total = 5 * kRate / 8 / kSize;
  std::vector<uint8_t> written, read;
  {
    shimsim::RunningScope running;
    auto* capture = new CTsCapture(&board, 0, 0, nullptr);
    auto* playback = new CTsPlayback(&board, 0, 0, nullptr);
    ASSERT_EQ(capture->Init(kSize, kTsCaptureRing1First, kTsCaptureRing1End, 0), 1u);
    ASSERT_EQ(playback->Init(kSize, kTsPlaybackRing1First, kTsPlaybackRing1End, 0), 1u);
    ASSERT_TRUE(capture->m_pDmaRing->HasStorage());
    board.Loop(kRate, kSize);
    ASSERT_EQ(capture->Enable(), 1u);
    ASSERT_EQ(playback->Enable(), 1u);
    ASSERT_EQ(playback->SetBitRate(kRate), 1u);
    kernelsim::advance_ms(1);  // the threads have started and emptied their rings

    uint32_t next = 0;
    std::vector<uint8_t> chunk;
    auto drain = [&] {
      uint32_t count = 0;
      capture->GetFillBufferNum(&count);
      if (count == 0) return;
      chunk.resize(static_cast<size_t>(count) * kSize);
      ASSERT_EQ(capture->ReadPacketsFromBuffer(chunk.data(), count), 1u);
      // The null packets that follow the stream are not kept.
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = &chunk[static_cast<size_t>(i) * kSize];
        if (((p[1] & 0x1F) << 8 | p[2]) != 0x1FFF) read.insert(read.end(), p, p + kSize);
      }
    };
    for (int step = 0; step < 500; ++step) {
      uint32_t empty = 0;
      playback->GetEmptyBufferNum(&empty);
      // The stream, then null packets, which carry its last elements past the card's minimum
      // transfer of 33.
      const uint32_t n = std::min(empty, 2000u);
      if (n > 0) {
        chunk.resize(static_cast<size_t>(n) * kSize);
        for (uint32_t i = 0; i < n; ++i) MakePacket(next + i < total ? next + i : kNull, &chunk[i * kSize]);
        ASSERT_EQ(playback->WritePacketsToBuffer(chunk.data(), n), 1u);
        const uint32_t real = next < total ? std::min(n, total - next) : 0;
        written.insert(written.end(), chunk.begin(), chunk.begin() + static_cast<size_t>(real) * kSize);
        next += real;
      }
      drain();
      kernelsim::advance_ms(10);
    }
    // Whatever is still on its way plays out.
    for (int step = 0; step < 100 && read.size() < written.size(); ++step) {
      uint32_t empty = 0;
      playback->GetEmptyBufferNum(&empty);
      chunk.resize(static_cast<size_t>(empty) * kSize);
      for (uint32_t i = 0; i < empty; ++i) MakePacket(kNull, &chunk[i * kSize]);
      if (empty > 0) playback->WritePacketsToBuffer(chunk.data(), empty);
      kernelsim::advance_ms(10);
      drain();
    }
    ASSERT_EQ(playback->Disable(), 1u);
    ASSERT_EQ(capture->Disable(), 1u);
    EXPECT_EQ(playback->m_uiErrorCount, 0u);
    EXPECT_EQ(playback->m_uiSyncErrors, 0u);
    EXPECT_EQ(capture->m_uiErrorCount, 0u);
    EXPECT_EQ(shimsim::running_threads(), 0u);
    capture->Uninit();
    playback->Uninit();
    delete capture;
    delete playback;
  }
  EXPECT_EQ(written.size(), static_cast<size_t>(total) * kSize) << "five seconds of stream went out";
  EXPECT_EQ(read.size(), written.size());
  EXPECT_TRUE(read == written) << "the packets read are those written";
  EXPECT_EQ(shimsim::live_aligned_blocks(), 0u);
  EXPECT_EQ(kernelsim::live_system_threads(), 0u);
}

}  // namespace
