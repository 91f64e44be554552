// A playback card that falters for a moment while both playback pins play (its FPGA hung for 20 ms,
// its DMA never completing for 20 ms, its write-back reads unanswered for 300 ms) and then answers
// again: the card is kept, the pins play again within a second, every frame and audio block handed
// over is shown or counted where the application reads it, and the pins stop and the device goes
// within their bounds. A card silent for a second is let go: the device then refuses new playback
// pins and runs with a status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/render_device.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "tests/support/open_output.h"
#include "tests/support/sim_card.h"

namespace {

constexpr int64_t kMs = 10000;
constexpr int64_t kSecond = 1000 * kMs;
constexpr LONGLONG kPeriod = 400000;  // 1080i50: a frame and four 10-ms audio frames a period
constexpr uint32_t kMode1080i50 = 31;
constexpr LONG kWidth = 1920, kHeight = 1080;
constexpr uint32_t kSamples = 480;       // a 10-ms audio frame
constexpr uint32_t kBlockSamples = 1920;  // a card audio block
constexpr int64_t kCloseBound = 3 * kSecond;

struct Row {
  const char* key;
  int64_t jitter_ms;
};

struct Falter {
  const char* name;
  std::function<void(cardsim::CardFaults&)> set;
  int64_t span;
};

const Row kRows[] = {{"sdiii", 0}, {"sdiii", 5}, {"px6200", 0}, {"px6200", 5}};

const Falter kFalters[] = {
    {"hung 20 ms", [](cardsim::CardFaults& f) { f.hung = true; }, 20 * kMs},
    {"DMA never completing for 20 ms", [](cardsim::CardFaults& f) { f.dma_never_completes = true; }, 20 * kMs},
    {"write-back unanswered for 300 ms",
     [](cardsim::CardFaults& f) { f.write_back = cardsim::CardFaults::WriteBack::Never; }, 300 * kMs},
};

// A shown frame's number (bytes 0-3 of the frame as handed over).
uint32_t frame_number(const cardsim::RingModel::OutputEntry& e) {
  uint32_t n = 0;
  std::memcpy(&n, e.bytes.data(), 4);
  return n;
}
// The stream index of a card audio frame: its left sample the low half, its right one the high.
uint32_t sample_index(const std::vector<uint8_t>& block, uint32_t s) {
  const uint32_t left = uint32_t(block[16 * s]) << 8 | block[16 * s + 1];
  const uint32_t right = uint32_t(block[16 * s + 4]) << 8 | block[16 * s + 5];
  return right << 16 | left;
}

class RenderFalter : public simcard::StreamingTest {
 protected:
  void SetUp() override {
    if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
    simcard::StreamingTest::SetUp();
  }
  void TearDown() override {
    kernelsim::set_jitter(0, 0);
    simcard::StreamingTest::TearDown();
  }

  // The row's card started, both playback pins opened and running under the row's delay.
  void open(const Row& row) {
    cardsim::Card& card = make_card(row.key, {}, false);
    card_ = &card;
    card.Rings()->KeepOutputBytes(16);
    if (card.A7()) ASSERT_TRUE(card.A7()->SetMode(0, kMode1080i50));
    device_ = add_and_start(card);
    ASSERT_NE(device_, nullptr);
    video_ = &new_pin();
    audio_ = &new_pin();
    ASSERT_EQ(video_->open(open_filter(device_, "VUZI2_VIDEO"), 0,
                           ksgraph::video_format(kWidth, kHeight, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16, kPeriod)),
              STATUS_SUCCESS);
    ASSERT_EQ(audio_->open(open_filter(device_, "VUZI2_AUDIO"), 0, ksgraph::pcm_format()), STATUS_SUCCESS);
    kernelsim::set_jitter_ms(row.jitter_ms, 0x9700 + row.jitter_ms);
    for (KSSTATE s : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) {
      ASSERT_EQ(video_->set_state(s), STATUS_SUCCESS);
      ASSERT_EQ(audio_->set_state(s), STATUS_SUCCESS);
    }
    frame_.assign(size_t(kWidth) * kHeight * 2, 0x80);
    frames_ = 0;
    audio_frames_ = 0;
  }
  // The application hands over a numbered frame and four audio frames of counted samples each
  // period, at their rate, for `span`.
  void play_for(int64_t span) {
    std::vector<int16_t> pcm(2 * kSamples);
    for (const int64_t end = kernelsim::now() + span; kernelsim::now() < end;) {
      frames_++;
      std::memcpy(frame_.data(), &frames_, 4);
      ASSERT_EQ(video_->queue_input(frame_.data(), ULONG(frame_.size()), LONGLONG(frames_) * kPeriod, kPeriod),
                STATUS_SUCCESS);
      for (uint32_t k = 0; k < 4; k++, audio_frames_++) {
        for (uint32_t s = 0; s < kSamples; s++) {
          const uint32_t index = audio_frames_ * kSamples + s;
          pcm[2 * s] = int16_t(index & 0xFFFF);
          pcm[2 * s + 1] = int16_t(index >> 16);
        }
        ASSERT_EQ(audio_->queue_input(pcm.data(), ULONG(2 * kSamples * 2), LONGLONG(audio_frames_) * 100000, 100000),
                  STATUS_SUCCESS);
      }
      kernelsim::advance(kPeriod);
    }
  }
  std::vector<cardsim::RingModel::OutputEntry> shown(bool video) const {
    return simcard::after_open(card_->Rings()->OutputLog(card_access(device_)->playback_hw_channel(), video), video);
  }
  void stop_pins() {
    for (ksgraph::Pin* pin : {video_, audio_}) {
      const int64_t t0 = kernelsim::now();
      ASSERT_EQ(pin->set_state(KSSTATE_STOP), STATUS_SUCCESS);
      EXPECT_LE(kernelsim::now() - t0, kCloseBound) << "a pin's stop";
    }
  }
  void remove_device() {
    pins_.clear();
    filters_.clear();
    const int64_t t0 = kernelsim::now();
    remove(device_);
    EXPECT_LE(kernelsim::now() - t0, kCloseBound) << "the removal";
    EXPECT_TRUE(kernelsim::wait_system_threads_idle_exit(kCloseWait));
    cards_.pop_back();
  }
  bool let_go() const { return card_access(device_)->is_card_gone(); }

