// The A7 command facade: its targets, the loop-back emulation of the playback side, the card-memory
// test's quiesce order and the card-parameter block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOApi/Families/A7/CAioCardCommands.h"
#include "tests/IOApi/Card/engines_fixture.h"

namespace {

using namespace iosdk;

// Drives the command facade over an engine object and a scripted board that records its calls and
// their times. SetUp opens the engine before the facade is built on it, and TearDown undoes this
// in reverse order. A test calls the facade and then checks the answer together with what the
// board recorded or what the engine holds. Time is the simulated kernel clock, so waits and the
// forty-millisecond periods are checked against exact values, with no real sleeping.
class AioCardCommandsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    board_.m_aRenderModes[0] = 31;
    engine_ = new PxRaRevevoZOMainFunc(0, &board_);
    engine_->Open(1, 1);
    facade_ = new CAioCardCommands(engine_, &board_);
  }
  void TearDown() override {
    delete facade_;
    engine_->Close(1, 1);
    delete engine_;
    EngineTest::TearDown();
  }
  // Moves the virtual clock on until the millisecond tick reads `tick`.
  static void advance_to_tick(uint32_t tick) {
    // The subtraction is modulo 2^32, so a target numerically below the current tick is reached
    // through the wrap: from 100 to 50 the clock moves 4294967246 ms.
    const uint32_t now = GetTickCount();
    kernelsim::advance_ms(static_cast<uint32_t>(tick - now));
    // A failed ASSERT here returns from this helper alone; the calling test carries on with its
    // next statement.
    ASSERT_EQ(GetTickCount(), tick);
  }
  ScriptedA7Board board_;
  PxRaRevevoZOMainFunc* engine_ = nullptr;
  CAioCardCommands* facade_ = nullptr;
};

TEST_F(AioCardCommandsTest, LoopbackPacesPlaybackStatusOncePerFortyMilliseconds) {
  ASSERT_EQ(facade_->EnableVideoLoopback(0), 1u);
  // Goes 5 ms into the next period: from tick 100 it is (2 + 1) * 40 + 5 = 125. The steps below
  // then give 165 and 175, both in the period that starts at 160, so the last query finds no new
  // period. The audio pass starts 15 ms into a period and ends at 25, which still fits.
  advance_to_tick((GetTickCount() / 40 + 1) * 40 + 5);
  for (auto query : {&CAioCardCommands::GetVideoPlaybackBufferStatus, &CAioCardCommands::GetAudioPlaybackBufferStatus}) {
    // 9 is neither of the expected answers, so a query that leaves its output unwritten fails.
    uint32_t status = 9;
    EXPECT_EQ((facade_->*query)(0, &status), 1u);
    EXPECT_EQ(status, 2u);  // first query: the period is set and is the current one
    kernelsim::advance_ms(40);
    EXPECT_EQ((facade_->*query)(0, &status), 1u);
    EXPECT_EQ(status, 0u);
    kernelsim::advance_ms(10);
    EXPECT_EQ((facade_->*query)(0, &status), 1u);
    EXPECT_EQ(status, 2u);
  }
  // The status came from the tick alone; the board was not asked.
  EXPECT_EQ(board_.count("IsVideoPlaybackBufferFull"), 0u);
}

