// The Xilinx I/O models' engines and command facades on the simulated 0x6000 card: the open's
// flags, the capture read chosen by the cached FPGA version, the single-channel playback write,
// the Px6300's refusals, the stored level and the facade's added operations under its lock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "IOApi/Card/SectionGuard.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxModelCardCommands.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxModelMainFunc.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxVideoChannels.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Xilinx/xilinx_transfer_double.h"

namespace xilinxiotest {
namespace {

using iosdk::CXilinxModelMainFunc;

constexpr uint32_t kPal = 1;
constexpr uint32_t kPalRepacked = 800 * 576 * 2;  // the repacking read moves the 800-pixel lines
constexpr uint32_t kPalDirect = 720 * 576 * 2;    // the direct read moves the mode's frame

std::unique_ptr<CXilinxModelMainFunc> NewEngine(uint32_t type, iosdk::XilinxIoCardBoardSupport* board) {
  switch (type) {
    case 0x6000:
      return std::make_unique<iosdk::CPx6000ioMainFunc>(0, board, nullptr);
    case 0x6100:
      return std::make_unique<iosdk::CPx6100ioMainFunc>(0, board, nullptr);
    case 0x6200:
      return std::make_unique<iosdk::CPx6200ioMainFunc>(0, board, nullptr);
    case 0x6300:
      return std::make_unique<iosdk::CPx6300ioMainFunc>(0, board, nullptr);
    case 0x6400:
      return std::make_unique<iosdk::CPx6400ioMainFunc>(0, board, nullptr);
    case 0x6500:
      return std::make_unique<iosdk::CPx6500ioMainFunc>(0, board, nullptr);
    default:
      return std::make_unique<iosdk::CPx6600ioMainFunc>(0, board, nullptr);
  }
}

// A board whose restore answer is steered and whose added operations record the lock they run under.
class LockCheckingBoard : public iosdk::XilinxIoCardBoardSupport {
 public:
  using XilinxIoCardBoardSupport::XilinxIoCardBoardSupport;
  uint32_t RestoreDefault() override { return held(restore_answer); }
  uint32_t ResetDevice() override { return held(2); }
  uint32_t SPIRead(uint32_t*, uint32_t*) override { return held(3); }
  uint32_t SPIWrite(uint32_t*, uint32_t) override { return held(4); }
  uint32_t SPIFlush(uint32_t*) override { return held(5); }
  uint32_t TestChipIic() override { return held(6); }
  uint32_t GetChannelIndex(uint32_t* index) {
    *index = 1;
    return held(7);
  }
  uint32_t held(uint32_t answer) {
    sections.push_back(iosdk::CSectionGuard::Held());
    return answer;
  }
  uint32_t restore_answer = 1;
  std::vector<const iosdk::CCriticalSection*> sections;
};

class XilinxModelEngineTest : public XilinxIoBoardTest {
 protected:
  // A PAL source on input 0, the board programmed for it, FPGA version `version` cached.
  void Prepare(uint32_t version) {
    OpenIoBoard();
    ASSERT_TRUE(Model().Rings().SetMode(0, kPal));
    Model().Rings().SetInput(0, true);
    ASSERT_EQ(board_->SetVideoMode(kPal, 0), 1u);
    board_->m_uiFpgaVersion = version;
  }
  // One frame captured through `engine`; the length of its transfer (0: the read failed).
  uint32_t CaptureOne(CXilinxModelMainFunc& engine) {
    EXPECT_EQ(engine.Open(1, 1), 1u);
    EXPECT_EQ(engine.VideoCaptureStart(0), 1u);
    kernelsim::advance(Model().Rings().Source(0).PeriodStart(1) + 1000);
    std::vector<uint8_t> frame(kPalRepacked);
    uint64_t stamp = 0;
    copying_->last_to_host = {};
    return engine.ReadOneVideoFrame(0, &stamp, frame.data()) ? copying_->last_to_host.length : 0;
  }
};

TEST_F(XilinxModelEngineTest, TheCaptureReadFollowsTheCachedFpgaVersion) {
  struct Case {
    uint32_t type;
    uint32_t version;
    uint32_t length;
  };
  const Case cases[] = {
      {0x6100, 0x60100, kPalRepacked}, {0x6100, 0x60101, kPalDirect},   {0x6600, 0x60100, kPalRepacked},
      {0x6600, 0x60101, kPalDirect},   {0x6300, 0x60003, kPalDirect},   {0x6300, 0x60004, kPalRepacked},
      {0x6300, 0x60101, kPalDirect},   {0x6300, 0x60100, kPalRepacked}, {0x6500, 0x60200, kPalRepacked},
      {0x6000, 0x60200, kPalRepacked}, {0x6400, 0x60101, kPalRepacked}, {0x6200, 0x60101, kPalRepacked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.type << " " << c.version);
    Prepare(c.version);
    auto engine = NewEngine(c.type, board_);
    EXPECT_EQ(CaptureOne(*engine), c.length);
    engine.reset();
    CloseIoBoard();
    Close();
  }
}

TEST_F(XilinxModelEngineTest, AReadOnAChannelWithoutItsObjectAnswersZeroWithoutATransfer) {
  Prepare(0x60101);
  auto engine = NewEngine(0x6100, board_);
  ASSERT_EQ(engine->Open(1, 1), 1u);
  std::vector<uint8_t> frame(kPalRepacked);
  uint64_t stamp = 0;
  EXPECT_EQ(engine->ReadOneVideoFrame(1, &stamp, frame.data()), 0u);
  EXPECT_EQ(engine->ReadOneVideoFrame(9, &stamp, frame.data()), 0u);
  delete engine->m_ppVideoCapture[0];
  engine->m_ppVideoCapture[0] = nullptr;
  EXPECT_EQ(engine->ReadOneVideoFrame(0, &stamp, frame.data()), 0u);
  EXPECT_EQ(copying_->to_host, 0u);
}

TEST_F(XilinxModelEngineTest, WritesGoThroughPlaybackChannelZeroButOnThePx6300ThroughTheGivenOne) {
  std::vector<uint8_t> frame(1920 * 1080 * 2, 0x80);
  for (uint32_t type : {0x6000u, 0x6300u}) {
    SCOPED_TRACE(testing::Message() << std::hex << type);
    Prepare(0x60200);
    auto engine = NewEngine(type, board_);
    engine->m_uiVideoPlaybackChannels = 2;
    ASSERT_EQ(engine->Open(1, 1), 1u);
    ASSERT_NE(engine->m_ppVideoPlayback[1], nullptr);
    // Channel 1 writes on every model while both objects exist.
    EXPECT_EQ(engine->WriteOneVideoFrame(1, 0, frame.data()), 1u);
    // Without channel 0's object, channel 1 writes only where it uses its own.
    delete engine->m_ppVideoPlayback[0];
    engine->m_ppVideoPlayback[0] = nullptr;
    const uint32_t before = copying_->to_card;
    EXPECT_EQ(engine->WriteOneVideoFrame(1, 0, frame.data()), type == 0x6300 ? 1u : 0u);
    EXPECT_EQ(copying_->to_card - before, type == 0x6300 ? 1u : 0u);
    // A channel without an object answers 0.
    EXPECT_EQ(engine->WriteOneVideoFrame(0, 0, frame.data()), 0u);
    EXPECT_EQ(engine->WriteOneVideoFrame(5, 0, frame.data()), 0u);
    engine.reset();
    CloseIoBoard();
    Close();
  }
}

TEST_F(XilinxModelEngineTest, ThePx6300RefusesPlaybackFrameTypesOthersSetThem) {
  Prepare(0x60200);
  for (uint32_t type : {0x6300u, 0x6000u}) {
    auto engine = NewEngine(type, board_);
    ASSERT_EQ(engine->Open(1, 1), 1u);
    EXPECT_EQ(engine->SetVideoPlaybackFrameType(0, 2), type == 0x6300 ? 0u : 1u);
    EXPECT_EQ(engine->m_ppVideoPlayback[0]->m_uiFrameType, type == 0x6300 ? 1u : 2u);
  }
}

// The open passes its first-in-process flag as both of the engine's flags.
class CountingEngine : public iosdk::CPx6000ioMainFunc {
 public:
  using iosdk::CPx6000ioMainFunc::CXilinxModelMainFuncOf;
  uint32_t ClearCurrentScreen() override {
    ++clears;
    return 1;
  }
  int clears = 0;
};

TEST_F(XilinxModelEngineTest, OpenTreatsTheFirstInProcessAsTheFirstOverall) {
  Prepare(0x60200);
  CountingEngine engine(0, board_, nullptr);
  EXPECT_EQ(engine.Open(0, 1), 1u);
  EXPECT_EQ(engine.clears, 1);
  EXPECT_NE(engine.m_ppVideoCapture[0], nullptr);
  CountingEngine later(0, board_, nullptr);
  EXPECT_EQ(later.Open(1, 0), 1u);
  EXPECT_EQ(later.clears, 0);
  EXPECT_EQ(later.m_ppVideoCapture[0], nullptr);
}

TEST_F(XilinxModelEngineTest, TheStoredLevelTakesAtMost255) {
  Prepare(0x60200);
  for (uint32_t type : {0x6000u, 0x6400u}) {
    auto engine = NewEngine(type, board_);
    EXPECT_EQ(engine->SetStoredLevel(255), 1u);
    EXPECT_EQ(engine->StoredLevel(), 255u);
    EXPECT_EQ(engine->SetStoredLevel(256), 0u);
    EXPECT_EQ(engine->StoredLevel(), 255u);
    EXPECT_EQ(engine->SetStoredLevel(0), 1u);
    EXPECT_EQ(engine->StoredLevel(), 0u);
  }
  static_assert(std::is_base_of_v<iosdk::CXilinxLargeMainFunc, iosdk::CPx6500ioMainFunc>);
  static_assert(!std::is_base_of_v<iosdk::CXilinxLargeMainFunc, iosdk::CPx6400ioMainFunc>);
  static_assert(!std::is_base_of_v<iosdk::CXilinxLargeMainFunc, iosdk::CPx6200ioMainFunc>);
}

class XilinxModelCommandsTest : public XilinxModelEngineTest {
 protected:
  void SetUp() override {
    XilinxModelEngineTest::SetUp();
    Open(0x60200);
    board = std::make_unique<LockCheckingBoard>(0, device_, fpga_, locks_, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    board.reset();
    XilinxModelEngineTest::TearDown();
  }
  std::unique_ptr<LockCheckingBoard> board;
};

TEST_F(XilinxModelCommandsTest, RestoreSetsTheLevelTo128AndAnswersTheBoards) {
  for (uint32_t answer : {1u, 0u}) {
    iosdk::CPx6000ioMainFunc engine(0, board.get(), nullptr);
    iosdk::CPx6000ioCardCommands commands(&engine, board.get());
    engine.SetStoredLevel(7);
    board->restore_answer = answer;
    EXPECT_EQ(commands.RestoreDefault(), answer);
    EXPECT_EQ(engine.StoredLevel(), 128u);
  }
}

TEST_F(XilinxModelCommandsTest, AddedOperationsRunUnderTheCommandLock) {
  iosdk::CPx6500ioMainFunc engine(0, board.get(), nullptr);
  iosdk::CPx6500ioCardCommandsOver<LockCheckingBoard> commands(&engine, board.get());
  uint32_t address = 0;
  uint32_t word = 0;
  uint32_t index = 0xFFFFFFFF;
  EXPECT_EQ(commands.RestoreDefault(), 1u);
  EXPECT_EQ(commands.ResetDevice(), 2u);
  EXPECT_EQ(commands.SPIRead(&address, &word), 3u);
  EXPECT_EQ(commands.SPIWrite(&address, 1), 4u);
  EXPECT_EQ(commands.SPIFlush(&address), 5u);
  EXPECT_EQ(commands.TestChipIic(), 6u);
  EXPECT_EQ(commands.GetChannelIndex(&index), 7u);
  EXPECT_EQ(index, 1u);
  ASSERT_EQ(board->sections.size(), 7u);
  for (const iosdk::CCriticalSection* held : board->sections) EXPECT_EQ(held, &commands.m_csCommandLock);
}

}  // namespace
}  // namespace xilinxiotest
