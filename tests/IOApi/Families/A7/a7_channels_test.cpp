// The A7 capture and playback channels and the audio resampler. The capture thread runs pass by pass
// on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "IOApi/Card/AudioResampler.h"
#include "IOApi/Families/A7/CA7CaptureChannel.h"
#include "IOApi/Families/A7/CA7PlaybackChannel.h"
#include "IOApi/Families/A7/PxRaRevevoZOMainFunc.h"
#include "tests/IOApi/Card/engines_fixture.h"

namespace {

using namespace iosdk;

// One Sleep(1) of the runtime: 18 stalls of 50 us.
constexpr int64_t kOneMillisecondSleep = 9000;

// Runs the capture and playback channels, the engine that owns them and the resampler against a
// scripted board that records each call. Capture channels take a token for a transfer, start the
// DMA from the ring buffer the board names, and give the token back once the transfer is finished
// or refused; full frames then wait in a queue for Read. The tests call ThreadBegin and ThreadPass
// themselves in place of the thread, so each pass is repeatable and time moves on the virtual
// clock. Board, tokens and channels are shared through the fixture, and Stop must bring the tokens
// back.
class A7ChannelTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    video_tokens_ = new CFifo<uint32_t>(10000);
    // Three video tokens allow three transfers in flight; audio below gets a single one.
    video_tokens_->Resize(3);
    for (uint32_t t = 0; t < 3; ++t) video_tokens_->Push(t);
    audio_tokens_ = new CFifo<uint32_t>(10000);
    audio_tokens_->Resize(1);
    audio_tokens_->Push(0);
    // Mode 31 gives the 1920 x 1080 frame behind the sizes expected below, 4,147,200 bytes at two
    // bytes a pixel.
    board_.m_aCaptureModes[0] = 31;
  }
  void TearDown() override {
    // The channels go before the token queues they were given. Deleting a null pointer does
    // nothing, so a test may create one channel, both or none.
    delete video_;
    delete audio_;
    delete video_tokens_;
    delete audio_tokens_;
    EngineTest::TearDown();
  }
  // Call this at most once in a test: a second call would overwrite the only pointer that TearDown
  // deletes.
  CA7VideoCaptureChannel* video() {
    video_ = new CA7VideoCaptureChannel(&board_, 0, video_tokens_);
    return video_;
  }
  CA7AudioCaptureChannel* audio() {
    audio_ = new CA7AudioCaptureChannel(&board_, 0, audio_tokens_);
    return audio_;
  }
  // The result of a pass is ignored, so the loop goes on even after a pass has asked to end; tests
  // that care call ThreadPass directly.
  void passes(CA7CaptureChannel* c, int n) {
    for (int i = 0; i < n; ++i) c->ThreadPass();
  }
  // The messages are matched with their %d still in the text, so the prefixes must be written as
  // the format strings are.
  size_t messages(const char* prefix) { return shimsim::count_debug_strings_starting_with(prefix); }

  ScriptedA7Board board_;
  CFifo<uint32_t>* video_tokens_ = nullptr;
  CFifo<uint32_t>* audio_tokens_ = nullptr;
  CA7VideoCaptureChannel* video_ = nullptr;
  CA7AudioCaptureChannel* audio_ = nullptr;
};

