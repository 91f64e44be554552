// The engine of the Px6050Cg and Px6650Cg cards on the simulated 0x6000 card (the type's FPGA
// behaviour; no row of its own): open and close of the CG buffer in the SDK's shared block, the
// CG threads, the frame read by mode, and the card-memory test and clear over the copying
// transfer double.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/Engine/XilinxCgMainFunc.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Runtime/pool_tags.h"
#include "tests/IOApi/Families/Xilinx/xilinx_transfer_double.h"

namespace xilinxiotest {
namespace {

using iosdk::XilinxCgMainFunc;

constexpr uint32_t kBlocks = XilinxCgMainFunc::kMemoryBlocks;
constexpr uint32_t kBlockBytes = XilinxCgMainFunc::kBlockBytes;

// Counts the channel-direction stops and starts around the memory operations.
class CountingBoard : public iosdk::XilinxIoCardBoardSupport {
 public:
  using XilinxIoCardBoardSupport::XilinxIoCardBoardSupport;
  // Counts before delegating, so a call is counted whatever the base returns. Playback and capture
  // share the counter, which makes the totals in the tests sums over both directions.
  uint32_t StopPlaybackChannel(uint32_t c) override {
    ++stops;
    return XilinxIoCardBoardSupport::StopPlaybackChannel(c);
  }
  uint32_t StopCaptureChannel(uint32_t c) override {
    ++stops;
    return XilinxIoCardBoardSupport::StopCaptureChannel(c);
  }
  uint32_t StartPlaybackChannel(uint32_t c) override {
    ++starts;
    return XilinxIoCardBoardSupport::StartPlaybackChannel(c);
  }
  uint32_t StartCaptureChannel(uint32_t c) override {
    ++starts;
    return XilinxIoCardBoardSupport::StartCaptureChannel(c);
  }
  // Lets a test dictate the mode of a channel. The lowest bit of the channel picks the entry, and
  // an entry of 0xFFFFFFFF falls through to the real board.
  uint32_t GetVideoMode(uint32_t* mode, uint32_t channel) override {
    if (mode_of[channel & 1] == 0xFFFFFFFFu) return XilinxIoCardBoardSupport::GetVideoMode(mode, channel);
    *mode = mode_of[channel & 1];
    return 1;
  }
  uint32_t stops = 0;
  uint32_t starts = 0;
  uint32_t mode_of[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
};

class XilinxCgMainFuncTest : public XilinxIoBoardTest {
 protected:
  // Clears the shared mapping first, so that a block left by an earlier test cannot be picked up,
  // then swaps the board that OpenIoBoard made for the counting one.
  void SetUp() override {
    XilinxIoBoardTest::SetUp();
    iosdk::ResetSharedMappingState();
    OpenIoBoard();
    delete board_;
    counting_ = new CountingBoard(0, device_, fpga_, locks_, nullptr, nullptr, nullptr);
    board_ = counting_;
    uint32_t v = 0;
    board_->GetFpgaVersion(&v);
  }
  // The engine goes before the board it points to. Tests that delete it themselves set engine_ to
  // null, which makes this delete harmless.
  void TearDown() override {
    delete engine_;
    engine_ = nullptr;
    iosdk::ResetSharedMappingState();
    XilinxIoBoardTest::TearDown();
  }
  // Overwrites engine_ without freeing the previous engine, so a test that calls this in a loop
  // must delete the old one at the end of each pass.
  XilinxCgMainFunc* Make(bool px6050 = true) {
    if (px6050)
      engine_ = new iosdk::Px6050CgMainFunc(0, board_, nullptr);
    else
      engine_ = new iosdk::Px6650CgMainFunc(0, board_, nullptr);
    return engine_;
  }
  // rfind with position 0 can match only at the very start, so this is a prefix test; each match
  // adds 1 to the count.
  static size_t MessagesStartingWith(const std::string& prefix) {
    size_t n = 0;
    for (const std::string& m : Messages()) n += m.rfind(prefix, 0) == 0;
    return n;
  }

