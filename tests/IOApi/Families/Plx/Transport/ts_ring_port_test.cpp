// The element ring and the two ASI DMA ports, on the DMA and board-support doubles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Plx/Transport/CAsiCaptureDmaPort.h"
#include "IOApi/Families/Plx/Transport/CAsiPlaybackDmaPort.h"
#include "IOApi/Families/Plx/Transport/CTsRingBuffer.h"
#include "tests/IOApi/Families/Plx/Transport/ts_doubles.h"
#include "tests/support/kernel_fixture.h"

using namespace iosdk;

namespace {

class TsRingTest : public KernelTest {
 protected:
  void SetUp() override { shimsim::enable(true); }
  void TearDown() override {
    ring_.Free();
    EXPECT_EQ(shimsim::live_aligned_blocks(), 0u);
    shimsim::enable(false);
    KernelTest::TearDown();
  }
  void Make(uint32_t count, uint32_t size) {
    ring_.SetGeometry(count, size);
    ASSERT_EQ(ring_.Allocate(), 1u);
  }
  uint32_t Free(uint32_t* contiguous = nullptr) {
    uint32_t free = 0, c = 0;
    ring_.GetFree(&free, &c);
    if (contiguous) *contiguous = c;
    return free;
  }
  uint32_t Used(uint32_t* contiguous = nullptr) {
    uint32_t used = 0, c = 0;
    ring_.GetUsed(&used, &c);
    if (contiguous) *contiguous = c;
    return used;
  }
  // Moves both positions to element `index` of an empty ring.
  void Park(uint32_t index) {
    ring_.Reset();
    ASSERT_EQ(ring_.AdvanceWrite(index), 1u);
    ASSERT_EQ(ring_.AdvanceRead(index), 1u);
  }
  CTsRingBuffer ring_;
};

TEST_F(TsRingTest, FreeAndUsedCountsKeepOneElementEmpty) {
  Make(3240, 188);
  uint32_t contiguous = 0;
  EXPECT_EQ(Free(&contiguous), 3239u);
  EXPECT_EQ(contiguous, 3239u);
  ASSERT_EQ(ring_.AdvanceWrite(3239), 1u);
  EXPECT_EQ(Free(&contiguous), 0u);
  EXPECT_EQ(contiguous, 0u);
  EXPECT_EQ(Used(), 3239u);

  // An empty ring parked in the middle: contiguous free reaches the end.
  Park(3000);
  EXPECT_EQ(Free(&contiguous), 3239u);
  EXPECT_EQ(contiguous, 240u);
  // Filled past the end and partly read back: contiguous used runs to the end.
  ASSERT_EQ(ring_.AdvanceWrite(240), 1u);
  ASSERT_EQ(ring_.AdvanceWrite(60), 1u);
  ASSERT_EQ(ring_.AdvanceRead(40), 1u);
  EXPECT_EQ(Used(&contiguous), 260u);
  EXPECT_EQ(contiguous, 200u);
  // Read position after the write position: the free region lies before it, contiguous 0.
  EXPECT_EQ(Free(&contiguous), 3240u - 260u - 1u);
  EXPECT_EQ(contiguous, 0u);
}

TEST_F(TsRingTest, BlocksSplitAtTheEndAndCheckTheLastCount) {
  Make(10, 4);
  Park(8);
  std::vector<uint8_t> in(20), out(20);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i + 1);

  EXPECT_EQ(ring_.WriteBlock(in.data(), 8), 0u) << "no GetFree yet";
  EXPECT_EQ(Free(), 9u);
  EXPECT_EQ(ring_.WriteBlock(in.data(), 6), 0u) << "not whole elements";
  EXPECT_EQ(ring_.WriteBlock(in.data(), 40), 0u) << "past the last GetFree";
  EXPECT_EQ(Used(), 0u) << "nothing moved";
  ASSERT_EQ(ring_.WriteBlock(in.data(), 20), 1u);  // 2 elements to the end, 3 from the start
  EXPECT_EQ(ring_.WriteBlock(in.data(), 20), 0u) << "five more exceed the four left of the count";
  EXPECT_EQ(ring_.WriteBlock(in.data(), 16), 1u);
  EXPECT_EQ(ring_.WriteBlock(in.data(), 4), 0u) << "the count reported is used up";
  EXPECT_EQ(Used(), 9u);

  ASSERT_EQ(ring_.ReadBlock(out.data(), 20), 1u);
  EXPECT_EQ(out, in);
  EXPECT_EQ(ring_.ReadBlock(out.data(), 20), 0u) << "past the last GetUsed";
  EXPECT_EQ(Used(), 4u);
  ring_.Reset();
  EXPECT_EQ(ring_.ReadBlock(out.data(), 4), 0u) << "a count from before the reset";
}