TEST_F(A7ChannelTest, ThreeTokensBoundTheTransfersAndReadReturnsFramesInOrder) {
  CA7VideoCaptureChannel* c = video();
  // Six frames with stamps 400000 units, or 40 ms, apart: twice as many as there are tokens.
  for (uint32_t n = 0; n < 6; ++n) board_.video_ring.push_back({n, 400000ull * (n + 1)});
  EXPECT_EQ(c->Start(), 1u);
  ASSERT_EQ(shimsim::thread_start_count(), 1u);
  EXPECT_EQ(shimsim::thread_start(0).argument, c);
  c->ThreadBegin();
  // With the DMA held busy no transfer can finish, so no token comes back and five passes manage
  // only three starts.
  for (bool& busy : board_.dma_busy) busy = true;
  passes(c, 5);
  EXPECT_EQ(board_.count("StartDmaWrite"), 3u);
  EXPECT_EQ(video_tokens_->m_nSize, 0u);
  // The ring buffer is released right after its transfer is started, not when it ends, and the
  // passes without a token leave no further call.
  EXPECT_EQ(board_.calls[board_.calls.size() - 1].rfind("AdvanceVideoCaptureBuffer", 0), 0u);
  // Frame 1 is read one stride past the ring's base.
  EXPECT_EQ(board_.count("StartDmaWrite(1,1,0," + std::to_string(ScriptedA7Board::kVideoBase +
                                                                 ScriptedA7Board::kVideoStride) + ",4147200)"),
            1u);
  for (bool& busy : board_.dma_busy) busy = false;
  // The three pending transfers finish and the other three frames follow, which returns all the
  // tokens.
  passes(c, 8);
  EXPECT_EQ(board_.count("StartDmaWrite"), 6u);
  EXPECT_EQ(board_.count("DmaWrite"), 6u);
  // The tokens are back although no frame has been read yet: they limit transfers in flight, not
  // frames waiting for Read.
  EXPECT_EQ(video_tokens_->m_nSize, 3u);
  std::vector<uint8_t> frame(CA7VideoCaptureChannel::kFrameBytes);
  for (uint32_t n = 0; n < 6; ++n) {
    uint64_t stamp = 0;
    ASSERT_EQ(c->Read(&stamp, frame.data()), 1u) << n;
    EXPECT_EQ(stamp, 400000ull * (n + 1));
    uint32_t address = 0;
    // The first four bytes carry the card address the frame was taken from, which ties each frame
    // to its ring buffer and shows the order.
    memcpy(&address, frame.data(), 4);
    EXPECT_EQ(address, ScriptedA7Board::kVideoBase + ScriptedA7Board::kVideoStride * n);
  }
  uint64_t stamp = 0;
  // The queue is empty after six frames, and Read reports that at once with 0.
  EXPECT_EQ(c->Read(&stamp, frame.data()), 0u);
  EXPECT_EQ(c->Stop(), 1u);
  EXPECT_EQ(c->m_hThread, nullptr);
}

TEST_F(A7ChannelTest, EqualAudioStampsGiveOneMessageAndNoneForTheFirstBlockAfterStart) {
  CA7AudioCaptureChannel* c = audio();
  // The second stamp equals the first, which counts as an error because stamps must rise; both
  // blocks are moved all the same.
  board_.audio_ring = {{0, 5000}, {1, 5000}};
  c->Start();
  c->ThreadBegin();
  passes(c, 4);
  EXPECT_EQ(board_.count("StartDmaWrite(3,3,0,"), 2u);
  EXPECT_EQ(board_.count("DmaWrite(3,0,7680)"), 2u);
  EXPECT_EQ(messages("Audio Frame channel %d Timestamp ERROR!"), 1u);
  EXPECT_EQ(c->Stop(), 1u);
  // An older stamp right after a new start is not checked.
  board_.audio_ring = {{2, 10}};
  c->Start();
  c->ThreadBegin();
  passes(c, 2);
  // The count runs over both starts, so 1 means the second run added nothing.
  EXPECT_EQ(messages("Audio Frame channel %d Timestamp ERROR!"), 1u);
  EXPECT_EQ(c->Stop(), 1u);
}

TEST_F(A7ChannelTest, AGapAboveOneHundredTwentyMillisecondsIsReported) {
  CA7VideoCaptureChannel* c = video();
  c->Start();
  c->ThreadBegin();
  // The gap is 2400001 - 1200000 = 1200001 units of 100 ns, one more than 120 ms, so it is the
  // smallest that is reported.
  board_.video_ring = {{0, 1200000}, {1, 2400001}};
  passes(c, 4);
  EXPECT_EQ(board_.count("StartDmaWrite"), 2u);
  EXPECT_EQ(messages("CaptureVideo FrameTimeStamp errrr"), 1u);
  EXPECT_EQ(messages("Video Frame channel %d Timestamp ERROR!"), 0u);
  // Repeating the last stamp gives the two order messages, and its gap of zero adds no gap
  // message.
  board_.video_ring = {{2, 2400001}};
  passes(c, 2);
  EXPECT_EQ(messages("Video Frame channel %d Timestamp ERROR!"), 1u);
  EXPECT_EQ(messages("rtFrameTimeStamp <= m_LastTimeStamp"), 1u);
  EXPECT_EQ(messages("CaptureVideo FrameTimeStamp errrr"), 1u);
  c->Stop();
}

