// A card that falters for a moment while both pins run (its FPGA hung for 20 ms, its DMA never
// completing for 20 ms, its write-back reads unanswered for 300 ms) and then answers again: the
// card is kept, the running pins get the source's frames and audio again within a second, every
// frame missing between is counted in the pin's drop count and every stretch of audio missing is
// flagged and counted, the pins stop within their bound and a new pin pair on the device captures.
// A card silent for a second is let go: the device then refuses new pins and runs with a status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "AVStreamDriver/Ks/audio_capture_pin.h"
#include "CardSim/Families/Plx/PlxBridgeDriver.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "tests/AVStreamDriver/CardAccess/model_capture_fixture.h"

namespace {

using modelcapture::kSecond;
using modelcapture::Picture;

constexpr int64_t kMs = 10000;
constexpr int64_t kStep = 5 * kMs;  // the client looks this often

struct FalterRow {
  const char* row;
  cardsim::CardOverrides overrides;
  Picture picture;
  std::function<void(cardsim::Card&)> input;
};

void xilinx_input(cardsim::Card& card, uint32_t input, uint32_t mode) {
  for (uint32_t n = 0; n < card.Config().xilinx_inputs.size(); ++n) card.Rings()->SetInput(n, false);
  ASSERT_TRUE(card.Rings()->SetMode(input, mode));
  card.Rings()->SetInput(input, true);
}

void a7_input(cardsim::Card& card) {
  for (uint32_t n = 0; n < card.A7()->Inputs().size(); n++) {
    card.A7()->SetInput(n, true);
    ASSERT_TRUE(card.A7()->SetMode(n, 14));
  }
}

const FalterRow kRows[] = {
    {"0x7080", {}, {1280, 720, 200000}, a7_input},
    {"0x7000", {}, {1280, 720, 200000}, a7_input},
    {"0x6000", {}, {1280, 720, 200000}, [](cardsim::Card& c) { xilinx_input(c, 0, 14); }},
    {"0x6100", {.video_source = 0x35, .audio_source = 0x20}, {1280, 720, 200000},
     [](cardsim::Card& c) { xilinx_input(c, 2, 14); }},
    {"0x5000", {}, {720, 576, 400000}, [](cardsim::Card& c) { c.BridgeRings()->SetNumber(0, 0); }},
    {"0x2000", {}, {720, 576, 400000}, [](cardsim::Card& c) { c.BridgeRings()->SetNumber(0, 0); }},
};

struct Falter {
  const char* name;
  std::function<void(cardsim::CardFaults&)> set;
  int64_t span;
};

const Falter kFalters[] = {
    {"hung 20 ms", [](cardsim::CardFaults& f) { f.hung = true; }, 20 * kMs},
    {"DMA never completing for 20 ms", [](cardsim::CardFaults& f) { f.dma_never_completes = true; }, 20 * kMs},
    {"write-back unanswered for 300 ms",
     [](cardsim::CardFaults& f) { f.write_back = cardsim::CardFaults::WriteBack::Never; }, 300 * kMs},
};

struct Frame {
  int64_t number, drops, taken;
};
struct Block {
  int64_t stamp, duration, taken;
  bool flagged, silent;
};

class CardFalter : public modelcapture::BridgeCaptureTest {
 protected:
  // The row's card started with its input locked, and a paused pin pair on it.
  void open(const FalterRow& row) {
    cardsim::Card& card = bridged_card(row.row, row.overrides);
    card_ = &card;
    ASSERT_NO_FATAL_FAILURE(row.input(card));
    device_ = add_and_start(card);
    ASSERT_NE(device_, nullptr);
    ASSERT_NO_FATAL_FAILURE(open_pair(row.picture));
  }
  void open_pair(const Picture& p) {
    frames_.clear();
    blocks_.clear();
    ksgraph::Filter& vf = open_filter(device_, "VUZI_VIDEO");
    ksgraph::Filter& af = open_filter(device_, "VUZI_AUDIO");
    video_ = &new_pin();
    audio_ = &new_pin();
    ASSERT_NO_FATAL_FAILURE(capturepins::open_paused_pair(vf, *video_, af, *audio_, p.width, p.height, p.period, 8, 16));
  }
  void run_pair() {
    ASSERT_EQ(video_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ(audio_->set_state(KSSTATE_RUN), STATUS_SUCCESS);
  }
  // Both pins run for `span`, the client taking what comes and queueing a buffer for each.
  void run_for(const Picture& p, int64_t span) {
    for (int64_t t = 0; t < span; t += kStep) {
      kernelsim::advance(kStep);
      for (ksgraph::Frame& f : video_->take_frames()) {
        ASSERT_NE(f.frame_info(), nullptr);
        if (f.header().DataUsed)
          frames_.push_back({number(f, p), f.frame_info()->DropCount, kernelsim::now()});
        ASSERT_EQ(video_->queue_frame(p.width * p.height * 2), STATUS_SUCCESS);
      }
      for (ksgraph::Frame& f : audio_->take_frames()) {
        const KSSTREAM_HEADER& h = f.header();
        const bool silent = std::all_of(f.data.begin(), f.data.end(), [](uint8_t v) { return v == 0; });
        if (h.DataUsed)
          blocks_.push_back({h.PresentationTime.Time, h.Duration, kernelsim::now(),
                             (h.OptionsFlags & KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY) != 0, silent});
        ASSERT_EQ(audio_->queue_frame(1920), STATUS_SUCCESS);
      }
    }
  }

  // Every frame a source frame after the one before; the pin's drop count grows by the numbers
  // missing between them. The first frame taken after `cleared` came within a second of it.
  void expect_frames_counted(int64_t cleared) const {
    ASSERT_FALSE(frames_.empty());
    int64_t missing = 0;
    for (size_t i = 0; i < frames_.size(); i++) {
      SCOPED_TRACE("frame " + std::to_string(i));
      ASSERT_GT(frames_[i].number, 0) << "a source frame, not the no-signal picture";
      if (i == 0) continue;
      const int64_t gap = frames_[i].number - frames_[i - 1].number;
      ASSERT_GT(gap, 0) << "never back nor repeated";
      missing += gap - 1;
      ASSERT_EQ(frames_[i].drops - frames_[0].drops, missing) << "the drop count is the numbers missing";
    }
    const auto after = std::find_if(frames_.begin(), frames_.end(), [&](const Frame& f) { return f.taken > cleared; });
    ASSERT_NE(after, frames_.end()) << "no frame after the card answered again";
    EXPECT_LE(after->taken - cleared, kSecond) << "the frames came again within a second";
  }
  // Every block the card's; a block stamped after a gap is flagged; the pin counts the stretches.
  // The first block taken after `cleared` came within a second of it.
  void expect_blocks_counted(int64_t cleared) const {
    ASSERT_FALSE(blocks_.empty());
    int64_t missing = 0;
    for (size_t i = 1; i < blocks_.size(); i++) {
      SCOPED_TRACE("block " + std::to_string(i));
      const Block& a = blocks_[i - 1];
      const Block& b = blocks_[i];
      ASSERT_FALSE(b.silent) << "the card's audio, not the pump's silence";
      const int64_t step = b.stamp - a.stamp;
      const bool gap = step > a.duration + 10000;
      ASSERT_EQ(b.flagged, gap) << "stamped " << step << " after the block before";
      ASSERT_GE(step, a.duration - 300) << "never back";
      if (gap) missing += step - a.duration;
    }
    const auto* pin = static_cast<const CAudioCapturePin*>(audio_->get()->Context);
    EXPECT_NEAR(pin->lost_time(), missing, 200 * (int64_t)pin->discontinuities() + 200) << "the pin counts it";
    const auto after = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.taken > cleared; });
    ASSERT_NE(after, blocks_.end()) << "no audio after the card answered again";
    EXPECT_LE(after->taken - cleared, kSecond) << "the audio came again within a second";
  }
  void stop_pair(int64_t bound) {
    for (ksgraph::Pin* pin : {audio_, video_}) {
      const int64_t t0 = kernelsim::now();
      ASSERT_EQ(pin->set_state(KSSTATE_STOP), STATUS_SUCCESS);
      EXPECT_LE(kernelsim::now() - t0, bound) << "a pin's stop";
    }
    pins_.clear();
    filters_.clear();
  }
  // The device goes, then the host drops the card's bridge chip, then the card goes.
  void remove_card() {
    close_and_remove(device_);
    if (card_->BridgeChip()) bridge_->Remove(card_->BridgeChip());
    cards_.pop_back();
  }
  static int64_t number(const ksgraph::Frame& f, const Picture& p) {
    return signalcheck::frame_number(signalcheck::yuy2(f.data.data(), p.width, p.height));
  }
  bool let_go() const { return card_access(device_)->is_card_gone(); }

