// The playback side through KS on the PlivexSDIII card model (0x7130), a studio board with an
// output: the playback filters exist only with the playback switch, their pins check formats, own
// the card's output one at a time and play what the graph queues, paced by their workers on the
// virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/render_device.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "Runtime/pool_tags.h"
#include "tests/support/open_output.h"
#include "tests/support/sim_card.h"

namespace {

constexpr LONGLONG kPeriod = 400000;  // 1080i50
constexpr uint32_t kMode1080i50 = 31;

std::vector<uint8_t> video_format(LONG width, LONG height, const GUID& subtype, DWORD compression, WORD bits,
                                  LONGLONG avg = kPeriod) {
  return ksgraph::video_format(width, height, subtype, compression, bits, avg);
}

std::set<std::string> factories(PKSDEVICE d) {
  std::set<std::string> names;
  for (const ksgraph::FactoryInfo& f : ksgraph::filter_factories(d)) names.insert(f.reference);
  return names;
}

// The switch decides which filters a card shows.
class RenderFiltersTest : public simcard::CardTest {};

TEST_F(RenderFiltersTest, ThePlaybackFiltersExistOnlyWithTheSwitch) {
  PKSDEVICE d = add_and_start(make_card("sdiii", {}, false));
  ASSERT_NE(d, nullptr);
  // With the switch the capture filters come four to a kind (one in the multi-channel build, whose
  // count follows the card's one capture channel); capture works on _C1.
  std::set<std::string> expected = {"VUZI_VIDEO", "VUZI_AUDIO"};
  if (get_channel_count() > 1) expected = {"VUZI_VIDEO_C1", "VUZI_AUDIO_C1"};
  else if (render_enabled())
    expected = {"VUZI_VIDEO_C1", "VUZI_VIDEO_C2", "VUZI_VIDEO_C3", "VUZI_VIDEO_C4",
                "VUZI_AUDIO_C1", "VUZI_AUDIO_C2", "VUZI_AUDIO_C3", "VUZI_AUDIO_C4"};
  if (render_enabled()) expected.insert({"VUZI2_AUDIO", "VUZI2_VIDEO"});
  EXPECT_EQ(factories(d), expected);
  EXPECT_EQ(get_device_context(d)->m_playback_device != nullptr, render_enabled());
}

class RenderTest : public simcard::StreamingTest {
 protected:
  void SetUp() override {
    if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
    simcard::StreamingTest::SetUp();
    cardsim::Card& card = make_card("sdiii", {}, false);
    card_ = &card;
    ASSERT_TRUE(card.A7()->SetMode(0, kMode1080i50));
    d_ = add_and_start(card);
    ASSERT_NE(d_, nullptr);
  }
  ksgraph::Pin& open_video(const std::vector<uint8_t>& format, NTSTATUS expect = STATUS_SUCCESS) {
    ksgraph::Filter& f = open_filter(d_, "VUZI2_VIDEO");
    ksgraph::Pin& pin = new_pin();
    EXPECT_EQ(pin.open(f, 0, format), expect);
    return pin;
  }
  static void run(ksgraph::Pin& pin) {
    ASSERT_EQ(pin.set_state(KSSTATE_ACQUIRE), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  }
  cardsim::Card* card_ = nullptr;
  PKSDEVICE d_ = nullptr;
};

// The formats the video pin takes, and the statuses of those it refuses.
TEST_F(RenderTest, VideoFormatTable) {
  struct Case {
    const char* name;
    std::vector<uint8_t> format;
    NTSTATUS status;
  };
  std::vector<Case> cases = {
      {"YUY2 1080", video_format(1920, 1080, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16), STATUS_SUCCESS},
      {"RGB32 1080", video_format(1920, 1080, MEDIASUBTYPE_RGB32, 0, 32), STATUS_SUCCESS},
      {"NV12", video_format(1920, 1080, GUID_NULL, PV_FOURCC("NV12"), 12), STATUS_NO_MATCH},
      {"top-down RGB32", video_format(1920, -1080, MEDIASUBTYPE_RGB32, 0, 32), STATUS_INVALID_PARAMETER},
      {"RGB32 past the conversion buffer", video_format(1920, 1808, MEDIASUBTYPE_RGB32, 0, 32),
       STATUS_INVALID_PARAMETER},
  };
  Case small{"image size too small", video_format(1920, 1080, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16), 0};
  reinterpret_cast<KS_DATAFORMAT_VIDEOINFOHEADER*>(small.format.data())->VideoInfoHeader.bmiHeader.biSizeImage -= 2;
  small.status = STATUS_INVALID_PARAMETER;
  cases.push_back(small);
  Case specifier{"not a VideoInfo format", video_format(1920, 1080, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16), 0};
  reinterpret_cast<KS_DATAFORMAT_VIDEOINFOHEADER*>(specifier.format.data())->DataFormat.Specifier = GUID_NULL;
  specifier.status = STATUS_NO_MATCH;
  cases.push_back(specifier);
  Case header{"bitmap header past the format", video_format(1920, 1080, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16), 0};
  reinterpret_cast<KS_DATAFORMAT_VIDEOINFOHEADER*>(header.format.data())->VideoInfoHeader.bmiHeader.biSize = 44;
  header.status = STATUS_INVALID_PARAMETER;
  cases.push_back(header);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ksgraph::Pin& pin = open_video(c.format, c.status == STATUS_SUCCESS ? STATUS_SUCCESS : c.status);
    pin.close();
  }
}

// One pin owns the card's output: a second video pin is refused at ACQUIRE; a running pin keeps
// its format.
TEST_F(RenderTest, ASecondVideoPinIsRefusedAndARunningPinKeepsItsFormat) {
  const std::vector<uint8_t> format = video_format(1920, 1080, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16);
  ksgraph::Pin& first = open_video(format);
  ASSERT_EQ(first.set_state(KSSTATE_ACQUIRE), STATUS_SUCCESS);
  ksgraph::Pin& second = open_video(format);
  EXPECT_EQ(second.set_state(KSSTATE_ACQUIRE), STATUS_SHARING_VIOLATION);
  ASSERT_EQ(first.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  ASSERT_EQ(first.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  EXPECT_EQ(first.set_format(format.data(), ULONG(format.size())), STATUS_INVALID_DEVICE_STATE);
  ASSERT_EQ(first.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  // Released at STOP: the other pin may take the output now.
  EXPECT_EQ(second.set_state(KSSTATE_ACQUIRE), STATUS_SUCCESS);
}

// Each playback filter takes one instance of its input pin: the KS layer refuses a second until the
// first is closed.
TEST_F(RenderTest, APlaybackFilterRefusesASecondInputPin) {
  struct Case {
    const char* filter;
    std::vector<uint8_t> format;
  };
  const Case cases[] = {
      {"VUZI2_AUDIO", ksgraph::pcm_format()},
      {"VUZI2_VIDEO", video_format(1920, 1080, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    ksgraph::Filter& f = open_filter(d_, c.filter);
    ksgraph::Pin& first = new_pin();
    ASSERT_EQ(first.open(f, 0, c.format), STATUS_SUCCESS);
    ksgraph::Pin& second = new_pin();
    EXPECT_NE(second.open(f, 0, c.format), STATUS_SUCCESS);
    first.close();
    EXPECT_EQ(new_pin().open(f, 0, c.format), STATUS_SUCCESS);
  }
}

// A video pin paused from RUN keeps the card's output: RUN again resumes its worker and the pass
// counts go on; after STOP a new run starts them afresh.
TEST_F(RenderTest, AVideoPinResumedFromPauseKeepsItsPassCounts) {
  ksgraph::Pin& pin = open_video(video_format(1920, 1080, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16));
  CVideoRenderDevice* device = get_device_context(d_)->m_playback_device->m_video;
  run(pin);
  kernelsim::advance(100000);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  const uint32_t first_run = device->m_passes;
  ASSERT_GT(first_run, 0u);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  kernelsim::advance(100000);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  EXPECT_GE(device->m_passes, first_run + first_run / 2) << "the counts went on";
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  run(pin);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  EXPECT_LT(device->m_passes, first_run) << "a run after STOP starts the counts afresh";
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
}

// The audio pin takes PCM 48 kHz stereo 16-bit only.
TEST_F(RenderTest, AudioFormatTable) {
  struct Case {
    const char* name;
    std::vector<uint8_t> format;
    NTSTATUS status;
  };
  const Case cases[] = {
      {"48 kHz stereo 16-bit", ksgraph::pcm_format(), STATUS_SUCCESS},
      {"mono", ksgraph::pcm_format(1), STATUS_NO_MATCH},
      {"44.1 kHz", ksgraph::pcm_format(2, 44100), STATUS_NO_MATCH},
      {"24-bit", ksgraph::pcm_format(2, 48000, 24), STATUS_NO_MATCH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ksgraph::Filter& f = open_filter(d_, "VUZI2_AUDIO");
    ksgraph::Pin& pin = new_pin();
    EXPECT_EQ(pin.open(f, 0, c.format), c.status);
    pin.close();
  }
}

// Video queued at its rate plays on the card's output: the frames within 0.2 s of the first are
// dropped, every later one is shown once, in order, one a frame period, at its written time.
TEST_F(RenderTest, QueuedVideoPlaysOnceInOrder) {
  card_->Rings()->KeepOutputBytes(16);
  ksgraph::Pin& pin = open_video(video_format(1920, 1080, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16));
  run(pin);
  constexpr uint32_t kFrames = 40;
  std::vector<uint8_t> frame(1920 * 1080 * 2);
  for (uint32_t i = 0; i < kFrames; i++) {
    std::memset(frame.data(), int(i + 1), 16);
    ASSERT_EQ(pin.queue_input(frame.data(), ULONG(frame.size()), LONGLONG(i) * kPeriod, kPeriod), STATUS_SUCCESS);
    kernelsim::advance(kPeriod);
  }
  kernelsim::advance(10 * kPeriod);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  EXPECT_EQ(pin.take_frames().size(), kFrames) << "every frame given back";
  kernelsim::advance(10 * kPeriod);
  CTolvaneAPI* t = tolvane(d_);
  const std::vector<cardsim::RingModel::OutputEntry> log =
      simcard::after_open(card_->Rings()->OutputLog(t->playback_hw_channel(), true), true);
  ASSERT_GE(log.size(), 30u);
  EXPECT_EQ(log.back().bytes.at(0), uint8_t(kFrames)) << "the stream's last frame plays too";
  const uint8_t first = log[0].bytes.at(0);
  EXPECT_GE(first, 5) << "the frames of the first 0.2 s are dropped";
  EXPECT_LE(first, 7);
  for (size_t i = 0; i < log.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].bytes.at(0), uint8_t(first + i));
    // The last frame is handed to the card when the stream stops, and shows then.
    if (i + 1 == log.size()) break;
    if (i) EXPECT_EQ(log[i].card_time - log[i - 1].card_time, kPeriod);
    EXPECT_LT(log[i].card_time - log[i].written_time, kPeriod);
  }
  EXPECT_EQ(t->video_stats.skip, 0u);
}

// The output stalled (its ring full): the video pin keeps refusing a frame until its grace has
// passed, a quarter of the format's frame period (30 ms without one), then drops the frame and
// gives it back.
struct GraceCase {
  const char* name;
  LONGLONG avg;
  LONGLONG grace;
};

class RenderGraceTest : public RenderTest, public ::testing::WithParamInterface<GraceCase> {};

TEST_P(RenderGraceTest, ARefusedFrameIsDroppedOnceTheGraceHasPassed) {
  ksgraph::Pin& pin = open_video(video_format(1920, 1080, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16, GetParam().avg));
  run(pin);
  std::vector<uint8_t> frame(1920 * 1080 * 2);
  for (uint32_t i = 0; i < 10; i++) {  // past the start window
    pin.queue_input(frame.data(), ULONG(frame.size()), LONGLONG(i) * kPeriod, kPeriod);
    kernelsim::advance(kPeriod);
  }
  ASSERT_TRUE(card_->SetFault("ring-stall", "", nullptr));
  for (uint32_t i = 10; i < 20; i++) {  // the ring fills; later frames are refused and dropped
    pin.queue_input(frame.data(), ULONG(frame.size()), LONGLONG(i) * kPeriod, kPeriod);
    kernelsim::advance(kPeriod);
  }
  pin.take_frames();
  CTolvaneAPI* t = tolvane(d_);
  const uint32_t dropped = t->video_stats.dropped;
  ASSERT_GT(dropped, 0u) << "the ring is full";
  pin.queue_input(frame.data(), ULONG(frame.size()), 20 * kPeriod, kPeriod);
  kernelsim::advance(GetParam().grace - 10000);
  EXPECT_EQ(t->video_stats.dropped, dropped) << "refused for less than the grace: kept";
  EXPECT_TRUE(pin.take_frames().empty());
  kernelsim::advance(30000);
  EXPECT_EQ(t->video_stats.dropped, dropped + 1);
  EXPECT_EQ(pin.take_frames().size(), 1u) << "the dropped frame given back";
}

INSTANTIATE_TEST_SUITE_P(Formats, RenderGraceTest,
                         ::testing::Values(GraceCase{"p25", 400000, 100000}, GraceCase{"noperiod", 0, 300000}),
                         [](const ::testing::TestParamInfo<GraceCase>& info) { return std::string(info.param.name); });

// Audio frames of 10 ms gather into 40-ms blocks and play as one continuous stream.
TEST_F(RenderTest, QueuedAudioPlaysContinuously) {
  ksgraph::Filter& f = open_filter(d_, "VUZI2_AUDIO");
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, ksgraph::pcm_format()), STATUS_SUCCESS);
  run(pin);
  constexpr uint32_t kFrames = 200;  // 2 s
  int16_t sample = 0;
  for (uint32_t i = 0; i < kFrames; i++) {
    std::vector<int16_t> pcm(960);
    for (uint32_t s = 0; s < 480; s++, sample++) {
      pcm[2 * s] = sample;
      pcm[2 * s + 1] = int16_t(-sample);
    }
    ASSERT_EQ(pin.queue_input(pcm.data(), 1920, LONGLONG(i) * 100000, 100000), STATUS_SUCCESS);
    kernelsim::advance(100000);
  }
  kernelsim::advance(10 * kPeriod);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  kernelsim::advance(10 * kPeriod);
  CTolvaneAPI* t = tolvane(d_);
  const std::vector<cardsim::RingModel::OutputEntry> log =
      simcard::after_open(card_->Rings()->OutputLog(t->playback_hw_channel(), false), false);
  ASSERT_GE(log.size(), 30u);
  int16_t expected = int16_t(log[0].bytes[0] << 8 | log[0].bytes[1]);
  EXPECT_GE(expected, 9600) << "the frames of the first 0.2 s are dropped";
  for (size_t i = 0; i < log.size(); i++) {
    SCOPED_TRACE(i);
    if (i) EXPECT_EQ(log[i].written_time - log[i - 1].written_time, kPeriod);
    for (uint32_t s = 0; s < 1920; s++, expected++) {
      ASSERT_EQ(int16_t(log[i].bytes[16 * s] << 8 | log[i].bytes[16 * s + 1]), expected) << s;
      ASSERT_EQ(int16_t(log[i].bytes[16 * s + 4] << 8 | log[i].bytes[16 * s + 5]), int16_t(-expected)) << s;
    }
  }
  // How many of the first frames fall in the start window depends on when the worker first saw
  // one, so a partial block may stay behind; every whole block plays, the last one included.
  const int unplayed = uint16_t(sample - expected);
  EXPECT_LT(unplayed, 1920) << "the stream's last whole block plays too";
  EXPECT_EQ(t->audio_stats.target_discontinuities, 0u);
}

// An audio pin paused from RUN stops its worker; RUN again starts it with its pass count afresh.
TEST_F(RenderTest, APausedAudioPinDoesNoWork) {
  ksgraph::Filter& f = open_filter(d_, "VUZI2_AUDIO");
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, ksgraph::pcm_format()), STATUS_SUCCESS);
  auto* audio = static_cast<CAudioRenderPin*>(pin.get()->Context);
  run(pin);
  kernelsim::advance(100000);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  const uint32_t at_pause = audio->m_passes;
  ASSERT_GT(at_pause, 0u);
  kernelsim::advance(100000);
  EXPECT_EQ(audio->m_passes, at_pause) << "no pass while paused";
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  kernelsim::advance(50000);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  EXPECT_LT(audio->m_passes, at_pause) << "the count starts afresh";
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
}

// The audio pin's grace for a refused block. The card access layer refuses at once only while it
// has no resampling buffer (allocated with the first block; here its pool allocations fail once a
// pass); a block refused for at most 40 ms is kept and plays, one refused for longer is dropped and
// lost, and the next refusal starts a new grace time. Every later block plays in order. The drops
// stay counted over the whole playback, past the worker's 10-s report that clears its statistics.
struct AudioGraceCase {
  const char* name;
  int refused_passes;  // one pass a millisecond
  uint32_t dropped;
  uint32_t frames = 100;  // 10-ms frames played
};

class AudioGraceTest : public RenderTest, public ::testing::WithParamInterface<AudioGraceCase> {};

TEST_P(AudioGraceTest, ARefusedBlockIsKeptForFortyMilliseconds) {
  ksgraph::Filter& f = open_filter(d_, "VUZI2_AUDIO");
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, ksgraph::pcm_format()), STATUS_SUCCESS);
  run(pin);
  // A first frame opens the start window; the stream proper follows once it has passed.
  std::vector<int16_t> pcm(960);
  ASSERT_EQ(pin.queue_input(pcm.data(), 1920, 0, 100000), STATUS_SUCCESS);
  kernelsim::advance(CAudioRenderPin::kStartWindow + 100000);
  CTolvaneAPI* t = tolvane(d_);
  ASSERT_EQ(t->playback_totals(false).dropped, 0u);
  kernelsim::fail_allocations(kTagVideoFormat, GetParam().refused_passes);
  constexpr LONGLONG kStart = 3000000;
  int16_t sample = 0;
  for (uint32_t i = 0; i < GetParam().frames; i++) {  // 10-ms frames, at their rate
    for (uint32_t s = 0; s < 480; s++, sample++) {
      pcm[2 * s] = sample;
      pcm[2 * s + 1] = int16_t(-sample);
    }
    ASSERT_EQ(pin.queue_input(pcm.data(), 1920, kStart + LONGLONG(i) * 100000, 100000), STATUS_SUCCESS);
    kernelsim::advance(100000);
  }
  kernelsim::advance(10 * kPeriod);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  EXPECT_EQ(t->playback_totals(false).dropped, GetParam().dropped);
  // The dropped blocks are the first ones; from the next on the stream plays without a gap.
  const std::vector<cardsim::RingModel::OutputEntry> log =
      simcard::after_open(card_->Rings()->OutputLog(t->playback_hw_channel(), false), false);
  ASSERT_GE(log.size(), 20u);
  int16_t expected = int16_t(GetParam().dropped * 1920);
  for (size_t i = 0; i < log.size(); i++) {
    SCOPED_TRACE(i);
    for (uint32_t s = 0; s < 1920; s++, expected++)
      ASSERT_EQ(int16_t(log[i].bytes[16 * s] << 8 | log[i].bytes[16 * s + 1]), expected) << s;
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, AudioGraceTest,
                         ::testing::Values(AudioGraceCase{"for30ms", 30, 0}, AudioGraceCase{"for50ms", 50, 1},
                                           AudioGraceCase{"for100ms", 100, 2},
                                           AudioGraceCase{"for100msInAnElevenSecondStream", 100, 2, 1100}),
                         [](const ::testing::TestParamInfo<AudioGraceCase>& info) {
                           return std::string(info.param.name);
                         });