TEST_F(A7ChannelTest, ReadNumberEightWaitsAMillisecondAndStartsNothing) {
  CA7VideoCaptureChannel* c = video();
  c->ThreadBegin();
  int64_t start = kernelsim::now();
  c->ThreadPass();
  // An empty pass costs one sleep of its own, which is the baseline for the pass with the bad
  // number.
  const int64_t emptyPass = kernelsim::now() - start;
  EXPECT_EQ(emptyPass, kOneMillisecondSleep);
  // The ring's buffers are numbered 0 to 7, so 8 is the first number out of range. The pass sleeps
  // twice, 18000 units in all, and takes no token.
  board_.video_ring = {{8, 1}};
  start = kernelsim::now();
  c->ThreadPass();
  EXPECT_EQ(kernelsim::now() - start, emptyPass + kOneMillisecondSleep);
  EXPECT_EQ(board_.count("StartDmaWrite"), 0u);
  EXPECT_EQ(video_tokens_->m_nSize, 3u);
}

TEST_F(A7ChannelTest, AudioReadNumberEightWaitsAMillisecondAndStartsNothing) {
  CA7AudioCaptureChannel* c = audio();
  c->ThreadBegin();
  int64_t start = kernelsim::now();
  c->ThreadPass();
  // Only the extra sleep over an empty pass is checked here, not the length of the empty pass
  // itself.
  const int64_t emptyPass = kernelsim::now() - start;
  board_.audio_ring = {{8, 1}};
  start = kernelsim::now();
  c->ThreadPass();
  EXPECT_EQ(kernelsim::now() - start, emptyPass + kOneMillisecondSleep);
  EXPECT_EQ(board_.count("StartDmaWrite"), 0u);
  EXPECT_EQ(audio_tokens_->m_nSize, 1u);
}

TEST_F(A7ChannelTest, UndersizedModeStopsTheChannelWithoutTheThreadWaitingForItself) {
  CA7VideoCaptureChannel* c = video();
  // 32 x 48 x 2 = 3,072 bytes is too small to move, while the next test shows that 3,074 bytes
  // still pass.
  board_.modes_[40] = {32, 48};  // 3,072 bytes
  board_.m_aCaptureModes[0] = 40;
  c->Start();
  c->ThreadBegin();
  board_.video_ring = {{0, 100}};
  // The failing pass still returns 1: it stops the card channel and leaves the end of the loop to
  // the next pass.
  EXPECT_EQ(c->ThreadPass(), 1u);
  EXPECT_EQ(board_.count("StopCaptureChannel(0)"), 1u);
  EXPECT_EQ(messages("Video Frame channel %d  GetTransferSize error"), 1u);
  DWORD code = 0;
  GetExitCodeThread(c->m_hThread, &code);
  // The thread has not been waited for. Stop waits for the thread's end, so calling it from the
  // thread itself would never return.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(c->ThreadPass(), 0u);  // the stop event ends the loop
  EXPECT_EQ(c->Stop(), 1u);
}

TEST_F(A7ChannelTest, SlightlyUndersizedModeIsRoundedUpAndMoved) {
  CA7VideoCaptureChannel* c = video();
  // 1537 x 2 = 3,074 bytes are raised to 4,096, and the DMA is started with the raised size.
  board_.modes_[41] = {1537, 1};  // 3,074 bytes
  board_.m_aCaptureModes[0] = 41;
  EXPECT_EQ(c->GetTransferSize(), 4096u);
  c->Start();
  c->ThreadBegin();
  board_.video_ring = {{0, 100}};
  EXPECT_EQ(c->ThreadPass(), 1u);
  EXPECT_EQ(board_.count("StopCaptureChannel"), 0u);
  EXPECT_EQ(board_.count("StartDmaWrite(0,0,0," + std::to_string(ScriptedA7Board::kVideoBase) + ",4096)"), 1u);
  c->Stop();
}

