// A7 board support on the simulated card's DMA engines: transfers to and from card memory, the
// black-frame fill, the card-memory tests and the bound on every wait for an engine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CardSim/Families/A7/A7FpgaModel.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/A7/a7_memory_fixture.h"

namespace {

using a7bstest::A7MemoryTest;

// Engine k's registers: card address, host bus address, length, control.
constexpr uint32_t EngineLength(uint32_t k) { return 0x1400 + 0x100 * k + 8; }
// The offsets advance by 0x100 an engine, so engine 4's control register is at 0x1400 + 0x400 +
// 0xC = 0x180C. The tests below find host-to-card transfers on engines 4 and 5 and card-to-host
// ones on engines 0 to 2.
constexpr uint32_t EngineControl(uint32_t k) { return 0x1400 + 0x100 * k + 0xC; }
constexpr uint32_t kPlaybackFrames = 41472000;
// The stride is larger than the frame, so 1036800 bytes between two frames belong to neither. The
// playback area starts exactly eight strides into card memory: 8 * 5184000 = 41472000.
constexpr uint32_t kFrameStride = 5184000;
constexpr uint32_t kFrameBytes = 4147200;

// Type 0x7080 sends all 1000 bytes through engine 4. Type 0x7170 gives engines 4 and 5 500 bytes
// each, and the card must still hold one unbroken run of data.
TEST_F(A7MemoryTest, TransfersRoundTripAndSplitInHalvesOnTheRgbCard) {
  std::vector<uint8_t> data(1000);
  // The pattern repeats only every 256 bytes, and byte 500 holds 173 where byte 0 holds 1, so
  // halves that land in each other's place fail the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 1);
  for (uint32_t type : {0x7080u, 0x7170u}) {
    SCOPED_TRACE(type);
    board_->m_uiCardType = type;
    // The log is emptied for each type, as the length checks below count every write since the
    // last clear.
    card_->Registers().ClearLog();
    ASSERT_EQ(board_->DmaToCard(data.data(), 1000, 0x10000), 1u);
    EXPECT_EQ(CardBytes(0x10000, 1000), data);
    if (type == 0x7170) {
      EXPECT_EQ(WrittenValues(EngineLength(4)), std::vector<uint32_t>{500});
      EXPECT_EQ(WrittenValues(EngineLength(5)), std::vector<uint32_t>{500});
    } else {
      EXPECT_EQ(WrittenValues(EngineLength(4)), std::vector<uint32_t>{1000});
      EXPECT_TRUE(WrittenValues(EngineLength(5)).empty());
    }
    std::vector<uint8_t> back(1000, 0);
    ASSERT_EQ(board_->DmaFromCard(back.data(), 1000, 0x10000), 1u);
    EXPECT_EQ(back, data);
  }
}

// Both limits of the wait are checked in kernelsim time: it may not give up before
// kDmaIdleLimitMs, and it must give up less than 100 ms after it. The other operations that depend
// on a transfer must then return 0 as well.
TEST_F(A7MemoryTest, AnEngineThatNeverFinishesEndsTheWaitOnTheClock) {
  Model().SetDmaNever(true);
  std::vector<uint8_t> data(4096, 1);
  const int64_t start = kernelsim::now();
  EXPECT_EQ(board_->DmaToCard(data.data(), 4096, 0), 0u);
  const int64_t waited = kernelsim::now() - start;
  EXPECT_GE(waited, int64_t(iosdk::CA7BoardSupport::kDmaIdleLimitMs) * kMs);
  EXPECT_LT(waited, int64_t(iosdk::CA7BoardSupport::kDmaIdleLimitMs + 100) * kMs);
  EXPECT_EQ(board_->DmaFromCard(data.data(), 4096, 0), 0u);
  EXPECT_EQ(board_->CleanSdram(), 0u);
  EXPECT_EQ(board_->TestSdramBuffers(1), 0u);
}

// For type 0x7080 the first and last word of each of the eight frames must be black, and the word
// just below the first frame must stay 0, which bounds the fill from below.
TEST_F(A7MemoryTest, CleanSdramWritesBlackFrames) {
  board_->m_uiCardType = 0x7080;
  ASSERT_EQ(board_->CleanSdram(), 1u);
  for (uint32_t i = 0; i < 8; ++i) {
    const uint64_t base = kPlaybackFrames + uint64_t(i) * kFrameStride;
    EXPECT_EQ(CardWord(base), 0x80108010u) << i;
    EXPECT_EQ(CardWord(base + kFrameBytes - 4), 0x80108010u) << i;
  }
  EXPECT_EQ(CardWord(kPlaybackFrames - 4), 0u);

  board_->m_uiCardType = 0x7170;
  // Both places are filled with 0xEE first, so the zeros read afterwards can only come from
  // CleanSdram and not from memory that was still empty.
  card_->Memory().Fill(0, 0xEE, 16);
  card_->Memory().Fill(10368000, 0xEE, 16);
  ASSERT_EQ(board_->CleanSdram(), 1u);
  EXPECT_EQ(CardWord(0), 0u);
  EXPECT_EQ(CardWord(10368000), 0u);
  EXPECT_EQ(CardWord(10368000 - 4), 0u);
}

// The failure is armed again before each call, because each call has to meet its own failed
// allocation. The log is cleared once, so the check on engine 4's control register covers all
// three calls together.
TEST_F(A7MemoryTest, FailedAllocationsWriteNothing) {
  board_->m_uiCardType = 0x7080;
  card_->Registers().ClearLog();
  kernelsim::fail_allocations(0, 1);
  EXPECT_EQ(board_->CleanSdram(), 0u);
  kernelsim::fail_allocations(0, 1);
  EXPECT_EQ(board_->TestSdramBuffers(1), 0u);
  kernelsim::fail_allocations(0, 1);
  EXPECT_EQ(board_->TestSdram(), 0u);
  EXPECT_TRUE(WrittenValues(EngineControl(4)).empty());
  EXPECT_EQ(CardWord(kPlaybackFrames), 0u);
}

// Word w of 1 MB block b must hold (b << 20) + w, so every word tested has its own value. Block 3,
// word 5 is at 0x300014 and holds 0x300005. For type 0x7080 block 127 is the last one written and
// block 128 stays 0.
TEST_F(A7MemoryTest, TestSdramPassesOnTheLiveDeviceAndFailsOnAFlippedBit) {
  board_->m_uiCardType = 0x7080;
  ASSERT_EQ(board_->TestSdram(), 1u);
  // Block 3, word 5.
  EXPECT_EQ(CardWord(3 * 0x100000 + 5 * 4), (3u << 20) + 5);
  EXPECT_EQ(CardWord(127 * 0x100000), 127u << 20);
  EXPECT_EQ(CardWord(128 * 0x100000), 0u);
  EXPECT_EQ(board_->m_ullMemoryTests, 1u);

  // A stuck bit in card memory: the writes go through, the read-back differs.
  class FlippingBoard : public a7bstest::CopyingAioBoard {
   public:
    using a7bstest::CopyingAioBoard::CopyingAioBoard;
    uint32_t DmaWrite(void* buffer, uint32_t driverBuffer, uint32_t offset, uint32_t length) override {
      const uint32_t r = CopyingAioBoard::DmaWrite(buffer, driverBuffer, offset, length);
      // The flip comes after the base class has copied the data, so card memory stays right and
      // just the host's copy of the 40th block is wrong, by one bit in byte 123.
      if (++reads == 40) static_cast<uint8_t*>(buffer)[123] ^= 0x10;
      return r;
    }
    uint32_t reads = 0;
  };
  // The second board works on the same device, register map and locks, and borrows the first
  // board's host buffer, so both see the same card memory.
  FlippingBoard flipping(0, device_, fpga_, locks_, nullptr, nullptr, 1, 1, nullptr);
  flipping.host = board_->host;
  flipping.host_bus = board_->host_bus;
  flipping.host_bytes = board_->host_bytes;
  flipping.m_uiCardType = 0x7080;
  EXPECT_EQ(flipping.TestSdram(), 0u);
  EXPECT_EQ(flipping.reads, 128u);  // a mismatch does not end the read pass
}

// Type 0x7050 doubles the range to 256 blocks, with one fetch for each. Word 1 of block 255 must
// hold 0x0FF00001.
TEST_F(A7MemoryTest, TestSdramCoversTwoHundredFiftySixMegabytesOnTheLargeTypes) {
  board_->m_uiCardType = 0x7050;
  ASSERT_EQ(board_->TestSdram(), 1u);
  EXPECT_EQ(CardWord(255 * 0x100000 + 4), (255u << 20) + 1);
  EXPECT_EQ(board_->fetches, 256u);
}

TEST_F(A7MemoryTest, ThePlainDeviceMovesNothingAndFails) {
  // This is the type with which board_ passes TestSdram, so the 0 comes from the board object and
  // not from the card type.
  plain_->m_uiCardType = 0x7080;
  EXPECT_EQ(plain_->TestSdram(), 0u);
  EXPECT_EQ(plain_->TestSdramBuffers(1), 0u);
}

// Only channel 0 runs at the start. The log must show its control register 0x5000 written with bit
// 0 clear first and set last, and channel 1's register 0x5200 not written, so that the test does
// not start a channel that was idle.
TEST_F(A7MemoryTest, RunningChannelsAreStoppedAroundTheTestAndRestartedOnEveryExit) {
  SetUpCaptureRing(0, 0x30000000);
  board_->StartCaptureChannel(0);
  ASSERT_EQ(fpga_->IsVideoCaptureEnabled(0), 1u);
  ASSERT_EQ(fpga_->IsVideoCaptureEnabled(1), 0u);
  card_->Registers().ClearLog();
  board_->m_uiCardType = 0x7080;
  ASSERT_EQ(board_->TestSdram(), 1u);
  EXPECT_EQ(fpga_->IsVideoCaptureEnabled(0), 1u);
  EXPECT_EQ(fpga_->IsVideoCaptureEnabled(1), 0u);
  const auto writes = WrittenValues(0x5000);
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes.front() & 1u, 0u);  // stopped first
  EXPECT_EQ(writes.back() & 1u, 1u);   // started last
  EXPECT_TRUE(WrittenValues(0x5200).empty());