// Audio the pin holds when it pauses or stops: a burst queued at once is taken in faster than the
// card plays it, so blocks wait in the pin, in the card access object and in the graph's queue
// (also while the card access object refuses blocks: it has no resampling buffer while its pool
// allocations fail). Every whole block handed over plays (the given samples, in order) or is
// counted late or dropped where the application reads it, on either generation's ring.
struct HeldAudioCase {
  const char* name;
  const char* key;
  LONGLONG before_stop;  // after the burst
  bool pause_and_resume;  // PAUSE and RUN again before the stop
  int refused_passes = 0;  // one pass a millisecond
};

class HeldAudioTest : public simcard::StreamingTest, public ::testing::WithParamInterface<HeldAudioCase> {};

TEST_P(HeldAudioTest, EveryHandedBlockPlaysOrIsCounted) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  cardsim::Card& card = make_card(GetParam().key, {}, false);
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(open_filter(d, "VUZI2_AUDIO"), 0, ksgraph::pcm_format()), STATUS_SUCCESS);
  for (KSSTATE s : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) ASSERT_EQ(pin.set_state(s), STATUS_SUCCESS);
  const auto* audio = static_cast<const CAudioRenderPin*>(pin.get()->Context);
  // A first frame opens the start window; the burst follows once it has passed.
  std::vector<int16_t> pcm(960);
  ASSERT_EQ(pin.queue_input(pcm.data(), 1920, 0, 100000), STATUS_SUCCESS);
  kernelsim::advance(CAudioRenderPin::kStartWindow + 100000);
  const uint32_t ejected_before = audio->m_dropped;
  kernelsim::fail_allocations(kTagVideoFormat, GetParam().refused_passes);
  constexpr uint32_t kFrames = 120;  // 10-ms frames: 30 blocks, more than one intake, fewer than the 16-bit wrap
  constexpr LONGLONG kStart = 3000000;
  uint16_t sample = 0;
  for (uint32_t i = 0; i < kFrames; i++) {
    for (uint32_t s = 0; s < 480; s++, sample++) {
      pcm[2 * s] = int16_t(sample);
      pcm[2 * s + 1] = int16_t(~sample);
    }
    ASSERT_EQ(pin.queue_input(pcm.data(), 1920, kStart + LONGLONG(i) * 100000, 100000), STATUS_SUCCESS);
  }
  kernelsim::advance(GetParam().before_stop);
  if (GetParam().pause_and_resume) {
    ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    kernelsim::advance(kPeriod);
  }
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  kernelsim::advance(25 * kPeriod);  // what reached the card plays out
  // The frames the start windows ejected were never handed over as blocks.
  const uint32_t handed = (kFrames - (audio->m_dropped - ejected_before)) / 4;
  CTolvaneAPI* t = tolvane(d);
  const CTolvaneAPI::PlaybackStats a = t->playback_totals(false);
  const std::vector<cardsim::RingModel::OutputEntry> log =
      simcard::after_open(card.Rings()->OutputLog(t->playback_hw_channel(), false), false);
  EXPECT_EQ(log.size() + a.late + a.dropped, handed)
      << log.size() << " played, " << a.late << " late, " << a.dropped << " dropped of " << handed << " handed over";
  // Each block played is a later block of those given, whole.
  uint32_t next = 0;
  for (size_t i = 0; i < log.size(); i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(log[i].bytes.size(), 30720u);
    const uint16_t first = uint16_t(log[i].bytes[0] << 8 | log[i].bytes[1]);
    ASSERT_EQ(first % 1920, 0u) << first;
    ASSERT_GE(first / 1920u, next) << "in order, once";
    next = first / 1920u + 1;
    for (uint32_t s = 0; s < 1920; s++) {
      ASSERT_EQ(uint16_t(log[i].bytes[16 * s] << 8 | log[i].bytes[16 * s + 1]), uint16_t(first + s)) << s;
      ASSERT_EQ(uint16_t(log[i].bytes[16 * s + 4] << 8 | log[i].bytes[16 * s + 5]), uint16_t(~(first + s))) << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cards, HeldAudioTest,
    ::testing::Values(HeldAudioCase{"px6000_stoppedBehind", "px6000", 1000000, false},
                      HeldAudioCase{"px6000_pausedBehind", "px6000", 1000000, true},
                      HeldAudioCase{"px6000_stoppedOncePlayed", "px6000", 40000000, false},
                      HeldAudioCase{"px6000_stoppedWhileRefused", "px6000", 1000000, false, 1000},
                      HeldAudioCase{"px6200_stoppedBehind", "px6200", 1000000, false},
                      HeldAudioCase{"sdiii_stoppedBehind", "sdiii", 1000000, false},
                      HeldAudioCase{"sdiii_pausedBehind", "sdiii", 1000000, true}),
    [](const ::testing::TestParamInfo<HeldAudioCase>& info) { return std::string(info.param.name); });

// Video the pin has not handed over when it stops: a burst queued at once waits in the graph's
// queue behind the card's output (as frames do behind a playback start that waits for the card).
// Every frame handed to the pin shows once, in order, or is counted in the pin's drop count, the
// frames still queued at the stop as well, on either generation's output.
struct HeldVideoCase {
  const char* name;
  const char* key;
  LONGLONG before_stop;  // after the burst
};

class HeldVideoTest : public simcard::StreamingTest, public ::testing::WithParamInterface<HeldVideoCase> {};

TEST_P(HeldVideoTest, EveryQueuedFrameShowsOrIsCounted) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  cardsim::Card& card = make_card(GetParam().key, {}, false);
  card.Rings()->KeepOutputBytes(16);
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(open_filter(d, "VUZI2_VIDEO"), 0, video_format(1920, 1080, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16)),
            STATUS_SUCCESS);
  for (KSSTATE s : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) ASSERT_EQ(pin.set_state(s), STATUS_SUCCESS);
  // A first frame opens the start window; the burst follows once it has passed.
  constexpr uint32_t kFrames = 41;  // the first and the burst, numbered from 1
  std::vector<uint8_t> frame(1920 * 1080 * 2);
  std::memset(frame.data(), 1, 16);
  ASSERT_EQ(pin.queue_input(frame.data(), ULONG(frame.size()), 0, kPeriod), STATUS_SUCCESS);
  kernelsim::advance(CVideoRenderPin::kStartWindow + kPeriod);
  for (uint32_t i = 1; i < kFrames; i++) {
    std::memset(frame.data(), int(i + 1), 16);
    ASSERT_EQ(pin.queue_input(frame.data(), ULONG(frame.size()), LONGLONG(i) * kPeriod, kPeriod), STATUS_SUCCESS);
  }
  kernelsim::advance(GetParam().before_stop);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  kernelsim::advance(10 * kPeriod);  // the last frame handed over shows
  EXPECT_EQ(pin.take_frames().size(), kFrames) << "every frame given back";
  CTolvaneAPI* t = tolvane(d);
  const auto* video = static_cast<const CVideoRenderPin*>(pin.get()->Context);
  const std::vector<cardsim::RingModel::OutputEntry> log =
      simcard::after_open(card.Rings()->OutputLog(t->playback_hw_channel(), true), true);
  EXPECT_EQ(log.size(), t->video_stats.out) << "each handed frame shown once";
  for (size_t i = 0; i < log.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_GE(log[i].bytes.at(0), 2) << "the first frame fell in the start window";
    EXPECT_LE(log[i].bytes.at(0), kFrames);
    if (i) EXPECT_LT(log[i - 1].bytes.at(0), log[i].bytes.at(0)) << "in order, once";
  }
  EXPECT_EQ(log.size() + video->m_dropped, kFrames)
      << log.size() << " shown, " << video->m_dropped << " dropped of " << kFrames;
  EXPECT_LE(t->video_stats.dropped, video->m_dropped);
}

