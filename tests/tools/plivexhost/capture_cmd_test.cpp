// The host program's capture command, run against the driver on the virtual clock: the files it
// writes for each pin format, the no-signal picture in its PNG, negotiation of size and rate, and
// its answers to bad options.
#include "tools/plivexhost/capture_cmd.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/config.h"
#include "CardSim/Cards/Catalogue.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/driver_fixture.h"
#include "tests/support/png_reader.h"
#include "tests/support/signal_check.h"
#include "tools/plivexhost/host.h"
#include "tools/plivexhost/media_writers.h"

namespace plivexhost {
namespace {

namespace fs = std::filesystem;

// The command adds and removes its own device on the loaded driver.
class CaptureCommand : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // The virtual card: its pins show the no-signal screen.
    set_card_choice(CardChoice{.card = "virtual", .signal = "none"});
    std::string pattern = ::testing::TempDir() + "plivexhost_capture_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
  }
  void TearDown() override {
    set_card_choice(CardChoice{});
    std::error_code ec;
    fs::remove_all(dir_, ec);
    DriverTest::TearDown();
  }

  // Runs the command with `args` and --out <dir>/out; keeps what it printed.
  int run(std::vector<std::string> args) {
    args.push_back("--out");
    args.push_back(out());
    std::unique_ptr<Command> command = capture_command();
    std::string error;
    if (command->parse(args, &error) != Parse::kRun) {
      stderr_ = error;
      return 2;
    }
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int rc = command->run(driver_);
    stdout_ = ::testing::internal::GetCapturedStdout();
    stderr_ = ::testing::internal::GetCapturedStderr();
    return rc;
  }
  // Runs the whole program with `args`, the driver file missing: only what needs no driver works.
  int run_without_driver(std::vector<std::string> args) {
    args.insert(args.begin(), {"--driver", dir_ + "/missing/libplivexcap.so", "capture", "--out", out()});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int rc = host_main(args);
    stdout_ = ::testing::internal::GetCapturedStdout();
    stderr_ = ::testing::internal::GetCapturedStderr();
    return rc;
  }
  std::string out() const { return dir_ + "/out"; }
  static std::vector<uint8_t> slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
  std::string stdout_, stderr_;
};

TEST_F(CaptureCommand, WritesEveryFormatsFramesAndTheNoSignalPicture) {
  struct Case {
    const char* format;
    const char* size;
    const char* fps;
    uint32_t w, h;
    const char* rate;  // Y4M F field
  } cases[] = {
      {"YUY2", "640x480", "30", 640, 480, "F30:1"},     {"NV12", "640x480", "30", 640, 480, "F30:1"},
      {"I420", "720x576", "25", 720, 576, "F25:1"},     {"YV12", "720x480", "29.97", 720, 480, "F30000:1001"},
      {"RGB24", "640x480", "30", 640, 480, nullptr},    {"RGB32", "640x480", "60", 640, 480, nullptr},
  };
  constexpr uint32_t kFrames = 4;
  for (auto& c : cases) {
    SCOPED_TRACE(c.format);
    PixelFormat f = *parse_format(c.format);
    ASSERT_EQ(run({"--format", c.format, "--size", c.size, "--fps", c.fps, "--frames", std::to_string(kFrames)}), 0)
        << stderr_;
    EXPECT_NE(stdout_.find("captured 4 frames of " + std::string(c.size) + " " + c.format), std::string::npos)
        << stdout_;
    EXPECT_NE(stdout_.find("drops: 0"), std::string::npos) << stdout_;

    const size_t planar = is_rgb(f) ? 0 : frame_bytes(f == PixelFormat::YUY2 ? f : PixelFormat::I420, c.w, c.h);
    if (c.rate) {
      std::vector<uint8_t> y4m = slurp(out() + "/capture.y4m");
      std::string first(y4m.begin(), std::find(y4m.begin(), y4m.end(), '\n') + 1);
      EXPECT_EQ(first.rfind("YUV4MPEG2 W" + std::to_string(c.w) + " H" + std::to_string(c.h) + " " + c.rate + " ", 0),
                0u)
          << first;
      EXPECT_EQ(y4m.size(), first.size() + kFrames * (6 + planar));
    } else {
      std::string name = std::string("/capture-") + c.size + (f == PixelFormat::RGB24 ? "-bgr24" : "-bgr0") + ".raw";
      EXPECT_EQ(fs::file_size(out() + name), (uintmax_t)kFrames * c.w * c.h * (f == PixelFormat::RGB24 ? 3 : 4));
    }

    // The first frame is the no-signal screen: a dark frame with the picture in its middle.
    PngImage png;
    ASSERT_TRUE(read_png(out() + "/capture.png", &png));
    EXPECT_EQ(png.width, c.w);
    EXPECT_EQ(png.height, c.h);
    const uint8_t* corner = png.at(2, 2);
    EXPECT_LT(corner[0] + corner[1] + corner[2], 3 * 40);
    bool picture = false;
    for (uint32_t y = c.h / 2 - 100; y < c.h / 2 + 100 && !picture; y++)
      for (uint32_t x = c.w / 2 - 150; x < c.w / 2 + 150 && !picture; x++)
        picture = png.at(x, y)[0] > 150;  // the white lettering or a bar
    EXPECT_TRUE(picture);
    // Upright: the white lettering above the colour bars, whatever row order the format has.
    double letters = 0, bars = 0;
    size_t n_letters = 0, n_bars = 0;
    for (uint32_t y = c.h / 2 - 150; y < c.h / 2 + 150; y++)
      for (uint32_t x = c.w / 2 - 215; x < c.w / 2 + 215; x++) {
        const uint8_t* p = png.at(x, y);
        const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
        if (lo > 210) {
          letters += y;
          n_letters++;
        } else if (hi - lo > 120) {
          bars += y;
          n_bars++;
        }
      }
    ASSERT_GT(n_letters, 0u);
    ASSERT_GT(n_bars, 0u);
    EXPECT_LT(letters / n_letters + 40, bars / n_bars) << "the picture is upside down";
    fs::remove_all(out());
  }
}

