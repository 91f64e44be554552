// A capture through the driver on the Grabix HDMI card model as a user starts one: the first
// frames of a 1080p60 input and the audio beside them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <cstdlib>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/fifo.h"
#include "AVStreamDriver/Ks/frame_pump.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/capture_pins.h"
#include "tests/support/signal_check.h"
#include "tests/support/sim_card.h"

namespace {

constexpr int64_t kSecond = 10000000;
constexpr int64_t kPeriod1080p60 = 166667;
constexpr uint32_t kMode1080p60 = 44;
// A quarter of a 1080p YUY2 frame in 4-KB pages.
constexpr long kFreshPagesBound = 1920 * 1080 * 2 / 4 / 4096;

// ThreadSanitizer maps shadow pages as the program touches memory: a page-fault count measures it too.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
constexpr bool kThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool kThreadSanitizer = false;
#endif

// Minor page faults of the whole process so far.
long minor_faults() {
  rusage r;
  getrusage(RUSAGE_SELF, &r);
  return r.ru_minflt;
}

// AddressSanitizer's detection of stack use after return moves each thread's frames to stacks of
// its own, whose pages every new thread touches fresh: the page faults then count its storage.
bool frames_on_asan_stacks() {
#if defined(__SANITIZE_ADDRESS__)
  return __asan_get_current_fake_stack() != nullptr;
#else
  return false;
#endif
}

class GrabixCaptureTest : public simcard::StreamingTest {
 protected:
  // A Grabix HDMI on its own card model with a 1080p60 source on its input.
  PKSDEVICE start_grabix() {
    cardsim::Card& card = make_card("grabix", {}, false);
    card.A7()->SetInput(0, true);
    EXPECT_TRUE(card.A7()->SetMode(0, kMode1080p60));
    return add_and_start(card);
  }
  ksgraph::Pin& open_pin(ksgraph::Filter& f, const std::vector<uint8_t>& format) {
    ksgraph::Pin& pin = new_pin();
    EXPECT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
    pin.use_clock(true);
    EXPECT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    return pin;
  }
  static int64_t stamp(const ksgraph::Frame& f) { return f.header().PresentationTime.Time; }
};

// The card draws each frame on its own clock, never inside a register access of the driver, so
// the first frames of a 1080p60 capture come one frame period apart, each the input's next, none
// discarded by the driver nor dropped by the card. On the real clock that also needs every thread
// to be quick: none touches fresh storage (its page faults cost real time the virtual clock does
// not show). The rings' card memory is backed when the card is built and a transfer shares it
// rather than copying it; the pump's queue entries are made ready with the pin.
TEST_F(GrabixCaptureTest, TheFirstFramesOf1080p60ArriveOnePeriodApartWithNoDiscard) {
  if (kThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer's shadow pages add to the page faults this test bounds";
  PKSDEVICE d = start_grabix();
  cardsim::Card& card = *card_of(d);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  const std::vector<uint8_t> format = capturepins::video_format(f, 0, 1920, 1080, FOURCC_YUY2, 16, kPeriod1080p60);
  ksgraph::Pin& pin = open_pin(f, format);
  constexpr size_t kFrames = 10;
  const ULONG bytes = 1920 * 1080 * 2;
  for (size_t i = 0; i < kFrames; i++) ASSERT_EQ(pin.queue_frame(bytes), STATUS_SUCCESS);
  kernelsim::take_hw_event_page_faults();
  const long process_faults = minor_faults();
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_TRUE(pin.wait_frames(kFrames, 5 * kSecond));
  const uint64_t event_faults = kernelsim::take_hw_event_page_faults();
  const long capture_faults = minor_faults() - process_faults;
  const std::vector<ksgraph::Frame> frames = pin.take_frames();
  ASSERT_EQ(frames.size(), kFrames);
  int64_t first = -1;
  for (size_t i = 0; i < frames.size(); i++) {
    SCOPED_TRACE(i);
    const int64_t n = signalcheck::frame_number(signalcheck::yuy2(frames[i].data.data(), 1920, 1080));
    ASSERT_GT(n, 0) << "a card frame, not the no-signal picture";
    if (i == 0) {
      first = n;
      EXPECT_EQ(stamp(frames[i]), 0);
      continue;
    }
    EXPECT_EQ(n, first + (int64_t)i);
    EXPECT_NEAR(stamp(frames[i]) - stamp(frames[i - 1]), kPeriod1080p60, 100);
  }
  EXPECT_EQ(card.A7()->Dropped(0, true), 0u);
  EXPECT_EQ(tolvane(d)->channel(0).autodrop_overflow_frames, 0);
  EXPECT_EQ(card.Rings()->FilledOutsideEvents(), 0u);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  if (frames_on_asan_stacks())
    GTEST_SKIP() << "page faults not measured: AddressSanitizer's stacks for stack use after return are fresh storage";
  EXPECT_LT(event_faults, uint64_t(kFreshPagesBound)) << "the card's events touched fresh storage";
  EXPECT_LT(capture_faults, 4 * kFreshPagesBound) << "the capture touched fresh storage";
}

// The card goes away while a pin runs: its DMA thread, the check thread and the pump neither hang
// nor break an IRQL rule; the pin stops, the device goes and no system thread stays behind.
TEST_F(GrabixCaptureTest, SurpriseRemovalWhileAPinRuns) {
  PKSDEVICE d = start_grabix();
  cardsim::Card& card = *card_of(d);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& pin = open_pin(f, capturepins::video_format(f, 0, 1920, 1080, FOURCC_YUY2, 16, kPeriod1080p60));
  for (int i = 0; i < 30; i++) ASSERT_EQ(pin.queue_frame(1920 * 1080 * 2), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_TRUE(pin.wait_frames(3, 5 * kSecond));
  card.SurpriseRemove();
  kssim::surprise_removal(d);
  kernelsim::advance(kSecond / 2);
  pin.set_state(KSSTATE_STOP);
  pins_.clear();
  filters_.clear();
  remove(d);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
  EXPECT_TRUE(kernelsim::wait_system_threads_idle_exit(5 * kSecond));
}

}  // namespace

namespace {

// Audio beside 1080p60 video: every block's stamp and duration describe its 10 ms of samples, so
// n consecutive blocks span n x 10 ms (within the +-100 dither) and no stamp lies before the
// start.
TEST_F(GrabixCaptureTest, ConsecutiveAudioBlocksSpanTheirDurations) {
  PKSDEVICE d = start_grabix();
  ksgraph::Filter& vf = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& video = open_pin(vf, capturepins::video_format(vf, 0, 1920, 1080, FOURCC_YUY2, 16, kPeriod1080p60));
  ksgraph::Filter& af = open_filter(d, "VUZI_AUDIO");
  ksgraph::Pin& audio = open_pin(af, capturepins::audio_format(af));
  for (int i = 0; i < 4; i++) ASSERT_EQ(video.queue_frame(1920 * 1080 * 2), STATUS_SUCCESS);
  for (int i = 0; i < 8; i++) ASSERT_EQ(audio.queue_frame(1920), STATUS_SUCCESS);
  ASSERT_EQ(video.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_EQ(audio.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  std::vector<ksgraph::Frame> frames, blocks;
  for (int round = 0; round < 200 && (frames.size() < 30 || blocks.size() < 40); round++) {
    kernelsim::advance(50000);
    for (ksgraph::Frame& f : video.take_frames()) {
      frames.push_back(std::move(f));
      ASSERT_EQ(video.queue_frame(1920 * 1080 * 2), STATUS_SUCCESS);
    }
    for (ksgraph::Frame& f : audio.take_frames()) {
      blocks.push_back(std::move(f));
      ASSERT_EQ(audio.queue_frame(1920), STATUS_SUCCESS);
    }
  }
  ASSERT_GE(frames.size(), 30u);
  ASSERT_GE(blocks.size(), 40u);
  for (size_t i = 0; i < blocks.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(blocks[i].header().DataUsed, 1920u);
    EXPECT_EQ(blocks[i].header().Duration, 100000);
    EXPECT_GE(stamp(blocks[i]), 0);
    if (i > 0) EXPECT_NEAR(stamp(blocks[i]) - stamp(blocks[i - 1]), 100000, 200);
  }
  EXPECT_NEAR(stamp(blocks.back()) - stamp(blocks.front()), (int64_t)(blocks.size() - 1) * 100000, 200);
  for (const ksgraph::Frame& f : frames) EXPECT_GE(stamp(f), 0);
  ASSERT_EQ(audio.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  ASSERT_EQ(video.set_state(KSSTATE_STOP), STATUS_SUCCESS);
}

// A pin whose frame pump cannot have both its buffers is not created: it would register its
// request with the DMA threads at RUN and leave it there when its pump fails to start. The pins
// opened afterwards run, and once they are closed no request stays with the card layer.
TEST_F(GrabixCaptureTest, APinWithoutItsPumpBuffersIsNotCreated) {
  PKSDEVICE d = start_grabix();
  ksgraph::Filter& vf = open_filter(d, "VUZI_VIDEO");
  ksgraph::Filter& af = open_filter(d, "VUZI_AUDIO");
  const std::vector<uint8_t> video_format =
      capturepins::video_format(vf, 0, 1920, 1080, FOURCC_YUY2, 16, kPeriod1080p60);
  const std::vector<uint8_t> audio = capturepins::audio_format(af);
  // The tag the pump's buffers come with: from the pool or from the store's lookaside list.
  auto tag_of = [](const fifo& store) { return store.uses_pool() ? fifo::kPoolTag : fifo::kLookasideTag; };
  CMixDevice* m = get_device_context(d);
  for (int skip : {0, 1}) {
    SCOPED_TRACE(skip);
    kernelsim::fail_allocations(tag_of(m->m_audio_fifo), 1, skip);
    EXPECT_EQ(new_pin().open(af, 0, audio), STATUS_INSUFFICIENT_RESOURCES);
    kernelsim::fail_allocations(tag_of(m->m_video_fifo_b), 1, skip);
    EXPECT_EQ(new_pin().open(vf, 0, video_format), STATUS_INSUFFICIENT_RESOURCES);
  }
  kernelsim::fail_allocations(0, 0);

  ksgraph::Pin& video = open_pin(vf, video_format);
  ksgraph::Pin& block = open_pin(af, audio);
  for (int i = 0; i < 2; i++) ASSERT_EQ(video.queue_frame(1920 * 1080 * 2), STATUS_SUCCESS);
  for (int i = 0; i < 4; i++) ASSERT_EQ(block.queue_frame(1920), STATUS_SUCCESS);
  ASSERT_EQ(video.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_EQ(block.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  EXPECT_TRUE(video.wait_frames(2, kSecond));
  EXPECT_TRUE(block.wait_frames(4, kSecond));
  video.close();
  block.close();
  kernelsim::advance(kSecond);  // the DMA threads run on with no pin
  CTolvaneAPI* t = tolvane(d);
  EXPECT_EQ(t->channel(0).audio_pins.m_count, 0u);
  EXPECT_EQ(t->channel(0).video_pins.m_count, 0u);
}

// Short captures, pins starting and stopping at staggered moments while the DMA threads of the
// other pins run: every pin's request leaves the card layer with the pin, nothing touches a
// closed pin's request (the sanitizers watch), and the lists end empty.
TEST_F(GrabixCaptureTest, ShortCapturesStartAndStopWhileTheThreadsRun) {
  PKSDEVICE d = start_grabix();
  // Two video filters: a video pin of the last round still runs on the other one.
  ksgraph::Filter* vf[2] = {&open_filter(d, "VUZI_VIDEO"), &open_filter(d, "VUZI_VIDEO")};
  ksgraph::Filter& af = open_filter(d, "VUZI_AUDIO");
  const std::vector<uint8_t> video_format =
      capturepins::video_format(*vf[0], 0, 1920, 1080, FOURCC_YUY2, 16, kPeriod1080p60);
  const std::vector<uint8_t> audio = capturepins::audio_format(af);
  ksgraph::Pin* running_video = nullptr;
  for (int round = 0; round < 12; round++) {
    SCOPED_TRACE(round);
    ksgraph::Pin& video = open_pin(*vf[round % 2], video_format);
    ksgraph::Pin& block = open_pin(af, audio);
    ASSERT_EQ(video.queue_frame(1920 * 1080 * 2), STATUS_SUCCESS);
    ASSERT_EQ(block.queue_frame(1920), STATUS_SUCCESS);
    ASSERT_EQ(video.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    kernelsim::advance(1000 * (round % 5));
    ASSERT_EQ(block.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    kernelsim::advance(kPeriod1080p60 * (round % 3) + 700 * round);
    // The previous round's video pin stops while this round's pins run.
    if (running_video) running_video->close();
    running_video = round % 2 ? nullptr : &video;
    block.close();
    if (!running_video) video.close();
    kernelsim::advance(300 * (round % 4));
  }
  if (running_video) running_video->close();
  kernelsim::advance(kSecond);
  CTolvaneAPI* t = tolvane(d);
  EXPECT_EQ(t->channel(0).audio_pins.m_count, 0u);
  EXPECT_EQ(t->channel(0).video_pins.m_count, 0u);
}

}  // namespace

namespace {

// Audio started while video runs stamps on the video's clock: its first block lies beside the
// video frames completed at that time (the card's audio starts about 25 ms after its RUN), not at
// 0; audio started with video begins near the first frame, never before it.
TEST_F(GrabixCaptureTest, AudioAndVideoStampOnOneClock) {
  PKSDEVICE d = start_grabix();
  ksgraph::Filter& vf = open_filter(d, "VUZI_VIDEO");
  ksgraph::Pin& video = open_pin(vf, capturepins::video_format(vf, 0, 1920, 1080, FOURCC_YUY2, 16, kPeriod1080p60));
  ksgraph::Filter& af = open_filter(d, "VUZI_AUDIO");
  ksgraph::Pin& audio = open_pin(af, capturepins::audio_format(af));
  struct Case {
    const char* name;
    int64_t audio_delay;  // virtual time between the two RUNs
  };
  for (const Case& c : {Case{"together", 0}, Case{"audio later", kSecond / 5}}) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 4; i++) ASSERT_EQ(video.queue_frame(1920 * 1080 * 2), STATUS_SUCCESS);
    for (int i = 0; i < 8; i++) ASSERT_EQ(audio.queue_frame(1920), STATUS_SUCCESS);
    std::vector<ksgraph::Frame> frames, blocks;
    auto pump = [&](int64_t span) {
      for (int64_t t = 0; t < span; t += 50000) {
        kernelsim::advance(50000);
        for (ksgraph::Frame& f : video.take_frames()) {
          frames.push_back(std::move(f));
          ASSERT_EQ(video.queue_frame(1920 * 1080 * 2), STATUS_SUCCESS);
        }
        for (ksgraph::Frame& f : audio.take_frames()) {
          blocks.push_back(std::move(f));
          ASSERT_EQ(audio.queue_frame(1920), STATUS_SUCCESS);
        }
      }
    };
    ASSERT_EQ(video.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    pump(c.audio_delay);
    const size_t frames_before_audio = frames.size();
    ASSERT_EQ(audio.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    pump(kSecond / 10);
    ASSERT_GT(frames.size(), frames_before_audio);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(stamp(frames.front()), 0);
    const int64_t first_audio = stamp(blocks.front());
    // The frames that began around the audio's start.
    const int64_t beside = frames_before_audio ? stamp(frames[frames_before_audio - 1]) : 0;
    EXPECT_GE(first_audio, beside);
    EXPECT_LE(first_audio, beside + 6 * kPeriod1080p60);
    ASSERT_EQ(audio.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    ASSERT_EQ(video.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    video.take_frames();
    audio.take_frames();
  }
  ASSERT_EQ(audio.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  ASSERT_EQ(video.set_state(KSSTATE_STOP), STATUS_SUCCESS);
}

}  // namespace
