// DMA transfers that never complete for 20 ms while a video and an audio pin capture, then complete
// again: the transfers lost are given up, their frames counted, and the capture goes on with the
// source's frames within a second; no no-signal frame stands in for the locked input, no stamp
// jumps uncounted; a pin pair opened on the device afterwards captures video and audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "tests/AVStreamDriver/CardAccess/model_capture_fixture.h"
#include "tests/support/capture_pins.h"

namespace {

using modelcapture::kSecond;
using modelcapture::Picture;

constexpr int64_t kMs = 10000;
constexpr int64_t kFault = 20 * kMs;
constexpr Picture k720p50{1280, 720, 200000};
constexpr uint32_t kMode720p50 = 14;
constexpr uint32_t kBusyWord = 0x1780;  // the A7 capture engines' busy bytes
constexpr ULONG kBlockBytes = 1920;     // a 10-ms audio KS frame
constexpr int kQueuedFrames = 8, kQueuedBlocks = 40;
// Every pin's stop and the removal end within this.
constexpr int64_t kCloseBound = 3 * kSecond;

struct Row {
  const char* row;
  int64_t jitter_ms;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.row << " delay " << row.jitter_ms; }

// What a pin handed back, as it came.
struct Seen {
  int64_t number, stamp, drops, taken_at;  // video: the frame's number; audio: -1 for a silent block
  int64_t duration;
  bool discontinuity;
};

class LostTransfer : public modelcapture::ModelCaptureTest, public ::testing::WithParamInterface<Row> {
 protected:
  void TearDown() override {
    kernelsim::set_jitter(0, 0);
    modelcapture::ModelCaptureTest::TearDown();
  }

  // Keeps both pins fed until `until`, collecting what they hand back.
  void serve(ksgraph::Pin& video, ksgraph::Pin& audio, int64_t until) {
    const Picture& p = k720p50;
    while (kernelsim::now() < until) {
      video.wait_frames(1, std::min<int64_t>(p.period / 2, until - kernelsim::now()));
      for (const ksgraph::Frame& f : video.take_frames()) {
        video_.push_back({number(f, p), stamp(f), f.frame_info() ? f.frame_info()->DropCount : -1, kernelsim::now(),
                          f.header().Duration, false});
        ASSERT_EQ(video.queue_frame(p.width * p.height * 2), STATUS_SUCCESS);
      }
      for (const ksgraph::Frame& f : audio.take_frames()) {
        const bool silent = std::all_of(f.data.begin(), f.data.end(), [](uint8_t v) { return v == 0; });
        audio_.push_back({silent ? -1 : 0, stamp(f), 0, kernelsim::now(), f.header().Duration,
                          (f.header().OptionsFlags & KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY) != 0});
        ASSERT_EQ(audio.queue_frame(kBlockBytes), STATUS_SUCCESS);
      }
    }
  }