TEST_F(CaptureCommand, BadOptionsGetOneLineBeforeTheDriverIsLoaded) {
  struct Case {
    std::vector<std::string> args;
    const char* problem;
  } cases[] = {
      {{"--format", "UYVY"}, "unknown format 'UYVY' (YUY2, NV12, I420, YV12, RGB24 or RGB32)"},
      {{"--format"}, "--format needs a value"},
      {{"--size", "640"}, "bad size '640' (WIDTHxHEIGHT, e.g. 1920x1080)"},
      {{"--size", "0x480"}, "bad size '0x480'"},
      {{"--size", "640x480x2"}, "bad size '640x480x2'"},
      {{"--fps", "abc"}, "bad frame rate 'abc' (frames per second, 0.01 to 1000)"},
      {{"--fps", "0"}, "bad frame rate '0'"},
      {{"--fps", "1e9"}, "bad frame rate '1e9'"},
      {{"--frames", "0"}, "bad frame count '0' (1 to 1000000)"},
      {{"--frames", "-2"}, "bad frame count '-2'"},
      {{"--frames=x"}, "bad frame count 'x'"},
      {{"--out="}, "--out needs a directory"},
      {{"--channels", "2"}, "bad channel choice '2' (all)"},
      {{"--channels"}, "--channels needs a value"},
      {{"--nope"}, "unknown option '--nope'"},
      {{"extra"}, "unknown option 'extra'"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(run_without_driver(c.args), 2);
    // One line: the problem, then where to look; no attempt to load the driver.
    EXPECT_EQ(stderr_.rfind(std::string("plivexhost capture: ") + c.problem, 0), 0u) << stderr_;
    EXPECT_EQ(stderr_.find('\n'), stderr_.size() - 1) << stderr_;
    EXPECT_NE(stderr_.find("; see 'plivexhost capture --help'\n"), std::string::npos) << stderr_;
    EXPECT_EQ(stdout_, "");
    EXPECT_FALSE(fs::exists(out()));
  }
  EXPECT_EQ(run_without_driver({"--frames", "5", "--help"}), 0);
  EXPECT_EQ(stdout_.rfind("usage: plivexhost capture", 0), 0u) << stdout_;
  EXPECT_EQ(stderr_, "");
}

// A pin without a range that follows the input (the virtual card's) captures all the same when
// neither size nor rate is asked: its first range of the format at that range's own rate.
TEST_F(CaptureCommand, WithoutSizeOrRateAPinThatDoesNotFollowTheInputTakesItsOwnRange) {
  ASSERT_EQ(run({"--frames", "2"}), 0) << stderr_;
  EXPECT_NE(stdout_.find("the pin offers no range that follows the card's input; it runs at 1920x1080 at 30 fps\n"),
            std::string::npos)
      << stdout_;
  EXPECT_NE(stdout_.find("captured 2 frames of 1920x1080 YUY2 at 30 fps"), std::string::npos) << stdout_;
}

TEST_F(CaptureCommand, SizesAndRatesThePinDoesNotOfferFailWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--size", "1234x567"}, "the capture pin offers no YUY2 range of 1234x567; its sizes: 1920x1080 320x240"},
      // A size the pin offers names the rates it offers.
      {{"--size", "720x576", "--fps", "30"}, "plivexhost capture: YUY2 720x576 runs at 0.01562 to 25 fps; not 30 fps\n"},
      {{"--size", "1920x1080", "--fps", "0.01"}, "YUY2 1920x1080 runs at 0.01562 to 60 fps; not 0.01 fps\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(run(c.args), 1);
    EXPECT_NE(stderr_.find(c.reason), std::string::npos) << stderr_;
  }
  // --option=value works as well.
  EXPECT_EQ(run({"--format=NV12", "--size=320x240", "--frames=2"}), 0) << stderr_;
  EXPECT_NE(stdout_.find("captured 2 frames of 320x240 NV12"), std::string::npos) << stdout_;
}

}  // namespace
}  // namespace plivexhost