TEST_F(A7ChannelTest, TransferSizeFollowsTheColourSpace) {
  CA7VideoCaptureChannel* c = video();
  struct Case {
    // With 1920 x 1080 pixels, spaces 0 and 8 take two bytes a pixel, 7 takes three and 2 takes
    // four.
    uint32_t space, size;
  } cases[] = {{0, 4147200}, {2, 8294400}, {7, 6220800}, {8, 4147200}};
  for (auto& k : cases) {
    board_.m_aChannelFormats[0].uiColorSpace = k.space;
    EXPECT_EQ(c->GetTransferSize(), k.size) << k.space;
  }
}

TEST_F(A7ChannelTest, AFrameLargerThanAHostBufferIsRefusedAndReleased) {
  CA7VideoCaptureChannel* c = video();
  board_.modes_[50] = {2048, 1080};
  board_.m_aCaptureModes[0] = 50;
  board_.m_aChannelFormats[0].uiColorSpace = 2;  // 8,847,360 bytes
  c->Start();
  c->ThreadBegin();
  board_.video_ring = {{0, 100}};
  c->ThreadPass();
  EXPECT_EQ(board_.count("StartDmaWrite"), 0u);
  // The refused frame is still released, or the ring would offer the same frame on every pass.
  EXPECT_EQ(board_.count("AdvanceVideoCaptureBuffer(0)"), 1u);
  EXPECT_TRUE(board_.video_ring.empty());
  EXPECT_EQ(video_tokens_->m_nSize, 3u);
  c->Stop();
}

TEST_F(A7ChannelTest, ARefusedTransferGivesItsTokenBack) {
  CA7VideoCaptureChannel* c = video();
  CA7AudioCaptureChannel* a = audio();
  board_.refuse_dma = true;
  board_.video_ring = {{0, 100}};
  board_.audio_ring = {{0, 100}};
  c->ThreadBegin();
  a->ThreadBegin();
  passes(c, 2);
  passes(a, 2);
  // Each pass tries again, so a refused frame stays in the ring. Audio has one token, so its
  // second try also proves that the first gave the token back.
  EXPECT_EQ(board_.count("StartDmaWrite"), 4u);
  EXPECT_EQ(video_tokens_->m_nSize, 3u);
  EXPECT_EQ(audio_tokens_->m_nSize, 1u);
}

TEST_F(A7ChannelTest, StopDrainsAtMostElevenAndReturnsThePendingTokens) {
  CA7VideoCaptureChannel* c = video();
  // Buffer numbers wrap at eight while the stamps keep rising.
  for (uint32_t n = 0; n < 20; ++n) board_.video_ring.push_back({n % 8, 400000ull * (n + 1)});
  for (bool& busy : board_.dma_busy) busy = true;
  c->Start();
  c->ThreadBegin();
  passes(c, 3);
  EXPECT_EQ(video_tokens_->m_nSize, 0u);
  // Three of the twenty frames have gone out by now, so seventeen are left and the limit of eleven
  // is what ends the drain.
  const size_t advanced = board_.count("AdvanceVideoCaptureBuffer");
  EXPECT_EQ(c->Stop(), 1u);
  EXPECT_EQ(board_.count("AdvanceVideoCaptureBuffer") - advanced, 11u);
  // The tokens return even though the DMA is still marked busy.
  EXPECT_EQ(video_tokens_->m_nSize, 3u);
  // A refused card stop drains nothing but still gives the tokens back.
  c->Start();
  c->ThreadBegin();
  passes(c, 2);
  board_.refuse_stop = true;
  const size_t before = board_.count("AdvanceVideoCaptureBuffer");
  EXPECT_EQ(c->Stop(), 0u);
  EXPECT_EQ(board_.count("AdvanceVideoCaptureBuffer"), before);
  EXPECT_EQ(video_tokens_->m_nSize, 3u);
}

TEST_F(A7ChannelTest, FourthFullAudioBufferMakesReadReportAFullQueue) {
  CA7AudioCaptureChannel* c = audio();
  // Four blocks pass through the single token one after another and pile up unread.
  for (uint32_t n = 0; n < 4; ++n) board_.audio_ring.push_back({n, 100ull * (n + 1)});
  c->ThreadBegin();
  passes(c, 8);
  std::vector<uint8_t> block(CA7AudioCaptureChannel::kBlockBytes);
  uint64_t stamp = 0;
  EXPECT_EQ(c->Read(&stamp, block.data()), 1u);
  EXPECT_EQ(stamp, 100u);
  // Read reports the full queue but still hands out the oldest block. That leaves three, so the
  // second Read adds no message.
  EXPECT_EQ(messages("Audio Frame channel %d   AudioQueue is Full"), 1u);
  EXPECT_EQ(c->Read(&stamp, block.data()), 1u);
  EXPECT_EQ(messages("Audio Frame channel %d   AudioQueue is Full"), 1u);
}