  // A failed transfer still restarts the channel.
  Model().SetDmaNever(true);
  EXPECT_EQ(board_->TestSdram(), 0u);
  EXPECT_EQ(fpga_->IsVideoCaptureEnabled(0), 1u);
  // The failed run counts too, so m_ullMemoryTests is the number of runs and not of passes.
  EXPECT_EQ(board_->m_ullMemoryTests, 2u);
}

TEST_F(A7MemoryTest, BufferTestWritesThirtyTwoFramesOrReadsThirtyTwo) {
  board_->m_uiCardType = 0x7080;
  card_->Registers().ClearLog();
  ASSERT_EQ(board_->TestSdramBuffers(1), 1u);
  // One length write stands for one transfer started, so 32 writes to engine 4 are 32 frames sent
  // to the eight buffers.
  EXPECT_EQ(WrittenValues(EngineLength(4)).size(), 32u);
  for (uint32_t i = 0; i < 8; ++i) {
    const uint64_t base = kPlaybackFrames + uint64_t(i) * kFrameStride;
    EXPECT_EQ(CardWord(base), 0x88888888u);
    EXPECT_EQ(CardWord(base + kFrameBytes - 4), 0x88888888u);
  }

  card_->Registers().ClearLog();
  ASSERT_EQ(board_->TestSdramBuffers(0), 1u);
  size_t started = 0;
  // The reads are shared among engines 0 to 2. As 32 does not divide by three, the sum is checked
  // and not a number for each engine.
  for (uint32_t k = 0; k < 3; ++k) started += WrittenValues(EngineLength(k)).size();
  EXPECT_EQ(started, 32u);
  EXPECT_TRUE(WrittenValues(EngineLength(3)).empty());
  EXPECT_EQ(board_->fetches, 32u);

  // An engine that never finishes ends the read test with 0 instead of waiting for ever.
  Model().SetDmaNever(true);
  EXPECT_EQ(board_->TestSdramBuffers(0), 0u);
}

}  // namespace