TEST_F(AioCardCommandsTest, LoopbackKeepsPacingAcrossTheTickWrap) {
  ASSERT_EQ(facade_->EnableVideoLoopback(0), 1u);
  // The tick stands at 4294967266, in the period starting at 4294967240. After 40 ms the period
  // start is 0, numerically lower than the remembered one, and that still has to count as a new
  // period.
  advance_to_tick(0xFFFFFFFFu - 29);
  uint32_t status = 9;
  EXPECT_EQ(facade_->GetVideoPlaybackBufferStatus(0, &status), 1u);
  EXPECT_EQ(status, 2u);
  kernelsim::advance_ms(40);  // the tick has wrapped to 10
  ASSERT_LT(GetTickCount(), 40u);
  EXPECT_EQ(facade_->GetVideoPlaybackBufferStatus(0, &status), 1u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(facade_->GetVideoPlaybackBufferStatus(0, &status), 1u);
  EXPECT_EQ(status, 2u);
}

TEST_F(AioCardCommandsTest, LoopbackDropsWritesAndStampsFromTheTick) {
  std::vector<uint8_t> frame(16);
  ASSERT_EQ(facade_->EnableVideoLoopback(0), 1u);
  // A dropped write still answers 1, so the caller cannot tell it from one that reached the card.
  EXPECT_EQ(facade_->WriteOneVideoFrame(0, 5, frame.data()), 1u);
  EXPECT_EQ(facade_->WriteOneAudioFrame(0, 5, frame.data()), 1u);
  EXPECT_EQ(facade_->WriteOneVideoFrameByNumber(0, 5, frame.data()), 1u);
  EXPECT_EQ(facade_->FlushVideoPlaybackBuffer(0), 1u);
  EXPECT_EQ(board_.count("DmaToCard"), 0u);
  EXPECT_EQ(board_.count("FlushVideoPlaybackBuffer"), 0u);
  // 17 does not divide 40, so the samples fall at different offsets within a period and the
  // rounding down is really exercised.
  for (int i = 0; i < 3; ++i) {
    kernelsim::advance_ms(17);
    uint64_t stamp = 1;
    EXPECT_EQ(facade_->GetVideoPlaybackFrameBeginTimeStamp(0, &stamp), 1u);
    EXPECT_EQ(stamp % 400000, 0u);
    // The stamp is the start of the current period in 100 ns units: tick 57 gives (57 - 17) *
    // 10000 = 400000.
    EXPECT_EQ(stamp, static_cast<uint64_t>(GetTickCount() - GetTickCount() % 40) * 10000);
  }
  EXPECT_EQ(board_.count("GetVideoPlaybackFrameBeginTimeStamp"), 0u);
  // The capture side is never emulated.
  EXPECT_EQ(facade_->VideoCaptureStart(0), 1u);
  EXPECT_EQ(board_.count("StartCaptureChannel(0)"), 1u);
  uint32_t status = 9;
  EXPECT_EQ(facade_->GetVideoCaptureBufferStatus(0, &status), 1u);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(facade_->VideoCaptureStop(0), 1u);
}

TEST_F(AioCardCommandsTest, WithoutLoopbackPlaybackReachesTheEngine) {
  std::vector<uint8_t> frame(16);
  EXPECT_EQ(facade_->WriteOneVideoFrameByNumber(0, 0x12345678u, frame.data()), 1u);
  // The frame number travels unchanged as the frame time, widened to 64 bits.
  EXPECT_EQ(board_.last_frame_time, 0x12345678ull);
  EXPECT_EQ(board_.count("DmaToCard(4147200,"), 1u);
  uint64_t stamp = 0;
  EXPECT_EQ(facade_->GetVideoPlaybackFrameBeginTimeStamp(0, &stamp), 1u);
  EXPECT_EQ(stamp, 777u);
  uint32_t status = 9;
  // A full board buffer gives status 2, the same value the emulation gives for a repeated query
  // within one period.
  board_.playback_full = true;
  EXPECT_EQ(facade_->GetVideoPlaybackBufferStatus(0, &status), 1u);
  EXPECT_EQ(status, 2u);
  // The frame type comes first and the channel second. Swapped arguments would compile, so type 3
  // is looked up on channel 0 below.
  EXPECT_EQ(facade_->SetVideoPlaybackFrameType(3, 0), 1u);
  EXPECT_EQ(engine_->m_ppVideoPlayback[0]->GetFrameType(), 3u);
  EXPECT_EQ(facade_->SetVideoCaptureFrameType(2, 0), 1u);
  EXPECT_EQ(engine_->m_ppVideoCapture[0]->m_uiFrameType, 2u);
}

TEST_F(AioCardCommandsTest, LoopbackSwitchSetsTheFlagFirstAndWaitsAHundredMilliseconds) {
  // The board refuses the switch. The facade passes the 0 on but keeps its own flag changed, in
  // both directions.
  board_.loopback_answer = 0;
  const int64_t start = kernelsim::now();
  EXPECT_EQ(facade_->EnableVideoLoopback(2), 0u);
  EXPECT_EQ(facade_->m_uiLoopback, 1u);
  ASSERT_EQ(board_.calls.back(), "EnableVideoLoopback(2)");
  // Clock values are in 100 ns units, so dividing by 10000 gives milliseconds. The board call
  // comes after the wait, not before it.
  EXPECT_EQ((board_.times.back() - start) / 10000, 100);
  EXPECT_EQ(facade_->DisableVideoLoopback(2), 0u);
  EXPECT_EQ(facade_->m_uiLoopback, 0u);
  // Measured from the same start: 100 ms from enabling plus 100 ms from disabling.
  EXPECT_EQ((board_.times.back() - start) / 10000, 200);
}

TEST_F(AioCardCommandsTest, TestSdramQuiescesEveryChannelAroundTheTest) {
  // The channels have to be started again after a failed memory test too, so both answers expect
  // the same sequence.
  for (uint32_t answer : {1u, 0u}) {
    // Opening the engine may have left calls in the record, and the comparison below is on the
    // whole list.
    board_.calls.clear();
    board_.test_answer = answer;
    EXPECT_EQ(facade_->TestSdram(), answer);
    std::vector<std::string> expected;
    for (const char* step : {"StopPlaybackChannel", "StopCaptureChannel"})
      for (int c = 0; c < 4; ++c) expected.push_back(std::string(step) + "(" + std::to_string(c) + ")");
    expected.push_back("TestSdram");
    for (const char* step : {"StartPlaybackChannel", "StartCaptureChannel"})
      for (int c = 0; c < 4; ++c) expected.push_back(std::string(step) + "(" + std::to_string(c) + ")");
    EXPECT_EQ(board_.calls, expected);
  }
  board_.calls.clear();
  EXPECT_EQ(facade_->TestSdramBuffers(6), 0u);
  // Eight stops, the test and eight starts make 17 calls, which puts the test at index 8.
  EXPECT_EQ(board_.calls.size(), 17u);
  EXPECT_EQ(board_.calls[8], "TestSdramBuffers(6)");
}

TEST_F(AioCardCommandsTest, CardParameterBlockNeverCarriesAPointerToTheFlash) {
  // The first word is the command, the second the offset, the next two a 64-bit buffer pointer
  // (here 0x1DEADBEEF, low word first) and the fifth the length.
  uint32_t block[64] = {3, 0, 0xDEADBEEF, 0x1, 16, 0};
  EXPECT_EQ(facade_->ExecuteCardParam(block), 1u);
  EXPECT_EQ(block[1], 0x70400u);  // the FPGA version comes back in the offset field
  EXPECT_EQ(board_.last_flash.ullBuffer, 0u);
  block[0] = 0;
  EXPECT_EQ(facade_->ExecuteCardParam(block), 1u);
  // The length gets through while the caller's pointer is replaced by 0.
  EXPECT_EQ(board_.last_flash.ullBuffer, 0u);
  EXPECT_EQ(board_.last_flash.uiLength, 16u);
  for (uint32_t command : {1u, 2u}) {
    block[0] = command;
    EXPECT_EQ(facade_->ExecuteCardParam(block), 0u);
  }
  // Counted over the four commands sent so far, 3, 0, 1 and 2.
  EXPECT_EQ(board_.count("ExecuteFlashCommand"), 2u);
  block[0] = 9;
  // A command number the facade does not know answers 0.
  EXPECT_EQ(facade_->ExecuteCardParam(block), 0u);
}

TEST_F(AioCardCommandsTest, AppendedOperationsAndEvents) {
  uint64_t time = 0xAB;
  EXPECT_EQ(facade_->GetCardTimeLow(&time), 1u);
  // The call answers 1 and yet leaves the caller's value as it was.
  EXPECT_EQ(time, 0xABu);
  uint32_t type = 0;
  EXPECT_EQ(facade_->GetCardType(&type), 1u);
  EXPECT_EQ(facade_->ProbeNamedEvent(u"nothing"), 0u);
  HANDLE named = CreateEventW(nullptr, FALSE, FALSE, u"named");
  EXPECT_EQ(facade_->ProbeNamedEvent(u"named"), 1u);
  // The test closes nothing itself, so the close recorded here comes from the probe.
  EXPECT_TRUE(shimsim::event_closed(named));
  uint32_t sdk = 0;
  EXPECT_EQ(facade_->GetSdkVersion(&sdk), 1u);
  EXPECT_EQ(sdk, 0x060902u);
}

// Each picture control reaches the board's operation of the same control, with its decoder and value.
TEST_F(AioCardCommandsTest, PictureControlsReachTheirOwnBoardOperation) {
  // The four setters share one signature, so a setter wired to the wrong board operation would
  // still compile; the recorded text is what tells them apart.
  struct Case {
    uint32_t (CAioCardCommands::*set)(uint32_t, uint32_t);
    const char* board_call;
  } cases[] = {
      {&CAioCardCommands::SetVideoInputContrast, "SetContrast 2 91"},
      {&CAioCardCommands::SetVideoInputBrightness, "SetBrightness 2 91"},
      {&CAioCardCommands::SetVideoInputHue, "SetHue 2 91"},
      {&CAioCardCommands::SetVideoInputSaturation, "SetSaturation 2 91"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board_call);
    board_.calls.clear();
    (facade_->*c.set)(2, 91);
    // Comparing the whole list also rules out a second board call beside the expected one.
    EXPECT_EQ(board_.calls, std::vector<std::string>{c.board_call});
  }
}

}  // namespace
