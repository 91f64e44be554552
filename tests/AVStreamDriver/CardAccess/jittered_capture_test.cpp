// Capture through the driver on every card family with the kernel stand-in's seeded scheduling
// delay on (every thread wake, DPC, timer and hardware event up to 20 ms late): 120 frames of a
// locked input on each channel, in order, a frame period apart where none is missing, the missing
// ones counted by the stamps and by the pin's drop count, never the no-signal picture; the frames
// the card took after the run began and before the first one delivered are counted too (one it took
// while the pin's state changed may fall on either side of the run's start).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/config.h"
#include "AVStreamDriver/Ks/render_device.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "tests/AVStreamDriver/CardAccess/model_capture_fixture.h"

namespace {

using modelcapture::kSecond;
using modelcapture::Picture;

constexpr int64_t kJitterMs = 20;
constexpr uint64_t kSeed = 72;
constexpr size_t kFrames = 120;
constexpr int kQueued = 6;  // frame buffers kept queued on each pin

// One channel's capture: its frames' numbers and stamps, taken as they come.
struct Stream {
  ksgraph::Pin* pin;
  Picture picture;
  cardsim::RingModel* rings;  // the card's rings, this stream's channel's
  uint32_t channel;
  int64_t taken_before_run, taken_in_change;  // the frames the card's ring took before the run, and as it began
  struct Seen {
    int64_t number, stamp, drops;  // drops: the pin's count the frame carries
    int64_t duration;
  };
  std::vector<Seen> seen;
};

struct Row {
  const char* name;
  const char* row;
  cardsim::CardOverrides overrides;
  bool model;                                 // the card's own model class (else the driver's default)
  std::vector<Picture> channels;              // every capture channel's picture
  std::function<void(cardsim::Card&)> input;  // locks the inputs on the card
  bool multi_channel = false;                 // runs in the multi-channel build only
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// A test name from a row's name: its letters and digits.
std::string row_name(const char* name) {
  std::string out;
  for (const char* c = name; *c; c++)
    if (std::isalnum(static_cast<unsigned char>(*c))) out += *c;
  return out;
}

void xilinx_input(cardsim::Card& card, uint32_t input, uint32_t mode) {
  for (uint32_t n = 0; n < card.Config().xilinx_inputs.size(); ++n) card.Rings()->SetInput(n, false);
  ASSERT_TRUE(card.Rings()->SetMode(input, mode));
  card.Rings()->SetInput(input, true);
}

class JitteredTest : public modelcapture::BridgeCaptureTest {
 protected:
  void TearDown() override {
    kernelsim::set_jitter(0, 0);
    modelcapture::BridgeCaptureTest::TearDown();
  }

  // Runs every stream's pin until each has `count` frames, keeping kQueued buffers queued; the
  // whole run is bounded on the virtual clock.
  static void run(std::vector<Stream>& streams, size_t count) {
    int64_t longest = 0;
    for (const Stream& s : streams) longest = std::max(longest, s.picture.period);
    const int64_t bound = kernelsim::now() + int64_t(count) * longest * 3 + 10 * kSecond;
    for (Stream& s : streams)
      for (int i = 0; i < kQueued; i++)
        ASSERT_EQ(s.pin->queue_frame(s.picture.width * s.picture.height * 2), STATUS_SUCCESS);
    for (Stream& s : streams) {
      s.taken_before_run = s.rings->Taken(s.channel, true);
      ASSERT_EQ(s.pin->set_state(KSSTATE_RUN), STATUS_SUCCESS);
      // A ring the driver starts for the run takes its frames for the run.
      s.taken_in_change = s.taken_before_run ? s.rings->Taken(s.channel, true) - s.taken_before_run : 0;
    }
    for (;;) {
      bool all = true;
      for (size_t c = 0; c < streams.size(); c++) {
        Stream& s = streams[c];
        if (s.seen.size() >= count) continue;
        all = false;
        ASSERT_LT(kernelsim::now(), bound) << "channel " << c << ": " << s.seen.size() << " of " << count
                                           << " frames came before the bound";
        s.pin->wait_frames(1, s.picture.period);
        for (const ksgraph::Frame& f : s.pin->take_frames()) {
          if (s.seen.size() < count)
            s.seen.push_back({signalcheck::frame_number(signalcheck::yuy2(f.data.data(), s.picture.width,
                                                                          s.picture.height)),
                              f.header().PresentationTime.Time, f.frame_info() ? f.frame_info()->DropCount : -1,
                              f.header().Duration});
          ASSERT_EQ(s.pin->queue_frame(s.picture.width * s.picture.height * 2), STATUS_SUCCESS);
        }
      }
      if (all) break;
    }
    for (Stream& s : streams) ASSERT_EQ(s.pin->set_state(KSSTATE_STOP), STATUS_SUCCESS);
  }