TEST_F(TsRingTest, SingleElementsAndAdvancesNeverCrossTheEnd) {
  Make(4, 8);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t* w = nullptr;
  uint8_t* start = nullptr;
  ring_.GetWritePosition(&start);
  ASSERT_EQ(ring_.PutOne(bytes, 3), 1u);
  ring_.GetWritePosition(&w);
  EXPECT_EQ(w, start + 8) << "a short put advances one whole element";
  EXPECT_EQ(ring_.PutOne(bytes, 9), 0u);

  EXPECT_EQ(ring_.AdvanceWrite(4), 0u) << "past the end";
  ring_.GetWritePosition(&w);
  EXPECT_EQ(w, start + 8) << "nothing moved";
  EXPECT_EQ(ring_.AdvanceWrite(3), 1u) << "exactly to the end";
  ring_.GetWritePosition(&w);
  EXPECT_EQ(w, start) << "wraps to position 0";

  uint8_t out[8] = {};
  ASSERT_EQ(ring_.GetOne(out, 3), 1u);
  EXPECT_EQ(0, memcmp(out, bytes, 3));
  uint8_t* r = nullptr;
  ring_.GetReadPosition(&r);
  EXPECT_EQ(r, start + 8);
}

TEST_F(TsRingTest, UnitOperationsRefuseUnitsOutsideHalfToWholeElement) {
  Make(8, 256);
  const struct {
    uint32_t unit;
    int32_t free;
  } rows[] = {{257, -1}, {128, -1}, {129, 7 * 129}, {188, 7 * 188}, {256, 7 * 256}};
  for (auto& row : rows) {
    EXPECT_EQ(ring_.GetFreeSpaceInUnits(row.unit), row.free) << row.unit;
    EXPECT_EQ(ring_.GetUsedSpaceInUnits(row.unit), row.free < 0 ? -1 : 0) << row.unit;
  }
  // Packets spread one per element and gathered back from an offset.
  std::vector<uint8_t> packets(3 * 188);
  for (size_t i = 0; i < packets.size(); ++i) packets[i] = static_cast<uint8_t>(i * 7);
  Park(6);
  EXPECT_EQ(ring_.WritePackets(packets.data(), 187, 188), -1);
  ASSERT_EQ(ring_.WritePackets(packets.data(), 3 * 188, 188), 0);
  EXPECT_EQ(ring_.GetUsedSpaceInUnits(188), 3 * 188);
  std::vector<uint8_t> back(3 * 180);
  EXPECT_EQ(ring_.ReadPackets(back.data(), 3 * 180, 180, 80), -1) << "unit + offset past the element";
  ASSERT_EQ(ring_.ReadPackets(back.data(), 3 * 180, 180, 8), 0);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(0, memcmp(&back[p * 180], &packets[p * 188 + 8], 180)) << p;
}

TEST_F(TsRingTest, WithoutStorageEveryOperationFails) {
  shimsim::enable(false);  // the driver's aligned allocation: always null
  ring_.SetGeometry(3240, 256);
  EXPECT_EQ(ring_.Allocate(), 0u);
  uint8_t buffer[256] = {};
  uint8_t* e = buffer;
  uint32_t free = 9, used = 9, c = 9;
  EXPECT_EQ(ring_.GetFree(&free, &c), 0u);
  EXPECT_EQ(free, 0u);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(ring_.GetUsed(&used, &c), 0u);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(ring_.WriteBlock(buffer, 256), 0u);
  EXPECT_EQ(ring_.ReadBlock(buffer, 256), 0u);
  EXPECT_EQ(ring_.PutOne(buffer, 188), 0u);
  EXPECT_EQ(ring_.GetOne(buffer, 188), 0u);
  EXPECT_EQ(ring_.GetWritePosition(&e), 0u);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(ring_.GetReadPosition(&e), 0u);
  EXPECT_EQ(ring_.AdvanceWrite(1), 0u);
  EXPECT_EQ(ring_.AdvanceRead(1), 0u);
  EXPECT_EQ(ring_.GetFreeSpaceInUnits(188), -1);
  EXPECT_EQ(ring_.GetUsedSpaceInUnits(188), -1);
  EXPECT_EQ(ring_.WritePackets(buffer, 188, 188), -1);
  EXPECT_EQ(ring_.ReadPackets(buffer, 188, 188, 4), -1);
  EXPECT_EQ(ring_.Reset(), 1u);
}

