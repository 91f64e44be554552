// Every capture channel of the multi-channel A7 boards through the driver at once (multi-channel
// build): each channel's filter pair, its pins running beside the other channels' pins, its
// channel's mode and FPGA fields, and frames and tone of the channel's own input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/capture_device.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/capture_pins.h"
#include "tests/support/signal_check.h"
#include "tests/support/sim_card.h"

namespace {

constexpr int64_t kSecond = 10000000;
// Channel c's capture registers lie 0x200 x c above channel 0's.
constexpr uint32_t kChannelStride = 0x200;
constexpr uint32_t kSelectHdmi = 7, kSelectSdi = 4;

struct ChannelCase {
  uint32_t input;  // the board input feeding the channel
  uint32_t mode;   // the SDK mode its default signal has
  uint32_t width, height;
  int64_t period;     // frame period, 100-ns units
  uint32_t geometry;  // 0x5008 + 0x200 c: width << 16 | height
  uint32_t select;    // 0x5000 + 0x200 c bits 12-17
  uint32_t block;     // 0x5000 + 0x200 c bits 18-23
};

struct RowCase {
  const char* row;
  uint32_t video_source, audio_source;  // picked through the card configuration first; 0: the stored one
  std::vector<ChannelCase> channels;
};

constexpr ChannelCase kHdmi1080p60 = {0, 44, 1920, 1080, 166667, 0x07800438, kSelectHdmi, 0};

const RowCase kRows[] = {
    {"hdmiquad", 0, 0,
     {{0, 44, 1920, 1080, 166667, 0x07800438, kSelectHdmi, 0},
      {1, 42, 1920, 1080, 200000, 0x07800438, kSelectHdmi, 1},
      {2, 15, 1280, 720, 166667, 0x050002D0, kSelectHdmi, 2},
      {3, 14, 1280, 720, 200000, 0x050002D0, kSelectHdmi, 3}}},
    {"sdiquad", 0, 0,
     {{0, 31, 1920, 1080, 400000, 0x07800438, kSelectSdi, 0},
      {1, 33, 1920, 1080, 333667, 0x07800438, kSelectSdi, 1},
      {2, 14, 1280, 720, 200000, 0x050002D0, kSelectSdi, 2},
      {3, 30, 1920, 1080, 400000, 0x07800438, kSelectSdi, 3}}},
    {"narvo", 0, 0,
     {kHdmi1080p60, {1, 42, 1920, 1080, 200000, 0x07800438, kSelectHdmi, 1}}},
    {"sdiduo", 0, 0,
     {{0, 31, 1920, 1080, 400000, 0x07800438, kSelectSdi, 0},
      {1, 33, 1920, 1080, 333667, 0x07800438, kSelectSdi, 1}}},
    {"hdmisdi", 0, 0, {kHdmi1080p60, {1, 31, 1920, 1080, 400000, 0x07800438, kSelectSdi, 1}}},
    {"grabixmini2", 0, 0, {kHdmi1080p60, {1, 31, 1920, 1080, 400000, 0x07800438, kSelectSdi, 1}}},
    // The RT100's one channel: its stored SDI input, then the HDMI input picked by a source SET.
    {"rt100", 0, 0, {{1, 31, 1920, 1080, 400000, 0x07800438, kSelectSdi, 0}}},
    {"rt100", 32, 32, {kHdmi1080p60}},
};

class MultiChannelCapture : public simcard::StreamingTest {
 protected:
  void SetUp() override {
    if (get_channel_count() == 1) GTEST_SKIP() << "the multi-channel build is off";
    simcard::StreamingTest::SetUp();
  }
};

TEST_F(MultiChannelCapture, EveryChannelCapturesItsOwnInputAtOnce) {
  constexpr int kVideoFrames = 6, kAudioBlocks = 60;
  for (const RowCase& row : kRows) {
    SCOPED_TRACE(std::string(row.row) + (row.video_source ? " after a source SET" : ""));
    const size_t blocks_before = kernelsim::live_blocks();
    cardsim::Card& card = make_card(row.row, {}, false);
    cardsim::A7FpgaModel& a7 = *card.A7();
    for (uint32_t n = 0; n < a7.Inputs().size(); n++) a7.SetInput(n, true);
    PKSDEVICE d = add_and_start(card);
    ASSERT_NE(d, nullptr);
    const uint32_t n = (uint32_t)row.channels.size();
    ASSERT_EQ(tolvane(d)->channel_count, n);
    for (uint32_t c = 0; c < kMaxCaptureChannels; c++) {
      const bool listed = c < n;
      for (const char* kind : {"VUZI_VIDEO", "VUZI_AUDIO"})
        EXPECT_EQ(ksgraph::find_channel_factory(d, kind, c) != nullptr, listed) << kind << " channel " << c;
    }

    struct Running {
      ksgraph::Pin* video;
      ksgraph::Pin* audio;
    };
    std::vector<Running> pins;
    for (uint32_t c = 0; c < n; c++) {
      const ChannelCase& ch = row.channels[c];
      ksgraph::Filter& vf = open_filter(d, "VUZI_VIDEO", c);
      ksgraph::Filter& af = open_filter(d, "VUZI_AUDIO", c);
      if (row.video_source)
        ASSERT_NO_FATAL_FAILURE(capturepins::select_sources(vf, row.video_source, row.audio_source));
      ksgraph::Pin& video = new_pin();
      ksgraph::Pin& audio = new_pin();
      ASSERT_NO_FATAL_FAILURE(capturepins::open_paused_pair(vf, video, af, audio, ch.width, ch.height, ch.period,
                                                            kVideoFrames, kAudioBlocks));
      pins.push_back({&video, &audio});
    }
    // Every channel's pins run at once.
    for (const Running& p : pins) {
      ASSERT_EQ(p.video->set_state(KSSTATE_RUN), STATUS_SUCCESS);
      ASSERT_EQ(p.audio->set_state(KSSTATE_RUN), STATUS_SUCCESS);
    }

    for (uint32_t c = 0; c < n; c++) {
      const ChannelCase& ch = row.channels[c];
      SCOPED_TRACE("channel " + std::to_string(c));
      ksgraph::Pin& video = *pins[c].video;
      ksgraph::Pin& audio = *pins[c].audio;
      const ULONG bytes = ch.width * ch.height * 2;
      // Frames the pump fills before the channel's first card frame carry no number: queue more
      // until four card frames came.
      int64_t last_number = 0, last_stamp = 0;
      size_t card_frames = 0, stamped = 0;
      for (int round = 0; round < 6 && stamped < 3; round++) {
        if (round)
          for (int i = 0; i < kVideoFrames; i++) ASSERT_EQ(video.queue_frame(bytes), STATUS_SUCCESS);
        ASSERT_TRUE(video.wait_frames(kVideoFrames, 5 * kSecond));
        for (const ksgraph::Frame& f : video.take_frames()) {
          const signalcheck::Luma l = signalcheck::yuy2(f.data.data(), ch.width, ch.height);
          const int64_t number = signalcheck::frame_number(l);
          if (number <= 0) continue;
          const int64_t stamp = f.header().PresentationTime.Time;
          EXPECT_EQ(signalcheck::source_number(l), int64_t(ch.input)) << "a frame of another input";
          // Frames before the channel's time base (its first completion, audio or video) stamp 0.
          if (card_frames++ && last_stamp > 0) {
            EXPECT_GT(number, last_number);
            EXPECT_NEAR(stamp - last_stamp, (number - last_number) * ch.period, 100) << "frame " << number;
            stamped++;
          }
          last_number = number;
          last_stamp = stamp;
        }
      }
      EXPECT_GE(stamped, 3u);
      ASSERT_TRUE(audio.wait_frames(kAudioBlocks, 5 * kSecond));
      const std::vector<ksgraph::Frame> blocks = audio.take_frames();
      EXPECT_NEAR(capturepins::tone_hz(blocks, 0), cardsim::SignalSource::ToneHz(ch.input, 0), 25.0);
      EXPECT_NEAR(capturepins::tone_hz(blocks, 1), cardsim::SignalSource::ToneHz(ch.input, 1), 25.0);

      EXPECT_EQ(tolvane(d)->channel(c).video_mode, ch.mode);
      const uint32_t base = kChannelStride * c;
      EXPECT_EQ(card.Registers().Peek(0x5008 + base), ch.geometry);
      const uint32_t control = card.Registers().Peek(0x5000 + base);
      EXPECT_EQ(control >> 12 & 0x3F, ch.select);
      EXPECT_EQ(control >> 18 & 0x3F, ch.block);
    }

    for (const Running& p : pins) {
      ASSERT_EQ(p.audio->set_state(KSSTATE_STOP), STATUS_SUCCESS);
      ASSERT_EQ(p.video->set_state(KSSTATE_STOP), STATUS_SUCCESS);
    }
    close_and_remove(d);
    EXPECT_EQ(kernelsim::live_blocks(), blocks_before) << "pool blocks left after the remove";
    if (HasFatalFailure()) return;
  }
}

}  // namespace