namespace plivexhost {
namespace {

// On a card with audio the WAV starts where the video does: silence up to the first block's time
// stamp, counted as audio lost, then the blocks, at least up to the end of the last frame.
TEST_F(CaptureCommand, TheWavLinesUpWithTheVideo) {
  set_card_choice(CardChoice{});
  ASSERT_EQ(run({"--frames", "6"}), 0) << stderr_;
  unsigned long long blocks = 0;
  double first = -1, last = -1, video_first = -1, video_last = -1, lost = -1;
  const size_t video = stdout_.find("  time stamps: ");
  ASSERT_NE(video, std::string::npos) << stdout_;
  ASSERT_EQ(std::sscanf(stdout_.c_str() + video, "  time stamps: %lf s to %lf s", &video_first, &video_last), 2);
  const size_t at = stdout_.find("  audio: ");
  ASSERT_NE(at, std::string::npos) << stdout_;
  ASSERT_EQ(std::sscanf(stdout_.c_str() + at, "  audio: %llu blocks, %*f s of 48 kHz stereo 16-bit PCM, time stamps %lf s to %lf s",
                        &blocks, &first, &last),
            3)
      << stdout_;
  ASSERT_EQ(std::sscanf(stdout_.c_str() + stdout_.find("  audio lost: "), "  audio lost: %lf s", &lost), 1) << stdout_;
  ASSERT_GT(blocks, 0u);
  EXPECT_GT(first, 0.0) << "audio begins after the first frame";
  EXPECT_NEAR(lost, first, 0.001) << "the silence before the first block is lost, no other audio";
  double opening = -1;
  ASSERT_EQ(std::sscanf(stdout_.c_str() + stdout_.find("  audio lost: "), "  audio lost: %*f s (%lf s before the first block",
                        &opening),
            1)
      << stdout_;
  EXPECT_NEAR(opening, first, 0.001);
  const std::vector<uint8_t> wav = slurp(out() + "/capture.wav");
  ASSERT_GT(wav.size(), 44u);
  size_t silent = 44;
  while (silent + 4 <= wav.size() && wav[silent] == 0 && wav[silent + 1] == 0 && wav[silent + 2] == 0 &&
         wav[silent + 3] == 0)
    silent += 4;
  EXPECT_NEAR((double)(silent - 44) / 192000.0, first, 0.001) << "silence up to the first block";
  EXPECT_GE((double)(wav.size() - 44) / 192000.0, video_last + 1.0 / 60 - 0.001) << "up to the last frame's end";
}

// Left and right tone frequencies of a WAV's samples, from their zero crossings.
void tones_of(const std::vector<uint8_t>& wav, double* left, double* right) {
  constexpr size_t kHeader = 44, kFrame = 4;
  size_t first = kHeader;
  while (first + kFrame <= wav.size() && wav[first] == 0 && wav[first + 1] == 0) first += kFrame;  // the padding
  size_t crossings[2] = {}, frames = 0;
  int16_t last[2] = {};
  for (size_t at = first; at + kFrame <= wav.size(); at += kFrame, frames++)
    for (int c = 0; c < 2; c++) {
      const int16_t v = int16_t(wav[at + 2 * c] | wav[at + 2 * c + 1] << 8);
      if (frames && (last[c] < 0) != (v < 0)) crossings[c]++;
      last[c] = v;
    }
  *left = frames ? crossings[0] / 2.0 * 48000.0 / frames : 0;
  *right = frames ? crossings[1] / 2.0 * 48000.0 / frames : 0;
}

// --input puts the signal on one board input and the capture selects it through the card's
// configuration property: the frames and the tone are that input's, at its size.
TEST_F(CaptureCommand, TheChosenInputIsCapturedOnTheGrabixAndXilinxBoards) {
  struct Case {
    const char* card;
    const char* input;
    const char* signal;
    uint32_t w, h;
    uint32_t source;  // the input's number on the board
    const char* fps = nullptr;  // set: the size and rate asked (the board's pin follows no input)
    bool bridge = false;        // a bridge card: behind the simulated bridge driver
  } cases[] = {
      {"7000", "vga", "1280x1024", 1280, 1024, 1},
      {"7060", "sdi", "720p50", 1280, 720, 1},
      {"7090", "hdmi", "1080p60", 1920, 1080, 0},
      {"70A0", "component", "720p60", 1280, 720, 1},
      // The analog decoders' own inputs, against the other analog inputs' PAL.
      {"70A0", "yc", "NTSC", 720, 480, 3},
      {"7120", "component", "1080i50", 1920, 1080, 4},
      {"7130", "sdi", "720p50", 1280, 720, 0},
      // The Xilinx I/O boards' pins follow no input: the size and rate are asked.
      {"px6100", "hdmi", "720p50", 1280, 720, 2, "50"},
      {"px6300", "hdmi", "1080p30", 1920, 1080, 1, "30"},
      {"px6600", "component", "1080i50", 1920, 1080, 0, "25"},
      // The Px5000's SDI input and its composite input, each selected with its own codes.
      {"px5000", "sdi", "PAL", 720, 576, 1, "25", true},
      {"px5000", "cvbs", "PAL", 720, 576, 0, "25", true},
  };
  struct BridgeOff {
    ~BridgeOff() { install_bridge_driver(false); }
  } bridge_off;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.card << " " << c.input);
    install_bridge_driver(c.bridge);
    set_card_choice(CardChoice{.card = c.card, .signal = c.signal, .input = c.input});
    std::vector<std::string> args = {"--format", "I420", "--frames", "12"};
    if (c.fps) args.insert(args.end(), {"--size", std::to_string(c.w) + "x" + std::to_string(c.h), "--fps", c.fps});
    ASSERT_EQ(run(args), 0) << stderr_ << stdout_;
    EXPECT_NE(stdout_.find("input " + std::string(c.input) + " selected"), std::string::npos) << stdout_;
    const std::vector<uint8_t> y4m = slurp(out() + "/capture.y4m");
    const std::string head(y4m.begin(), std::find(y4m.begin(), y4m.end(), '\n') + 1);
    ASSERT_EQ(head.rfind("YUV4MPEG2 W" + std::to_string(c.w) + " H" + std::to_string(c.h) + " ", 0), 0u) << head;
    const size_t frame = 6 + size_t(c.w) * c.h * 3 / 2;
    const size_t count = (y4m.size() - head.size()) / frame;
    ASSERT_GE(count, 12u);
    int64_t last = 0;
    size_t card_frames = 0;
    for (size_t i = 0; i < count; i++) {
      const uint8_t* luma = y4m.data() + head.size() + i * frame + 6;
      const int64_t n = signalcheck::frame_number(signalcheck::planar(luma, c.w, c.h));
      if (n <= 0) continue;  // a no-signal picture while the card settles
      card_frames++;
      EXPECT_GT(n, last) << i;
      last = n;
      EXPECT_EQ(signalcheck::source_number(signalcheck::planar(luma, c.w, c.h)), int64_t(c.source)) << i;
    }
    EXPECT_GE(card_frames, 6u);
    double left = 0, right = 0;
    tones_of(slurp(out() + "/capture.wav"), &left, &right);
    EXPECT_NEAR(left, cardsim::SignalSource::ToneHz(c.source, 0), 20.0);
    EXPECT_NEAR(right, cardsim::SignalSource::ToneHz(c.source, 1), 20.0);
    fs::remove_all(out());
  }
}

