// The bridge command facade: each command's target and the lock it holds while the target runs
// (the working form of the SDK's critical sections records which are held).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Plx/CPlxCardCommands.h"
#include "tests/support/kernel_fixture.h"

using namespace iosdk;

namespace {

enum class Held { None, Command, CardTime, Both };

struct Call {
  std::string target;
  Held held;
};

std::vector<Call> g_calls;
// The answer every target gives, and the (channel, value) arguments of the last frame-type call.
uint32_t g_answer = 1;
uint32_t g_arguments[2] = {};
CPlxCardCommands* g_facade = nullptr;

uint32_t Note(const char* target) {
  const bool command = shimsim::section_held(&g_facade->m_csCommandLock);
  const bool time = shimsim::section_held(&g_facade->m_csCardTimeLock);
  g_calls.push_back({target, command && time ? Held::Both : command ? Held::Command : time ? Held::CardTime : Held::None});
  return g_answer;
}

class RecordingBoard : public CPlxBoardSupport {
 public:
  RecordingBoard() : CPlxBoardSupport(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {}
  uint32_t EnableVideoLoopback(uint32_t) override { return Note("BS EnableVideoLoopback"); }
  uint32_t DisableVideoLoopback(uint32_t) override { return Note("BS DisableVideoLoopback"); }
  uint32_t GetCardTime(uint64_t*) override { return Note("BS GetCardTime"); }
  uint32_t GetCardTimeLow(uint32_t*) override { return Note("BS GetCardTimeLow"); }
  // The genlock adjustment's first step; "not locked" ends it.
  uint32_t GetVideoInputStatus(uint32_t, uint32_t* status) override {
    *status = 0;
    return Note("BS GenlockPhaseAdjust");
  }
  uint32_t SetVideoSource(uint32_t, uint32_t) override { return Note("BS SetVideoSource"); }
};

class RecordingEngine : public CPlxMainFunc {
 public:
  explicit RecordingEngine(CPlxBoardSupport* board) : CPlxMainFunc(0, board, nullptr) {}
#define PV_RECORD(Name, ...) \
  uint32_t Name(__VA_ARGS__) override { return Note("MF " #Name); }
  PV_RECORD(GetVideoPlaybackFrameBeginTimeStamp, uint32_t, uint64_t*)
  PV_RECORD(VideoCaptureStart, uint32_t)
  PV_RECORD(VideoCaptureStop, uint32_t)
  PV_RECORD(AudioCaptureStart, uint32_t)
  PV_RECORD(AudioCaptureStop, uint32_t)
  uint32_t SetVideoCaptureFrameType(uint32_t channel, uint32_t type) override {
    g_arguments[0] = channel, g_arguments[1] = type;
    return Note("MF SetVideoCaptureFrameType");
  }
  uint32_t SetVideoPlaybackFrameType(uint32_t channel, uint32_t type) override {
    g_arguments[0] = channel, g_arguments[1] = type;
    return Note("MF SetVideoPlaybackFrameType");
  }
  PV_RECORD(GetAudioCaptureBufferStatus, uint32_t, uint32_t*)
  PV_RECORD(GetAudioPlaybackBufferStatus, uint32_t, uint32_t*)
  PV_RECORD(GetVideoCaptureBufferStatus, uint32_t, uint32_t*)
  PV_RECORD(GetVideoPlaybackBufferStatus, uint32_t, uint32_t*)
  PV_RECORD(ReadOneAudioFrame, uint32_t, uint64_t*, uint8_t*)
  PV_RECORD(WriteOneAudioFrame, uint32_t, uint64_t, uint8_t*)
  PV_RECORD(ReadOneVideoFrame, uint32_t, uint64_t*, uint8_t*)
  PV_RECORD(WriteOneVideoFrame, uint32_t, uint64_t, uint8_t*)
  PV_RECORD(FlushVideoPlaybackBuffer, uint32_t)
  PV_RECORD(FlushAudioPlaybackBuffer, uint32_t)
  PV_RECORD(ReadOneVideoFrameByNumber, uint32_t, uint32_t*, uint8_t*)
  PV_RECORD(WriteOneVideoFrameByNumber, uint32_t, uint32_t, uint8_t*)
  PV_RECORD(ReadOneAudioFrameByNumber, uint32_t, uint32_t*, uint8_t*)
  PV_RECORD(WriteOneAudioFrameByNumber, uint32_t, uint32_t, uint8_t*)
#undef PV_RECORD
};

}  // namespace

class PlxCardCommandsTest : public KernelTest {
 protected:
  void SetUp() override {
    shimsim::enable(true);
    board_ = new RecordingBoard();
    engine_ = new RecordingEngine(board_);
    facade_ = new CPlxCardCommands(engine_, board_);
    g_facade = facade_;
    g_calls.clear();
    g_answer = 1;
  }
  void TearDown() override {
    delete facade_;
    delete engine_;
    delete board_;
    g_facade = nullptr;
    shimsim::enable(false);
    KernelTest::TearDown();
  }
  RecordingBoard* board_ = nullptr;
  RecordingEngine* engine_ = nullptr;
  CPlxCardCommands* facade_ = nullptr;
};

TEST_F(PlxCardCommandsTest, EachCommandReachesItsTargetUnderItsLock) {
  uint64_t t = 0;
  uint32_t u = 0;
  uint8_t b[4] = {};
  CPlxCardCommands* f = facade_;
  const struct {
    const char* target;
    Held held;
    std::function<uint32_t()> call;
  } cases[] = {
      {"MF GetVideoPlaybackFrameBeginTimeStamp", Held::Command, [&] { return f->GetVideoPlaybackFrameBeginTimeStamp(0, &t); }},
      {"MF VideoCaptureStart", Held::Command, [&] { return f->VideoCaptureStart(0); }},
      {"MF VideoCaptureStop", Held::Command, [&] { return f->VideoCaptureStop(0); }},
      {"MF AudioCaptureStart", Held::Command, [&] { return f->AudioCaptureStart(0); }},
      {"MF AudioCaptureStop", Held::Command, [&] { return f->AudioCaptureStop(0); }},
      {"MF SetVideoCaptureFrameType", Held::Command, [&] { return f->SetVideoCaptureFrameType(2, 0); }},
      {"MF SetVideoPlaybackFrameType", Held::Command, [&] { return f->SetVideoPlaybackFrameType(2, 0); }},
      {"MF GetAudioCaptureBufferStatus", Held::Command, [&] { return f->GetAudioCaptureBufferStatus(0, &u); }},
      {"MF GetAudioPlaybackBufferStatus", Held::Command, [&] { return f->GetAudioPlaybackBufferStatus(0, &u); }},
      {"MF GetVideoCaptureBufferStatus", Held::Command, [&] { return f->GetVideoCaptureBufferStatus(0, &u); }},
      {"MF GetVideoPlaybackBufferStatus", Held::Command, [&] { return f->GetVideoPlaybackBufferStatus(0, &u); }},
      {"MF ReadOneAudioFrame", Held::None, [&] { return f->ReadOneAudioFrame(0, &t, b); }},
      {"MF WriteOneAudioFrame", Held::None, [&] { return f->WriteOneAudioFrame(0, 1, b); }},
      {"MF ReadOneVideoFrame", Held::None, [&] { return f->ReadOneVideoFrame(0, &t, b); }},
      {"MF WriteOneVideoFrame", Held::None, [&] { return f->WriteOneVideoFrame(0, 1, b); }},
      {"MF FlushVideoPlaybackBuffer", Held::Command, [&] { return f->FlushVideoPlaybackBuffer(0); }},
      {"MF FlushAudioPlaybackBuffer", Held::Command, [&] { return f->FlushAudioPlaybackBuffer(0); }},
      {"BS EnableVideoLoopback", Held::Command, [&] { return f->EnableVideoLoopback(0); }},
      {"BS DisableVideoLoopback", Held::Command, [&] { return f->DisableVideoLoopback(0); }},
      {"MF ReadOneVideoFrameByNumber", Held::None, [&] { return f->ReadOneVideoFrameByNumber(0, &u, b); }},
      {"MF WriteOneVideoFrameByNumber", Held::None, [&] { return f->WriteOneVideoFrameByNumber(0, 1, b); }},
      {"MF ReadOneAudioFrameByNumber", Held::None, [&] { return f->ReadOneAudioFrameByNumber(0, &u, b); }},
      {"MF WriteOneAudioFrameByNumber", Held::None, [&] { return f->WriteOneAudioFrameByNumber(0, 1, b); }},
      {"BS GetCardTime", Held::CardTime, [&] { return f->GetCardTime(&t); }},
      {"BS GetCardTimeLow", Held::CardTime, [&] { return f->GetCardTimeLow(&u); }},
      {"BS SetVideoSource", Held::None, [&] { return f->SetVideoSource(0, 1); }},
  };
  // An answer other than 1, so that a facade answering a constant shows.
  g_answer = 7;
  for (const auto& c : cases) {
    g_calls.clear();
    EXPECT_EQ(c.call(), 7u) << c.target;
    ASSERT_EQ(g_calls.size(), 1u) << c.target;
    EXPECT_EQ(g_calls[0].target, c.target);
    EXPECT_EQ(int(g_calls[0].held), int(c.held)) << c.target;
    EXPECT_FALSE(shimsim::section_held(&facade_->m_csCommandLock)) << c.target << " left the lock held";
    EXPECT_FALSE(shimsim::section_held(&facade_->m_csCardTimeLock)) << c.target << " left the lock held";
  }
  g_answer = 1;
  // The genlock adjustment under the command lock, its refusal returned.
  g_calls.clear();
  EXPECT_EQ(facade_->GenlockPhaseAdjust(), 0u);
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls[0].target, "BS GenlockPhaseAdjust");
  EXPECT_EQ(int(g_calls[0].held), int(Held::Command));
  EXPECT_EQ(facade_->ExecuteCardParam(nullptr), 0u);
}

TEST_F(PlxCardCommandsTest, FrameTypeCommandsPassTheTypeAndTheChannelInTheEngineOrder) {
  const struct {
    const char* name;
    std::function<uint32_t(uint32_t, uint32_t)> call;  // (type, channel), the facade's order
  } cases[] = {
      {"capture", [&](uint32_t t, uint32_t c) { return facade_->SetVideoCaptureFrameType(t, c); }},
      {"playback", [&](uint32_t t, uint32_t c) { return facade_->SetVideoPlaybackFrameType(t, c); }},
  };
  for (const auto& c : cases) {
    g_arguments[0] = g_arguments[1] = 99;
    EXPECT_EQ(c.call(2, 1), 1u) << c.name;
    EXPECT_EQ(g_arguments[0], 1u) << c.name << ": channel";
    EXPECT_EQ(g_arguments[1], 2u) << c.name << ": type";
  }
}

TEST_F(PlxCardCommandsTest, CardTimeRunsWhileTheCommandLockIsHeld) {
  // Another caller holds the command lock (a running genlock adjustment, say).
  CSingleLock other(&facade_->m_csCommandLock);
  other.Lock();
  uint64_t t = 0;
  uint32_t u = 0;
  EXPECT_EQ(facade_->GetCardTime(&t), 1u);
  EXPECT_EQ(facade_->GetCardTimeLow(&u), 1u);
  ASSERT_EQ(g_calls.size(), 2u);
  // Both ran under the card-time lock alone (the command lock is the other caller's).
  EXPECT_EQ(int(g_calls[0].held), int(Held::Both));
  EXPECT_EQ(g_calls[1].target, "BS GetCardTimeLow");
}
