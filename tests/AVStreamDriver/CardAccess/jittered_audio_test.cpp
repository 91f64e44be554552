// Audio captured through the driver beside a video pin on an A7, a Xilinx and a bridge card model,
// under the kernel stand-in's seeded scheduling delay and with a client that stops queueing for a
// while: every block's stamp describes its samples, every stretch missing is flagged on the block
// after it and counted by the pin, the audio keeps up with real time, and what waits when the pin
// pauses is handed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/audio_capture_pin.h"
#include "CardSim/Families/Plx/PlxBridgeDriver.h"
#include "CardSim/Signal/SignalSource.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Runtime/lock_guards.h"
#include "tests/AVStreamDriver/CardAccess/model_capture_fixture.h"

namespace {

using modelcapture::kSecond;
using modelcapture::Picture;

constexpr int64_t kBlock = 100000;  // 10 ms, one block
constexpr int kBlocksQueued = 8;
constexpr int kFramesQueued = 4;

// Where a block's samples lie in source 0's tone pair (997 and 1499 Hz, repeating every second):
// the index of its first sample frame modulo 48000, or -1 when it is not the tone.
class ToneIndex {
 public:
  ToneIndex() {
    for (int32_t k = 0; k < 48000; k++) at_.emplace(key(left(k), left(k + 1), right(k)), k);
  }
  int32_t of(const std::vector<uint8_t>& b) const {
    if (b.size() < 32) return -1;
    auto s = [&](size_t i) { return int16_t(b[2 * i] | b[2 * i + 1] << 8); };
    auto range = at_.equal_range(key(s(0), s(2), s(1)));
    for (auto it = range.first; it != range.second; ++it) {
      bool match = true;
      for (int32_t i = 0; i < 8 && match; i++) match = s(2 * i) == left(it->second + i) && s(2 * i + 1) == right(it->second + i);
      if (match) return it->second;
    }
    return -1;
  }

 private:
  static int16_t left(int32_t k) { return cardsim::SignalSource::AudioSample(0, 0, uint64_t(k) % 48000); }
  static int16_t right(int32_t k) { return cardsim::SignalSource::AudioSample(0, 1, uint64_t(k) % 48000); }
  static uint64_t key(int16_t a, int16_t b, int16_t c) {
    return uint64_t(uint16_t(a)) << 32 | uint64_t(uint16_t(b)) << 16 | uint16_t(c);
  }
  std::unordered_multimap<uint64_t, int32_t> at_;
};

const ToneIndex& tone() {
  static const ToneIndex index;
  return index;
}

struct Block {
  int64_t stamp, duration, taken;  // taken: the virtual time the client took it
  bool flagged;
  bool silent;  // the pump's silence
  int32_t index;
};

struct AudioRow {
  const char* name;
  const char* row;
  bool model;
  Picture picture;
  std::function<void(cardsim::Card&)> input;
  bool a7;  // the A7's audio loop: the card's buffers to itself, one pass per buffer however late
};

void PrintTo(const AudioRow& row, std::ostream* os) { *os << row.name; }

class JitteredAudio : public modelcapture::BridgeCaptureTest, public ::testing::WithParamInterface<AudioRow> {
 protected:
  void TearDown() override {
    kernelsim::set_jitter(0, 0);
    modelcapture::BridgeCaptureTest::TearDown();
  }

  // The row's card with its input locked, a video pin and an audio pin paused on it.
  void open(int64_t jitter_ms) {
    const AudioRow& row = GetParam();
    cardsim::Card& card = make_card(row.row, {}, row.model);
    card_ = &card;
    if (card.BridgeChip()) {
      bridge_ = std::make_unique<cardsim::PlxBridgeDriver>();
      bridge_->Install();
      bridge_->Add(card.BridgeChip());
    }
    ASSERT_NO_FATAL_FAILURE(row.input(card));
    if (jitter_ms) kernelsim::set_jitter_ms(jitter_ms, 81);
    device_ = add_and_start(card);
    ASSERT_NE(device_, nullptr);
    ksgraph::Filter& vf = open_filter(device_, "VUZI_VIDEO");
    ksgraph::Filter& af = open_filter(device_, "VUZI_AUDIO");
    video_ = &new_pin();
    audio_ = &new_pin();
    const Picture& p = row.picture;
    ASSERT_NO_FATAL_FAILURE(
        capturepins::open_paused_pair(vf, *video_, af, *audio_, p.width, p.height, p.period, kFramesQueued, kBlocksQueued));
  }
  void expect_real_time_and_nothing_lost(int64_t jitter_ms, size_t min_blocks);
  const CAudioCapturePin* audio_object() const { return static_cast<const CAudioCapturePin*>(audio_->get()->Context); }