// With --channels all every capture channel the driver shows runs at once into its own files:
// each channel's clip has its own input's size, frames and tone, and --input moves the source of
// that one input, selected on the channel the input feeds.
TEST_F(CaptureCommand, EveryChannelRunsAtOnceIntoItsOwnFiles) {
  if (get_channel_count() < 2) GTEST_SKIP() << "the driver captures one channel in this build";
  struct Channel {
    uint32_t w, h;
    int64_t source;  // the input whose frames and tone come
  };
  struct Case {
    const char* card;
    const char* input;
    const char* signal;
    std::vector<Channel> channels;
  } cases[] = {
      // The row's own signals: 1080p60, 1080p50, 720p60, 720p50.
      {"7050", "", "", {{1920, 1080, 0}, {1920, 1080, 1}, {1280, 720, 2}, {1280, 720, 3}}},
      {"7050", "hdmi2", "720p50", {{1920, 1080, 0}, {1280, 720, 1}, {1280, 720, 2}, {1280, 720, 3}}},
      // The SDI input feeds channel 1, selected there; channel 0 keeps its HDMI input.
      {"7230", "sdi", "720p50", {{1920, 1080, 0}, {1280, 720, 1}}},
  };
  constexpr size_t kFrames = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.card << " " << c.input << " " << c.signal);
    set_card_choice(CardChoice{.card = c.card, .signal = c.signal, .input = c.input});
    ASSERT_EQ(run({"--channels", "all", "--format", "I420", "--frames", std::to_string(kFrames)}), 0)
        << stderr_ << stdout_;
    EXPECT_FALSE(fs::exists(out() + "/capture.y4m"));
    EXPECT_FALSE(fs::exists(out() + "/capture_c" + std::to_string(c.channels.size() + 1) + ".y4m"));
    // Every channel's frame numbers are held against its pin's drop counts.
    size_t numbered = 0;
    for (size_t at = stdout_.find("  frame numbers: "); at != std::string::npos;
         at = stdout_.find("  frame numbers: ", at + 1))
      numbered++;
    EXPECT_EQ(numbered, c.channels.size()) << stdout_;
    for (size_t n = 0; n < c.channels.size(); n++) {
      const Channel& ch = c.channels[n];
      SCOPED_TRACE(::testing::Message() << "channel " << n);
      const std::string stem = out() + "/capture_c" + std::to_string(n + 1);
      const std::string who = "channel " + std::to_string(n) + " (VUZI_VIDEO_C" + std::to_string(n + 1) + "): ";
      EXPECT_TRUE(stdout_.find(who + "captured " + std::to_string(kFrames) + " frames of " + std::to_string(ch.w) + "x" +
                               std::to_string(ch.h) + " I420") != std::string::npos)
          << stdout_;

      const std::vector<uint8_t> y4m = slurp(stem + ".y4m");
      const std::string head(y4m.begin(), std::find(y4m.begin(), y4m.end(), '\n') + 1);
      ASSERT_EQ(head.rfind("YUV4MPEG2 W" + std::to_string(ch.w) + " H" + std::to_string(ch.h) + " ", 0), 0u) << head;
      const size_t frame = 6 + size_t(ch.w) * ch.h * 3 / 2;
      ASSERT_EQ(y4m.size(), head.size() + kFrames * frame);
      int64_t last = 0;
      for (size_t i = 0; i < kFrames; i++) {
        const auto l = signalcheck::planar(y4m.data() + head.size() + i * frame + 6, ch.w, ch.h);
        const int64_t number = signalcheck::frame_number(l);
        EXPECT_EQ(signalcheck::source_number(l), ch.source) << i;
        EXPECT_GT(number, last) << i;  // the card's frames, in order
        last = number;
      }
      PngImage png;
      ASSERT_TRUE(read_png(stem + ".png", &png));
      EXPECT_EQ(png.width, ch.w);
      EXPECT_EQ(png.height, ch.h);
      double left = 0, right = 0;
      tones_of(slurp(stem + ".wav"), &left, &right);
      EXPECT_NEAR(left, cardsim::SignalSource::ToneHz(uint32_t(ch.source), 0), 20.0);
      EXPECT_NEAR(right, cardsim::SignalSource::ToneHz(uint32_t(ch.source), 1), 20.0);
    }
    fs::remove_all(out());
  }
}

// Where the driver shows one capture channel for the card, --channels all says so and captures it
// under the usual names.
TEST_F(CaptureCommand, ChannelsAllWithOneChannelShownCapturesItAlone) {
  std::vector<const char*> cards = {"Grabix HDMI"};
  // One filter pair whatever the card has (the playback side's build shows four).
  if (get_channel_count() < 2 && !render_enabled()) cards.push_back("7050");
  for (const char* card : cards) {
    SCOPED_TRACE(card);
    set_card_choice(CardChoice{.card = card});
    ASSERT_EQ(run({"--channels", "all", "--frames", "3"}), 0) << stderr_;
    EXPECT_EQ(stdout_.rfind("the driver shows one capture channel for this card; capturing it\n", 0), 0u) << stdout_;
    EXPECT_NE(stdout_.find("captured 3 frames of 1920x1080 YUY2 at 60 fps"), std::string::npos) << stdout_;
    EXPECT_TRUE(fs::exists(out() + "/capture.y4m"));
    EXPECT_TRUE(fs::exists(out() + "/capture.wav"));
    EXPECT_FALSE(fs::exists(out() + "/capture_c1.y4m"));
    fs::remove_all(out());
  }
}

}  // namespace
}  // namespace plivexhost