// ---------------------------------------------------------------- ports

std::vector<std::string> g_log;
void CollectLog(void*, const char* line) { g_log.push_back(line); }

class AsiPortTest : public KernelTest {
 protected:
  void SetUp() override {
    g_log.clear();
    SdkLogger::SetSink(CollectLog, nullptr);
  }
  void TearDown() override {
    SdkLogger::SetSink(nullptr, nullptr);
    KernelTest::TearDown();
  }
  tsdouble::CardMemory memory_;
  tsdouble::DmaDouble device_{&memory_};
  tsdouble::TsBoardDouble board_{&device_};
};

TEST_F(AsiPortTest, DefaultsAndSetup) {
  CAsiCaptureDmaPort capture(&board_);
  CAsiPlaybackDmaPort playback(&board_);
  EXPECT_EQ(capture.m_uiFirstWord, 0x465400u);
  EXPECT_EQ(capture.m_uiEndWord, 0x5FA400u);
  EXPECT_EQ(capture.m_uiDmaChannel, 0u);
  EXPECT_EQ(playback.m_uiFirstWord, 0x5FA400u);
  EXPECT_EQ(playback.m_uiEndWord, 0x78F400u);
  EXPECT_EQ(playback.m_uiDmaChannel, 0u);
  EXPECT_EQ(capture.m_pDevice, &device_);

  EXPECT_EQ(capture.Setup(0x65400, 0x1FA400, 1), 1u);
  EXPECT_EQ(board_.capture_read_, 0x65400u);
  EXPECT_EQ(playback.Setup(0x1FA400, 0x38F400, 1), 1u);
  EXPECT_EQ(board_.playback_write_, 0x1FA400u);
  board_.fail_.insert("SetTsCaptureReadPointer");
  EXPECT_EQ(capture.Setup(0x465400, 0x5FA400, 0), 0u);
}

TEST_F(AsiPortTest, CaptureTransferSplitsAtTheRingEnd) {
  CAsiCaptureDmaPort port(&board_);
  port.SetDmaChannel(1);
  board_.capture_read_ = board_.capture_write_ = 0x5FA400 - 640;  // 10 elements before the end
  std::vector<uint8_t> packets(40 * 188);
  for (size_t i = 0; i < packets.size(); ++i) packets[i] = static_cast<uint8_t>(i);
  board_.Produce(packets.data(), 40, 188);

  std::vector<uint8_t> host(40 * 256);
  uint32_t moved = 0;
  ASSERT_EQ(port.Transfer(host.data(), 40, 0, &moved), 1u);
  EXPECT_EQ(moved, 40u);
  ASSERT_EQ(device_.transfers_.size(), 2u);
  EXPECT_EQ(device_.transfers_[0].address, (0x5FA400u - 640) * 4);
  EXPECT_EQ(device_.transfers_[0].length, 2560u);
  EXPECT_EQ(device_.transfers_[1].address, 0x465400u * 4);
  EXPECT_EQ(device_.transfers_[1].length, 7680u);
  EXPECT_EQ(device_.transfers_[0].direction, 1u);
  EXPECT_EQ(device_.transfers_[0].channel, 1u);
  EXPECT_EQ(board_.capture_read_, 0x465400u + 64 * 30);
  EXPECT_EQ(board_.count("CommitTsCaptureReadPointer"), 2u);
  EXPECT_EQ(device_.locks_, 1);
  EXPECT_EQ(device_.unlocks_, 1);
  for (int e = 0; e < 40; ++e) EXPECT_EQ(0, memcmp(&host[e * 256 + 4], &packets[e * 188], 188)) << e;
}

TEST_F(AsiPortTest, FailedCaptureDmaFailsAndReportsWhatMoved) {
  CAsiCaptureDmaPort port(&board_);
  board_.capture_read_ = board_.capture_write_ = 0x5FA400 - 640;
  std::vector<uint8_t> host(40 * 256);
  const struct {
    size_t fail_from;
    bool never_done;
    uint32_t moved;
    uint32_t pointer;
  } rows[] = {
      {1, false, 0, 0x5FA400 - 640},  // the first transfer fails
      {2, false, 10, 0x465400},       // the second one: the first piece stays
      {0, true, 0, 0x5FA400 - 640},   // the DMA never completes
  };
  for (auto& row : rows) {
    board_.capture_read_ = 0x5FA400 - 640;
    device_.transfers_.clear();
    device_.fail_from_ = row.fail_from;
    device_.never_done_ = row.never_done;
    uint32_t moved = 99;
    EXPECT_EQ(port.Transfer(host.data(), 40, 0, &moved), 0u) << row.fail_from;
    EXPECT_EQ(moved, row.moved) << row.fail_from;
    EXPECT_EQ(board_.capture_read_, row.pointer) << row.fail_from;
  }
  EXPECT_EQ(device_.unlocks_, device_.locks_);
}