  // Runs both pins for `span`, the client taking what comes every 5 ms and queueing a buffer for
  // each unless `starve`.
  void run_for(int64_t span, bool starve = false) {
    const Picture& p = GetParam().picture;
    for (int64_t t = 0; t < span; t += 50000) {
      kernelsim::advance(50000);
      for (size_t n = video_->take_frames().size(); n > 0; n--)
        ASSERT_EQ(video_->queue_frame(p.width * p.height * 2), STATUS_SUCCESS);
      take_blocks(starve);
    }
  }
  // Blocks as they come; the pump's silence before the card's first block is left out.
  void take_blocks(bool starve = false) {
    for (ksgraph::Frame& f : audio_->take_frames()) {
      const KSSTREAM_HEADER& h = f.header();
      const bool silence = std::all_of(f.data.begin(), f.data.end(), [](uint8_t v) { return v == 0; });
      if (h.DataUsed != 0 && silence && blocks_.empty()) lead_end_ = h.PresentationTime.Time + h.Duration;
      if (h.DataUsed != 0 && !(silence && blocks_.empty())) {
        ASSERT_EQ(h.DataUsed, 1920u);
        blocks_.push_back({h.PresentationTime.Time, h.Duration, kernelsim::now(),
                           (h.OptionsFlags & KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY) != 0, silence,
                           tone().of(f.data)});
      }
      if (!starve) ASSERT_EQ(audio_->queue_frame(1920), STATUS_SUCCESS);
    }
  }
  void refill() {
    while (audio_->outstanding() < kBlocksQueued) ASSERT_EQ(audio_->queue_frame(1920), STATUS_SUCCESS);
  }

  // Every block the tone or the pump's silence standing in for late blocks; a block's stamp is a
  // block after the one before unless it is flagged, and a tone block's is then as far after the
  // last tone block as its samples are: the stretch missing, summed, is what the pin counts (with
  // the stretch between the pump's silence and the first block, when the pump stood in at first).
  // `across_gaps` false: the tone is compared only between blocks with no stretch missing between
  // them (a stalled ring's source samples go on from where the ring stopped).
  void expect_true_and_flagged_stamps(int64_t* missing, bool across_gaps = true) const {
    *missing = 0;
    if (!blocks_.empty() && blocks_[0].flagged && lead_end_) *missing += blocks_[0].stamp - lead_end_;
    const Block* tone_before = nullptr;
    for (size_t i = 0; i < blocks_.size(); i++) {
      SCOPED_TRACE("block " + std::to_string(i));
      const Block& b = blocks_[i];
      ASSERT_TRUE(b.index >= 0 || b.silent) << "the input's tone";
      if (i > 0) {
        const Block& a = blocks_[i - 1];
        const int64_t step = b.stamp - a.stamp;  // within the +-100 dither
        const bool gap = step > a.duration + 10000 || step < -300;
        ASSERT_EQ(b.flagged, gap) << "stamped " << step << " after the last block";
        ASSERT_GE(step, a.duration - 300) << "a block overlapping the one before (the pump's silence)";
        if (gap && step > a.duration) *missing += step - a.duration;
        if (gap && !across_gaps) tone_before = nullptr;
      }
      if (b.silent) continue;
      if (tone_before) {
        const int64_t samples = ((b.index - tone_before->index) % 48000 + 48000) % 48000;
        const int64_t stamped = ((b.stamp - tone_before->stamp) * 48000 + kSecond / 2) / kSecond % 48000;
        ASSERT_LE(std::llabs(samples - stamped), 2)
            << "a stamp " << (b.stamp - tone_before->stamp) << " after the last tone block's describes samples "
            << samples << " sample frames after its samples";
      }
      tone_before = &b;
    }
  }

