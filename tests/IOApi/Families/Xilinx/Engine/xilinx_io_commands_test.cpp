// The Xilinx I/O command facade: each operation's target (board support or engine), its arguments
// and the lock it holds, over recording doubles of both; the video-mode bracket, the card-type
// answer and the loop-back flag.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "IOApi/Families/Xilinx/Engine/CXilinxIoCardCommands.h"
#include "tests/IOApi/Families/Xilinx/xilinx_transfer_double.h"

namespace xilinxiotest {
namespace {

using iosdk::CSectionGuard;

// One call as a double saw it: prefix, method and arguments as text, and the lock that was held at
// that moment. The lock is compared by address, with null for none.
struct Call {
  std::string what;
  const iosdk::CCriticalSection* lock;
};
using Calls = std::vector<Call>;

// Ends the recursion below and serves the operations without arguments. It has to be declared
// before the template, which calls it once its pack is empty.
std::string Args() { return ""; }
// Turns an argument list into text with a space before each item, so (3, 4, buffer) becomes " 3 4
// p". A pointer shows only whether it is null, so the expected text does not depend on addresses,
// and the data behind it is not compared.
template <typename T, typename... R>
std::string Args(T first, R... rest) {
  std::string s;
  // The branch must be chosen at compile time, because a pointer cannot be static_cast to an
  // integer. Integers are widened first, so a uint8_t of 77 is written as "77" and not as a
  // character.
  if constexpr (std::is_pointer_v<T>)
    s = first ? "p" : "0";
  else
    s = std::to_string(static_cast<unsigned long long>(first));
  return " " + s + Args(rest...);
}

// Body of a recording override. It expects members named `calls` and `answer` in the class, reads
// the held lock while the facade is still inside its call, and returns the steered answer. It
// expands to two statements, so it must stand inside a function's braces.
#define PV_REC(prefix, name, ...)                                                     \
  calls->push_back({std::string(prefix) + #name + Args(__VA_ARGS__), CSectionGuard::Held()}); \
  return answer

// A real board support object whose listed operations are replaced by recorders. They do not call
// the base, so these operations leave the simulated card alone; an operation that is not
// overridden here would still run the real code and leave no entry in the list.
class RecordingBoard : public iosdk::XilinxIoCardBoardSupport {
 public:
  RecordingBoard(Calls* c, iosdk::CXilinxCardDevice* d, iosdk::CXilinxFpga* f, iosdk::CCardLockSet* l)
      : XilinxIoCardBoardSupport(0, d, f, l, nullptr, nullptr, nullptr), calls(c) {}
#define BS(name, ...) PV_REC("BS ", name, __VA_ARGS__)
  uint32_t RestoreDefault() override { BS(RestoreDefault); }
  uint32_t GetCardType(uint32_t* t) override { BS(GetCardType, t); }
  uint32_t VerifyUserData(uint32_t o, uint32_t n, uint8_t* b) override { BS(VerifyUserData, o, n, b); }
  uint32_t SetUserData(uint32_t o, uint8_t v) override { BS(SetUserData, o, v); }
  uint32_t GetVideoMode(uint32_t* m, uint32_t c) override { BS(GetVideoMode, m, c); }
  uint32_t SetVideoMode(uint32_t m, uint32_t c) override { BS(SetVideoMode, m, c); }
  uint32_t SetOutputChannelEnable(uint32_t c, uint32_t on) override { BS(SetOutputChannelEnable, c, on); }
  uint32_t GetSyncMode(uint32_t* s) override { BS(GetSyncMode, s); }
  uint32_t SetSyncMode(uint32_t s) override { BS(SetSyncMode, s); }
  uint32_t GetVideoSource(uint32_t c, uint32_t* s) override { BS(GetVideoSource, c, s); }
  using XilinxIoCardBoardSupport::SetVideoSource;
  // Overriding one overload hides the others of that name; the using declaration above keeps them
  // visible in this class.
  uint32_t SetVideoSource(uint32_t c, uint32_t s) override { BS(SetVideoSource, c, s); }
  uint32_t GetAudioSource(uint32_t c, uint32_t* s) override { BS(GetAudioSource, c, s); }
  uint32_t SetAudioSource(uint32_t c, uint32_t s) override { BS(SetAudioSource, c, s); }
  uint32_t GetAudioOutput(uint32_t c, uint32_t i, uint32_t* o) override { BS(GetAudioOutput, c, i, o); }
  uint32_t SetAudioOutput(uint32_t c, uint32_t o) override { BS(SetAudioOutput, c, o); }
  uint32_t GetVideoInputContrast(uint32_t d, uint32_t* v, uint32_t c) override { BS(GetVideoInputContrast, d, v, c); }
  // The setters take the value in the middle and one more index last, while the getters take the
  // output pointer in the middle. The text keeps this order, so a facade that swaps two integers
  // is caught although the compiler would accept it.
  uint32_t SetChannelContrast(uint32_t c, uint8_t v, uint32_t i) override { BS(SetChannelContrast, c, v, i); }
  uint32_t GetVideoInputBrightness(uint32_t d, uint32_t* v, uint32_t c) override {
    BS(GetVideoInputBrightness, d, v, c);
  }
  uint32_t SetChannelBrightness(uint32_t c, uint8_t v, uint32_t i) override { BS(SetChannelBrightness, c, v, i); }
  uint32_t GetVideoInputHue(uint32_t d, uint32_t* v, uint32_t c) override { BS(GetVideoInputHue, d, v, c); }
  uint32_t SetChannelHue(uint32_t c, uint8_t v, uint32_t i) override { BS(SetChannelHue, c, v, i); }
  uint32_t GetVideoInputSaturationEx(uint32_t d, uint32_t s, uint32_t* v, uint32_t c) override {
    BS(GetVideoInputSaturationEx, d, s, v, c);
  }
  // Takes no trailing index, unlike the Ex form above. The table therefore expects "2 p" here and
  // "2 1 p 0" there.
  uint32_t GetVideoInputSaturation(uint32_t d, uint32_t* v) override { BS(GetVideoInputSaturation, d, v); }
  uint32_t SetChannelSaturationEx(uint32_t c, uint32_t s, uint8_t v, uint32_t i) override {
    BS(SetChannelSaturationEx, c, s, v, i);
  }
  uint32_t SetChannelSaturation(uint32_t c, uint8_t v) override { BS(SetChannelSaturation, c, v); }
  uint32_t GetVideoRelay(uint32_t c, uint32_t* m) override { BS(GetVideoRelay, c, m); }
  uint32_t SetRelay(uint32_t c, uint32_t m) override { BS(SetRelay, c, m); }
  uint32_t GetAudioRelay(uint32_t c, uint32_t* m) override { BS(GetAudioRelay, c, m); }
  uint32_t SetAudioRelay(uint32_t c, uint32_t m) override { BS(SetAudioRelay, c, m); }
  uint32_t ChipRegisterAccess(iosdk::ChipRegisterRequest* r, uint32_t n) override { BS(ChipRegisterAccess, r, n); }
  uint32_t GetBoardVersion(uint32_t* v) override { BS(GetBoardVersion, v); }
  uint32_t SetBoardVersion(uint32_t v) override { BS(SetBoardVersion, v); }
  uint32_t GetFpgaVersion(uint32_t* v) override { BS(GetFpgaVersion, v); }
  uint32_t GetDriverVersion(uint32_t* v) override { BS(GetDriverVersion, v); }
  uint32_t SetBoardIdentity(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) override {
    BS(SetBoardIdentity, a, b, c, d, e);
  }
  uint32_t GetBoardIdentity(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) override {
    BS(GetBoardIdentity, a, b, c, d, e);
  }
  uint32_t ForwardFpga33() override { BS(ForwardFpga33); }
  uint32_t GetVideoInputStatus(uint32_t s, uint32_t* st) override { BS(GetVideoInputStatus, s, st); }
  // Takes a copy of the facade's flag at the moment of the call, which shows whether the facade
  // changed it before or after calling the board. 99 stands for a flag pointer that has not been
  // set.
  uint32_t EnableVideoLoopback(uint32_t c) override {
    loopback_seen = facade_loopback ? *facade_loopback : 99;
    BS(EnableVideoLoopback, c);
  }
  uint32_t DisableVideoLoopback(uint32_t c) override {
    loopback_seen = facade_loopback ? *facade_loopback : 99;
    BS(DisableVideoLoopback, c);
  }
  uint32_t GetVideoPlaybackBufferfullNumber(uint32_t* n, uint32_t c) override {
    BS(GetVideoPlaybackBufferfullNumber, n, c);
  }
  uint32_t GetAudioPlaybackBufferfullNumber(uint32_t* n, uint32_t c) override {
    BS(GetAudioPlaybackBufferfullNumber, n, c);
  }
  uint32_t GetCardTime(uint64_t* t) override { BS(GetCardTime, t); }
  uint32_t BoardFunction236(uint64_t* t) override { BS(BoardFunction236, t); }
  // The event name is recorded as a pointer, so a test can tell that one was passed but not which.
  uint32_t GetFieldInterruptEvent(HANDLE* e, iosdk::LPCWSTR n) override { BS(GetFieldInterruptEvent, e, n); }
#undef BS
  Calls* calls;
  uint32_t answer = 1;
  // Points into the facade, which is built after this object; SetUp fills it in. Null until then.
  const uint32_t* facade_loopback = nullptr;
  uint32_t loopback_seen = 99;
};

// The engine counterpart, with its own prefix in the text. Both doubles append to the same list,
// so the list shows which of the two was reached, and in what order if there are several calls.
class RecordingEngine : public iosdk::XilinxIoCardMainFunc {
 public:
  RecordingEngine(Calls* c, iosdk::XilinxIoCardBoardSupport* b) : XilinxIoCardMainFunc(0, b, nullptr), calls(c) {}
#define MF(name, ...) PV_REC("MF ", name, __VA_ARGS__)
  uint32_t AudioCaptureStart(uint32_t c) override { MF(AudioCaptureStart, c); }
  uint32_t AudioCaptureStop(uint32_t c) override { MF(AudioCaptureStop, c); }
  uint32_t VideoCaptureStop(uint32_t c) override { MF(VideoCaptureStop, c); }
  uint32_t VideoCaptureStart(uint32_t c) override { MF(VideoCaptureStart, c); }
  uint32_t FlushAudioPlaybackBuffer(uint32_t c) override { MF(FlushAudioPlaybackBuffer, c); }
  uint32_t FlushVideoPlaybackBuffer(uint32_t c) override { MF(FlushVideoPlaybackBuffer, c); }
  // Channel first, then type. The facade's own method takes them the other way round, and the
  // table relies on this order to prove the swap.
  uint32_t SetVideoCaptureFrameType(uint32_t c, uint32_t t) override { MF(SetVideoCaptureFrameType, c, t); }
  uint32_t SetVideoPlaybackFrameType(uint32_t c, uint32_t t) override { MF(SetVideoPlaybackFrameType, c, t); }
  uint32_t GetAudioCaptureBufferStatus(uint32_t c, uint32_t* s) override { MF(GetAudioCaptureBufferStatus, c, s); }
  uint32_t GetAudioPlaybackBufferStatus(uint32_t c, uint32_t* s) override { MF(GetAudioPlaybackBufferStatus, c, s); }
  uint32_t GetVideoCaptureBufferStatus(uint32_t c, uint32_t* s) override { MF(GetVideoCaptureBufferStatus, c, s); }
  uint32_t GetVideoPlaybackBufferStatus(uint32_t c, uint32_t* s) override { MF(GetVideoPlaybackBufferStatus, c, s); }
  uint32_t ReadOneVideoFrame(uint32_t c, uint64_t* t, uint8_t* f) override { MF(ReadOneVideoFrame, c, t, f); }
  // A write takes its time by value and a read takes a pointer to it. So the time of a write
  // appears as a number in the text, that of a read as "p".
  uint32_t WriteOneVideoFrame(uint32_t c, uint64_t t, uint8_t* f) override { MF(WriteOneVideoFrame, c, t, f); }
  uint32_t ReadOneAudioFrame(uint32_t c, uint64_t* t, uint8_t* b) override { MF(ReadOneAudioFrame, c, t, b); }
  uint32_t WriteOneAudioFrame(uint32_t c, uint64_t t, uint8_t* b) override { MF(WriteOneAudioFrame, c, t, b); }
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t c, uint64_t* t) override {
    MF(GetVideoPlaybackFrameBeginTimeStamp, c, t);
  }
#undef MF
  Calls* calls;
  uint32_t answer = 1;
};

// The table names locks by this enum, since the real ones are members of a facade that differs
// from test to test; LockOf turns the name into an address.
enum class Lock { None, Command, Capture };

class XilinxIoCommandsTest : public XilinxIoBoardTest {
 protected:
  // The base fixture and the opened card come first, because the doubles are constructed on their
  // device, FPGA and lock objects. The facade comes last, over both doubles, and then its
  // loop-back flag is handed back to the board double.
  void SetUp() override {
    XilinxIoBoardTest::SetUp();
    OpenIoBoard();
    recording_ = new RecordingBoard(&calls_, device_, fpga_, locks_);
    engine_ = new RecordingEngine(&calls_, recording_);
    facade_ = new iosdk::CXilinxIoCardCommands(engine_, recording_);
    recording_->facade_loopback = &facade_->m_uiLoopback;
  }
  // Reverse order of SetUp: the facade refers to both doubles and the engine refers to the board.
  // The base goes last, as the recording board was built on its device, FPGA and locks.
  void TearDown() override {
    delete facade_;
    delete engine_;
    delete recording_;
    XilinxIoBoardTest::TearDown();
  }
  // Lock::None gives null, which is also what Held() returns when nothing is locked, so one
  // comparison covers all three cases.
  const iosdk::CCriticalSection* LockOf(Lock lock) const {
    switch (lock) {
      case Lock::Command: return &facade_->m_csCommandLock;
      case Lock::Capture: return &facade_->m_csCapture;
      default: return nullptr;
    }
  }

  Calls calls_;
  RecordingBoard* recording_ = nullptr;
  RecordingEngine* engine_ = nullptr;
  iosdk::CXilinxIoCardCommands* facade_ = nullptr;
};

TEST_F(XilinxIoCommandsTest, EachOperationReachesItsTargetUnderItsLock) {
  using F = iosdk::CXilinxIoCardCommands;
  // Targets for the lambdas below, which capture them by reference. The doubles write nothing
  // through these pointers, so the rows can share them and they need no reset.
  uint32_t u = 0, a = 0, b = 0, c = 0, d = 0, e = 0;
  uint64_t t = 0;
  uint8_t bytes[4] = {};
  iosdk::ChipRegisterRequest request{};
  HANDLE h = nullptr;
  // A facade call, the one recorded text it must lead to, and the lock expected during it. The
  // name serves only to mark a failure.
  struct Row {
    const char* name;
    std::function<uint32_t(F&)> call;
    std::string target;
    Lock lock;
  };
  // The targets show what the facade changes on the way. Some names differ: GetSyncSource becomes
  // GetSyncMode. The picture controls get a channel 0 appended, apart from the plain saturation
  // pair. The two frame-type setters swap their arguments, so (2, 1) arrives as "1 2". Numbers are
  // recorded in decimal, so 0x23 reads 35. Arguments are mostly chosen unequal so that a swap
  // shows up; rows such as SetVideoRelayMode(1, 1) cannot show one.
  const Row rows[] = {
      {"RestoreDefault", [&](F& f) { return f.RestoreDefault(); }, "BS RestoreDefault", Lock::Command},
      {"VerifyUserData", [&](F& f) { return f.VerifyUserData(3, 4, bytes); }, "BS VerifyUserData 3 4 p", Lock::Command},
      {"SetUserData", [&](F& f) { return f.SetUserData(5, 6); }, "BS SetUserData 5 6", Lock::Command},
      {"GetVideoMode", [&](F& f) { return f.GetVideoMode(&u, 1); }, "BS GetVideoMode p 1", Lock::Command},
      {"GetSyncSource", [&](F& f) { return f.GetSyncSource(&u); }, "BS GetSyncMode p", Lock::Command},
      {"SetSyncSource", [&](F& f) { return f.SetSyncSource(0x80); }, "BS SetSyncMode 128", Lock::Command},
      {"GetVideoSource", [&](F& f) { return f.GetVideoSource(1, &u); }, "BS GetVideoSource 1 p", Lock::Command},
      {"SetVideoSource", [&](F& f) { return f.SetVideoSource(1, 0x23); }, "BS SetVideoSource 1 35", Lock::Command},
      {"GetAudioSource", [&](F& f) { return f.GetAudioSource(1, &u); }, "BS GetAudioSource 1 p", Lock::Command},
      {"SetAudioSource", [&](F& f) { return f.SetAudioSource(1, 0x10); }, "BS SetAudioSource 1 16", Lock::Command},
      {"GetAudioOutput", [&](F& f) { return f.GetAudioOutput(1, 2, &u); }, "BS GetAudioOutput 1 2 p", Lock::Command},
      {"SetAudioOutput", [&](F& f) { return f.SetAudioOutput(1, 2); }, "BS SetAudioOutput 1 2", Lock::Command},
      {"GetVideoInputContrast", [&](F& f) { return f.GetVideoInputContrast(2, &u); },
       "BS GetVideoInputContrast 2 p 0", Lock::Command},
      {"SetVideoInputContrast", [&](F& f) { return f.SetVideoInputContrast(2, 77); }, "BS SetChannelContrast 2 77 0",
       Lock::Command},
      {"GetVideoInputBrightness", [&](F& f) { return f.GetVideoInputBrightness(2, &u); },
       "BS GetVideoInputBrightness 2 p 0", Lock::Command},
      {"SetVideoInputBrightness", [&](F& f) { return f.SetVideoInputBrightness(2, 78); },
       "BS SetChannelBrightness 2 78 0", Lock::Command},
      {"GetVideoInputHue", [&](F& f) { return f.GetVideoInputHue(2, &u); }, "BS GetVideoInputHue 2 p 0", Lock::Command},
      {"SetVideoInputHue", [&](F& f) { return f.SetVideoInputHue(2, 79); }, "BS SetChannelHue 2 79 0", Lock::Command},
      {"GetVideoInputSaturationEx", [&](F& f) { return f.GetVideoInputSaturationEx(2, 1, &u); },
       "BS GetVideoInputSaturationEx 2 1 p 0", Lock::Command},
      {"GetVideoInputSaturation", [&](F& f) { return f.GetVideoInputSaturation(2, &u); },
       "BS GetVideoInputSaturation 2 p", Lock::Command},
      {"SetVideoInputSaturationEx", [&](F& f) { return f.SetVideoInputSaturationEx(2, 1, 80); },
       "BS SetChannelSaturationEx 2 1 80 0", Lock::Command},
      {"SetVideoInputSaturation", [&](F& f) { return f.SetVideoInputSaturation(2, 81); },
       "BS SetChannelSaturation 2 81", Lock::Command},
      {"GetVideoRelayMode", [&](F& f) { return f.GetVideoRelayMode(1, &u); }, "BS GetVideoRelay 1 p", Lock::Command},
      {"SetVideoRelayMode", [&](F& f) { return f.SetVideoRelayMode(1, 1); }, "BS SetRelay 1 1", Lock::Command},
      {"GetAudioRelayMode", [&](F& f) { return f.GetAudioRelayMode(1, &u); }, "BS GetAudioRelay 1 p", Lock::Command},
      {"SetAudioRelayMode", [&](F& f) { return f.SetAudioRelayMode(1, 0); }, "BS SetAudioRelay 1 0", Lock::Command},
      {"ChipRegisterAccess", [&](F& f) { return f.ChipRegisterAccess(&request, 1); }, "BS ChipRegisterAccess p 1",
       Lock::Command},
      {"GetBoardVersion", [&](F& f) { return f.GetBoardVersion(&u); }, "BS GetBoardVersion p", Lock::Command},
      {"SetBoardVersion", [&](F& f) { return f.SetBoardVersion(9); }, "BS SetBoardVersion 9", Lock::Command},
      {"GetFpgaVersion", [&](F& f) { return f.GetFpgaVersion(&u); }, "BS GetFpgaVersion p", Lock::Command},
      {"GetDriverVersion", [&](F& f) { return f.GetDriverVersion(&u); }, "BS GetDriverVersion p", Lock::Command},
      {"SetBoardIdentity", [&](F& f) { return f.SetBoardIdentity(1, 2, 3, 4, 5); }, "BS SetBoardIdentity 1 2 3 4 5",
       Lock::Command},
      {"GetBoardIdentity", [&](F& f) { return f.GetBoardIdentity(&a, &b, &c, &d, &e); },
       "BS GetBoardIdentity p p p p p", Lock::Command},
      {"GetFpgaStatusFlag", [&](F& f) { return f.GetFpgaStatusFlag(); }, "BS ForwardFpga33", Lock::Command},
      {"SetVideoPlaybackFrameType", [&](F& f) { return f.SetVideoPlaybackFrameType(2, 1); },
       "MF SetVideoPlaybackFrameType 1 2", Lock::Command},
      {"GetAudioPlaybackBufferStatus", [&](F& f) { return f.GetAudioPlaybackBufferStatus(1, &u); },
       "MF GetAudioPlaybackBufferStatus 1 p", Lock::Command},
      {"GetVideoPlaybackBufferStatus", [&](F& f) { return f.GetVideoPlaybackBufferStatus(1, &u); },
       "MF GetVideoPlaybackBufferStatus 1 p", Lock::Command},
      {"WriteOneAudioFrame", [&](F& f) { return f.WriteOneAudioFrame(1, 42, bytes); }, "MF WriteOneAudioFrame 1 42 p",
       Lock::Command},
      {"WriteOneVideoFrame", [&](F& f) { return f.WriteOneVideoFrame(1, 43, bytes); }, "MF WriteOneVideoFrame 1 43 p",
       Lock::Command},
      {"FlushVideoPlaybackBuffer", [&](F& f) { return f.FlushVideoPlaybackBuffer(1); },
       "MF FlushVideoPlaybackBuffer 1", Lock::Command},
      {"FlushAudioPlaybackBuffer", [&](F& f) { return f.FlushAudioPlaybackBuffer(1); },
       "MF FlushAudioPlaybackBuffer 1", Lock::Command},
      {"VideoCaptureStart", [&](F& f) { return f.VideoCaptureStart(1); }, "MF VideoCaptureStart 1", Lock::Capture},
      {"VideoCaptureStop", [&](F& f) { return f.VideoCaptureStop(1); }, "MF VideoCaptureStop 1", Lock::Capture},
      {"AudioCaptureStart", [&](F& f) { return f.AudioCaptureStart(1); }, "MF AudioCaptureStart 1", Lock::Capture},
      {"AudioCaptureStop", [&](F& f) { return f.AudioCaptureStop(1); }, "MF AudioCaptureStop 1", Lock::Capture},
      {"SetVideoCaptureFrameType", [&](F& f) { return f.SetVideoCaptureFrameType(0, 1); },
       "MF SetVideoCaptureFrameType 1 0", Lock::Capture},
      {"GetAudioCaptureBufferStatus", [&](F& f) { return f.GetAudioCaptureBufferStatus(1, &u); },
       "MF GetAudioCaptureBufferStatus 1 p", Lock::Capture},
      {"GetVideoCaptureBufferStatus", [&](F& f) { return f.GetVideoCaptureBufferStatus(1, &u); },
       "MF GetVideoCaptureBufferStatus 1 p", Lock::Capture},
      {"ReadOneAudioFrame", [&](F& f) { return f.ReadOneAudioFrame(1, &t, bytes); }, "MF ReadOneAudioFrame 1 p p",
       Lock::Capture},
      {"ReadOneVideoFrame", [&](F& f) { return f.ReadOneVideoFrame(1, &t, bytes); }, "MF ReadOneVideoFrame 1 p p",
       Lock::Capture},
      {"GetVideoInputStatus", [&](F& f) { return f.GetVideoInputStatus(3, &u); }, "BS GetVideoInputStatus 3 p",
       Lock::None},
      {"GetVideoPlaybackFrameBeginTimeStamp", [&](F& f) { return f.GetVideoPlaybackFrameBeginTimeStamp(1, &t); },
       "MF GetVideoPlaybackFrameBeginTimeStamp 1 p", Lock::None},
      {"EnableVideoLoopback", [&](F& f) { return f.EnableVideoLoopback(1); }, "BS EnableVideoLoopback 1",
       Lock::Command},
      {"DisableVideoLoopback", [&](F& f) { return f.DisableVideoLoopback(1); }, "BS DisableVideoLoopback 1",
       Lock::Command},
      {"GetVideoPlaybackBufferfullNumber", [&](F& f) { return f.GetVideoPlaybackBufferfullNumber(&u, 1); },
       "BS GetVideoPlaybackBufferfullNumber p 1", Lock::None},
      {"GetAudioPlaybackBufferfullNumber", [&](F& f) { return f.GetAudioPlaybackBufferfullNumber(&u, 1); },
       "BS GetAudioPlaybackBufferfullNumber p 1", Lock::None},
      {"GetCardTime", [&](F& f) { return f.GetCardTime(&t); }, "BS GetCardTime p", Lock::Command},
      {"GetCardTimeLow", [&](F& f) { return f.GetCardTimeLow(&t); }, "BS BoardFunction236 p", Lock::Command},
      {"GetFieldInterruptEvent", [&](F& f) { return f.GetFieldInterruptEvent(&h, u"field"); },
       "BS GetFieldInterruptEvent p p", Lock::Command},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both answers are tried, so a facade method that returned a fixed value would fail one of the
    // two passes.
    for (uint32_t answer : {0u, 1u}) {
      calls_.clear();
      // Both doubles get the same answer, whichever of them the row is aimed at.
      recording_->answer = answer;
      engine_->answer = answer;
      EXPECT_EQ(row.call(*facade_), answer);
      // ASSERT, because the lines below index the first entry. The exact count also rules out a
      // second call to either double.
      ASSERT_EQ(calls_.size(), 1u);
      EXPECT_EQ(calls_[0].what, row.target);
      // Compares addresses, so holding the wrong one of the facade's two locks fails just like
      // holding none.
      EXPECT_EQ(calls_[0].lock, LockOf(row.lock));
    }
  }
  // Every lock was released again.
  EXPECT_EQ(CSectionGuard::Held(), nullptr);
}

// A mode change is enclosed by switching the output off and on again. With the board answering 0
// throughout, even the first switch-off is refused, yet the sequence runs to its end and the
// facade reports 0. Were it to stop at the refusal, the output would remain off.
TEST_F(XilinxIoCommandsTest, ARefusedModeStillTurnsTheOutputBackOn) {
  recording_->answer = 0;
  EXPECT_EQ(facade_->SetVideoMode(31, 1), 0u);
  ASSERT_EQ(calls_.size(), 3u);
  // The output that is switched is channel 0, although the mode was set for channel 1.
  EXPECT_EQ(calls_[0].what, "BS SetOutputChannelEnable 0 0");
  EXPECT_EQ(calls_[1].what, "BS SetVideoMode 31 1");
  EXPECT_EQ(calls_[2].what, "BS SetOutputChannelEnable 0 1");
  // The lock is held during the switching as well as during the mode change itself.
  for (const Call& call : calls_) EXPECT_EQ(call.lock, &facade_->m_csCommandLock);
  calls_.clear();
  recording_->answer = 1;
  EXPECT_EQ(facade_->SetVideoMode(44, 0), 1u);
  // The bracket is there for the input's mode too, not just for the output's.
  EXPECT_EQ(calls_.size(), 3u);
}

// Unlike the A7 facade's, the loop-back switch reaches the board support without a pause.
TEST_F(XilinxIoCommandsTest, TheLoopbackSwitchDoesNotWait) {
  // Only the time is checked here. Target, argument and lock of both switches are covered by the
  // table above.
  EXPECT_EQ(Ms([&] { facade_->EnableVideoLoopback(0); }), 0);
  EXPECT_EQ(Ms([&] { facade_->DisableVideoLoopback(0); }), 0);
}

TEST_F(XilinxIoCommandsTest, TheCardTypeIsAlwaysReportedAndTheLoopbackFlagChangesFirst) {
  recording_->answer = 0;
  uint32_t type = 0;
  // The facade answers 1 although the board answered 0, which is why this operation has its own
  // case: the table demands that the answer be passed through.
  EXPECT_EQ(facade_->GetCardType(&type), 1u);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].what, "BS GetCardType p");
  EXPECT_EQ(calls_[0].lock, &facade_->m_csCommandLock);

  // Here the board's 0 is passed on. The board already saw the flag at 1 during the call, and the
  // flag keeps its new value despite the refusal. Switching off behaves the same way with 0.
  EXPECT_EQ(facade_->EnableVideoLoopback(0), 0u);
  EXPECT_EQ(recording_->loopback_seen, 1u);
  EXPECT_EQ(facade_->m_uiLoopback, 1u);
  EXPECT_EQ(facade_->DisableVideoLoopback(0), 0u);
  EXPECT_EQ(recording_->loopback_seen, 0u);
  EXPECT_EQ(facade_->m_uiLoopback, 0u);

  // A block whose first word is 3 and whose other words are zero from the initializer. The facade
  // answers 0; whether it called a double is not checked.
  uint32_t block[64] = {3};
  EXPECT_EQ(facade_->ExecuteCardParam(block), 0u);
}

}  // namespace
}  // namespace xilinxiotest
