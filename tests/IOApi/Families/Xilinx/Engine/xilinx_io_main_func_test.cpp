// The Xilinx I/O streaming engine on the simulated 0x6000 card: open and close with the channel
// objects, the field-event registry and its relay pass (run by the test), and the channel
// operations' routing and bounds.
#include <gtest/gtest.h>

#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxAudioChannels.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxVideoChannels.h"
#include "IOApi/Families/Xilinx/Engine/XilinxIoCardMainFunc.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Xilinx/xilinx_transfer_double.h"
#include "tests/support/signal_check.h"

namespace xilinxiotest {
namespace {

using iosdk::XilinxIoCardMainFunc;

constexpr uint32_t k1080p60 = 44;

// A board whose audio-capture stop (the capture block's enable bit) can be refused.
class RefusingBoard : public iosdk::XilinxIoCardBoardSupport {
 public:
  using XilinxIoCardBoardSupport::XilinxIoCardBoardSupport;
  uint32_t StopPlaybackChannel(uint32_t channel) override {
    return refuse_stop ? 0 : XilinxIoCardBoardSupport::StopPlaybackChannel(channel);
  }
  bool refuse_stop = false;
};

class XilinxIoMainFuncTest : public XilinxIoBoardTest {
 protected:
  void SetUp() override {
    XilinxIoBoardTest::SetUp();
    OpenIoBoard();
    delete board_;
    refusing_ = new RefusingBoard(0, device_, fpga_, locks_, nullptr, nullptr, nullptr);
    board_ = refusing_;
    uint32_t v = 0;
    board_->GetFpgaVersion(&v);
    engine_ = new XilinxIoCardMainFunc(0, board_, nullptr);
  }
  void TearDown() override {
    delete engine_;
    engine_ = nullptr;
    XilinxIoBoardTest::TearDown();
  }
  size_t Channels() const {
    size_t n = 0;
    for (uint32_t c = 0; c < XilinxIoCardMainFunc::kMaxChannels; ++c)
      n += (engine_->m_ppAudioCapture[c] != nullptr) + (engine_->m_ppVideoCapture[c] != nullptr) +
           (engine_->m_ppAudioPlayback[c] != nullptr) + (engine_->m_ppVideoPlayback[c] != nullptr);
    return n;
  }
  // Registers `count` events named "e<n>".
  std::vector<HANDLE> Register(uint32_t count) {
    std::vector<HANDLE> events;
    for (uint32_t n = 0; n < count; ++n) {
      HANDLE e = nullptr;
      std::u16string name = u"e" + std::u16string(1, char16_t(u'A' + n % 26)) + std::u16string(n / 26 + 1, u'x');
      EXPECT_EQ(engine_->InitialFieldEvent(name.c_str(), &e), 1u) << n;
      events.push_back(e);
    }
    return events;
  }