  // The pin counts the stretch `missing` from the stamps; then both pins stop and the card goes.
  void expect_counted_and_close(int64_t missing) {
    const CAudioCapturePin* pin = audio_object();
    EXPECT_NEAR(pin->lost_time(), missing, 200 * (int64_t)pin->discontinuities()) << "the pin counts what is missing";
    ASSERT_EQ(audio_->set_state(KSSTATE_STOP), STATUS_SUCCESS);
    ASSERT_EQ(video_->set_state(KSSTATE_STOP), STATUS_SUCCESS);
    kernelsim::set_jitter(0, 0);
    close_and_remove(device_);
  }

  cardsim::Card* card_ = nullptr;
  PKSDEVICE device_ = nullptr;
  ksgraph::Pin* video_ = nullptr;
  ksgraph::Pin* audio_ = nullptr;
  std::vector<Block> blocks_;
  int64_t lead_end_ = 0;  // the end of the pump's silence before the first block
};

// Both pins run three seconds under a delay of up to `jitter_ms` on every wake, the client queueing
// all the while: the audio delivered keeps up with the time (its last block ends within 100 ms of
// it), every block the input's tone a block after the one before, and from the first block on no
// stretch is missing.
void JitteredAudio::expect_real_time_and_nothing_lost(int64_t jitter_ms, size_t min_blocks) {
  ASSERT_NO_FATAL_FAILURE(open(jitter_ms));
  ASSERT_EQ(video_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_EQ(audio_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_NO_FATAL_FAILURE(run_for(3 * kSecond));
  ASSERT_FALSE(blocks_.empty());
  EXPECT_GE(blocks_.size(), min_blocks);
  const Block& first = blocks_.front();
  const Block& last = blocks_.back();
  const int64_t behind = (kernelsim::now() - first.taken) - (last.stamp + last.duration - first.stamp);
  EXPECT_LT(behind, kSecond / 10) << "the audio delivered falls behind the time";
  int64_t missing = 0;
  ASSERT_NO_FATAL_FAILURE(expect_true_and_flagged_stamps(&missing));
  const auto flagged = std::count_if(blocks_.begin() + 1, blocks_.end(), [](const Block& b) { return b.flagged; });
  EXPECT_EQ(flagged, 0) << "stretches lost after the first block";
  std::printf("  %zu blocks, %.3f s behind at the end, %.3f s missing\n", blocks_.size(), behind / 1e7, missing / 1e7);
  ASSERT_EQ(audio_->set_state(KSSTATE_STOP), STATUS_SUCCESS);
  ASSERT_EQ(video_->set_state(KSSTATE_STOP), STATUS_SUCCESS);
  kernelsim::set_jitter(0, 0);
  close_and_remove(device_);
}

// Under up to 5 ms every family keeps up; the first block comes within half a second.
TEST_P(JitteredAudio, KeepsRealTimeUnderDelay) { expect_real_time_and_nothing_lost(5, 250); }

// An A7's audio loop takes, in one pass, the buffer after the one it transferred before: late by
// up to 20 ms on every wake, it still keeps up with the card's 40-ms buffers and the card's ring
// never overflows. (A Xilinx or bridge card's audio loop waits for the DMA mutex the video loop
// holds across each transfer: what it loses under such a delay is flagged and counted, below.)
TEST_P(JitteredAudio, A7KeepsRealTimeUnderLongDelay) {
  if (!GetParam().a7) GTEST_SKIP() << "the audio loop waits for the video loop's transfers";
  expect_real_time_and_nothing_lost(20, 0);
}

// Under a delay of up to 20 ms, with the client queueing nothing for half a second in the middle:
// audio is lost (at the card, in the card layer or in the pin), and every stretch missing is
// flagged on the block after it, whose stamp is its samples', and counted by the pin.
TEST_P(JitteredAudio, FlagsAndCountsEveryStretchLost) {
  ASSERT_NO_FATAL_FAILURE(open(20));
  ASSERT_EQ(video_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_EQ(audio_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_NO_FATAL_FAILURE(run_for(kSecond));
  ASSERT_NO_FATAL_FAILURE(run_for(kSecond / 2, true));
  ASSERT_NO_FATAL_FAILURE(refill());
  ASSERT_NO_FATAL_FAILURE(run_for(kSecond));
  ASSERT_GE(blocks_.size(), 60u);
  int64_t missing = 0;
  ASSERT_NO_FATAL_FAILURE(expect_true_and_flagged_stamps(&missing));
  EXPECT_GT(missing, 0) << "the half second without buffers lost audio";
  const CAudioCapturePin* pin = audio_object();
  EXPECT_NEAR(pin->lost_time(), missing, 200 * (int64_t)pin->discontinuities()) << "the pin counts what is missing";
  std::printf("  %zu blocks, %.3f s missing in %u gaps\n", blocks_.size(), missing / 1e7, pin->discontinuities());
  ASSERT_EQ(audio_->set_state(KSSTATE_STOP), STATUS_SUCCESS);
  ASSERT_EQ(video_->set_state(KSSTATE_STOP), STATUS_SUCCESS);
  kernelsim::set_jitter(0, 0);
  close_and_remove(device_);
}

// The card's DMA loops held up (the DMA mutex taken) under a small delay, for a quarter of a second
// and then for longer than the pump waits for a locked input: the short hold only makes the card's
// blocks late, and no silence stands in; after the long one the pump has stood in with silence and
// the card's ring has overflowed. The card's blocks that come after the silence neither overlap it
// nor go back, and every stretch missing is flagged and counted by the pin.
TEST_P(JitteredAudio, GoesOnAfterTheSilenceWithoutOverlap) {
  ASSERT_NO_FATAL_FAILURE(open(2));
  ASSERT_EQ(video_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_EQ(audio_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_NO_FATAL_FAILURE(run_for(kSecond));
  struct Hold {
    int64_t span;
    bool silence;  // the pump stands in
  };
  for (const Hold& hold : {Hold{kSecond / 4, false}, Hold{6 * kSecond, true}}) {
    SCOPED_TRACE("held " + std::to_string(hold.span / 10000) + " ms");
    const size_t before = blocks_.size();
    {
      KMutexGuard dma(card_access(device_)->m_dma_mutex);
      ASSERT_NO_FATAL_FAILURE(run_for(hold.span));
    }
    ASSERT_NO_FATAL_FAILURE(run_for(kSecond));
    ASSERT_GT(before, 0u);
    EXPECT_EQ(std::any_of(blocks_.begin() + before, blocks_.end(), [](const Block& b) { return b.silent; }),
              hold.silence)
        << "the pump's silence";
    EXPECT_FALSE(blocks_.back().silent) << "the card's blocks came again";
  }
  int64_t missing = 0;
  ASSERT_NO_FATAL_FAILURE(expect_true_and_flagged_stamps(&missing));
  ASSERT_NO_FATAL_FAILURE(expect_counted_and_close(missing));
}

// While a card reports its input locked and shows audio buffers, audio that does not come is late,
// not gone: from the run's start on the client gets the card's blocks and never the pump's silence
// in their place, also while the card's rings stand still for half a second; the stretch they
// missed is flagged on the block after it and counted by the pin.
TEST_P(JitteredAudio, ALockedInputsLateAudioIsNotStoodInForBySilence) {
  ASSERT_NO_FATAL_FAILURE(open(5));
  cardsim::RingModel* rings = card_->BridgeRings() ? card_->BridgeRings() : card_->Rings();
  ASSERT_NE(rings, nullptr);
  ASSERT_EQ(video_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_EQ(audio_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_NO_FATAL_FAILURE(run_for(kSecond));
  rings->SetRingStall(true);
  ASSERT_NO_FATAL_FAILURE(run_for(kSecond / 2));
  rings->SetRingStall(false);
  ASSERT_NO_FATAL_FAILURE(run_for(kSecond));
  ASSERT_GE(blocks_.size(), 100u);
  EXPECT_EQ(lead_end_, 0) << "silence before the card's first block";
  const auto silent = std::count_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.silent; });
  EXPECT_EQ(silent, 0) << "silent blocks in place of the card's";
  int64_t missing = 0;
  ASSERT_NO_FATAL_FAILURE(expect_true_and_flagged_stamps(&missing, false));
  EXPECT_GE(missing, kSecond / 2 - 2 * cardsim::SignalSource::kAudioPeriod) << "the stretch the rings missed";
  ASSERT_NO_FATAL_FAILURE(expect_counted_and_close(missing));
}

// Once the video pin stopped nothing reads the input; audio the card keeps showing is still late,
// not gone: with the card's DMA loops held up for a quarter of a second no silence stands in, and
// the stretch missing is flagged and counted.
TEST_P(JitteredAudio, AudioGoingOnAfterTheVideoPinStoppedIsNotStoodInForBySilence) {
  ASSERT_NO_FATAL_FAILURE(open(2));
  ASSERT_EQ(video_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_EQ(audio_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_NO_FATAL_FAILURE(run_for(kSecond));
  ASSERT_EQ(video_->set_state(KSSTATE_STOP), STATUS_SUCCESS);
  video_->take_frames();  // given back by the stop, not queued again
  ASSERT_NO_FATAL_FAILURE(run_for(kSecond / 2));
  {
    KMutexGuard dma(card_access(device_)->m_dma_mutex);
    ASSERT_NO_FATAL_FAILURE(run_for(kSecond / 4));
  }
  ASSERT_NO_FATAL_FAILURE(run_for(kSecond));
  ASSERT_GE(blocks_.size(), 150u);
  EXPECT_EQ(std::count_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.silent; }), 0)
      << "silent blocks in place of the card's";
  int64_t missing = 0;
  ASSERT_NO_FATAL_FAILURE(expect_true_and_flagged_stamps(&missing, false));
  const CAudioCapturePin* pin = audio_object();
  EXPECT_NEAR(pin->lost_time(), missing, 200 * (int64_t)pin->discontinuities()) << "the pin counts what is missing";
  ASSERT_EQ(audio_->set_state(KSSTATE_STOP), STATUS_SUCCESS);
  kernelsim::set_jitter(0, 0);
  close_and_remove(device_);
}

// An audio pin whose thread is late to its first look at the card (the card's API mutex held
// while the pin goes to RUN) has an input not read yet: the pump waits for the card's blocks, and
// no silence stands in before the first one.
TEST_P(JitteredAudio, APinWhoseThreadIsLateToItsFirstLookWaitsForTheCardsBlocks) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  ASSERT_EQ(video_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
  ASSERT_NO_FATAL_FAILURE(run_for(kSecond / 2));
  {
    KMutexGuard api(card_access(device_)->m_api_mutex);
    ASSERT_EQ(audio_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(run_for(kSecond / 2));
  }
  ASSERT_NO_FATAL_FAILURE(run_for(kSecond));
  ASSERT_GE(blocks_.size(), 50u);
  EXPECT_EQ(lead_end_, 0) << "silence before the card's first block";
  EXPECT_EQ(std::count_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.silent; }), 0)
      << "silent blocks in place of the card's";
  int64_t missing = 0;
  ASSERT_NO_FATAL_FAILURE(expect_true_and_flagged_stamps(&missing));
  ASSERT_NO_FATAL_FAILURE(expect_counted_and_close(missing));
}

// A pin paused at any moment of the card's 40-ms reads hands over every block it read from the
// card, or counts it as lost when no KS frame is left for it: the blocks delivered in a run and the
// blocks counted are four for each read, the blocks' samples one after the other. So also when the
// pause comes in the middle of a pass of the pump's worker, one that made nothing (no buffer was
// queued): held right after it queued its DPC while the client queues its buffers and the pin
// pauses, the worker leaves the drain to its next pass, and the buffers take every block waiting.
// And when the client's buffers come only as the drain's pass that made nothing (none was queued)
// goes to count what is left: the count stands, and the worker makes no block after it from what it
// counted or from the card, though buffers wait for one until the pause takes effect.
TEST_P(JitteredAudio, APausingPinHandsOverOrCountsWhatItRead) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  ASSERT_EQ(video_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
  struct Case {
    int64_t offset;  // after half a second
    int starved;     // the last this many ms without queueing, then two buffers queued
    bool mid_pass;   // without queueing until no buffer is left, then paused with the worker held
    bool at_count;   // without queueing until no buffer is left; two buffers queued as the drain counts
  };
  struct WatchEnd {
    ~WatchEnd() { kernelsim::after_dpc_inserts(nullptr); }
  } watch_end;
  for (const Case& c : {Case{0, 0, false, false}, Case{130000, 0, false, false}, Case{270000, 0, false, false},
                        Case{0, 200, false, false}, Case{0, 0, true, false}, Case{0, 0, false, true}}) {
    SCOPED_TRACE("paused " + std::to_string(c.offset / 10000) + " ms into the period, " + std::to_string(c.starved) +
                 " ms without buffers before" + (c.mid_pass ? ", in the middle of the worker's pass" : "") +
                 (c.at_count ? ", buffers queued as the drain counts" : ""));
    blocks_.clear();
    const int64_t lost_before = audio_object()->lost_time();  // counted since the pin's acquire
    ASSERT_NO_FATAL_FAILURE(refill());
    ASSERT_EQ(audio_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(run_for(kSecond / 2 + c.offset));
    if (c.starved) {
      ASSERT_NO_FATAL_FAILURE(run_for(c.starved * 10000, true));
      for (int i = 0; i < 2; i++) ASSERT_EQ(audio_->queue_frame(1920), STATUS_SUCCESS);
    }
    // Buffers the client's other thread queued while the worker was held.
    auto late = std::make_shared<std::atomic<int>>(0);
    if (c.mid_pass || c.at_count) {
      for (int i = 0; i < 40 && audio_->outstanding() != 0; i++) ASSERT_NO_FATAL_FAILURE(run_for(50000, true));
      ASSERT_EQ(audio_->outstanding(), 0u);
      CHardwareSimulation* pump = &const_cast<CAudioCapturePin*>(audio_object())->pump();
      auto held = std::make_shared<std::atomic<bool>>(false);
      ksgraph::Pin* audio = audio_;
      const bool at_count = c.at_count;
      kernelsim::after_dpc_inserts([pump, held, late, audio, at_count](PKDPC dpc) {
        if (dpc->DeferredContext != pump) return false;
        LARGE_INTEGER step;
        step.QuadPart = -1000;
        if (*held) {
          // The drain's first pass, which made nothing and queued its DPC: the buffers come before
          // it counts what is left.
          for (int i = 0; i < 2; i++)
            if (audio->queue_frame(1920) == STATUS_SUCCESS) ++*late;
          return true;
        }
        *held = true;
        for (int i = 0; i < 10000 && !InterlockedCompareExchange(&pump->request().drain, 0, 0); i++)
          KeDelayExecutionThread(KernelMode, FALSE, &step);
        if (!at_count) return true;
        // Held past the DPC interval: the drain's first pass queues a DPC.
        const int64_t until = kernelsim::now() + 150000;
        for (int i = 0; i < 1000 && kernelsim::now() < until; i++) KeDelayExecutionThread(KernelMode, FALSE, &step);
        return false;
      });
      for (int i = 0; i < 100 && !*held; i++) kernelsim::advance(10000);
      ASSERT_TRUE(*held) << "the worker queued no DPC";
      ASSERT_NO_FATAL_FAILURE(take_blocks(true));
      if (c.mid_pass) ASSERT_NO_FATAL_FAILURE(refill());
    }
    ASSERT_EQ(audio_->set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    kernelsim::after_dpc_inserts(nullptr);
    if (c.at_count) ASSERT_EQ(late->load(), 2) << "buffers queued in the drain's pass";
    ASSERT_NO_FATAL_FAILURE(take_blocks(true));
    const CAudioCapturePin* pin = audio_object();
    const uint32_t reads = const_cast<CAudioCapturePin*>(pin)->GetRequest()->read_count;  // since the run began
    ASSERT_GT(reads, 5u);
    const int64_t lost = pin->lost_time() - lost_before;
    EXPECT_EQ(blocks_.size() + lost / kBlock, 4u * reads) << "blocks handed over or counted";
    if (!c.starved && !c.at_count) EXPECT_EQ(lost, 0);
    for (size_t i = 1; i < blocks_.size(); i++)
      ASSERT_EQ(blocks_[i].index, (blocks_[i - 1].index + 480) % 48000) << "block " << i;
  }
  ASSERT_EQ(audio_->set_state(KSSTATE_STOP), STATUS_SUCCESS);
  ASSERT_EQ(video_->set_state(KSSTATE_STOP), STATUS_SUCCESS);
  close_and_remove(device_);
}

// The input's signal is away while the video pin goes to RUN, so that the driver reads it not
// locked, and comes 50 ms later, before the audio pin runs; the driver reads it locked only at its
// next look, a second later, and the Grabix AIO's rings bring its audio only then, or (the card's
// rings standing still meanwhile) 300 ms after it. Audio handed over meanwhile is the card's, with
// true stamps, or missing and counted: never silence stamped as the input's audio. An input that
// never comes is read not locked twice: the pin gets silence.
TEST_P(JitteredAudio, AnInputLockedLateGivesTheCardsAudioNotSilence) {
  if (!GetParam().a7) GTEST_SKIP() << "the A7 rows read their input once a second";
  struct Case {
    const char* name;
    bool comes;
    int64_t audio_after;  // the card's rings stand still this long after the driver read the input locked
  };
  for (const Case& c : {Case{"the signal comes", true, 0}, Case{"its audio 300 ms after the lock", true, 3000000},
                        Case{"no signal", false, 0}}) {
    SCOPED_TRACE(c.name);
    blocks_.clear();
    lead_end_ = 0;
    ASSERT_NO_FATAL_FAILURE(open(0));
    card_->A7()->SetInput(0, false);
    kernelsim::clear_dbg_lines();
    ASSERT_EQ(video_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
    const auto read_as = [](const char* word) {
      for (const std::string& l : kernelsim::dbg_lines())
        if (l.find(word) != std::string::npos) return true;
      return false;
    };
    for (int i = 0; i < 100 && !read_as("--> unlock"); i++) ASSERT_NO_FATAL_FAILURE(run_for(kSecond / 100));
    ASSERT_TRUE(read_as("--> unlock")) << "the driver read the input not locked";
    ASSERT_NO_FATAL_FAILURE(run_for(kSecond / 20));
    if (c.comes) card_->A7()->SetInput(0, true);
    if (c.audio_after) card_->A7()->SetRingStall(true);
    ASSERT_EQ(audio_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
    if (c.audio_after) {
      for (int i = 0; i < 200 && !read_as("--> locked"); i++) ASSERT_NO_FATAL_FAILURE(run_for(kSecond / 100));
      ASSERT_TRUE(read_as("--> locked")) << "the driver read the input locked";
      ASSERT_NO_FATAL_FAILURE(run_for(c.audio_after));
      card_->A7()->SetRingStall(false);
    }
    ASSERT_NO_FATAL_FAILURE(run_for(3 * kSecond));
    const auto silent = std::count_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.silent; });
    if (!c.comes) {
      EXPECT_TRUE(lead_end_ != 0 || silent > 0) << "the pump's silence for an input without signal";
      EXPECT_TRUE(std::none_of(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.index >= 0; }));
      ASSERT_EQ(audio_->set_state(KSSTATE_STOP), STATUS_SUCCESS);
      ASSERT_EQ(video_->set_state(KSSTATE_STOP), STATUS_SUCCESS);
      close_and_remove(device_);
      continue;
    }
    ASSERT_GE(blocks_.size(), 150u);
    EXPECT_EQ(lead_end_, 0) << "silence before the card's first block";
    EXPECT_EQ(silent, 0) << "silent blocks in place of the card's";
    int64_t missing = 0;
    ASSERT_NO_FATAL_FAILURE(expect_true_and_flagged_stamps(&missing));
    ASSERT_NO_FATAL_FAILURE(expect_counted_and_close(missing));
  }
}

void xilinx_input(cardsim::Card& card, uint32_t input, uint32_t mode) {
  for (uint32_t n = 0; n < card.Config().xilinx_inputs.size(); ++n) card.Rings()->SetInput(n, false);
  ASSERT_TRUE(card.Rings()->SetMode(input, mode));
  card.Rings()->SetInput(input, true);
}

const AudioRow kAudioRows[] = {
    {"Grabix HDMI", "grabix", false, {1920, 1080, 400000}, [](cardsim::Card& c) { c.A7()->SetInput(0, true); }, true},
    {"Grabix AIO", "grabixaio", false, {1920, 1080, 400000}, [](cardsim::Card& c) { c.A7()->SetInput(0, true); },
     true},
    {"Px6000 SDI", "px6000", true, {1280, 720, 200000}, [](cardsim::Card& c) { xilinx_input(c, 0, 14); }, false},
    {"Px5000 composite", "px5000", true, {720, 576, 400000},
     [](cardsim::Card& c) { c.BridgeRings()->SetNumber(0, 0); }, false},
};

INSTANTIATE_TEST_SUITE_P(EveryFamily, JitteredAudio, ::testing::ValuesIn(kAudioRows),
                         [](const ::testing::TestParamInfo<AudioRow>& info) {
                           std::string out;
                           for (const char* c = info.param.name; *c; c++)
                             if (std::isalnum(static_cast<unsigned char>(*c))) out += *c;
                           return out;
                         });

}  // namespace