INSTANTIATE_TEST_SUITE_P(Cards, HeldVideoTest,
                         ::testing::Values(HeldVideoCase{"px6200_stoppedBehind", "px6200", 2 * kPeriod},
                                           HeldVideoCase{"px6000_stoppedBehind", "px6000", 2 * kPeriod},
                                           HeldVideoCase{"sdiii_stoppedBehind", "sdiii", 2 * kPeriod},
                                           HeldVideoCase{"sdiii_stoppedOncePlayed", "sdiii", 60 * kPeriod}),
                         [](const ::testing::TestParamInfo<HeldVideoCase>& info) { return std::string(info.param.name); });

// The card removed while both pins play: the workers are awaited, nothing is left behind.
TEST_F(RenderTest, RemovalWhilePlaying) {
  ksgraph::Pin& video = open_video(video_format(1920, 1080, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16));
  run(video);
  ksgraph::Filter& f = open_filter(d_, "VUZI2_AUDIO");
  ksgraph::Pin& audio = new_pin();
  ASSERT_EQ(audio.open(f, 0, ksgraph::pcm_format()), STATUS_SUCCESS);
  run(audio);
  std::vector<uint8_t> frame(1920 * 1080 * 2);
  std::vector<uint8_t> pcm(1920);
  for (uint32_t i = 0; i < 20; i++) {
    video.queue_input(frame.data(), ULONG(frame.size()), LONGLONG(i) * kPeriod, kPeriod);
    for (uint32_t k = 0; k < 4; k++) audio.queue_input(pcm.data(), 1920, LONGLONG(i) * kPeriod + k * 100000, 100000);
    kernelsim::advance(kPeriod);
  }
  pins_.clear();
  filters_.clear();
  remove(d_);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
  EXPECT_TRUE(kernelsim::wait_system_threads_idle_exit(10000000));
}

}  // namespace