namespace plivexhost {
namespace {

// A source of a size the pin has no range of (1366x768; the pin's sizes are fixed) is taken at
// the pin's nearest size of the same height and the card's rate, and the line says so.
TEST_F(CaptureCommand, ASourceSizeThePinDoesNotOfferTakesTheNearestRange) {
  set_card_choice(CardChoice{.card = "7080", .signal = "1366x768"});
  ASSERT_EQ(run({"--format", "I420", "--frames", "4"}), 0) << stderr_ << stdout_;
  EXPECT_NE(stdout_.find("the pin offers no range that follows the card's 1366x768 input; it takes the card's mode: "
                         "1360x768 at 60 fps\n"),
            std::string::npos)
      << stdout_;
  const std::vector<uint8_t> y4m = slurp(out() + "/capture.y4m");
  const std::string head(y4m.begin(), std::find(y4m.begin(), y4m.end(), '\n') + 1);
  ASSERT_EQ(head.rfind("YUV4MPEG2 W1360 H768 F60:1 ", 0), 0u) << head;
  const size_t frame = 6 + size_t(1360) * 768 * 3 / 2;
  ASSERT_EQ(y4m.size(), head.size() + 4 * frame);
  int64_t last = 0;
  for (size_t i = 0; i < 4; i++) {
    const int64_t n = signalcheck::frame_number(signalcheck::planar(y4m.data() + head.size() + i * frame + 6, 1360, 768));
    EXPECT_GT(n, last) << i;
    last = n;
  }
}

// A capture that follows the input is checked against the source the host connected: a file that
// does not hold it (another size, the card's own standard) fails the run, naming the difference,
// after the files are written; one that holds it passes. The Px5000 captures at its stored
// standard (PAL) whatever its input carries; the Grabix HDMI's pin has no range of a size no mode
// names; the Grabix AIO's VGA windows detect no mode for 640x480 or 1600x1200.
TEST_F(CaptureCommand, AFileThatDoesNotHoldTheSourceFailsNamingTheDifference) {
  struct BridgeOff {
    ~BridgeOff() { install_bridge_driver(false); }
  } bridge_off;
  const struct {
    const char* card;
    const char* input;
    const char* signal;
    const char* difference;  // "" when the file holds the source
  } cases[] = {
      {"px5000", "cvbs", "NTSC", "the input carries NTSC (720x480 at 29.97 fps); the file holds 720x576 frames"},
      {"px5000", "sdi", "1080i59.94", "the input carries 1080i59.94 (1920x1080 at 29.97 fps); the file holds 720x576 frames"},
      {"px5000", "cvbs", "PAL", ""},
      {"7080", "", "2000x1000", "the input carries 2000x1000 (2000x1000 at "},
      {"7080", "", "1080p60", ""},
      {"7000", "vga", "640x480", "the input carries 640x480 (640x480 at "},
      {"7000", "vga", "1600x1200", "the input carries 1600x1200 (1600x1200 at "},
      {"7000", "vga", "1280x1024", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.card << " " << c.input << " " << c.signal);
    install_bridge_driver(std::string(c.card) == "px5000");
    set_card_choice(CardChoice{.card = c.card, .signal = c.signal, .input = c.input});
    const int rc = run({"--frames", "6"});
    if (*c.difference == 0) {
      EXPECT_EQ(rc, 0) << stderr_ << stdout_;
    } else {
      EXPECT_EQ(rc, 1) << stdout_;
      EXPECT_NE(stderr_.find(std::string("\nplivexhost capture: the file differs from the source: ") + c.difference),
                std::string::npos)
          << stderr_;
      EXPECT_TRUE(fs::exists(out() + "/capture.y4m")) << "what was written stays, and the summary says so";
      EXPECT_NE(stdout_.find("captured 6 frames"), std::string::npos) << stdout_;
    }
    fs::remove_all(out());
  }
}

// The card passes each frame of its input once: a rate asked above the input's is refused before
// the capture, naming the input's rate; --size alone runs at the input's rate (or the size's
// fastest below it) and a slower rate asked gets the first frame at or after each due time. Each
// file's rate is the one its stamps and frame numbers run at.
TEST_F(CaptureCommand, ARateOrSizeAskedWritesTheSourcesFramesAtTheRateTheyCome) {
  struct BridgeOff {
    ~BridgeOff() { install_bridge_driver(false); }
  } bridge_off;
  const struct {
    const char* card;
    const char* input;
    const char* signal;
    std::vector<std::string> args;
    const char* rate;     // the file's Y4M F field; null: refused
    const char* refusal;  // the reason, when refused
    uint32_t drawn_width = 0, drawn_height = 0;  // the source's size, where the file scales it down
  } cases[] = {
      {"7080", "", "PAL", {"--fps", "30"}, nullptr,
       "the input carries 720x576 at 25 fps (video mode 1); the card passes each of its frames once, so a file at "
       "30 fps would run fast: ask --fps 25 or less"},
      {"px5000", "cvbs", "", {"--fps", "30"}, nullptr, "the input carries 720x576 at 25 fps (video mode 1)"},
      {"7080", "", "720p50", {"--fps", "60", "--size", "1280x720"}, nullptr,
       "the input carries 1280x720 at 50 fps (video mode 14); the card passes each of its frames once, so a file at "
       "60 fps would run fast: ask --fps 50 or less"},
      {"7080", "", "PAL", {"--size", "1280x720"}, "F25:1"},
      {"7040", "", "", {"--size", "1280x720"}, "F25:1"},
      {"px5000", "cvbs", "", {"--size", "1280x720"}, "F25:1"},
      {"7000", "cvbs", "", {"--size", "1280x720"}, "F25:1"},
      {"7080", "", "720p50", {"--fps", "50", "--size", "1280x720"}, "F50:1"},
      {"7080", "", "1080p60", {"--fps", "25"}, "F25:1"},
      {"7080", "", "1080p60", {"--size", "720x576"}, "F25:1"},
      {"7080", "", "1080p60", {"--format", "NV12", "--size", "1280x720", "--fps", "60"}, "F60:1"},
      {"px5000", "cvbs", "", {"--fps", "25"}, "F25:1"},
      {"7080", "", "", {"--size", "320x240"}, "F60:1", nullptr, 1920, 1080},
      {"7080", "", "", {"--format", "NV12", "--size", "640x480"}, "F60:1", nullptr, 1920, 1080},
  };
  constexpr uint32_t kFrames = 10;
  for (const auto& c : cases) {
    std::string args_text;
    for (const std::string& a : c.args) args_text += " " + a;
    SCOPED_TRACE(::testing::Message() << c.card << " " << c.input << " " << c.signal << args_text);
    install_bridge_driver(std::string(c.card) == "px5000");
    set_card_choice(CardChoice{.card = c.card, .signal = c.signal, .input = c.input});
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "--format") == args.end()) args.insert(args.end(), {"--format", "I420"});
    args.insert(args.end(), {"--frames", std::to_string(kFrames)});
    const int rc = run(args);
    if (!c.rate) {
      EXPECT_EQ(rc, 1) << stdout_;
      EXPECT_NE(stderr_.find(std::string("plivexhost capture: ") + c.refusal), std::string::npos) << stderr_;
      EXPECT_FALSE(fs::exists(out() + "/capture.y4m"));
      fs::remove_all(out());
      continue;
    }
    ASSERT_EQ(rc, 0) << stderr_ << stdout_;
    const std::vector<uint8_t> y4m = slurp(out() + "/capture.y4m");
    const std::string head(y4m.begin(), std::find(y4m.begin(), y4m.end(), '\n') + 1);
    uint32_t w = 0, h = 0, num = 0, den = 0;
    ASSERT_EQ(std::sscanf(head.c_str(), "YUV4MPEG2 W%u H%u F%u:%u", &w, &h, &num, &den), 4) << head;
    EXPECT_NE(head.find(std::string(" ") + c.rate + " "), std::string::npos) << head;
    // The stamps run at the file's rate: their span is the frames and the intervals missing between.
    double first = 0, last = 0;
    long long drops = -1, before = -1;
    const size_t at = stdout_.find("  drops: ");
    ASSERT_NE(at, std::string::npos) << stdout_;
    ASSERT_EQ(std::sscanf(stdout_.c_str() + at, "  drops: %lld reported by the pin (%lld before the first frame)",
                          &drops, &before),
              2);
    const size_t stamps = stdout_.find("  time stamps: ");
    ASSERT_NE(stamps, std::string::npos) << stdout_;
    ASSERT_EQ(std::sscanf(stdout_.c_str() + stamps, "  time stamps: %lf s to %lf s", &first, &last), 2);
    const double interval = double(den) / num;
    EXPECT_NEAR(last - first, double(kFrames - 1 + drops - before) * interval, interval / 2) << stdout_;
    // And the frames are the source's, each once, in order.
    const size_t frame = 6 + size_t(w) * h * 3 / 2;
    ASSERT_EQ(y4m.size(), head.size() + kFrames * frame);
    int64_t previous = 0;
    for (size_t i = 0; i < kFrames; i++) {
      const int64_t n = signalcheck::frame_number(signalcheck::planar(y4m.data() + head.size() + i * frame + 6, w, h),
                                                  c.drawn_width, c.drawn_height);
      ASSERT_GT(n, previous) << i;
      previous = n;
    }
    EXPECT_NE(stdout_.find("  frame numbers: the first frame is source frame "), std::string::npos) << stdout_;
    EXPECT_EQ(stdout_.find(": they disagree"), std::string::npos) << stdout_;
    fs::remove_all(out());
  }
}