  RefusingBoard* refusing_ = nullptr;
  XilinxIoCardMainFunc* engine_ = nullptr;
};

TEST_F(XilinxIoMainFuncTest, OpenBuildsWhatItsFlagsAskFor) {
  EXPECT_EQ(engine_->Open(1, 0), 1u);
  EXPECT_EQ(engine_->m_pEventTable, nullptr);
  EXPECT_EQ(Channels(), 0u);

  EXPECT_EQ(engine_->Open(0, 1), 1u);
  ASSERT_NE(engine_->m_pEventTable, nullptr);
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(engine_->m_pEventTable[i], nullptr);
  EXPECT_EQ(Channels(), 0u);

  engine_->m_uiVideoCaptureChannels = 2;
  EXPECT_EQ(engine_->Open(1, 1), 1u);
  EXPECT_EQ(Channels(), 5u);
  ASSERT_NE(engine_->m_ppVideoCapture[1], nullptr);
  EXPECT_EQ(engine_->m_ppVideoCapture[0]->m_uiBoardChannel, 0u);
  EXPECT_EQ(engine_->m_ppVideoCapture[1]->m_uiBoardChannel, 1u);
  EXPECT_NE(engine_->m_ppAudioCapture[0], nullptr);
  EXPECT_NE(engine_->m_ppAudioPlayback[0], nullptr);
  EXPECT_NE(engine_->m_ppVideoPlayback[0], nullptr);

  EXPECT_EQ(engine_->Close(1, 1), 1u);
  EXPECT_EQ(Channels(), 0u);
  EXPECT_EQ(engine_->m_pEventTable, nullptr);
}

TEST_F(XilinxIoMainFuncTest, ARefusedCaptureStopFailsTheCloseAtOnce) {
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  refusing_->refuse_stop = true;
  EXPECT_EQ(engine_->Close(1, 1), 0u);
  // Nothing after the refused object was deleted, and the registry's table is still there.
  EXPECT_EQ(Channels(), 4u);
  EXPECT_NE(engine_->m_pEventTable, nullptr);
  refusing_->refuse_stop = false;
  EXPECT_EQ(engine_->Close(1, 1), 1u);
  EXPECT_EQ(Channels(), 0u);
}

// Unlike the A7 engine's, the last close stops the capture objects with no pause after each stop.
TEST_F(XilinxIoMainFuncTest, TheLastCloseStopsTheCaptureObjectsWithoutAPause) {
  engine_->m_uiAudioCaptureChannels = 2;
  engine_->m_uiVideoCaptureChannels = 2;
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  EXPECT_EQ(Ms([&] { EXPECT_EQ(engine_->Close(1, 1), 1u); }), 0);
  EXPECT_EQ(Channels(), 0u);
}

TEST_F(XilinxIoMainFuncTest, AChannelPastItsCountOrWithoutAnObjectFails) {
  uint32_t status = 7;
  uint64_t stamp = 0;
  // Not open: no objects.
  EXPECT_EQ(engine_->VideoCaptureStart(0), 0u);
  EXPECT_EQ(engine_->GetVideoCaptureBufferStatus(0, &status), 0u);
  // Two video capture objects built, then the count lowered: the second is out of reach.
  engine_->m_uiVideoCaptureChannels = 2;
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  ASSERT_NE(engine_->m_ppVideoCapture[1], nullptr);
  engine_->m_uiVideoCaptureChannels = 1;
  EXPECT_EQ(engine_->GetVideoCaptureBufferStatus(0, &status), 1u);
  EXPECT_EQ(status, 1u);  // an empty ring
  const uint32_t past[] = {1, 7, 8, 0xFFFFFFFFu};
  for (uint32_t c : past) {
    SCOPED_TRACE(c);
    EXPECT_EQ(engine_->VideoCaptureStart(c), 0u);
    EXPECT_EQ(engine_->AudioCaptureStop(c), 0u);
    EXPECT_EQ(engine_->FlushVideoPlaybackBuffer(c), 0u);
    EXPECT_EQ(engine_->SetVideoPlaybackFrameType(c, 2), 0u);
    EXPECT_EQ(engine_->GetAudioPlaybackBufferStatus(c, &status), 0u);
    EXPECT_EQ(engine_->ReadOneVideoFrame(c, &stamp, nullptr), 0u);
    EXPECT_EQ(engine_->WriteOneAudioFrame(c, 0, nullptr), 0u);
  }
  EXPECT_EQ(engine_->ReservedFrameOperation(0, nullptr, nullptr), 0u);
}

TEST_F(XilinxIoMainFuncTest, CaptureAndStatusGoThroughTheChannelObjects) {
  ASSERT_TRUE(Model().Rings().SetMode(0, k1080p60));
  Model().Rings().SetInput(0, true);
  ASSERT_EQ(board_->SetVideoMode(k1080p60, 0), 1u);
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  ASSERT_EQ(engine_->VideoCaptureStart(0), 1u);
  kernelsim::advance(Model().Rings().Source(0).PeriodStart(1) + 1000);
  std::vector<uint8_t> frame(1920 * 1080 * 2, 0);
  uint64_t stamp = 0;
  ASSERT_EQ(engine_->ReadOneVideoFrame(0, &stamp, frame.data()), 1u);
  EXPECT_NE(stamp, 0u);
  EXPECT_EQ(signalcheck::frame_number(signalcheck::yuy2(frame.data(), 1920, 1080)), 1);
  uint32_t status = 9;
  ASSERT_EQ(engine_->GetVideoPlaybackBufferStatus(0, &status), 1u);
  EXPECT_EQ(status, 0u);
  // Without hardware the playback status takes its pause and touches no channel.
  board_->m_uiNoHardware = 1;
  delete engine_->m_ppVideoPlayback[0];
  engine_->m_ppVideoPlayback[0] = nullptr;
  status = 9;
  EXPECT_EQ(Ms([&] { EXPECT_EQ(engine_->GetVideoPlaybackBufferStatus(0, &status), 1u); }), 30);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(Ms([&] { EXPECT_EQ(engine_->GetAudioPlaybackBufferStatus(0, &status), 1u); }), 5);
}

TEST_F(XilinxIoMainFuncTest, WaitFieldGivesTheFieldCounterAtOnce) {
  board_->m_lFieldCounter = 17;
  uint32_t value = 0;
  EXPECT_EQ(Ms([&] { EXPECT_EQ(engine_->WaitField(&value), 1u); }), 0);
  EXPECT_EQ(value, 17u);
}

TEST_F(XilinxIoMainFuncTest, TheRegistryHolds256EventsAndTheRelayPassSignalsThemAll) {
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  std::vector<HANDLE> events = Register(256);
  HANDLE extra = nullptr;
  EXPECT_EQ(engine_->InitialFieldEvent(u"one too many", &extra), 0u);
  EXPECT_EQ(extra, nullptr);
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(engine_->m_pEventTable[i], events[i]);
  // One relay thread, over the board support's field event.
  ASSERT_EQ(iosdk::shimsim::thread_start_count(), 1u);
  EXPECT_EQ(iosdk::shimsim::thread_start(0).argument, engine_);
  ASSERT_NE(engine_->m_hBoardFieldEvent, nullptr);
  EXPECT_EQ(engine_->m_hBoardFieldEvent, board_->m_hFieldEvent);

  // No field: the round signals nothing.
  EXPECT_EQ(engine_->FieldEventPass(), 1u);
  for (HANDLE e : events) EXPECT_FALSE(iosdk::shimsim::event_signaled(e));
  iosdk::SetEvent(engine_->m_hBoardFieldEvent);
  EXPECT_EQ(engine_->FieldEventPass(), 1u);
  for (HANDLE e : events) EXPECT_TRUE(iosdk::shimsim::event_signaled(e));
  // The wake event ends the relay.
  iosdk::SetEvent(engine_->m_hExitEvent);
  EXPECT_EQ(engine_->FieldEventPass(), 0u);
}

TEST_F(XilinxIoMainFuncTest, ClosingAnEventWaits30MsAndTheLastOneTearsTheRegistryDown) {
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  std::vector<HANDLE> events = Register(2);
  HANDLE found = nullptr;
  EXPECT_EQ(engine_->GetFieldInterruptEvent(u"eAx", &found), 1u);
  EXPECT_EQ(found, events[0]);
  EXPECT_EQ(Ms([&] { EXPECT_EQ(engine_->CloseFieldEvent(events[0]), 1u); }), 30);
  EXPECT_TRUE(iosdk::shimsim::event_closed(events[0]));
  EXPECT_EQ(engine_->m_pEventTable[0], nullptr);
  EXPECT_EQ(engine_->m_uiRegistryOpen, 1u);
  EXPECT_EQ(engine_->GetFieldInterruptEvent(u"eAx", &found), 0u);
  // An event never registered: 1, the registry stays.
  HANDLE stranger = iosdk::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(engine_->CloseFieldEvent(stranger), 1u);
  EXPECT_EQ(engine_->m_uiRegistryOpen, 1u);
  const HANDLE wake = engine_->m_hExitEvent;
  EXPECT_EQ(engine_->CloseFieldEvent(events[1]), 1u);
  EXPECT_EQ(engine_->m_uiRegistryOpen, 0u);
  EXPECT_TRUE(iosdk::shimsim::event_closed(wake));
  EXPECT_EQ(engine_->CloseFieldEvent(events[1]), 0u);  // closed registry
}

TEST_F(XilinxIoMainFuncTest, AnUnknownNameTearsTheRegistryDown) {
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  std::vector<HANDLE> events = Register(2);
  EXPECT_EQ(engine_->CloseNamedFieldEvent(u"eAx"), 1u);
  EXPECT_EQ(engine_->m_uiRegistryOpen, 1u);
  EXPECT_EQ(engine_->CloseNamedFieldEvent(u"nobody"), 1u);
  EXPECT_EQ(engine_->m_uiRegistryOpen, 0u);
  EXPECT_EQ(engine_->CloseNamedFieldEvent(u"eBx"), 0u);
}

TEST_F(XilinxIoMainFuncTest, TheLastCloseEndsTheRelayAndTheBoardForgetsTheClosedFieldEvent) {
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  std::vector<HANDLE> events = Register(3);
  const HANDLE relay = iosdk::shimsim::thread_start(0).handle;
  const HANDLE board_event = engine_->m_hBoardFieldEvent;
  ASSERT_EQ(engine_->Close(1, 1), 1u);
  // The relay was joined before its table went.
  DWORD code = iosdk::STILL_ACTIVE;
  EXPECT_TRUE(iosdk::GetExitCodeThread(relay, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(engine_->m_pEventTable, nullptr);
  EXPECT_EQ(engine_->m_uiRegistryOpen, 0u);
  for (HANDLE e : events) EXPECT_TRUE(iosdk::shimsim::event_closed(e));
  // The closed board event is never handed out again: the reopened registry gets a live one.
  EXPECT_TRUE(iosdk::shimsim::event_closed(board_event));
  EXPECT_EQ(board_->m_hFieldEvent, nullptr);
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  HANDLE e = nullptr;
  ASSERT_EQ(engine_->InitialFieldEvent(u"again", &e), 1u);
  EXPECT_NE(engine_->m_hBoardFieldEvent, board_event);
  EXPECT_TRUE(iosdk::shimsim::is_event(engine_->m_hBoardFieldEvent));
  EXPECT_FALSE(iosdk::shimsim::event_closed(engine_->m_hBoardFieldEvent));
  EXPECT_EQ(engine_->Close(1, 1), 1u);
}

}  // namespace
}  // namespace xilinxiotest