  cardsim::Card* card_ = nullptr;
  PKSDEVICE device_ = nullptr;
  ksgraph::Pin* video_ = nullptr;
  ksgraph::Pin* audio_ = nullptr;
  std::vector<Frame> frames_;
  std::vector<Block> blocks_;
};

// The same at a scheduling delay of up to the parameter's milliseconds.
class DelayedCardFalter : public CardFalter, public ::testing::WithParamInterface<int64_t> {
 protected:
  void TearDown() override {
    kernelsim::set_jitter(0, 0);
    CardFalter::TearDown();
  }
};

// Each moment's fault on each A7, Xilinx and bridge row, with both pins running: the card is kept,
// what the moment cost is counted, and a new pin pair captures video and audio.
TEST_P(DelayedCardFalter, AMomentsFaultCostsTheFramesOfThatMomentCountedAndNotTheCard) {
  const int64_t delay = GetParam();
  for (const FalterRow& row : kRows) {
    for (const Falter& falter : kFalters) {
      SCOPED_TRACE(std::string(row.row) + " " + falter.name + " delay " + std::to_string(delay));
      kernelsim::set_jitter_ms(delay, 0x9610 + delay);
      const Picture& p = row.picture;
      ASSERT_NO_FATAL_FAILURE(open(row));
      ASSERT_NO_FATAL_FAILURE(run_pair());
      ASSERT_NO_FATAL_FAILURE(run_for(p, kSecond));
      ASSERT_FALSE(frames_.empty()) << "the capture runs before the fault";
      const cardsim::CardFaults sound = card_->Faults();
      cardsim::CardFaults faulty = sound;
      falter.set(faulty);
      card_->SetFaults(faulty);
      ASSERT_NO_FATAL_FAILURE(run_for(p, falter.span));
      card_->SetFaults(sound);
      const int64_t cleared = kernelsim::now();
      ASSERT_NO_FATAL_FAILURE(run_for(p, 2 * kSecond));
      EXPECT_FALSE(let_go()) << "the card answers again: it is kept";
      ASSERT_NO_FATAL_FAILURE(expect_frames_counted(cleared));
      ASSERT_NO_FATAL_FAILURE(expect_blocks_counted(cleared));
      const int64_t drops = frames_.back().drops - frames_.front().drops;
      ASSERT_NO_FATAL_FAILURE(stop_pair(4 * p.period + (5 + 8 * delay) * kMs));
      std::printf("  %s %s, delay %lld: %lld frames dropped\n", row.row, falter.name, (long long)delay,
                  (long long)drops);

      // A new pair on the same device captures the source's frames and the card's audio.
      ASSERT_NO_FATAL_FAILURE(open_pair(p));
      const int64_t started = kernelsim::now();
      ASSERT_NO_FATAL_FAILURE(run_pair());
      ASSERT_NO_FATAL_FAILURE(run_for(p, kSecond));
      EXPECT_GE(frames_.size(), 10u) << "the new video pin captures";
      EXPECT_GE(blocks_.size(), 50u) << "the new audio pin captures";
      ASSERT_NO_FATAL_FAILURE(expect_frames_counted(started));
      ASSERT_NO_FATAL_FAILURE(expect_blocks_counted(started));
      ASSERT_NO_FATAL_FAILURE(stop_pair(4 * p.period + (5 + 8 * delay) * kMs));
      const int64_t t0 = kernelsim::now();
      ASSERT_NO_FATAL_FAILURE(remove_card());
      EXPECT_LE(kernelsim::now() - t0, 3 * kSecond) << "the removal";
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, DelayedCardFalter, ::testing::Values(0, 5),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                           return "Delay" + std::to_string(info.param);
                         });

// Write-back reads unanswered for a second let the card go: the running pins' stops end within
// their bound, and the device refuses a new pin and the run of a pin opened before with
// STATUS_NO_SUCH_DEVICE, never a pin that runs and delivers nothing.
TEST_F(CardFalter, ACardSilentForASecondIsLetGoAndTheDeviceRefusesPinsAndRuns) {
  for (const char* name : {"0x6000", "0x5000"}) {
    SCOPED_TRACE(name);
    const FalterRow& row = *std::find_if(std::begin(kRows), std::end(kRows),
                                         [&](const FalterRow& r) { return std::string(r.row) == name; });
    const Picture& p = row.picture;
    ASSERT_NO_FATAL_FAILURE(open(row));
    ASSERT_NO_FATAL_FAILURE(run_pair());
    ASSERT_NO_FATAL_FAILURE(run_for(p, kSecond));
    ksgraph::Filter& vf = open_filter(device_, "VUZI_VIDEO");
    ksgraph::Pin& preview = new_pin();
    const std::vector<uint8_t> format = capturepins::video_format(vf, 1, p.width, p.height, FOURCC_YUY2, 16, p.period);
    ASSERT_EQ(preview.open(vf, 1, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
    ASSERT_EQ(preview.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    const cardsim::CardFaults sound = card_->Faults();
    cardsim::CardFaults faulty = sound;
    faulty.write_back = cardsim::CardFaults::WriteBack::Never;
    card_->SetFaults(faulty);
    ASSERT_NO_FATAL_FAILURE(run_for(p, kSecond));
    EXPECT_TRUE(let_go()) << "a card silent for a second is let go";
    card_->SetFaults(sound);
    EXPECT_EQ(preview.set_state(KSSTATE_RUN), STATUS_NO_SUCH_DEVICE) << "a pin opened before";
    ksgraph::Filter& af = open_filter(device_, "VUZI_AUDIO");
    ksgraph::Pin& audio = new_pin();
    const std::vector<uint8_t> afmt = capturepins::audio_format(af);
    EXPECT_EQ(audio.open(af, 0, afmt.data(), (ULONG)afmt.size()), STATUS_NO_SUCH_DEVICE) << "a new pin";
    ASSERT_NO_FATAL_FAILURE(stop_pair(2 * kSecond));
    ASSERT_NO_FATAL_FAILURE(remove_card());
  }
}

}  // namespace