// A source the card shows no frame of (its EEPROM silent or erased: no mode it can take) fails
// the capture as a card that showed no signal, on an A7 board whose input is known, one whose
// every input carries a source, and a bridge board. With --fault no-signal (or --signal none)
// the input is unplugged: the file holds the no-signal picture and the WAV silence, and passes.
TEST_F(CaptureCommand, TheNoSignalPictureOfAConnectedSourceFailsAndOfAnUnpluggedOnePasses) {
  struct BridgeOff {
    ~BridgeOff() { install_bridge_driver(false); }
  } bridge_off;
  const struct {
    const char* card;
    const char* fault;
    const char* signal;
    const char* difference;  // "" when the capture passes
  } cases[] = {
      {"7080", "i2c-nak", "",
       "the input carries 1080p60 (1920x1080 at 60 fps); no frame of the file carries it: the card showed no signal"},
      {"7080", "blank-eeprom", "", "the input carries 1080p60 (1920x1080 at 60 fps); no frame of the file carries it"},
      {"px5000", "blank-eeprom", "", "the input carries PAL (720x576 at 25 fps); no frame of the file carries it"},
      {"7000", "blank-eeprom", "",
       "every input carries a source; no frame of the file carries one: the card showed no signal"},
      {"7080", "no-signal", "", ""},
      {"7000", "no-signal", "", ""},
      {"px5000", "no-signal", "", ""},
      {"px6000", "no-signal", "", ""},
      {"px6000", "", "none", ""},
      {"px5000", "", "none", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.card << " " << c.fault << " " << c.signal);
    install_bridge_driver(std::string(c.card) == "px5000");
    CardChoice choice{.card = c.card, .signal = c.signal};
    if (*c.fault) choice.faults = {{c.fault, ""}};
    set_card_choice(choice);
    const int rc = run({"--format", "I420", "--frames", "5"});
    if (*c.difference) {
      EXPECT_EQ(rc, 1) << stdout_;
      EXPECT_NE(stderr_.find(std::string("plivexhost capture: the file differs from the source: ") + c.difference),
                std::string::npos)
          << stderr_;
      fs::remove_all(out());
      continue;
    }
    EXPECT_EQ(rc, 0) << stderr_ << stdout_;
    const std::vector<uint8_t> y4m = slurp(out() + "/capture.y4m");
    const std::string head(y4m.begin(), std::find(y4m.begin(), y4m.end(), '\n') + 1);
    uint32_t w = 0, h = 0;
    ASSERT_EQ(std::sscanf(head.c_str(), "YUV4MPEG2 W%u H%u", &w, &h), 2) << head;
    const size_t frame = 6 + size_t(w) * h * 3 / 2;
    ASSERT_EQ(y4m.size(), head.size() + 5 * frame);
    for (size_t i = 0; i < 5; i++)
      EXPECT_LE(signalcheck::frame_number(signalcheck::planar(y4m.data() + head.size() + i * frame + 6, w, h)), 0)
          << i << ": the no-signal picture";
    const std::vector<uint8_t> wav = slurp(out() + "/capture.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_TRUE(std::all_of(wav.begin() + 44, wav.end(), [](uint8_t b) { return b == 0; })) << "silence";
    fs::remove_all(out());
  }
}

// Under the machine's scheduling delay (seeded, on the virtual clock) the driver misses card
// frames; the pin's drop count holds each one: the numbers missing between the frames of the
// file, and the frames the card took after the run and before the first one. The host prints the
// numbers the file holds beside the pin's counts and finds them agreeing, on an A7, a Xilinx and a
// bridge card.
TEST_F(CaptureCommand, ThePinsDropCountIsTheSourceFramesMissingUnderDelay) {
  struct Undo {
    ~Undo() {
      kernelsim::set_jitter(0, 0);
      install_bridge_driver(false);
    }
  } undo;
  const struct {
    const char* card;
    const char* input;
  } cases[] = {{"grabix", ""}, {"px6000", ""}, {"px5000", "cvbs"}};
  constexpr uint32_t kFrames = 60;
  long long before_all = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    install_bridge_driver(std::string(c.card) == "px5000");
    set_card_choice(CardChoice{.card = c.card, .input = c.input});
    kernelsim::set_jitter_ms(20, 81);
    run({"--format", "I420", "--frames", std::to_string(kFrames)});
    kernelsim::set_jitter(0, 0);
    EXPECT_EQ(stderr_.find("the pin's drop count disagrees"), std::string::npos) << stderr_ << stdout_;
    // The file's own numbers, read here.
    const std::vector<uint8_t> y4m = slurp(out() + "/capture.y4m");
    const std::string head(y4m.begin(), std::find(y4m.begin(), y4m.end(), '\n') + 1);
    uint32_t w = 0, h = 0;
    ASSERT_EQ(std::sscanf(head.c_str(), "YUV4MPEG2 W%u H%u", &w, &h), 2) << head;
    const size_t frame = 6 + size_t(w) * h * 3 / 2;
    ASSERT_EQ(y4m.size(), head.size() + kFrames * frame) << stdout_;
    int64_t first = 0, last = 0, missing = 0;
    for (size_t i = 0; i < kFrames; i++) {
      const int64_t n = signalcheck::frame_number(signalcheck::planar(y4m.data() + head.size() + i * frame + 6, w, h));
      ASSERT_GT(n, last) << i;
      if (i == 0) first = n;
      else missing += n - last - 1;
      last = n;
    }
    EXPECT_GT(missing, 0) << "the delay costs frames";
    long long drops = -1, before = -1, shown_first = -1, shown_before = -1, after_run = -1, shown_missing = -1,
              between = -1;
    const size_t at = stdout_.find("  drops: ");
    ASSERT_NE(at, std::string::npos) << stdout_;
    ASSERT_EQ(std::sscanf(stdout_.c_str() + at, "  drops: %lld reported by the pin (%lld before the first frame)",
                          &drops, &before),
              2);
    const size_t line = stdout_.find("  frame numbers: ");
    ASSERT_NE(line, std::string::npos) << stdout_;
    // The frames the card took while the run began, where it took any, are left out of the line.
    std::string numbers = stdout_.substr(line, stdout_.find('\n', line) - line);
    if (const size_t at = numbers.find(" (up to "); at != std::string::npos)
      numbers.erase(at, numbers.find(')', at) + 1 - at);
    ASSERT_EQ(std::sscanf(numbers.c_str(),
                          "  frame numbers: the first frame is source frame %lld (%lld reported by the pin before it; "
                          "the card took frame %lld first after the run), %lld missing between the frames (%lld "
                          "reported by the pin)",
                          &shown_first, &shown_before, &after_run, &shown_missing, &between),
              5)
        << stdout_;
    EXPECT_EQ(shown_first, first);
    EXPECT_EQ(shown_missing, missing);
    EXPECT_EQ(shown_before, before);
    EXPECT_EQ(between, drops - before);
    EXPECT_EQ(stdout_.find(": they disagree"), std::string::npos) << stdout_;
    before_all += before;
    fs::remove_all(out());
  }
  EXPECT_GT(before_all, 0) << "frames the card took before the first one, counted";
}