  cardsim::Card* card_ = nullptr;
  PKSDEVICE device_ = nullptr;
  ksgraph::Pin* video_ = nullptr;
  ksgraph::Pin* audio_ = nullptr;
  std::vector<uint8_t> frame_;
  uint32_t frames_ = 0, audio_frames_ = 0;
};

// Each moment's fault on each playback row, with both pins playing: the card is kept and plays on,
// and what the moment cost is counted.
TEST_F(RenderFalter, AMomentsFaultCostsTheFramesOfThatMomentCountedAndNotTheCard) {
  for (const Row& row : kRows) {
    for (const Falter& falter : kFalters) {
      SCOPED_TRACE(std::string(row.key) + " delay " + std::to_string(row.jitter_ms) + " " + falter.name);
      ASSERT_NO_FATAL_FAILURE(open(row));
      ASSERT_NO_FATAL_FAILURE(play_for(kSecond + CAudioRenderPin::kStartWindow));
      ASSERT_FALSE(shown(true).empty()) << "the card plays before the fault";
      const cardsim::CardFaults sound = card_->Faults();
      cardsim::CardFaults faulty = sound;
      falter.set(faulty);
      card_->SetFaults(faulty);
      ASSERT_NO_FATAL_FAILURE(play_for(falter.span));
      card_->SetFaults(sound);
      const uint32_t frames_at_clear = frames_, samples_at_clear = audio_frames_ * kSamples;
      ASSERT_NO_FATAL_FAILURE(play_for(kSecond));
      EXPECT_FALSE(let_go()) << "the card answers again: it is kept";
      // Within a second of the card answering it shows what was handed over after that.
      const std::vector<cardsim::RingModel::OutputEntry> video_then = shown(true);
      const std::vector<cardsim::RingModel::OutputEntry> audio_then = shown(false);
      EXPECT_TRUE(!video_then.empty() && frame_number(video_then.back()) > frames_at_clear)
          << "video plays again within a second";
      EXPECT_TRUE(!audio_then.empty() && sample_index(audio_then.back().bytes, 0) >= samples_at_clear)
          << "audio plays again within a second";
      ASSERT_NO_FATAL_FAILURE(play_for(kSecond));
      kernelsim::advance(30 * kPeriod);  // what the pins hold plays out before the application stops them
      const auto* vpin = static_cast<const CVideoRenderPin*>(video_->get()->Context);
      const auto* apin = static_cast<const CAudioRenderPin*>(audio_->get()->Context);
      ASSERT_NO_FATAL_FAILURE(stop_pins());
      kernelsim::advance(kSecond);  // what reached the card plays out
      CTolvaneAPI* t = card_access(device_);

      // Video: each frame shown once, in order, as handed over; the others counted by the pin.
      EXPECT_EQ(video_->take_frames().size(), frames_) << "every frame given back";
      const std::vector<cardsim::RingModel::OutputEntry> video = shown(true);
      for (size_t i = 0; i < video.size(); i++) {
        SCOPED_TRACE("shown frame " + std::to_string(i));
        ASSERT_GE(frame_number(video[i]), 1u);
        ASSERT_LE(frame_number(video[i]), frames_);
        if (i) ASSERT_GT(frame_number(video[i]), frame_number(video[i - 1])) << "never back nor repeated";
      }
      const CTolvaneAPI::PlaybackStats v = t->playback_totals(true);
      EXPECT_EQ(video.size(), v.out) << "each frame handed to the card shown";
      EXPECT_EQ(v.out + vpin->m_dropped, frames_) << v.out << " handed, " << vpin->m_dropped << " dropped";

      // Audio: each block shown is whole blocks of the stream, in order; every block handed over
      // played or counted late or dropped.
      const std::vector<cardsim::RingModel::OutputEntry> audio = shown(false);
      uint32_t next = 0;
      for (size_t i = 0; i < audio.size(); i++) {
        SCOPED_TRACE("played block " + std::to_string(i));
        ASSERT_EQ(audio[i].bytes.size(), 16u * kBlockSamples);
        const uint32_t first = sample_index(audio[i].bytes, 0);
        ASSERT_EQ(first % kSamples, 0u) << first;
        ASSERT_GE(first, next) << "in order, once";
        for (uint32_t s = 1; s < kBlockSamples; s++) ASSERT_EQ(sample_index(audio[i].bytes, s), first + s) << s;
        next = first + kBlockSamples;
      }
      const CTolvaneAPI::PlaybackStats a = t->playback_totals(false);
      const uint32_t handed = (audio_frames_ - apin->m_dropped) / 4;
      EXPECT_EQ(audio.size() + a.late + a.dropped, handed)
          << audio.size() << " played, " << a.late << " late, " << a.dropped << " dropped of " << handed;
      std::printf("  %s delay %lld, %s: frames %zu shown, %u dropped (%u missed) of %u; audio blocks %zu played, "
                  "%u late, %u dropped of %u\n",
                  row.key, (long long)row.jitter_ms, falter.name, video.size(), vpin->m_dropped, v.dropped, frames_,
                  audio.size(), a.late, a.dropped, handed);
      ASSERT_NO_FATAL_FAILURE(remove_device());
      if (HasFailure()) return;
    }
  }
}

// Write-back reads unanswered for a second let the card go: the playing pins' stops end within
// their bound, a pin opened before is refused RUN and new playback pins are refused, each with
// STATUS_NO_SUCH_DEVICE.
TEST_F(RenderFalter, ACardSilentForASecondIsLetGoAndTheDeviceRefusesPlaybackPinsAndRuns) {
  for (const Row& row : kRows) {
    if (std::string(row.key) != "px6200") continue;  // the write-back card
    SCOPED_TRACE(std::string(row.key) + " delay " + std::to_string(row.jitter_ms));
    ASSERT_NO_FATAL_FAILURE(open(row));
    ASSERT_NO_FATAL_FAILURE(play_for(kSecond));
    cardsim::CardFaults faulty = card_->Faults();
    faulty.write_back = cardsim::CardFaults::WriteBack::Never;
    card_->SetFaults(faulty);
    ASSERT_NO_FATAL_FAILURE(play_for(kSecond));
    EXPECT_TRUE(let_go()) << "a card silent for a second is let go";
    ASSERT_NO_FATAL_FAILURE(stop_pins());
    for (ksgraph::Pin* pin : {video_, audio_}) {
      ASSERT_EQ(pin->set_state(KSSTATE_ACQUIRE), STATUS_SUCCESS);
      ASSERT_EQ(pin->set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
      EXPECT_EQ(pin->set_state(KSSTATE_RUN), STATUS_NO_SUCH_DEVICE) << "a pin opened before";
      ASSERT_EQ(pin->set_state(KSSTATE_STOP), STATUS_SUCCESS);
      pin->close();
    }
    EXPECT_EQ(new_pin().open(open_filter(device_, "VUZI2_VIDEO"), 0,
                             ksgraph::video_format(kWidth, kHeight, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16, kPeriod)),
              STATUS_NO_SUCH_DEVICE)
        << "a new video pin";
    EXPECT_EQ(new_pin().open(open_filter(device_, "VUZI2_AUDIO"), 0, ksgraph::pcm_format()), STATUS_NO_SUCH_DEVICE)
        << "a new audio pin";
    ASSERT_NO_FATAL_FAILURE(remove_device());
  }
}

}  // namespace