  // Card frames only, numbers and stamps strictly increasing, each step a period per number: the
  // frames missing from the numbers are the ones the stamps count.
  static void expect_locked_capture(const Stream& s) {
    int64_t missing_numbers = 0, missing_periods = 0;
    for (size_t i = 0; i < s.seen.size(); i++) {
      SCOPED_TRACE("frame " + std::to_string(i));
      ASSERT_GT(s.seen[i].number, 0) << "the no-signal picture while the input is locked";
      EXPECT_EQ(s.seen[i].duration, s.picture.period) << "the card's frame period";
      if (i == 0) continue;
      const Stream::Seen& a = s.seen[i - 1];
      const Stream::Seen& b = s.seen[i];
      ASSERT_GT(b.number, a.number) << "frame numbers go back";
      ASSERT_GT(b.stamp, a.stamp) << "stamps go back";
      const int64_t periods = (b.stamp - a.stamp + s.picture.period / 2) / s.picture.period;
      missing_numbers += b.number - a.number - 1;
      missing_periods += periods - 1;
      const bool on_grid = std::llabs(b.stamp - a.stamp - periods * s.picture.period) <= 100 * periods &&
                           periods == b.number - a.number;
      if (on_grid) continue;
      ADD_FAILURE() << "frame " << b.number << " after " << a.number << " stamped " << (b.stamp - a.stamp)
                    << " later";
      return;
    }
    EXPECT_EQ(missing_periods, missing_numbers) << "drops counted by the stamps";
    // Each frame carries the pin's count of the card frames missing before it.
    for (size_t i = 1; i < s.seen.size(); i++)
      ASSERT_GE(s.seen[i].drops, s.seen[i - 1].drops) << "frame " << i << ": the pin's drop count goes back";
    EXPECT_EQ(s.seen.back().drops - s.seen.front().drops, missing_numbers) << "drops counted by the pin";
    // The first frame is the first the card took in the run (its ring may have run before it), or
    // those before it are counted.
    const int64_t first_in_run = s.seen.front().number - s.seen.front().drops;
    EXPECT_GE(first_in_run, s.taken_before_run + 1) << "drops before the first frame";
    EXPECT_LE(first_in_run, s.taken_before_run + s.taken_in_change + 1) << "drops before the first frame";
    std::printf("  %zu frames, %lld missing, first %lld after %lld counted before it, %lld taken before the run\n",
                s.seen.size(), (long long)missing_numbers, (long long)s.seen.front().number,
                (long long)s.seen.front().drops, (long long)s.taken_before_run);
  }
};

class JitteredCapture : public JitteredTest, public ::testing::WithParamInterface<Row> {};

constexpr Picture k1080i50{1920, 1080, 400000}, k1080p60{1920, 1080, 166667}, k1080p50{1920, 1080, 200000},
    k720p50{1280, 720, 200000}, kPal{720, 576, 400000};
const Row kRows[] = {
    {"Grabix HDMI 1080i50",
     "grabix",
     {},
     false,
     {k1080i50},
     [](cardsim::Card& c) { c.A7()->SetInput(0, true); }},
    {"Px6000 SDI 720p50",
     "px6000",
     {},
     true,
     {k720p50},
     [](cardsim::Card& c) { xilinx_input(c, 0, 14); }},
    {"Px6100 HDMI 720p50",
     "px6100",
     {.video_source = 0x35, .audio_source = 0x20},
     true,
     {k720p50},
     [](cardsim::Card& c) { xilinx_input(c, 2, 14); }},
    // 1080p50 and 1080p60: the older cards' frame flag gives the mode twice the card's frame period.
    {"Px6000 SDI 1080p60",
     "px6000",
     {},
     true,
     {k1080p60},
     [](cardsim::Card& c) { xilinx_input(c, 0, 44); }},
    {"Px6000 SDI 1080p50",
     "px6000",
     {},
     true,
     {k1080p50},
     [](cardsim::Card& c) { xilinx_input(c, 0, 42); }},
    {"Px6100 HDMI 1080p60",
     "px6100",
     {.video_source = 0x35, .audio_source = 0x20},
     true,
     {k1080p60},
     [](cardsim::Card& c) { xilinx_input(c, 2, 44); }},
    {"Px6400 SDI 1080p50",
     "px6400",
     {},
     true,
     {k1080p50},
     [](cardsim::Card& c) { xilinx_input(c, 0, 42); }},
    {"Px5000 composite PAL",
     "px5000",
     {},
     true,
     {kPal},
     [](cardsim::Card& c) { c.BridgeRings()->SetNumber(0, 0); }},
    {"Grabix HDMI quad, every channel",
     "hdmiquad",
     {},
     false,
     {k1080p60, {1920, 1080, 200000}, {1280, 720, 166667}, {1280, 720, 200000}},
     [](cardsim::Card& c) {
       for (uint32_t n = 0; n < c.A7()->Inputs().size(); n++) c.A7()->SetInput(n, true);
     },
     true},
};

TEST_P(JitteredCapture, KeepsItsFramesInOrderUnderSchedulingDelay) {
  const Row& row = GetParam();
  if (row.multi_channel && get_channel_count() == 1) GTEST_SKIP() << "the multi-channel build is off";
  cardsim::Card& card = bridged_card(row.row, row.overrides, row.model);
  ASSERT_NO_FATAL_FAILURE(row.input(card));
  kernelsim::set_jitter_ms(kJitterMs, kSeed);
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  std::vector<Stream> streams;
  for (uint32_t c = 0; c < row.channels.size(); c++) {
    const Picture& p = row.channels[c];
    ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO", c);
    const std::vector<uint8_t> format = capturepins::video_format(f, 0, p.width, p.height, FOURCC_YUY2, 16, p.period);
    ksgraph::Pin& pin = new_pin();
    ASSERT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
    pin.use_clock(true);
    ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
    cardsim::RingModel* rings = card.BridgeRings() ? card.BridgeRings() : card.Rings();
    ASSERT_NE(rings, nullptr);
    streams.push_back({&pin, p, rings, c, 0, 0, {}});
  }
  ASSERT_NO_FATAL_FAILURE(run(streams, kFrames));
  for (size_t c = 0; c < streams.size(); c++) {
    SCOPED_TRACE("channel " + std::to_string(c));
    expect_locked_capture(streams[c]);
  }
  kernelsim::set_jitter(0, 0);
  close_and_remove(d);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, JitteredCapture, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return row_name(info.param.name); });

// A pin slower than its input, with and without the delay: one frame a due period on a grid a
// pin's interval apart from the first frame, the steps between the frames' numbers whole due
// periods of input frames, a due period with no frame counted as dropped by the stamps and the pin,
// and the stamps' span the frames and drops times the pin's interval.
struct DecimatedRow {
  const char* name;
  const char* row;
  cardsim::CardOverrides overrides;
  Picture input;      // the input's size and frame period
  int64_t interval;   // the pin's
  std::function<void(cardsim::Card&)> lock;
};

void PrintTo(const DecimatedRow& row, std::ostream* os) { *os << row.name; }

void a7_input(cardsim::Card& card, uint32_t mode) {
  ASSERT_TRUE(card.A7()->SetMode(0, mode));
  card.A7()->SetInput(0, true);
}

const DecimatedRow kDecimatedRows[] = {
    {"Px6000 SDI 1080p50 at 25", "px6000", {}, k1080p50, 400000, [](cardsim::Card& c) { xilinx_input(c, 0, 42); }},
    {"Px6000 SDI 1080p60 at 30", "px6000", {}, k1080p60, 333333, [](cardsim::Card& c) { xilinx_input(c, 0, 44); }},
    {"Px6100 HDMI 1080p60 at 30",
     "px6100",
     {.video_source = 0x35, .audio_source = 0x20},
     k1080p60,
     333333,
     [](cardsim::Card& c) { xilinx_input(c, 2, 44); }},
    {"Px6400 SDI 1080p50 at 25", "px6400", {}, k1080p50, 400000, [](cardsim::Card& c) { xilinx_input(c, 0, 42); }},
    {"Grabix HDMI 1080p60 at 30", "grabix", {}, k1080p60, 333333, [](cardsim::Card& c) { a7_input(c, 44); }},
    {"Grabix HDMI 720p50 at 25", "grabix", {}, k720p50, 400000, [](cardsim::Card& c) { a7_input(c, 14); }},
};

class DecimatedCapture : public JitteredTest,
                         public ::testing::WithParamInterface<std::tuple<DecimatedRow, int64_t>> {};

TEST_P(DecimatedCapture, PassesOneFrameADuePeriod) {
  constexpr size_t kDecimatedFrames = 60;
  constexpr int64_t kTick = 100;  // the card clock's step, 10 us
  const auto& [row, jitter_ms] = GetParam();
  const bool xilinx = std::string(row.row) != "grabix";
  cardsim::Card& card = make_card(row.row, row.overrides, xilinx);
  ASSERT_NO_FATAL_FAILURE(row.lock(card));
  if (jitter_ms) kernelsim::set_jitter_ms(jitter_ms, kSeed);
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  const Picture pin_picture{row.input.width, row.input.height, row.interval};
  const std::vector<uint8_t> format =
      capturepins::video_format(f, 0, pin_picture.width, pin_picture.height, FOURCC_YUY2, 16, row.interval);
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, format.data(), (ULONG)format.size()), STATUS_SUCCESS);
  pin.use_clock(true);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  std::vector<Stream> streams{{&pin, pin_picture, card.Rings(), 0, 0, 0, {}}};
  ASSERT_NO_FATAL_FAILURE(run(streams, kDecimatedFrames));
  const std::vector<Stream::Seen>& seen = streams[0].seen;
  // The input's frames in one of the pin's due periods (2 for 50 to 25 and 60 to 30).
  const int64_t per_due = std::llround(double(row.interval) / double(row.input.period));
  int64_t drops = 0;
  for (size_t i = 0; i < seen.size(); i++) {
    SCOPED_TRACE("frame " + std::to_string(i));
    ASSERT_GT(seen[i].number, 0) << "the no-signal picture while the input is locked";
    EXPECT_EQ(seen[i].duration, row.interval) << "the pin's frame interval";
    if (i == 0) continue;
    const Stream::Seen& a = seen[i - 1];
    const Stream::Seen& b = seen[i];
    const int64_t step = b.number - a.number;
    ASSERT_TRUE(step > 0 && step % per_due == 0)
        << "source frame " << b.number << " after " << a.number << ": no whole number of due periods";
    const int64_t periods = step / per_due;
    EXPECT_LE(std::llabs(b.stamp - a.stamp - periods * row.interval), kTick * periods)
        << "source frame " << b.number << " after " << a.number << " stamped " << (b.stamp - a.stamp) << " later";
    drops += periods - 1;
  }
  EXPECT_EQ(seen.back().drops - seen.front().drops, drops) << "due periods with no frame counted by the pin";
  const int64_t span = seen.back().stamp - seen.front().stamp;
  const int64_t frames = int64_t(seen.size());
  EXPECT_LE(std::llabs(span - (frames - 1 + drops) * row.interval), kTick * frames)
      << "the stamps span " << span << " for " << frames << " frames and " << drops << " dropped";
  std::printf("  %lld frames, %lld due periods with no frame, span %lld\n", (long long)frames, (long long)drops,
              (long long)span);
  kernelsim::set_jitter(0, 0);
  close_and_remove(d);
}