TEST_F(A7ChannelTest, PlaybackWritesRefuseRingNumbersPastTheRing) {
  CA7VideoPlaybackChannel v(&board_, 0);
  CA7AudioPlaybackChannel a(&board_, 0);
  board_.m_aRenderModes[0] = 31;
  std::vector<uint8_t> frame(16);
  // Write number 8 lies past the last buffer, 7, and must be refused before any DMA, since its
  // address would fall outside the ring.
  board_.playback_write_no = 8;
  EXPECT_EQ(v.Write(1, frame.data()), 0u);
  EXPECT_EQ(a.Write(1, frame.data()), 0u);
  EXPECT_EQ(board_.count("DmaToCard"), 0u);
  board_.playback_write_no = 7;
  EXPECT_EQ(v.Write(1, frame.data()), 1u);
  EXPECT_EQ(a.Write(1, frame.data()), 1u);
  // Buffer 7 is the last valid one, at seven strides past the base; audio uses blocks of 7,680
  // bytes in the same way.
  EXPECT_EQ(board_.count("DmaToCard(4147200," + std::to_string(0x2000000 + 7 * ScriptedA7Board::kVideoStride) + ")"),
            1u);
  EXPECT_EQ(board_.count("DmaToCard(7680," + std::to_string(0x3000000 + 7 * 7680) + ")"), 1u);
  EXPECT_EQ(board_.count("AdvanceVideoPlaybackBuffer(0)"), 1u);
  EXPECT_EQ(board_.count("SetAudioPlaybackFrameTime(0)"), 1u);
  // On this card type the same mode takes four bytes a pixel instead of two, 1920 x 1080 x 4 =
  // 8,294,400.
  board_.m_uiCardType = 0x7170;
  EXPECT_EQ(v.Write(1, frame.data()), 1u);
  EXPECT_EQ(board_.count("DmaToCard(8294400,"), 1u);
  board_.playback_full = true;
  EXPECT_EQ(v.Write(1, frame.data()), 0u);
  board_.playback_full = false;
  board_.card_answer = 0;
  EXPECT_EQ(v.Write(1, frame.data()), 0u);
  // Two video writes went through; the full ring and the failed transfer must not advance it.
  EXPECT_EQ(board_.count("AdvanceVideoPlaybackBuffer(0)"), 2u);
}

class A7ChannelInertTest : public A7ChannelTest {
 protected:
  void SetUp() override {
    A7ChannelTest::SetUp();
    // The shim is switched off only after the base SetUp has run.
    shimsim::enable(false);
  }
};