TEST_F(AsiPortTest, PlaybackTransferLogsEachFailure) {
  CAsiPlaybackDmaPort port(&board_);
  std::vector<uint8_t> host(40 * 256);
  const struct {
    size_t fail_from;
    bool never_done, lock_fails, unlock_fails;
    uint32_t result;
    std::vector<std::string> lines;
  } rows[] = {
      {1, false, false, false, 0, {"Asi Dma fial!!! 1"}},
      {2, false, false, false, 0, {"Asi Dma fial!!! 2"}},
      {0, true, false, false, 0, {"Asi Dma WaitInterrupt fial!!! 1"}},
      {0, false, true, true, 1, {"Asi lock Dma fial!!!", "Asi Dma unlock fial!!!"}},
  };
  for (auto& row : rows) {
    board_.playback_read_ = board_.playback_write_ = 0x78F400 - 640;
    device_.transfers_.clear();
    device_.fail_from_ = row.fail_from;
    device_.never_done_ = row.never_done;
    device_.lock_fails_ = row.lock_fails;
    device_.unlock_fails_ = row.unlock_fails;
    const int unlocks = device_.unlocks_;
    g_log.clear();
    uint32_t moved = 99;
    EXPECT_EQ(port.Transfer(host.data(), 40, 0, &moved), row.result) << row.lines[0];
    EXPECT_EQ(g_log, row.lines);
    EXPECT_EQ(device_.unlocks_, unlocks + 1) << "always unlocked";
    if (row.fail_from == 1) {
      EXPECT_EQ(moved, 0u);
      EXPECT_EQ(board_.playback_write_, 0x78F400u - 640) << "pointer kept";
    }
    if (row.fail_from == 2) EXPECT_EQ(moved, 10u);
    if (row.result == 1) EXPECT_EQ(board_.playback_write_, 0x5FA400u + 64 * 30);
  }
  // The wait of the second piece.
  g_log.clear();
  struct SecondWaitFails : tsdouble::DmaDouble {
    using DmaDouble::DmaDouble;
    uint32_t WaitDmaNotification(uint32_t) override { return ++waits_ == 2 ? 0 : 1; }
  } device2(&memory_);
  tsdouble::TsBoardDouble board2(&device2);
  board2.playback_read_ = board2.playback_write_ = 0x78F400 - 640;
  CAsiPlaybackDmaPort port2(&board2);
  EXPECT_EQ(port2.Transfer(host.data(), 40, 0), 0u);
  EXPECT_EQ(g_log, std::vector<std::string>{"Asi Dma WaitInterrupt fial!!! 2"});
}

TEST_F(AsiPortTest, StatusThresholdsAndPassThroughs) {
  CAsiCaptureDmaPort capture(&board_);
  CAsiPlaybackDmaPort playback(&board_);
  std::vector<uint8_t> packets(3240 * 188, 0x47);
  uint32_t status = 9;
  capture.GetStatus(&status, 0);
  EXPECT_EQ(status, 1u);
  board_.Produce(packets.data(), 3239, 188);
  capture.GetStatus(&status, 0);
  EXPECT_EQ(status, 1u);
  board_.Produce(packets.data(), 1, 188);
  capture.GetStatus(&status, 0);
  EXPECT_EQ(status, 0u) << "3240 waiting";

  playback.GetStatus(&status, 0);
  EXPECT_EQ(status, 1u) << "card empty";
  board_.playback_write_ += 64 * (25919 - 3242);  // 3242 free
  playback.GetStatus(&status, 0);
  EXPECT_EQ(status, 0u);
  board_.playback_write_ += 64;  // 3241 free
  playback.GetStatus(&status, 0);
  EXPECT_EQ(status, 2u);

  EXPECT_EQ(playback.SetPacingGap(0x14, 0, 1), 1u);
  ASSERT_EQ(board_.gaps_.size(), 1u);
  EXPECT_EQ(board_.gaps_[0], std::make_pair(uint8_t{0x14}, uint8_t{0}));
  EXPECT_EQ(capture.StartCapture(1), 1u);
  EXPECT_EQ(board_.calls_.back().name, "StartTsCapture");
  EXPECT_EQ(board_.calls_.back().channel, 1u);
}

}  // namespace