namespace {

// Playback with late threads, DPCs, timers and card events (seeded scheduling delay): video and
// audio queued in real time for 120 frames; each frame handed to the card is shown once, in order,
// and every other frame is counted as dropped; the audio pin keeps up though its passes start late. The Px6300's audio output is never switched
// on: its full audio ring must not keep the video writer waiting.
struct JitterCase {
  const char* name;
  const char* key;
  int64_t jitter_ms;
  uint64_t seed;
  uint32_t least_handed;  // of the 120 frames
  bool audio_output;      // the card's audio output is switched on
};

class RenderUnderJitterTest : public simcard::StreamingTest, public ::testing::WithParamInterface<JitterCase> {};

TEST_P(RenderUnderJitterTest, EveryHandedFrameShowsOnceInOrderAndTheRestAreCounted) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  cardsim::Card& card = make_card(GetParam().key, {}, false);
  card.Rings()->KeepOutputBytes(16);
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  ksgraph::Pin& video = new_pin();
  ksgraph::Pin& audio = new_pin();
  ASSERT_EQ(video.open(open_filter(d, "VUZI2_VIDEO"), 0, video_format(1920, 1080, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16)),
            STATUS_SUCCESS);
  ASSERT_EQ(audio.open(open_filter(d, "VUZI2_AUDIO"), 0, ksgraph::pcm_format()), STATUS_SUCCESS);
  kernelsim::set_jitter_ms(GetParam().jitter_ms, GetParam().seed);
  for (KSSTATE s : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) {
    ASSERT_EQ(video.set_state(s), STATUS_SUCCESS);
    ASSERT_EQ(audio.set_state(s), STATUS_SUCCESS);
  }
  constexpr uint32_t kFrames = 120;
  std::vector<uint8_t> frame(1920 * 1080 * 2);
  std::vector<uint8_t> block(1920);
  for (uint32_t i = 0; i < kFrames; i++) {
    std::memset(frame.data(), int(i + 1), 16);
    ASSERT_EQ(video.queue_input(frame.data(), ULONG(frame.size()), LONGLONG(i) * kPeriod, kPeriod), STATUS_SUCCESS);
    for (uint32_t k = 0; k < 4; k++)
      ASSERT_EQ(audio.queue_input(block.data(), ULONG(block.size()), LONGLONG(i) * kPeriod + k * 100000, 100000),
                STATUS_SUCCESS);
    kernelsim::advance(kPeriod);
  }
  kernelsim::advance(10 * kPeriod);
  ASSERT_EQ(video.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  ASSERT_EQ(audio.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  kernelsim::set_jitter(0, 0);
  EXPECT_EQ(video.take_frames().size(), kFrames) << "every frame given back";
  CTolvaneAPI* t = tolvane(d);
  const auto* pin = static_cast<const CVideoRenderPin*>(video.get()->Context);
  const std::vector<cardsim::RingModel::OutputEntry> log =
      simcard::after_open(card.Rings()->OutputLog(t->playback_hw_channel(), true), true);
  EXPECT_EQ(log.size(), t->video_stats.out) << "each handed frame shown once";
  for (size_t i = 1; i < log.size(); i++) EXPECT_LT(log[i - 1].bytes.at(0), log[i].bytes.at(0)) << i;
  // The pin's drops: the start window's, and the missed frames, which the card access object counts.
  EXPECT_EQ(t->video_stats.out + pin->m_dropped, kFrames) << t->video_stats.out << " handed, " << pin->m_dropped
                                                          << " dropped, " << t->video_stats.dropped << " missed";
  EXPECT_LE(t->video_stats.dropped, pin->m_dropped);
  EXPECT_GE(t->video_stats.out, GetParam().least_handed);
  // Audio: the blocks handed over or counted late or dropped, with the start window's frames the
  // pin ejected; the blocks still queued at the stop are few (a pin that took in or handed over
  // one 10-ms frame or 40-ms block a pass fell behind by more than half).
  if (!GetParam().audio_output) return;
  const auto* apin = static_cast<const CAudioRenderPin*>(audio.get()->Context);
  const CTolvaneAPI::PlaybackStats& a = t->audio_stats;
  EXPECT_GE(a.out + a.late + a.dropped + (apin->m_dropped + 3) / 4, kFrames * 3 / 4)
      << a.out << " handed, " << a.late << " late, " << a.dropped << " dropped, " << apin->m_dropped
      << " frames ejected at the start";
}

INSTANTIATE_TEST_SUITE_P(Cards, RenderUnderJitterTest,
                         ::testing::Values(JitterCase{"px6300_2ms", "px6300", 2, 72, 100, false},
                                           JitterCase{"px6300_20ms", "px6300", 20, 72, 20, false},
                                           JitterCase{"px6000_20ms", "px6000", 20, 73, 20, true},
                                           JitterCase{"sdiii_20ms", "sdiii", 20, 74, 100, true}),
                         [](const ::testing::TestParamInfo<JitterCase>& info) { return std::string(info.param.name); });

}  // namespace