  // Every frame a card frame, numbers rising; each frame's drop count grows by the numbers missing
  // before it and its stamp by a period a number.
  void expect_counted_video() {
    ASSERT_FALSE(video_.empty());
    for (size_t i = 0; i < video_.size(); i++) {
      SCOPED_TRACE("frame " + std::to_string(i));
      ASSERT_GT(video_[i].number, 0) << "a card frame, never the no-signal picture: the input stays locked";
      if (i == 0) continue;
      const int64_t gap = video_[i].number - video_[i - 1].number;
      ASSERT_GT(gap, 0);
      EXPECT_EQ(video_[i].drops - video_[i - 1].drops, gap - 1) << "the frames missing are counted";
      EXPECT_NEAR(video_[i].stamp - video_[i - 1].stamp, gap * k720p50.period, 1000) << "the stamps follow the numbers";
    }
  }
  // From the first card block on: no silence, each block follows the one before or is flagged.
  void expect_flagged_audio() {
    size_t first = 0;
    while (first < audio_.size() && audio_[first].number < 0) first++;
    ASSERT_LT(first, audio_.size()) << "the input's audio came";
    for (size_t i = first; i < audio_.size(); i++) {
      SCOPED_TRACE("block " + std::to_string(i));
      EXPECT_EQ(audio_[i].number, 0) << "the input's audio, not silence";
      if (i == first) continue;
      const int64_t end = audio_[i - 1].stamp + audio_[i - 1].duration;
      if (!audio_[i].discontinuity) EXPECT_NEAR(audio_[i].stamp, end, 10000) << "a gap is flagged";
    }
  }
  // The row's card, every input locked at 720p50, and its started device.
  void start(const Row& row, uint64_t seed, cardsim::Card** card, PKSDEVICE* d) {
    kernelsim::set_jitter_ms(row.jitter_ms, seed + row.jitter_ms);
    cardsim::Card& c = make_card(row.row, {}, false);
    ASSERT_NE(c.A7(), nullptr);
    for (uint32_t n = 0; n < c.A7()->Inputs().size(); n++) {
      c.A7()->SetInput(n, true);
      ASSERT_TRUE(c.A7()->SetMode(n, kMode720p50));
    }
    *card = &c;
    *d = add_and_start(c);
    ASSERT_NE(*d, nullptr);
  }
  // A video and an audio pin on the device, running for a second with the capture under way.
  void run_pair(PKSDEVICE d, ksgraph::Pin** video, ksgraph::Pin** audio) {
    video_.clear();
    audio_.clear();
    ksgraph::Filter& vf = open_filter(d, "VUZI_VIDEO");
    ksgraph::Filter& af = open_filter(d, "VUZI_AUDIO");
    *video = &new_pin();
    *audio = &new_pin();
    ASSERT_NO_FATAL_FAILURE(capturepins::open_paused_pair(vf, **video, af, **audio, k720p50.width, k720p50.height,
                                                          k720p50.period, kQueuedFrames, kQueuedBlocks));
    ASSERT_EQ((*video)->set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ((*audio)->set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(serve(**video, **audio, kernelsim::now() + kSecond));
    ASSERT_GT(taken_between(video_, 0, kernelsim::now(), true), 0u) << "the capture runs";
  }
  // The row's started device with a pair running on it.
  void start_running(const Row& row, uint64_t seed) {
    ASSERT_NO_FATAL_FAILURE(start(row, seed, &card_, &device_));
    ASSERT_NO_FATAL_FAILURE(run_pair(device_, &video_pin_, &audio_pin_));
  }
  // Both pins stop and close, each stop within the bound.
  void stop_pair(ksgraph::Pin& video, ksgraph::Pin& audio) {
    for (ksgraph::Pin* pin : {&video, &audio}) {
      const int64_t t0 = kernelsim::now();
      EXPECT_EQ(pin->set_state(KSSTATE_STOP), STATUS_SUCCESS);
      EXPECT_LE(kernelsim::now() - t0, kCloseBound) << "a pin's stop";
    }
    pins_.clear();
    filters_.clear();
  }
  // The device goes within the bound, and every thread with it.
  void remove_within_bound(PKSDEVICE d) {
    const int64_t t0 = kernelsim::now();
    remove(d);
    EXPECT_LE(kernelsim::now() - t0, kCloseBound) << "the removal";
    EXPECT_TRUE(kernelsim::wait_system_threads_idle_exit(kCloseWait));
  }

  static size_t taken_between(const std::vector<Seen>& seen, int64_t from, int64_t to, bool card_only) {
    return std::count_if(seen.begin(), seen.end(),
                         [&](const Seen& s) { return s.taken_at > from && s.taken_at <= to && (!card_only || s.number >= 0); });
  }
  // The card's frames and audio came again within a second of `answering`, every frame missing
  // counted and every audio gap flagged.
  void expect_back_and_counted(int64_t answering) {
    EXPECT_GT(taken_between(video_, answering + kSecond / 2, answering + kSecond, true), 0u)
        << "video frames again within a second of the card answering";
    EXPECT_GT(taken_between(audio_, answering + kSecond / 2, answering + kSecond, true), 0u)
        << "audio blocks again within a second of the card answering";
    expect_counted_video();
    expect_flagged_audio();
  }

  std::vector<Seen> video_, audio_;
  cardsim::Card* card_ = nullptr;
  PKSDEVICE device_ = nullptr;
  ksgraph::Pin* video_pin_ = nullptr;
  ksgraph::Pin* audio_pin_ = nullptr;
};

TEST_P(LostTransfer, TheCaptureGoesOnWithEveryLostFrameCountedAndNewPinsCapture) {
  const Row& row = GetParam();
  cardsim::Card* started = nullptr;
  PKSDEVICE d = nullptr;
  ASSERT_NO_FATAL_FAILURE(start(row, 0x9600, &started, &d));
  cardsim::Card& card = *started;
  for (int pair = 0; pair < 2; pair++) {
    SCOPED_TRACE(pair == 0 ? "the pins running at the fault" : "a pair opened after it");
    ksgraph::Pin* video_pin = nullptr;
    ksgraph::Pin* audio_pin = nullptr;
    ASSERT_NO_FATAL_FAILURE(run_pair(d, &video_pin, &audio_pin));
    ksgraph::Pin& video = *video_pin;
    ksgraph::Pin& audio = *audio_pin;
    int64_t answering = kernelsim::now();
    if (pair == 0) {
      // The fault for 20 ms, again a little later until it caught a video and an audio transfer.
      std::string error;
      bool caught = false;
      for (int attempt = 0; attempt < 40 && !caught; attempt++) {
        ASSERT_TRUE(card.SetFault("dma-never", "", &error)) << error;
        ASSERT_NO_FATAL_FAILURE(serve(video, audio, kernelsim::now() + kFault));
        const uint32_t busy = card.Registers().Peek(kBusyWord);
        caught = (busy & 0x00FFFFFF) != 0 && (busy & 0xFF000000) != 0;
        cardsim::CardFaults none = card.Faults();
        none.dma_never_completes = false;
        card.SetFaults(none);
        answering = kernelsim::now();
        if (!caught) ASSERT_NO_FATAL_FAILURE(serve(video, audio, kernelsim::now() + 7 * kMs));
      }
      ASSERT_TRUE(caught) << "a video and an audio transfer were under way when the DMA stopped";
    }
    ASSERT_NO_FATAL_FAILURE(serve(video, audio, answering + 2 * kSecond));
    expect_back_and_counted(answering);
    const int64_t lost = video_.back().drops - video_.front().drops;
    EXPECT_LE(lost, kSecond / k720p50.period) << "what the fault cost";
    const size_t gaps = std::count_if(audio_.begin(), audio_.end(), [](const Seen& s) { return s.discontinuity; });
    std::printf("  %s delay %lld, %s: %lld frames lost, %zu audio gaps flagged\n", row.row, (long long)row.jitter_ms,
                pair == 0 ? "at the fault" : "new pins", (long long)lost, gaps);
    stop_pair(video, audio);
    if (HasFailure()) break;
  }
  remove_within_bound(d);
}

// The card hangs for 20 ms as a capture transfer's start reaches it, the start lost: when it answers
// again the engine is idle though it carried nothing. The transfer is given up and its frame
// counted, never handed over with what its record held before; the capture goes on.
TEST_P(LostTransfer, AStartTheHungCardDroppedIsGivenUpNotHandedOver) {
  ASSERT_NO_FATAL_FAILURE(start_running(GetParam(), 0x9620));
  cardsim::Card* card = card_;
  PKSDEVICE d = device_;
  card->HangAtNextCaptureStart(kFault);
  const int64_t hung = kernelsim::now();
  ASSERT_NO_FATAL_FAILURE(serve(*video_pin_, *audio_pin_, hung + 2 * kSecond));
  EXPECT_FALSE(card_access(d)->is_card_gone()) << "the card answers again: it is kept";
  expect_back_and_counted(hung);
  stop_pair(*video_pin_, *audio_pin_);
  remove_within_bound(d);
}

// The card hangs for 20 ms just as the video thread looks at its input: what it read then is no
// reading. The input stays locked, and the capture goes on as soon as the card answers, not a look
// (a second) later.
TEST_P(LostTransfer, AnInputLookWhileTheCardHangsReadsNothing) {
  ASSERT_NO_FATAL_FAILURE(start_running(GetParam(), 0x9630));
  cardsim::Card* card = card_;
  PKSDEVICE d = device_;
  CConfig& channel = card_access(d)->channel(0);
  ASSERT_EQ(channel.lock_state, 1u);
  const cardsim::CardFaults sound = card->Faults();
  cardsim::CardFaults hung = sound;
  hung.hung = true;
  // The look, on the test's thread while it holds the channel's API mutex as the video thread does.
  ASSERT_EQ(KeWaitForSingleObject(channel.m_api_mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  card->SetFaults(hung);
  kernelsim::advance(kFault);
  channel.last_input_poll = kernelsim::now() - 2 * kSecond;
  channel.poll_video_input();
  card->SetFaults(sound);
  const uint32_t read = channel.lock_state;
  KeReleaseMutex(channel.m_api_mutex, FALSE);
  EXPECT_EQ(read, 1u) << "the input read locked still";
  const int64_t answering = kernelsim::now();
  ASSERT_NO_FATAL_FAILURE(serve(*video_pin_, *audio_pin_, answering + kSecond));
  EXPECT_GT(taken_between(video_, answering, answering + kSecond / 5, true), 0u)
      << "video frames again within 0.2 s of the card answering";
  expect_counted_video();
  stop_pair(*video_pin_, *audio_pin_);
  remove_within_bound(d);
}

INSTANTIATE_TEST_SUITE_P(A7Rows, LostTransfer,
                         ::testing::Values(Row{"0x7080", 0}, Row{"0x7000", 0}, Row{"0x7040", 0}, Row{"0x7080", 5},
                                           Row{"0x7000", 5}),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.row + 2) + "Delay" + std::to_string(info.param.jitter_ms);
                         });

}  // namespace