INSTANTIATE_TEST_SUITE_P(SlowerPins, DecimatedCapture,
                         ::testing::Combine(::testing::ValuesIn(kDecimatedRows), ::testing::Values(0, 5)),
                         [](const ::testing::TestParamInfo<std::tuple<DecimatedRow, int64_t>>& info) {
                           return row_name(std::get<0>(info.param).name) + "Jitter" +
                                  std::to_string(std::get<1>(info.param));
                         });

struct PlayRow {
  const char* name;
  const char* row;
  bool model;
  uint32_t least_shown;  // of the kFrames
};

const PlayRow kPlayRows[] = {
    {"PlivexSDIII A7", "sdiii", false, 100},
    {"Px6200 Xilinx", "px6200", true, 55},
};

// Playback with the same delay: the output shows every frame the driver handed to the card once,
// in order, up to the last, each timed a period per frame number after the one before it unless
// the playout was timed anew; every frame not shown was dropped and counted.
void PrintTo(const PlayRow& row, std::ostream* os) { *os << row.name; }

class JitteredPlayback : public JitteredTest, public ::testing::WithParamInterface<PlayRow> {};

TEST_P(JitteredPlayback, ShowsEveryHandedFrameOnceInOrder) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  constexpr int64_t kPeriod = 400000;  // 1080i50
  const PlayRow& row = GetParam();
  cardsim::Card& card = make_card(row.row, {}, row.model);
  if (card.A7()) ASSERT_TRUE(card.A7()->SetMode(0, 31));
  card.Rings()->KeepOutputBytes(16);
  kernelsim::set_jitter_ms(kJitterMs, kSeed);
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  ksgraph::Filter& f = open_filter(d, "VUZI2_VIDEO");
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, ksgraph::video_format(1920, 1080, MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16, kPeriod)),
            STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_ACQUIRE), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  // Frame i carries 0xA5 and its number i + 1 in its first bytes.
  std::vector<uint8_t> frame(1920 * 1080 * 2, 0x80);
  frame[0] = 0xA5;
  for (uint32_t i = 0; i < kFrames; i++) {
    frame[1] = uint8_t(i + 1);
    ASSERT_EQ(pin.queue_input(frame.data(), ULONG(frame.size()), LONGLONG(i) * kPeriod, kPeriod), STATUS_SUCCESS);
    kernelsim::advance(kPeriod);
  }
  kernelsim::advance(10 * kPeriod);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  EXPECT_EQ(pin.take_frames().size(), kFrames) << "every frame given back";
  CTolvaneAPI* t = tolvane(d);
  std::vector<cardsim::RingModel::OutputEntry> shown;
  for (const auto& e : card.Rings()->OutputLog(t->playback_hw_channel(), true))
    if (e.bytes.size() >= 2 && e.bytes[0] == 0xA5) shown.push_back(e);
  ASSERT_FALSE(shown.empty());
  const auto* video = static_cast<const CVideoRenderPin*>(pin.get()->Context);
  // The frames not shown are the ones the pin dropped: those of the start window, before the
  // first shown, and those too late for their place on the output. Each frame's time on the card
  // follows its presentation time, a period per frame number, except where the playout was timed
  // anew: a late frame (skip) or one too far ahead (fast) is placed by the card's time, and the
  // frame after it re-synchronises.
  uint32_t missing = shown[0].bytes[1] - 1, retimed = 0, shown_late = 0;
  for (size_t i = 1; i < shown.size(); i++) {
    SCOPED_TRACE("shown " + std::to_string(i));
    const int gap = shown[i].bytes[1] - shown[i - 1].bytes[1];
    ASSERT_GT(gap, 0) << "frames shown in order, none twice";
    missing += gap - 1;
    if (shown[i].written_time - shown[i - 1].written_time != gap * kPeriod) retimed++;
    if (shown[i].card_time - shown[i].written_time >= kPeriod) shown_late++;
  }
  const CTolvaneAPI::PlaybackStats& s = t->video_stats;
  EXPECT_EQ(shown.size(), s.out) << "each frame handed over shown once";
  EXPECT_EQ(shown.back().bytes[1], uint8_t(kFrames)) << "up to the last frame";
  EXPECT_EQ(missing, video->m_dropped) << "every frame not shown counted as dropped";
  EXPECT_LE(retimed, s.skip + s.fast + s.resync - 1) << "frames timed off their period only where the playout was "
                                                        "timed anew";
  EXPECT_GE(shown.size(), row.least_shown);
  std::printf("  %zu of %zu frames shown (%u a period or more after their time), %u dropped, %u re-timed, %u "
              "re-synchronisations\n",
              shown.size(), kFrames, shown_late, video->m_dropped, retimed, s.resync);
  kernelsim::set_jitter(0, 0);
  close_and_remove(d);
}

INSTANTIATE_TEST_SUITE_P(AnA7AndAXilinxCard, JitteredPlayback, ::testing::ValuesIn(kPlayRows),
                         [](const ::testing::TestParamInfo<PlayRow>& info) { return row_name(info.param.name); });

}  // namespace