TEST_F(A7ChannelInertTest, InsideTheDriverStartStartsNoThreadAndReadCopiesNothing) {
  CA7VideoCaptureChannel* c = video();
  EXPECT_EQ(c->Start(), 1u);
  // Start reports success although there is no thread, so callers cannot tell from its result.
  EXPECT_EQ(c->m_hThread, nullptr);
  EXPECT_EQ(shimsim::thread_start_count(), 0u);
  DWORD code = 0;
  GetExitCodeThread(c->m_hThread, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  // Even with a full buffer queued, no host buffer exists to copy from.
  c->m_FullFifo.Push(0);
  std::vector<uint8_t> frame(16, 0xEE);
  uint64_t stamp = 5;
  // The fill byte 0xEE and the stamp 5 must survive, which shows that Read wrote nothing.
  EXPECT_EQ(c->Read(&stamp, frame.data()), 0u);
  EXPECT_EQ(frame[0], 0xEE);
  EXPECT_EQ(stamp, 5u);
  EXPECT_EQ(c->Stop(), 1u);
}

class A7ChannelOpsTest : public A7ChannelTest {};

TEST_F(A7ChannelOpsTest, ChannelOperationsNeedAChannelBelowEightWithAnObject) {
  PxRaRevevoZOMainFunc* e = new PxRaRevevoZOMainFunc(0, &board_);
  ASSERT_EQ(e->Open(1, 1), 1u);
  uint32_t status = 9;
  uint64_t stamp = 0;
  // Channel 1 is inside the table but has no object, 8 is the first index past it, and 0xFFFFFFFF
  // would slip by a signed comparison. The null buffers show that the refusal comes before any use
  // of them.
  for (uint32_t ch : {1u, 8u, 0xFFFFFFFFu}) {
    EXPECT_EQ(e->AudioCaptureStart(ch), 0u);
    EXPECT_EQ(e->VideoCaptureStop(ch), 0u);
    EXPECT_EQ(e->SetVideoCaptureFrameType(ch, 2), 0u);
    EXPECT_EQ(e->GetVideoCaptureBufferStatus(ch, &status), 0u);
    EXPECT_EQ(e->GetVideoPlaybackBufferStatus(ch, &status), 0u);
    EXPECT_EQ(e->ReadOneAudioFrame(ch, &stamp, nullptr), 0u);
    EXPECT_EQ(e->WriteOneVideoFrame(ch, 0, nullptr), 0u);
    EXPECT_EQ(e->FlushAudioPlaybackBuffer(ch), 0u);
  }
  EXPECT_EQ(status, 9u);
  EXPECT_EQ(e->SetVideoCaptureFrameType(0, 2), 1u);
  EXPECT_EQ(e->m_ppVideoCapture[0]->m_uiFrameType, 2u);
  // A waiting frame gives status 0 and an empty ring gives 1.
  board_.video_ring = {{0, 1}};
  EXPECT_EQ(e->GetVideoCaptureBufferStatus(0, &status), 1u);
  EXPECT_EQ(status, 0u);
  board_.video_ring.clear();
  EXPECT_EQ(e->GetVideoCaptureBufferStatus(0, &status), 1u);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(e->GetVideoPlaybackFrameBeginTimeStamp(0, &stamp), 1u);
  EXPECT_EQ(stamp, 777u);
  EXPECT_EQ(e->Close(1, 1), 1u);
  delete e;
}

// Unlike the Xilinx engine's, a lookup stops at the table's end only: an object past a lowered count
// is still reached.
TEST_F(A7ChannelInertTest, ChannelOperationsReachAnObjectPastALoweredCount) {
  PxRaRevevoZOMainFunc* e = new PxRaRevevoZOMainFunc(0, &board_);
  // The counts are raised before Open, which creates the channel objects from them, and lowered
  // only afterwards.
  e->m_uiVideoCaptureChannels = 2;
  e->m_uiVideoPlaybackChannels = 2;
  ASSERT_EQ(e->Open(1, 1), 1u);
  e->m_uiVideoCaptureChannels = 1;
  e->m_uiVideoPlaybackChannels = 1;
  EXPECT_EQ(e->SetVideoCaptureFrameType(1, 2), 1u);
  EXPECT_EQ(e->m_ppVideoCapture[1]->m_uiFrameType, 2u);
  EXPECT_EQ(e->SetVideoPlaybackFrameType(1, 3), 1u);
  EXPECT_EQ(e->m_ppVideoPlayback[1]->m_uiFrameType, 3u);
  EXPECT_EQ(e->VideoCaptureStart(1), 1u);
  EXPECT_EQ(e->VideoCaptureStop(1), 1u);
  EXPECT_EQ(e->Close(1, 1), 1u);
  delete e;
}

TEST_F(A7ChannelOpsTest, WithoutHardwarePlaybackStatusPacesTheCaller) {
  PxRaRevevoZOMainFunc* e = new PxRaRevevoZOMainFunc(0, &board_);
  board_.EnableSimulation();
  uint32_t status = 9;
  int64_t start = kernelsim::now();
  // Open was never called, so channel 5 has no object; under simulation the call succeeds anyway
  // and waits 30 ms for video, 5 ms for audio, which keeps a polling caller from spinning.
  EXPECT_EQ(e->GetVideoPlaybackBufferStatus(5, &status), 1u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(ms_since(start), 30);
  start = kernelsim::now();
  status = 9;
  EXPECT_EQ(e->GetAudioPlaybackBufferStatus(5, &status), 1u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(ms_since(start), 5);
  delete e;
}

TEST_F(A7ChannelTest, ResamplerCases) {
  // Equal rates: the stored previous pair, then every input frame but the last, rounded toward +0.5.
  {
    const int16_t in[6] = {10, -3, 20, -1, 30, 5};
    int16_t out[8] = {};
    uint32_t frames = 0;
    float position = 0.0f;
    int32_t left = 7, right = -9;
    EXPECT_EQ(ResampleLinear(in, 48000.0, 3, out, 48000.0, &frames, &position, &left, &right), 1u);
    EXPECT_EQ(frames, 3u);
    // Each value gets 0.5 added and is cut toward zero: -9 becomes -8.5 and then -8, -1 becomes
    // -0.5 and then 0, while 7 stays 7.
    const int16_t expected[6] = {7, -8, 10, -2, 20, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(position, 0.0f);
    // The last input frame, 30 and 5, is not output but kept as the previous pair for the next
    // block.
    EXPECT_EQ(left, 30);
    EXPECT_EQ(right, 5);
  }
  // -1.7 rounds to -1: the stored pair (-1) weighs 0.3 and frame 0 (-2) weighs 0.7.
  {
    const int16_t in[2] = {-2, -2};
    int16_t out[2] = {};
    uint32_t frames = 0;
    float position = 0.7f;
    int32_t left = -1, right = -1;
    EXPECT_EQ(ResampleLinear(in, 1.0, 1, out, 1.0, &frames, &position, &left, &right), 1u);
    EXPECT_EQ(frames, 1u);
    // -1.7 + 0.5 = -1.2 is cut to -1, where rounding to the nearest would give -2.
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], -1);
  }
  // 52734.375 Hz to 48000 Hz: phases 0 and 7 of a block both give 1,920 frames.
  {
    std::vector<int16_t> in(2 * 2110, 100);
    std::vector<int16_t> out(2 * 2000);
    uint32_t frames = 0;
    float position = 0.0f;
    int32_t left = 0, right = 0;
    EXPECT_EQ(ResampleLinear(in.data(), 52734.375, 2109, out.data(), 48000.0, &frames, &position, &left, &right), 1u);
    EXPECT_EQ(frames, 1920u);
    // The step is 52734.375 / 48000 = 1.0986328125 input frames, so 1,920 outputs cover 2,109.375;
    // 2,109 are used up and 0.375 carries over.
    EXPECT_FLOAT_EQ(position, 0.375f);
    position = 0.625f;
    EXPECT_EQ(ResampleLinear(in.data(), 52734.375, 2110, out.data(), 48000.0, &frames, &position, &left, &right), 1u);
    EXPECT_EQ(frames, 1920u);
    EXPECT_FLOAT_EQ(position, 1.0f);
  }
  // No input, or rates that give no forward step: refused, nothing written, nothing changes.
  {
    const int16_t in[4] = {1, 2, 3, 4};
    struct Case {
      const int16_t* in;
      uint32_t frames;
      double in_rate, out_rate;
    } cases[] = {
        {nullptr, 0, 48000.0, 48000.0}, {in, 2, 0.0, 48000.0},       {in, 2, 48000.0, 0.0},
        {in, 2, -48000.0, 48000.0},     {in, 2, 48000.0, -44100.0},  {in, 2, NAN, 48000.0},
        {in, 2, INFINITY, 48000.0},
    };
    // NAN needs its own case because every ordered comparison with it is false, so a test for a
    // rate of zero or less would let it through.
    for (const Case& c : cases) {
      int16_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
      uint32_t frames = 5;
      float position = 0.25f;
      int32_t left = 3, right = 4;
      EXPECT_EQ(ResampleLinear(c.in, c.in_rate, c.frames, out, c.out_rate, &frames, &position, &left, &right), 0u)
          << c.in_rate << " to " << c.out_rate;
      EXPECT_EQ(frames, 5u);
      EXPECT_EQ(position, 0.25f);
      EXPECT_EQ(left, 3);
      EXPECT_EQ(right, 4);
      for (int16_t v : out) EXPECT_EQ(v, 9);
    }
  }
}

}  // namespace
