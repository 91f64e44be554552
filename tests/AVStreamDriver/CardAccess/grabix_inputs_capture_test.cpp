// Captures through the driver on the A7 card models with more than one board input, one per board
// input: the input selected through the card-configuration property, the pin at the
// input's size; the frames and the tone are the selected input's, never another's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "IOApi/Card/CardFactory.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/capture_pins.h"
#include "tests/support/signal_check.h"
#include "tests/support/sim_card.h"

namespace {

constexpr int64_t kSecond = 10000000;

struct InputCase {
  const char* row;
  uint32_t fpga;  // 0: the row's
  uint32_t input;  // the board input carrying the signal
  uint32_t signal;  // its SDK mode
  uint32_t video, audio;  // the SDK's source identifiers selecting it
  uint32_t width, height;
  int64_t period;  // frame period, 100-ns units
  uint32_t geometry;  // 0x5008 (older FPGA: 0x5054): width << 16 | height
  uint32_t select;  // the video select field (0x5000 bits 12-17; older: the path of 0x5004 bits 10/11)
};

constexpr uint32_t kOld = 0x702FF;
// The AIO before its chip change: composite and S-video on the ADV7180, the current register layout.
constexpr uint32_t kDecoderBoard = 0x11070449;
constexpr uint32_t kCurrentLayout = 0x70300;

const InputCase kCases[] = {
    {"grabixaio", 0, 0, 44, 32, 32, 1920, 1080, 166667, 0x07800438, 7},
    {"grabixaio", 0, 1, 103, 33, 0, 1280, 1024, 166667, 0x05000400, 6},
    {"grabixaio", 0, 2, 15, 2, 0, 1280, 720, 166667, 0x050002D0, 3},
    {"grabixaio", 0, 3, 1, 0, 0, 720, 576, 400000, 0x02D00240, 1},
    {"grabixaio", 0, 4, 0, 1, 0, 720, 480, 333667, 0x02D001E0, 2},
    {"grabixaio", 0, 5, 31, 4, 1, 1920, 1080, 400000, 0x07800438, 4},
    {"grabixaio", kOld, 0, 44, 32, 32, 1920, 1080, 166667, 0x07800438, 3},
    {"grabixaio", kOld, 5, 31, 4, 1, 1920, 1080, 400000, 0x07800438, 2},
    // Composite and S-video on the ADV7180, NTSC against the other analog input's PAL: the decoder
    // measures and (on the path board) passes the input its own select names.
    {"grabixaio", kOld, 3, 0, 0, 0, 720, 480, 333667, 0x02D001E0, 1},
    {"grabixaio", kOld, 4, 0, 1, 0, 720, 480, 333667, 0x02D001E0, 1},
    {"grabixaio", kDecoderBoard, 3, 0, 0, 0, 720, 480, 333667, 0x02D001E0, 1},
    {"grabixaio", kDecoderBoard, 4, 0, 1, 0, 720, 480, 333667, 0x02D001E0, 2},
    {"grabixvga", 0, 0, 44, 32, 32, 1920, 1080, 166667, 0x07800438, 7},
    {"grabixvga", 0, 1, 103, 33, 0, 1280, 1024, 166667, 0x05000400, 6},
    {"grabixanalog", 0, 0, 44, 32, 32, 1920, 1080, 166667, 0x07800438, 7},
    {"grabixanalog", 0, 1, 15, 2, 0, 1280, 720, 166667, 0x050002D0, 3},
    {"grabixanalog", 0, 2, 1, 0, 0, 720, 576, 400000, 0x02D00240, 1},
    {"grabixanalog", 0, 2, 0, 0, 0, 720, 480, 333667, 0x02D001E0, 1},
    {"grabixanalog", 0, 3, 0, 1, 0, 720, 480, 333667, 0x02D001E0, 2},
    {"grabixmini", 0, 0, 44, 32, 32, 1920, 1080, 166667, 0x07800438, 7},
    {"grabixmini", 0, 1, 31, 4, 1, 1920, 1080, 400000, 0x07800438, 4},
    // The studio board's analog inputs on the ADV7181, each against the others' PAL (component: 720p60).
    {"devadero", 0, 2, 0, 0, 0, 720, 480, 333667, 0x02D001E0, 1},
    {"devadero", 0, 3, 0, 1, 0, 720, 480, 333667, 0x02D001E0, 2},
    {"devadero", 0, 4, 31, 2, 0, 1920, 1080, 400000, 0x07800438, 3},
    // The boards with more capture channels: the one-channel driver captures channel 0's own input.
    {"hdmiquad", 0, 0, 44, 32, 32, 1920, 1080, 166667, 0x07800438, 7},
    {"narvo", 0, 0, 44, 32, 32, 1920, 1080, 166667, 0x07800438, 7},
    {"sdiquad", 0, 0, 31, 4, 1, 1920, 1080, 400000, 0x07800438, 4},
    {"sdiduo", 0, 0, 31, 4, 1, 1920, 1080, 400000, 0x07800438, 4},
    {"hdmisdi", 0, 0, 44, 32, 32, 1920, 1080, 166667, 0x07800438, 7},
    {"grabixmini2", 0, 0, 44, 32, 32, 1920, 1080, 166667, 0x07800438, 7},
    // Both of the RT100's inputs feed its one channel.
    {"rt100", 0, 0, 44, 32, 32, 1920, 1080, 166667, 0x07800438, 7},
    {"rt100", 0, 1, 31, 4, 1, 1920, 1080, 400000, 0x07800438, 4},
};

using GrabixInputsCapture = simcard::StreamingTest;

TEST_F(GrabixInputsCapture, EachInputCapturesItsOwnSource) {
  for (const InputCase& c : kCases) {
    const bool old = c.fpga && (c.fpga & 0xFFFFFF) < kCurrentLayout;
    SCOPED_TRACE(std::string(c.row) + " input " + std::to_string(c.input) + " mode " + std::to_string(c.signal) +
                 (old ? " older FPGA" : c.fpga ? " decoder board" : ""));
    cardsim::CardOverrides o;
    if (c.fpga) o.fpga_version = c.fpga;
    EXPECT_NE(iosdk::FindCardClass(cardsim::FindRow(c.row)->type_code), nullptr) << "the row opens with its own model";
    cardsim::Card& card = make_card(c.row, o);
    cardsim::A7FpgaModel& a7 = *card.A7();
    for (uint32_t n = 0; n < a7.Inputs().size(); n++) a7.SetInput(n, true);
    ASSERT_TRUE(a7.SetMode(c.input, c.signal));
    PKSDEVICE d = add_and_start(card);
    ASSERT_NE(d, nullptr);
    ksgraph::Filter& vf = open_filter(d, "VUZI_VIDEO");
    ksgraph::Filter& af = open_filter(d, "VUZI_AUDIO");
    ASSERT_NO_FATAL_FAILURE(capturepins::select_sources(vf, c.video, c.audio));
    kernelsim::advance(3 * kSecond);  // the driver's input tracking measures the selected input

    ksgraph::Pin& video = new_pin();
    ksgraph::Pin& audio = new_pin();
    ASSERT_NO_FATAL_FAILURE(capturepins::open_paused_pair(vf, video, af, audio, c.width, c.height, c.period, 8, 20));
    const ULONG bytes = c.width * c.height * 2;
    ASSERT_EQ(video.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ(audio.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_TRUE(video.wait_frames(8, 5 * kSecond)) << "no 8 video frames came in 5 s";
    ASSERT_TRUE(audio.wait_frames(20, 5 * kSecond)) << "no 20 audio blocks came in 5 s";

    EXPECT_EQ(tolvane(d)->channel(0).video_mode, c.signal);
    EXPECT_EQ(card.Registers().Peek(old ? 0x5054 : 0x5008), c.geometry);
    if (old) {
      const uint32_t path = (card.Registers().Peek(0x5004) >> 10 & 1) | (card.Registers().Peek(0x5004) >> 11 & 1) << 1;
      const uint32_t audio_path = (card.Registers().Peek(0x4004) >> 3 & 1) | (card.Registers().Peek(0x4004) >> 4 & 1) << 1;
      EXPECT_EQ(path, c.select);
      EXPECT_EQ(audio_path, c.select);
    } else {
      EXPECT_EQ(card.Registers().Peek(0x5000) >> 12 & 0x3F, c.select);
    }
    // The scan field (0x5000 bits 8-11; older FPGA: 0x5004 bits 8-9) is 1 for NTSC and PAL only.
    const uint32_t scan = old ? card.Registers().Peek(0x5004) >> 8 & 3 : card.Registers().Peek(0x5000) >> 8 & 0xF;
    EXPECT_EQ(scan, c.signal <= 1 ? 1u : 0u);

    // Frames the pump fills before the first card frame lands carry no number; more are queued
    // until four card frames came, each round on the virtual clock.
    int64_t last = 0;
    size_t card_frames = 0;
    for (int round = 0; round < 4 && card_frames < 4; round++) {
      if (round) {
        for (int i = 0; i < 8; i++) ASSERT_EQ(video.queue_frame(bytes), STATUS_SUCCESS);
        ASSERT_TRUE(video.wait_frames(8, 5 * kSecond)) << "no 8 more video frames came in 5 s, round " << round;
      }
      for (const ksgraph::Frame& f : video.take_frames()) {
        const signalcheck::Luma l = signalcheck::yuy2(f.data.data(), c.width, c.height);
        const int64_t n = signalcheck::frame_number(l);
        if (n <= 0) continue;
        card_frames++;
        EXPECT_GT(n, last);
        last = n;
        EXPECT_EQ(signalcheck::source_number(l), int64_t(c.input)) << "a frame of another input";
      }
    }
    EXPECT_GE(card_frames, 4u);
    const std::vector<ksgraph::Frame> blocks = audio.take_frames();
    EXPECT_NEAR(capturepins::tone_hz(blocks, 0), cardsim::SignalSource::ToneHz(c.input, 0), 25.0);
    EXPECT_NEAR(capturepins::tone_hz(blocks, 1), cardsim::SignalSource::ToneHz(c.input, 1), 25.0);

    ASSERT_EQ(audio.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    ASSERT_EQ(video.set_state(KSSTATE_STOP), STATUS_SUCCESS);
    close_and_remove(d);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