  CountingBoard* counting_ = nullptr;
  XilinxCgMainFunc* engine_ = nullptr;
};

TEST_F(XilinxCgMainFuncTest, OpenStartsTheThreadsOnlyWhenEnabledAndThePx6050TakesChannel1sMode) {
  for (bool px6050 : {true, false}) {
    SCOPED_TRACE(px6050 ? "Px6050Cg" : "Px6650Cg");
    counting_->mode_of[1] = 12;  // 720p
    XilinxCgMainFunc* e = Make(px6050);
    const size_t threads_before = iosdk::shimsim::thread_start_count();
    ASSERT_EQ(e->Open(1, 1), 1u);
    EXPECT_EQ(e->m_uiOpened, 1u);
    ASSERT_NE(e->m_pCgBuffer, nullptr);
    EXPECT_EQ(e->m_ullCgViewWords, XilinxCgMainFunc::kCgSectionBytes / 4);
    EXPECT_NE(e->m_hCgFieldEvent, nullptr);
    EXPECT_NE(e->m_hCgExitEvent, nullptr);
    // Disabled after construction: the field relay is the only thread.
    EXPECT_EQ(iosdk::shimsim::thread_start_count(), threads_before + 1);
    // Both engines see mode 12 on channel 1, but only the Px6050Cg adopts its 1280x720; the
    // Px6650Cg stays at 1920x1080.
    EXPECT_EQ(e->m_uiCgWidth, px6050 ? 1280u : 1920u);
    EXPECT_EQ(e->m_uiCgHeight, px6050 ? 720u : 1080u);
    ASSERT_EQ(e->Close(1, 1), 1u);
    EXPECT_EQ(e->m_pCgBuffer, nullptr);
    // The engine was the only user of the shared block, so its close frees it.
    EXPECT_EQ(iosdk::SharedMappingBlock(), nullptr);

    e->m_uiThreadsDisabled = 0;
    const size_t before = iosdk::shimsim::thread_start_count();
    // With the threads enabled, Open takes exactly 200 ms as Ms measures it.
    EXPECT_EQ(Ms([&] { ASSERT_EQ(e->Open(1, 1), 1u); }), 200);
    // Three starts: the field relay at index before, then thread A and thread B. The two checks
    // below fix that order.
    ASSERT_EQ(iosdk::shimsim::thread_start_count(), before + 3);
    EXPECT_EQ(iosdk::shimsim::thread_start(before + 1).routine, &XilinxCgMainFunc::CgThreadA);
    EXPECT_EQ(iosdk::shimsim::thread_start(before + 2).routine, &XilinxCgMainFunc::CgThreadB);
    // Saved now because Close sets the member to null.
    const HANDLE a = e->m_hCgThreadA;
    ASSERT_EQ(e->Close(1, 1), 1u);
    EXPECT_EQ(e->m_hCgThreadA, nullptr);
    // Preset to STILL_ACTIVE, so a code of 0 can only come from the call and shows that the thread
    // has ended.
    DWORD code = iosdk::STILL_ACTIVE;
    EXPECT_TRUE(iosdk::GetExitCodeThread(a, &code));
    EXPECT_EQ(code, 0u);
    delete engine_;
    engine_ = nullptr;
  }
}

TEST_F(XilinxCgMainFuncTest, ClearCurrentScreenStaysInsideTheBaseCardsSmallerBlock) {
  // The base card mapped first: the one shared block holds 4,096 bytes.
  HANDLE first =
      iosdk::CreateFileMappingW(iosdk::INVALID_HANDLE_VALUE, nullptr, iosdk::PAGE_READWRITE, 0, 4096, nullptr);
  void* view = iosdk::MapViewOfFile(first, iosdk::FILE_MAP_ALL_ACCESS, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  // A nonzero fill makes it visible whether a clear touched the block.
  memset(view, 0xAB, 4096);
  XilinxCgMainFunc* e = Make();
  EXPECT_EQ(e->ClearCurrentScreen(), 1u);  // not open: nothing
  EXPECT_EQ(static_cast<uint8_t*>(view)[0], 0xABu);
  ASSERT_EQ(e->Open(1, 1), 1u);
  // 4,096 bytes are 1,024 words. The engine takes the size of the block that already exists rather
  // than its own kCgSectionBytes, and that bound keeps the clear and the pixel writes inside it.
  EXPECT_EQ(e->m_ullCgViewWords, 1024u);
  EXPECT_EQ(e->ClearCurrentScreen(), 1u);
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(static_cast<uint32_t*>(view)[i], 0u) << i;
  EXPECT_EQ(e->SetModeCgPixel(1023, 0, 1), 1u);
  EXPECT_EQ(e->SetModeCgPixel(1024, 0, 1), 0u);
  ASSERT_EQ(e->Close(1, 1), 1u);
  // The test's own view is the last user once the engine has closed; after it is unmapped the
  // block is gone.
  iosdk::UnmapViewOfFile(view);
  EXPECT_EQ(iosdk::SharedMappingBlock(), nullptr);
}

TEST_F(XilinxCgMainFuncTest, ReadCardFrameMovesTheFrameOfChannel0sMode) {
  // Lines times pixels times 2 bytes. Mode 0 moves 488 lines, so 488 * 720 * 2 = 702,720 bytes.
  // Modes 17 and 44 move nothing and still return 1.
  struct Case {
    uint32_t mode;
    uint32_t bytes;
  } cases[] = {{0, 488 * 720 * 2}, {1, 576 * 720 * 2},    {30, 1080 * 1920 * 2}, {37, 1080 * 1920 * 2},
               {10, 720 * 1280 * 2}, {16, 720 * 1280 * 2}, {17, 0},              {44, 0}};
  XilinxCgMainFunc* e = Make();
  // 1,036,800 words are 4,147,200 bytes, exactly the largest frame in the table.
  std::vector<uint32_t> frame(1920 * 1080 / 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    counting_->mode_of[0] = c.mode;
    // Reset for each case, otherwise the length of the previous case would remain and the
    // zero-byte modes could not be told apart.
    copying_->last_to_host = {};
    EXPECT_EQ(e->ReadCardFrame(frame.data()), 1u);
    EXPECT_EQ(copying_->last_to_host.length, c.bytes);
    EXPECT_EQ(copying_->last_to_host.address, 0u);
  }
  // The fault is set by the running number of the transfer, so one more than the count so far
  // fails the very next read. Mode 1 makes sure there is one.
  copying_->fail_to_host = copying_->to_host + 1;
  counting_->mode_of[0] = 1;
  EXPECT_EQ(e->ReadCardFrame(frame.data()), 0u);
}

TEST_F(XilinxCgMainFuncTest, TheMemoryTestComparesEveryBlockAndRestartsTheChannels) {
  XilinxCgMainFunc* e = Make();
  // An argument of 0 runs the write-and-compare test; 1 runs the clear.
  EXPECT_EQ(e->TestSdram(0), 1u);
  EXPECT_EQ(copying_->to_card, kBlocks);
  EXPECT_EQ(copying_->to_host, kBlocks);
  // Byte 40 is word 10 (0x0A) of its block, and the top byte holds the block number 3, which gives
  // 0x0300000A.
  EXPECT_EQ(CardWord(3 * kBlockBytes + 40), 0x0300000Au);
  EXPECT_EQ(counting_->stops, 8u);
  EXPECT_EQ(counting_->starts, 8u);
  // The flag was 1 after construction; a test that runs to its end leaves it at 0, even when it
  // finds a mismatch, as the second half shows.
  EXPECT_EQ(e->m_uiThreadsDisabled, 0u);
  EXPECT_TRUE(Messages().empty());

  // One wrong word: every block is still read, one message, 0, channels restarted.
  copying_->to_card = copying_->to_host = 0;
  copying_->corrupt = true;
  copying_->corrupt_address = 3 * kBlockBytes + 40;
  copying_->corrupt_mask = 1;
  EXPECT_EQ(e->TestSdram(0), 0u);
  EXPECT_EQ(copying_->to_host, kBlocks);
  EXPECT_EQ(MessagesStartingWith("addr:"), 1u);
  // starts was not reset between the two runs, so this is 8 + 8.
  EXPECT_EQ(counting_->starts, 16u);
  EXPECT_EQ(e->m_uiThreadsDisabled, 0u);
}

TEST_F(XilinxCgMainFuncTest, AFailedTransferEndsTheTestWithTheChannelsStopped) {
  for (bool px6050 : {true, false}) {
    SCOPED_TRACE(px6050 ? "Px6050Cg" : "Px6650Cg");
    // The message counts below are absolute, so lines from the first card's pass must not remain.
    Messages().clear();
    XilinxCgMainFunc* e = Make(px6050);
    counting_->stops = counting_->starts = 0;
    copying_->to_card = copying_->to_host = 0;
    copying_->fail_to_host = 5;
    EXPECT_EQ(e->TestSdram(0), 0u);
    EXPECT_EQ(copying_->to_host, 5u);
    EXPECT_EQ(counting_->stops, 8u);
    EXPECT_EQ(counting_->starts, 0u);
    // A failed transfer leaves early: the channels are not restarted and the CG threads stay
    // disabled.
    EXPECT_EQ(e->m_uiThreadsDisabled, 1u);
    // Only the Px6050Cg says so.
    EXPECT_EQ(MessagesStartingWith("TestSdram Dma Operation Error!"), px6050 ? 1u : 0u);
    copying_->fail_to_host = 0;
    // The write count must restart, because the first run already wrote blocks and the fault on
    // transfer 2 would otherwise lie in the past.
    copying_->to_card = 0;
    copying_->fail_to_card = 2;
    EXPECT_EQ(e->TestSdram(0), 0u);
    EXPECT_EQ(copying_->to_card, 2u);
    // Unlike a failed read, a failed write is logged by both cards: the Px6050Cg goes from 1 to 2
    // and the Px6650Cg from 0 to 1.
    EXPECT_EQ(MessagesStartingWith("TestSdram Dma Operation Error!"), px6050 ? 2u : 1u);
    copying_->fail_to_card = 0;
    delete engine_;
    engine_ = nullptr;
  }
}

TEST_F(XilinxCgMainFuncTest, TheClearStopsAtTheFirstFailureAndRunsOnlyWhileTheThreadsAreDisabled) {
  XilinxCgMainFunc* e = Make();
  memset(&copying_->last_to_card, 0, sizeof copying_->last_to_card);
  const uint32_t word = 0x12345678;
  // A nonzero word far into the memory, so the zero read back later proves that the clear reached
  // block 127.
  ASSERT_TRUE(card_->Memory().Write(127 * kBlockBytes + 8, &word, 4));
  e->m_uiThreadsDisabled = 0;
  e->CleanSdram();
  EXPECT_EQ(copying_->to_card, 0u);
  e->m_uiThreadsDisabled = 1;
  EXPECT_EQ(Ms([&] { e->CleanSdram(); }), 50);
  EXPECT_EQ(copying_->to_card, kBlocks);
  EXPECT_EQ(CardWord(127 * kBlockBytes + 8), 0u);
  EXPECT_EQ(counting_->starts, 8u);

  counting_->stops = counting_->starts = 0;
  copying_->to_card = 0;
  copying_->fail_to_card = 3;
  // The clear asked for through TestSdram ends at the failing third write and, like the test,
  // leaves the channels stopped.
  EXPECT_EQ(e->TestSdram(1), 0u);
  EXPECT_EQ(copying_->to_card, 3u);
  EXPECT_EQ(counting_->stops, 8u);
  EXPECT_EQ(counting_->starts, 0u);
}

TEST_F(XilinxCgMainFuncTest, AFailedAllocationFailsBeforeAnyTransfer) {
  XilinxCgMainFunc* e = Make();
  // Both the clear and the test need their buffer before they touch the card, so neither makes a
  // transfer or starts a channel.
  for (uint32_t clear : {1u, 0u}) {
    SCOPED_TRACE(clear);
    counting_->starts = 0;
    kernelsim::fail_allocations(0, 1);
    EXPECT_EQ(e->TestSdram(clear), 0u);
    EXPECT_EQ(copying_->to_card + copying_->to_host, 0u);
    EXPECT_EQ(counting_->starts, 0u);
  }
  // Switches the allocation fault off again, since it is set outside the fixture and could reach
  // later tests.
  kernelsim::fail_allocations(0, 0);
}

}  // namespace
}  // namespace xilinxiotest