// The capture as a user runs it on every catalogue row, without --size or --fps: each board input
// chosen with --input (a row without board inputs as it is) carries the row's default signal (an
// analog input's own default) and then one other. The file holds the source's frames, numbered in
// order, at the source's size and rate, and the drops the summary counts are the numbers missing
// between them. A row without a capture channel, or of a card type the SDK starts no video
// capture on, is refused with one line, and so is an input whose channel only the multi-channel
// build captures, in the build that does not.
class CaptureRow : public CaptureCommand, public ::testing::WithParamInterface<size_t> {};

TEST_P(CaptureRow, InputsAreCapturedAtTheSourcesSizeAndRate) {
  const cardsim::CatalogueRow& row = cardsim::Catalogue()[GetParam()];
  struct BridgeOff {
    ~BridgeOff() { install_bridge_driver(false); }
  } bridge_off;
  // Rows whose card type the SDK starts no video capture on (besides the rows without capture
  // rings, which play out only): refused, saying why.
  const std::map<uint32_t, std::string> no_capture = {
      {0x6200, "Plivex Vizu Vivovad plays out only"},
      {0x6050, "Da6000ZI is a CG card: its SDK starts no video capture; 'plivexhost cg' plays its overlay"},
      {0x6650, "Plivex CG pro is a CG card: its SDK starts no video capture; 'plivexhost cg' plays its overlay"},
      {0x5050, "Px5000CG is a CG card: its SDK starts no video capture; 'plivexhost cg' plays its overlay"},
      {0x5510, "Px5500asiio carries transport streams only; see 'plivexhost ts'"},
      {0x5610, "Px5600asiio carries transport streams only; see 'plivexhost ts'"},
  };
  // The SDK's virtual card, which has no input: its pins run on the no-signal picture.
  const std::set<uint32_t> no_input = {0x0010};
  // Sources the card's decoder reports at another rate, as the chip does: the ADV7181 reads a 720p60
  // component source as 720p59.94. The file carries the card's rate, the frames are the source's
  // ("row:input:signal", "" for the default signal).
  const std::map<std::string, const char*> reported = {
      {"6000:component:", "720p59.94"}, {"6100:component:", "720p59.94"}, {"6110:component:", "720p59.94"},
      {"6600:component:", "720p59.94"}, {"7120:component:", "720p59.94"},
  };
  // Known gaps: sources the simulated card does not yet detect as they are.
  const std::map<std::string, const char*> gaps = {
      {"6300:sdi:720p50", "the Px6300's SDI input reports the stored 1080i50 (mode 31) for 720p50"},
      {"7090:component:", "the ADV7604 reports 1080p60 (mode 44) for a 720p60 component source"},
      {"7090:component:1080i50", "the ADV7604 reports 1080p60 (mode 44) for a 1080i50 component source"},
  };
  // The other signal of each kind of input; the bridge cards' rings carry PAL only: unplugged.
  auto other = [](cardsim::InputKind kind, bool bridge) -> const char* {
    if (bridge) return "none";
    switch (kind) {
      case cardsim::InputKind::Hdmi:
      case cardsim::InputKind::Sdi: return "720p50";
      case cardsim::InputKind::Vga: return "1280x1024";
      case cardsim::InputKind::Component: return "1080i50";
      case cardsim::InputKind::Composite:
      case cardsim::InputKind::SVideo: return "NTSC";
    }
    return "720p50";
  };
  constexpr uint32_t kFrames = 3;
  const cardsim::CardConfig config = cardsim::RowConfig(row);
  install_bridge_driver(row.pci_bridge);
  char code[8];
  std::snprintf(code, sizeof code, "%04X", row.type_code);
  if (row.type_code == 0x5020) GTEST_SKIP() << "its start fails: no card class takes its PCI device";
  if (config.capture_channels == 0 || no_capture.count(row.type_code)) {
    SCOPED_TRACE(code);
    const std::string why =
        no_capture.count(row.type_code) ? no_capture.at(row.type_code) : std::string(row.name) + " plays out only";
    set_card_choice(CardChoice{.card = code});
    EXPECT_EQ(run({"--frames", "1"}), 1);
    EXPECT_EQ(stderr_, "plivexhost capture: the card has no capture channel (" + why + ")\n");
    EXPECT_FALSE(fs::exists(out()));
    return;
  }
  const std::vector<cardsim::InputKind> kinds = board_input_kinds(config);
  const size_t inputs = std::max<size_t>(1, kinds.size());
  for (size_t n = 0; n < inputs; n++) {
    const std::string input = kinds.empty() ? "" : input_name(kinds, n);
    const uint32_t channel = n < config.inputs.size() ? config.inputs[n].channel : 0;
    const cardsim::InputKind kind = kinds.empty() ? cardsim::InputKind::Composite : kinds[n];
    for (const char* signal : {"", other(kind, row.pci_bridge)}) {
      const std::string key = std::string(code) + ":" + input + ":" + signal;
      if (gaps.count(key)) continue;
      SCOPED_TRACE(::testing::Message() << code << " " << input << " " << signal);
      set_card_choice(CardChoice{.card = code, .signal = signal, .input = input});
      // Each case on its own: a failed one is reported and the walk goes on.
      [&] {
        const int rc = run({"--format", "I420", "--frames", std::to_string(kFrames)});
        if (channel > 0 && get_channel_count() < 2) {
          EXPECT_EQ(rc, 1);
          EXPECT_EQ(stderr_, "plivexhost capture: input '" + input + "' feeds capture channel " +
                                 std::to_string(channel) +
                                 ", which only the multi-channel build (-DPLIVEX_MULTI_CHANNEL=ON) captures\n");
          EXPECT_FALSE(fs::exists(out()));
          return;
        }
        ASSERT_EQ(rc, 0) << stderr_ << stdout_;
        // The source: the signal asked, else the one the host puts on the input.
        std::string name = signal;
        if (name.empty()) {
          const bool analog = !input.empty() && kind != cardsim::InputKind::Hdmi && kind != cardsim::InputKind::Sdi;
          name = !analog                                      ? row.signal
                 : kind == cardsim::InputKind::Vga            ? "1024x768"
                 : kind == cardsim::InputKind::Component      ? "720p60"
                                                              : "PAL";
        }
        cardsim::SignalMode source, rate;
        const bool live = !no_input.count(row.type_code) && name != "none";
        ASSERT_TRUE(!live || cardsim::SignalSource::NamedMode(name.c_str(), &source)) << name;
        rate = source;
        if (reported.count(key)) ASSERT_TRUE(cardsim::SignalSource::NamedMode(reported.at(key), &rate));
        const std::vector<uint8_t> y4m = slurp(out() + "/capture.y4m");
        const std::string head(y4m.begin(), std::find(y4m.begin(), y4m.end(), '\n') + 1);
        if (live) {
          ASSERT_EQ(head.rfind("YUV4MPEG2 W" + std::to_string(source.width) + " H" + std::to_string(source.height) +
                                   " F" + std::to_string(rate.rate_num) + ":" + std::to_string(rate.rate_den) + " ",
                               0),
                    0u)
              << head << stdout_;
        }
        uint32_t w = 0, h = 0;
        ASSERT_EQ(std::sscanf(head.c_str(), "YUV4MPEG2 W%u H%u", &w, &h), 2) << head;
        const size_t frame = 6 + size_t(w) * h * 3 / 2;
        ASSERT_EQ(y4m.size(), head.size() + kFrames * frame) << stdout_;
        long long drops = -1, before = -1;
        const size_t at = stdout_.find("  drops: ");
        ASSERT_NE(at, std::string::npos) << stdout_;
        ASSERT_EQ(std::sscanf(stdout_.c_str() + at, "  drops: %lld reported by the pin (%lld before the first frame)",
                              &drops, &before),
                  2);
        int64_t last = 0, missing = 0;
        for (size_t i = 0; i < kFrames; i++) {
          const int64_t number =
              signalcheck::frame_number(signalcheck::planar(y4m.data() + head.size() + i * frame + 6, w, h));
          if (!live) {
            EXPECT_LE(number, 0) << i << ": the no-signal picture";
            continue;
          }
          ASSERT_GT(number, last) << i << ": the source's frames, in order";
          if (i > 0) missing += number - last - 1;
          last = number;
        }
        if (live) EXPECT_EQ(drops - before, missing) << stdout_;
      }();
      fs::remove_all(out());
    }
  }

}

INSTANTIATE_TEST_SUITE_P(EveryCatalogueRow, CaptureRow, ::testing::Range<size_t>(0, cardsim::Catalogue().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(cardsim::Catalogue()[info.param].key);
                         });

}  // namespace
}  // namespace plivexhost
