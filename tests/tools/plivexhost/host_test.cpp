// The host program as a user meets it: the command line is read before the driver is loaded,
// every command answers --help, a bad command line gets one line, and the driver's debug lines
// go to the trace file (or stderr with --trace) while stdout keeps the program's own lines.
#include "tools/plivexhost/host.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/config.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "tests/tools/plivexhost/host_fixture.h"
#include "tests/support/signal_check.h"
#include "Platform/Ks/ks_sim.h"
#include "Platform/KsProxy/ks_proxy.h"
#include "tools/plivexhost/command.h"
#include "tools/plivexhost/plugin.h"

namespace plivexhost {
namespace {

namespace fs = std::filesystem;

class HostProgram : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    make_dir("plivexhost_host", false);
  }

  // Runs the program with the driver linked into the test.
  int run(const std::vector<std::string>& args) { return run_host(args, DriverEntry); }
  // Runs the program with a driver file that does not exist: only what needs no driver works.
  int run_without_driver(std::vector<std::string> args) {
    args.insert(args.begin(), {"--driver", dir_ + "/missing/libplivexcap.so"});
    return run_host(args, nullptr);
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // No line of `text` but a blank one is a line the driver printed.
  static void expect_no_driver_lines(const std::string& text) {
    auto driver = kernelsim::dbg_lines();
    ASSERT_FALSE(driver.empty());
    std::set<std::string> traced(driver.begin(), driver.end());
    for (auto& l : lines(text))
      if (!l.empty()) EXPECT_EQ(traced.count(l), 0u) << "driver line in the program's output: " << l;
  }

  std::string out() const { return dir_ + "/out"; }
};

TEST_F(HostProgram, EveryCommandShowsItsHelpWithoutLoadingTheDriver) {
  struct Case {
    std::vector<std::string> args;
    const char* usage;
  } cases[] = {
      {{"--help"}, "usage: plivexhost [--driver PATH] [--trace] [--card CARD] [--input NAME] [--signal MODE] [--fault NAME[=VALUE]]... "
                   "[command [arguments]]\n"},
      {{"capture", "--help"}, "usage: plivexhost capture "},
      {{"--frames", "3", "-h"}, "usage: plivexhost capture "},
      {{"list", "--help"}, "usage: plivexhost list\n"},
      {{"pnp", "-h"}, "usage: plivexhost pnp\n"},
      {{"cards", "-h"}, "usage: plivexhost cards\n"},
      {{"side", "--help"}, "usage: plivexhost side "},
      {{"register", "-h"}, "usage: plivexhost register [--unregister]\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    EXPECT_EQ(run_without_driver(c.args), 0);
    EXPECT_EQ(stdout_.rfind(c.usage, 0), 0u) << stdout_;
    EXPECT_EQ(stderr_, "");
    EXPECT_TRUE(kernelsim::dbg_lines().empty());
  }
  // The program's own help lists every command.
  run_without_driver({"--help"});
  for (const char* name : {"capture", "list", "pnp", "cards", "side", "jtag", "register"})
    EXPECT_NE(stdout_.find(std::string("  ") + name + " "), std::string::npos) << name;
}

TEST_F(HostProgram, TheChosenCardAndSignalReachTheCapture) {
  // Without --size and --fps the pin follows the card's input.
  ASSERT_EQ(run({"--card", "GrabixSDI", "--signal", "720p50", "capture", "--frames", "3", "--out", out()}), 0)
      << stderr_;
  EXPECT_NE(stdout_.find("the pin follows the card's input: 1280x720 at 50 fps\n"), std::string::npos) << stdout_;
  const std::string y4m = slurp(out() + "/capture.y4m");
  ASSERT_EQ(y4m.rfind("YUV4MPEG2 W1280 H720 F50:1 ", 0), 0u) << y4m.substr(0, 40);
  // Every frame is one of the source's (4:2:2 planes, luma first), its counter rising.
  const size_t frame_bytes = 1280 * 720 * 2;
  size_t at = y4m.find('\n') + 1;
  int64_t last = 0;
  int frames = 0;
  while (at + 6 + frame_bytes <= y4m.size() && y4m.compare(at, 6, "FRAME\n") == 0) {
    const auto* luma = reinterpret_cast<const uint8_t*>(y4m.data() + at + 6);
    const int64_t n = signalcheck::frame_number(signalcheck::planar(luma, 1280, 720));
    EXPECT_GT(n, last) << "frame " << frames;
    last = n;
    frames++;
    at += 6 + frame_bytes;
  }
  EXPECT_EQ(frames, 3);
}

// The frames of a capture's Y4M (4:2:2 planes, luma first): their counters, 0 for the no-signal
// picture.
std::vector<int64_t> y4m_counters(const std::string& y4m, uint32_t w, uint32_t h) {
  std::vector<int64_t> out;
  const size_t frame_bytes = size_t(w) * h * 2;
  size_t at = y4m.find('\n') + 1;
  while (at + 6 + frame_bytes <= y4m.size() && y4m.compare(at, 6, "FRAME\n") == 0) {
    const auto* luma = reinterpret_cast<const uint8_t*>(y4m.data() + at + 6);
    out.push_back(signalcheck::frame_number(signalcheck::planar(luma, w, h)));
    at += 6 + frame_bytes;
  }
  return out;
}

// The loudest sample of a capture's 16-bit WAV, after its 44-byte header.
int wav_loudest(const std::string& wav) {
  int loudest = 0;
  for (size_t at = 44; at + 2 <= wav.size(); at += 2) {
    int16_t sample;
    std::memcpy(&sample, wav.data() + at, 2);
    loudest = std::max(loudest, std::abs(int(sample)));
  }
  return loudest;
}

// The Xilinx I/O rows open with their own card models, their inputs carrying the row's signal or
// the chosen one.
TEST_F(HostProgram, ThePxCardsCaptureTheirInputsThroughTheirModels) {
  // The Px6000's stored SDI input at the row's 1080i50: rising counters and the tone beside them.
  ASSERT_EQ(run({"--card", "Px6000", "capture", "--frames", "3", "--out", out()}), 0) << stderr_;
  std::string y4m = slurp(out() + "/capture.y4m");
  ASSERT_EQ(y4m.rfind("YUV4MPEG2 W1920 H1080 ", 0), 0u) << y4m.substr(0, 40);
  std::vector<int64_t> counters = y4m_counters(y4m, 1920, 1080);
  ASSERT_EQ(counters.size(), 3u);
  for (size_t i = 0; i < counters.size(); i++) {
    EXPECT_GT(counters[i], 0) << i;
    if (i > 0) EXPECT_GT(counters[i], counters[i - 1]) << i;
  }
  const std::string wav = slurp(out() + "/capture.wav");
  ASSERT_GT(wav.size(), 44u + 1920);
  EXPECT_GT(wav_loudest(wav), 1000) << "the SDI input's tone, not silence";

  // The Px6400 with a chosen 720p50 signal.
  fs::remove_all(out());
  ASSERT_EQ(run({"--card", "px6400", "--signal", "720p50", "capture", "--size", "1280x720", "--fps", "50", "--frames",
                 "3", "--out", out()}),
            0)
      << stderr_;
  EXPECT_TRUE(shows("the card reports video mode 14\n")) << stdout_;
  y4m = slurp(out() + "/capture.y4m");
  ASSERT_EQ(y4m.rfind("YUV4MPEG2 W1280 H720 ", 0), 0u) << y4m.substr(0, 40);
  counters = y4m_counters(y4m, 1280, 720);
  ASSERT_EQ(counters.size(), 3u);
  for (size_t i = 0; i < counters.size(); i++) EXPECT_GT(counters[i], i ? counters[i - 1] : 0) << i;

  // No signal: the frames are the no-signal picture, the card reports the mode it keeps.
  fs::remove_all(out());
  ASSERT_EQ(run({"--card", "px6500", "--signal", "none", "capture", "--frames", "2", "--out", out()}), 0)
      << stderr_;
  EXPECT_TRUE(shows("the card reports video mode 31\n")) << stdout_;
  y4m = slurp(out() + "/capture.y4m");
  counters = y4m_counters(y4m, 1920, 1080);
  ASSERT_EQ(counters.size(), 2u);
  for (int64_t n : counters) EXPECT_LE(n, 0) << "the no-signal picture";
}

// The Plivex Studio, its QMD5 variant, the Px6600 and the Px6300 open through their own card
// models, taking the shared I2C bus from the card's second master, and capture their stored input;
// the Px6200 opens and is refused a capture.
TEST_F(HostProgram, TheStudioCardsCaptureTheirStoredInput) {
  for (const char* card : {"Px6100", "QMD5"}) {
    SCOPED_TRACE(card);
    fs::remove_all(out());
    ASSERT_EQ(run({"--card", card, "capture", "--frames", "3", "--out", out()}), 0) << stderr_;
    const std::string y4m = slurp(out() + "/capture.y4m");
    ASSERT_EQ(y4m.rfind("YUV4MPEG2 W1920 H1080 ", 0), 0u) << y4m.substr(0, 40);
    const std::vector<int64_t> counters = y4m_counters(y4m, 1920, 1080);
    ASSERT_EQ(counters.size(), 3u);
    for (size_t i = 0; i < counters.size(); i++) {
      EXPECT_GT(counters[i], 0) << i;
      if (i > 0) EXPECT_GT(counters[i], counters[i - 1]) << i;
    }
    const std::string wav = slurp(out() + "/capture.wav");
    ASSERT_GT(wav.size(), 44u + 1920);
    EXPECT_GT(wav_loudest(wav), 1000) << "the SDI input's tone, not silence";
  }
  // The Px6600's stored HDMI input at 720p50, its frames counting up.
  fs::remove_all(out());
  ASSERT_EQ(run({"--card", "Px6600", "--signal", "720p50", "capture", "--size", "1280x720", "--fps", "50", "--frames",
                 "3", "--out", out()}),
            0)
      << stderr_;
  const std::string hdmi = slurp(out() + "/capture.y4m");
  ASSERT_EQ(hdmi.rfind("YUV4MPEG2 W1280 H720 ", 0), 0u) << hdmi.substr(0, 40);
  const std::vector<int64_t> hdmi_counters = y4m_counters(hdmi, 1280, 720);
  ASSERT_EQ(hdmi_counters.size(), 3u);
  for (size_t i = 0; i < hdmi_counters.size(); i++)
    EXPECT_GT(hdmi_counters[i], i ? hdmi_counters[i - 1] : 0) << i;

  // The Px6300's stored SDI input, its frames counting up and its tone.
  fs::remove_all(out());
  ASSERT_EQ(run({"--card", "Px6300", "capture", "--frames", "3", "--out", out()}), 0) << stderr_;
  const std::string sdi = slurp(out() + "/capture.y4m");
  ASSERT_EQ(sdi.rfind("YUV4MPEG2 W1920 H1080 ", 0), 0u) << sdi.substr(0, 40);
  const std::vector<int64_t> sdi_counters = y4m_counters(sdi, 1920, 1080);
  ASSERT_EQ(sdi_counters.size(), 3u);
  for (size_t i = 0; i < sdi_counters.size(); i++) EXPECT_GT(sdi_counters[i], i ? sdi_counters[i - 1] : 0) << i;
  EXPECT_GT(wav_loudest(slurp(out() + "/capture.wav")), 1000) << "the SDI input's tone, not silence";

  // The Px6200, a playback card, opens through its model; it has no capture channel to capture.
  EXPECT_EQ(run({"--card", "Px6200", "pnp"}), 0) << stderr_;
  fs::remove_all(out());
  EXPECT_EQ(run({"--card", "Px6200", "capture", "--frames", "1", "--out", out()}), 1);
  EXPECT_EQ(stderr_.rfind("plivexhost capture: the card has no capture channel (Plivex Vizu Vivovad plays out only)\n", 0),
            0u)
      << stderr_;
  EXPECT_FALSE(fs::exists(out() + "/capture.y4m"));

  // The second master never lets go of the bus: the card does not open.
  EXPECT_EQ(run({"--card", "Px6100", "--fault", "bus-held", "capture", "--frames", "1", "--out", out()}), 1);
}

// The A7 boards with more capture channels open through their own card models; the one-channel
// driver captures channel 0's own input: its frames, never another input's, and its tone. Both of
// the RT100's inputs feed its channel: its stored SDI input, or the HDMI input chosen.
TEST_F(HostProgram, TheMultiChannelBoardsCaptureChannelZerosInput) {
  struct Case {
    std::vector<std::string> card, capture;  // options before and after the command
    uint32_t width, height;
    int64_t source;  // the input whose frames come
  } cases[] = {
      {{"--card", "7050"}, {}, 1920, 1080, 0},
      {{"--card", "7040"}, {}, 1920, 1080, 0},
      {{"--card", "7220"}, {}, 1920, 1080, 0},
      {{"--card", "7030"}, {}, 1920, 1080, 0},
      {{"--card", "7230"}, {}, 1920, 1080, 0},
      {{"--card", "70B0"}, {}, 1920, 1080, 0},
      {{"--card", "rt100"}, {}, 1920, 1080, 1},
      {{"--card", "rt100", "--input", "hdmi", "--signal", "720p50"}, {"--size", "1280x720", "--fps", "50"}, 1280, 720, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.card;
    args.push_back("capture");
    args.insert(args.end(), c.capture.begin(), c.capture.end());
    for (const char* a : {"--frames", "3", "--out"}) args.push_back(a);
    args.push_back(out());
    std::string line;
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE(line);
    fs::remove_all(out());
    ASSERT_EQ(run(args), 0) << stderr_;
    const std::string y4m = slurp(out() + "/capture.y4m");
    const std::string head = "YUV4MPEG2 W" + std::to_string(c.width) + " H" + std::to_string(c.height) + " ";
    ASSERT_EQ(y4m.rfind(head, 0), 0u) << y4m.substr(0, 40);
    const std::vector<int64_t> counters = y4m_counters(y4m, c.width, c.height);
    ASSERT_EQ(counters.size(), 3u);
    for (size_t i = 0; i < counters.size(); i++) EXPECT_GT(counters[i], i ? counters[i - 1] : 0) << i;
    const auto* luma = reinterpret_cast<const uint8_t*>(y4m.data() + y4m.find('\n') + 1 + 6);
    EXPECT_EQ(signalcheck::source_number(signalcheck::planar(luma, c.width, c.height)), c.source);
    const std::string wav = slurp(out() + "/capture.wav");
    ASSERT_GT(wav.size(), 44u + 1920);
    EXPECT_GT(wav_loudest(wav), 1000) << "the input's tone, not silence";
  }
}

// --driver runs the build it names even where the program links another: loaded from its file,
// either channel count's build shows its own capture filters for the four-channel 0x7050 and
// captures through them, the multi-channel build each channel from its own input.
TEST_F(HostProgram, TheDriverOptionRunsTheBuildItLoads) {
  struct Case {
    const char* file;
    bool multi_channel;  // the file's build
  } cases[] = {
      {PLIVEX_LINKED_DRIVER_FILE, get_channel_count() > 1},
      {PLIVEX_OTHER_CHANNELS_DRIVER_FILE, get_channel_count() == 1},
  };
  struct Clip {
    uint32_t width, height;
  };
  const std::vector<Clip> quad = {{1920, 1080}, {1920, 1080}, {1280, 720}, {1280, 720}};  // the row's own signals
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(run_host({"--driver", c.file, "--card", "7050", "list"}, nullptr), 0) << stderr_;
    std::vector<std::string> factories;
    for (const std::string& l : lines(stdout_))
      if (l.rfind("Filter factory \"VUZI_", 0) == 0) factories.push_back(l.substr(16, l.size() - 17));
    std::sort(factories.begin(), factories.end());
    // One pair per capture channel; one pair alone in the one-channel build (four with the playback side).
    std::vector<std::string> want = {"VUZI_AUDIO", "VUZI_VIDEO"};
    if (c.multi_channel || render_enabled()) {
      want.clear();
      for (const char* kind : {"VUZI_AUDIO_C", "VUZI_VIDEO_C"})
        for (int n = 1; n <= 4; n++) want.push_back(kind + std::to_string(n));
    }
    EXPECT_EQ(factories, want) << stdout_;

    // Every channel at once from the multi-channel build; channel 0 from the other.
    fs::remove_all(out());
    std::vector<std::string> args = {"--driver", c.file, "--card", "7050", "capture", "--frames", "3", "--out", out()};
    if (c.multi_channel) args.insert(args.end(), {"--channels", "all"});
    ASSERT_EQ(run_host(args, nullptr), 0) << stderr_;
    std::vector<std::string> stems = {"capture"};
    if (c.multi_channel) stems = {"capture_c1", "capture_c2", "capture_c3", "capture_c4"};
    EXPECT_EQ(fs::exists(out() + "/capture.y4m"), !c.multi_channel);
    EXPECT_EQ(fs::exists(out() + "/capture_c1.y4m"), c.multi_channel);
    for (size_t n = 0; n < stems.size(); n++) {
      SCOPED_TRACE(stems[n]);
      const std::string y4m = slurp(out() + "/" + stems[n] + ".y4m");
      const std::string head = "YUV4MPEG2 W" + std::to_string(quad[n].width) + " H" + std::to_string(quad[n].height) + " ";
      ASSERT_EQ(y4m.rfind(head, 0), 0u) << y4m.substr(0, 40);
      const std::vector<int64_t> counters = y4m_counters(y4m, quad[n].width, quad[n].height);
      ASSERT_EQ(counters.size(), 3u);
      for (size_t i = 0; i < counters.size(); i++) EXPECT_GT(counters[i], i ? counters[i - 1] : 0) << i;
      const auto* luma = reinterpret_cast<const uint8_t*>(y4m.data() + y4m.find('\n') + 1 + 6);
      EXPECT_EQ(signalcheck::source_number(signalcheck::planar(luma, quad[n].width, quad[n].height)), int64_t(n));
      EXPECT_GT(wav_loudest(slurp(out() + "/" + stems[n] + ".wav")), 1000) << "the input's tone, not silence";
    }
  }
}

// The bridge cards open with their own card models behind the simulated bridge driver and capture
// their first input (PAL: the Px5000's composite input, the Px5500's SDI input A on channel 0);
// without the bridge driver the Px5000's start is refused.
TEST_F(HostProgram, TheBridgeCardsCaptureTheirCompositeInputThroughTheirModels) {
  std::string y4m;
  std::vector<int64_t> counters;
  for (const char* card : {"px5000", "px5500"}) {
    SCOPED_TRACE(card);
    fs::remove_all(out());
    ASSERT_EQ(run({"--card", card, "capture", "--size", "720x576", "--fps", "25", "--frames", "3", "--out", out()}), 0)
        << stderr_;
    y4m = slurp(out() + "/capture.y4m");
    ASSERT_EQ(y4m.rfind("YUV4MPEG2 W720 H576 ", 0), 0u) << y4m.substr(0, 40);
    counters = y4m_counters(y4m, 720, 576);
    ASSERT_EQ(counters.size(), 3u);
    for (size_t i = 0; i < counters.size(); i++) EXPECT_GT(counters[i], i ? counters[i - 1] : 0) << i;
    const std::string wav = slurp(out() + "/capture.wav");
    ASSERT_GT(wav.size(), 44u + 1920);
    EXPECT_GT(wav_loudest(wav), 1000) << "the input's tone, not silence";
  }

  // The Px2000io without a signal: the no-signal picture.
  fs::remove_all(out());
  ASSERT_EQ(run({"--card", "px2000", "--signal", "none", "capture", "--size", "720x576", "--fps", "25", "--frames", "2",
                 "--out", out()}),
            0)
      << stderr_;
  y4m = slurp(out() + "/capture.y4m");
  ASSERT_EQ(y4m.rfind("YUV4MPEG2 W720 H576 ", 0), 0u) << y4m.substr(0, 40);
  counters = y4m_counters(y4m, 720, 576);
  ASSERT_EQ(counters.size(), 2u);
  for (int64_t n : counters) EXPECT_LE(n, 0) << "the no-signal picture";

  // No bridge driver: the Px5000's start is refused, and nothing is left behind.
  fs::remove_all(out());
  EXPECT_EQ(run({"--card", "px5000", "--bridge-driver", "none", "capture", "--frames", "2", "--out", out()}), 1);
  EXPECT_NE(stderr_.find("starting the device failed"), std::string::npos) << stderr_;
  EXPECT_EQ(stderr_.find("block(s) left"), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find("capture failed, nothing left in the pool"), std::string::npos) << stderr_;
}

TEST_F(HostProgram, ABadCommandLineGetsOneLinePointingToHelp) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"frobnicate"}, "plivexhost: unknown command 'frobnicate'; see 'plivexhost --help'\n"},
      {{"--driver"}, "plivexhost: --driver needs a value; see 'plivexhost --help'\n"},
      {{"list", "--all"}, "plivexhost list: unknown option '--all'; see 'plivexhost list --help'\n"},
      {{"pnp", "now"}, "plivexhost pnp: unknown option 'now'; see 'plivexhost pnp --help'\n"},
      {{"capture", "--fps", "abc"},
       "plivexhost capture: bad frame rate 'abc' (frames per second, 0.01 to 1000); see 'plivexhost capture "
       "--help'\n"},
      {{"--fps", "abc", "--trace"},
       "plivexhost capture: bad frame rate 'abc' (frames per second, 0.01 to 1000); see 'plivexhost capture "
       "--help'\n"},
      {{"--card", "0x1234", "pnp"}, "plivexhost: no card '0x1234' in the catalogue; see 'plivexhost --help'\n"},
      {{"pnp", "--card"}, "plivexhost pnp: --card needs a card type code or name; see 'plivexhost pnp --help'\n"},
      {{"--fault", "melt", "pnp"}, "plivexhost: unknown fault 'melt'; see 'plivexhost --help'\n"},
      {{"--fault", "jitter", "pnp"},
       "plivexhost: --fault jitter needs a delay in ms, 1 to 1000; see 'plivexhost --help'\n"},
      {{"pnp", "--fault", "jitter=0"},
       "plivexhost pnp: --fault jitter needs a delay in ms, 1 to 1000; see 'plivexhost pnp --help'\n"},
      {{"--fault=jitter=2ms", "pnp"},
       "plivexhost: --fault jitter needs a delay in ms, 1 to 1000; see 'plivexhost --help'\n"},
      {{"--signal", "999p", "pnp"}, "plivexhost: unknown signal '999p'; see 'plivexhost --help'\n"},
      {{"pnp", "--signal"}, "plivexhost pnp: --signal needs a mode or none; see 'plivexhost pnp --help'\n"},
      {{"register", "--all"},
       "plivexhost register: unknown option '--all'; see 'plivexhost register --help'\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run_without_driver(c.args), 2);
    EXPECT_EQ(stderr_, c.line);
    EXPECT_EQ(stdout_, "");
  }
}

// Every numeric option is read one way: a value that does not fit the option's type or range is
// refused (exit 2) before the driver loads, never wrapped or cut to a value that fits; a value that
// fits passes on to the run (here: the driver that is missing).
TEST_F(HostProgram, EveryNumericOptionRefusesAValueThatDoesNotFit) {
  const std::vector<std::vector<std::string>> refused = {
      {"cg", "--mode", "4294967296"},       // 2^32: was mode 0
      {"cg", "--mode", "0x10000001F"},      // was mode 31
      {"cg", "--frames", "4294967297"},     // was 1 frame
      {"cg", "--frames", " 5"},
      {"play", "--seconds", "4294967298"},  // was 2 seconds
      {"play", "--seconds", "2s"},
      {"ts", "--play", "a", "--write", "b", "--rate", "4304967296"},  // was 10,000,000
      {"ts", "--play", "a", "--write", "b", "--rate", "10G"},
      {"ts", "--play", "a", "--write", "b", "--rate", "-10M"},
      {"ts", "--play", "a", "--write", "b", "--rate", "0x10M"},
      {"ts", "--play", "a", "--write", "b", "--length", "4294967484"},  // 2^32 + 188
      {"jtag", "f.jbc", "--steps", "18446744073709551616"},
      {"jtag", "f.jbc", "--chain", "0x1020B10DD"},
      {"jtag", "f.jbc", "--chain", "0x020B10DD/4294967306"},  // 2^32 + 10
      {"side", "read", "0x100000000"},
      {"side", "--index", "-1", "version"},
      {"pages", "--wait", "4294967297"},
      {"pages", "--press", "4294967297"},
      {"pages", "--set", "2147483648=1"},
      {"ctrl", "--set=brightness=99999999999999999999"},  // was the largest 64-bit value
      {"capture", "--frames", "0x100000001"},
      {"capture", "--fps", "0x10"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(run_without_driver(args), 2) << stderr_;
    EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;
  }
  const std::vector<std::vector<std::string>> taken = {
      {"cg", "--mode", "0x1F", "--frames", "10000"},
      {"play", "--seconds", "600"},
      {"ts", "--play", "a", "--write", "b", "--rate", "10M", "--length", "204"},
      {"ts", "--play", "a", "--write", "b", "--rate", "500k"},
      {"ts", "--play", "a", "--write", "b", "--rate", "216000000"},
      {"jtag", "f.jbc", "--steps", "18446744073709551615", "--chain", "0xFFFFFFFF/32"},
      {"side", "read", "0xFFFFFFFC"},
      {"ctrl", "--set=brightness=-9223372036854775808"},
  };
  for (const auto& args : taken) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(run_without_driver(args), 1) << stderr_;
  }
}

// Without --out the play command writes into ./out, as every other command does.
TEST_F(HostProgram, PlayWritesIntoOutByDefault) {
  back_ = fs::current_path();
  fs::current_path(dir_);
  const int rc = run({"--card", "sdiii", "--signal", "1080i50", "play", "--seconds", "1"});
  EXPECT_EQ(stderr_.find("cannot create"), std::string::npos) << stderr_;
  EXPECT_TRUE(fs::exists(dir_ + "/out/plivexhost.trace"));
  if (!render_enabled()) {
    EXPECT_EQ(rc, 1);
    EXPECT_NE(stderr_.find("without its playback side"), std::string::npos) << stderr_;
    return;
  }
  EXPECT_EQ(rc, 0) << stderr_;
  EXPECT_TRUE(fs::exists(dir_ + "/out/played.y4m"));
  EXPECT_TRUE(fs::exists(dir_ + "/out/played.wav"));
}

TEST(NumericOptions, OneParserForEveryType) {
  uint32_t u = 7;
  EXPECT_TRUE(parse_number("4294967295", &u));
  EXPECT_EQ(u, 4294967295u);
  EXPECT_TRUE(parse_number("0x1f", &u));
  EXPECT_EQ(u, 31u);
  for (const char* bad : {"", "-", "0x", "4294967296", "-1", "+1", " 1", "1 ", "1.0", "1e3", "08x", "10M"}) {
    EXPECT_FALSE(parse_number(bad, &u)) << bad;
    EXPECT_EQ(u, 31u) << "untouched by " << bad;
  }
  int32_t i = 0;
  EXPECT_TRUE(parse_number("-2147483648", &i));
  EXPECT_EQ(i, INT32_MIN);
  EXPECT_FALSE(parse_number("2147483648", &i));
  EXPECT_FALSE(parse_number("-2147483649", &i));
  EXPECT_TRUE(parse_number("-0", &i));
  EXPECT_EQ(i, 0);
  EXPECT_FALSE(parse_number("5", &i, 6, 10));
  uint64_t big = 0;
  EXPECT_TRUE(parse_number("18446744073709551615", &big));
  EXPECT_FALSE(parse_number("18446744073709551616", &big));
  // Units on request only: k and M, on decimal numbers.
  uint32_t rate = 0;
  EXPECT_TRUE(parse_number("10M", &rate, 1u, 216000000u, true));
  EXPECT_EQ(rate, 10000000u);
  EXPECT_TRUE(parse_number("500k", &rate, 1u, 216000000u, true));
  EXPECT_EQ(rate, 500000u);
  for (const char* bad : {"217M", "18446744073709552k", "10m", "10K", "M", "10MM", "1.5M", "0x10M"})
    EXPECT_FALSE(parse_number(bad, &rate, 1u, 216000000u, true)) << bad;
  double fps = 0;
  EXPECT_TRUE(parse_decimal("29.97", 0.01, 1000, &fps));
  EXPECT_DOUBLE_EQ(fps, 29.97);
  for (const char* bad : {"", ".5", "5.", "1e2", "0x10", "inf", "nan", "-1", "1001", " 5"})
    EXPECT_FALSE(parse_decimal(bad, 0.01, 1000, &fps)) << bad;
}

// A capture that stops early finishes every file it opened: here the files may grow no larger
// than ten frames, and the WAV beside the video still says in its header how many bytes it holds;
// the program lets go of the driver and says so.
TEST_F(HostProgram, ACaptureThatStopsEarlyLeavesItsFilesWhole) {
  struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
      getrlimit(RLIMIT_FSIZE, &before);
      std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
      rlimit l = before;
      l.rlim_cur = bytes;
      setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
      setrlimit(RLIMIT_FSIZE, &before);
      std::signal(SIGXFSZ, SIG_DFL);
    }
    rlimit before{};
  };
  int rc = 0;
  {
    FileSizeLimit limit(10 * 1920 * 1080 * 3 / 2);
    rc = run({"--card", "7050", "capture", "--channels", "all", "--format", "I420", "--frames", "40", "--out", out()});
  }
  EXPECT_EQ(rc, 1);
  EXPECT_NE(stderr_.find("File too large"), std::string::npos) << stderr_;
  EXPECT_EQ(lines(stderr_).back(), "plivexhost: capture failed, nothing left in the pool; driver trace in " + out() +
                                       "/plivexhost.trace");
  const std::string wav = slurp(out() + (fs::exists(out() + "/capture.wav") ? "/capture.wav" : "/capture_c1.wav"));
  ASSERT_GT(wav.size(), 44u + 1920) << "audio came before the video stopped";
  uint32_t riff = 0, data = 0;
  std::memcpy(&riff, wav.data() + 4, 4);
  std::memcpy(&data, wav.data() + 40, 4);
  EXPECT_EQ(data, wav.size() - 44) << "the WAV header counts the bytes behind it";
  EXPECT_EQ(riff, wav.size() - 8);
}

// --input of an input on another capture channel captures that channel where the driver shows it,
// and is refused with one line where it does not; the files carry the card's rate, the line that
// says the pin follows the input names it.
TEST_F(HostProgram, TheChosenInputsChannelIsCapturedOrRefused) {
  ASSERT_EQ(run({"--card", "7030", "--input", "hdmi2", "--signal", "720p50", "capture", "--frames", "3", "--out",
                 out()}),
            get_channel_count() > 1 ? 0 : 1)
      << stderr_;
  if (get_channel_count() > 1) {
    EXPECT_TRUE(shows("the pin follows the card's input: 1280x720 at 50 fps\n")) << stdout_;
    const std::string y4m = slurp(out() + "/capture.y4m");
    ASSERT_EQ(y4m.rfind("YUV4MPEG2 W1280 H720 F50:1 ", 0), 0u) << y4m.substr(0, 40);
    const auto* luma = reinterpret_cast<const uint8_t*>(y4m.data() + y4m.find('\n') + 1 + 6);
    EXPECT_EQ(signalcheck::source_number(signalcheck::planar(luma, 1280, 720)), 1) << "the hdmi2 input's frames";
  } else {
    EXPECT_EQ(lines(stderr_).front(),
              "plivexhost capture: input 'hdmi2' feeds capture channel 1, which only the multi-channel build "
              "(-DPLIVEX_MULTI_CHANNEL=ON) captures");
    EXPECT_FALSE(fs::exists(out() + "/capture.y4m"));
  }
}

// The scheduling delay is drawn from a seed: a run without one draws its own and prints it, a run
// given one prints and uses that one, and the delay's bound comes from the same option. A seed that is
// not a whole number is refused. (Two captures with one seed on the virtual clock are not repeated
// frame for frame: the driver's threads meet at equal virtual times in the machine's order.)
TEST_F(HostProgram, TheSchedulingDelayTakesASeedAndPrintsTheOneItUses) {
  std::vector<unsigned long long> drawn;
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(run({"--fault", "jitter=20", "pnp"}), 0) << stderr_;
    long long ms = 0;
    unsigned long long seed = 0;
    ASSERT_EQ(std::sscanf(stdout_.c_str(), "scheduling delay: up to %lld ms, seed %llu", &ms, &seed), 2) << stdout_;
    EXPECT_EQ(ms, 20);
    EXPECT_NE(stdout_.find("(--fault jitter=20:" + std::to_string(seed) + ")\n"), std::string::npos) << stdout_;
    drawn.push_back(seed);
  }
  EXPECT_NE(drawn[0], drawn[1]) << "each run draws a seed of its own";
  ASSERT_EQ(run({"--fault", "jitter=7:18446744073709551615", "pnp"}), 0) << stderr_;
  EXPECT_EQ(stdout_.rfind("scheduling delay: up to 7 ms, seed 18446744073709551615 "
                          "(--fault jitter=7:18446744073709551615)\n",
                          0),
            0u)
      << stdout_;
  EXPECT_EQ(kernelsim::jitter(), 0) << "for the run only";
  for (const char* bad : {"jitter=5:x", "jitter=5:", "jitter=5:-1", "jitter=5:18446744073709551616"}) {
    EXPECT_EQ(run_without_driver({"--fault", bad, "pnp"}), 2) << bad;
    EXPECT_EQ(stderr_, "plivexhost: --fault jitter's seed must be a whole number, 0 to 18446744073709551615; see "
                       "'plivexhost --help'\n")
        << bad;
  }
}

TEST_F(HostProgram, AMissingDriverFileIsReportedOnceTheCommandLineIsGood) {
  EXPECT_EQ(run_without_driver({"pnp", "--trace"}), 1);
  EXPECT_NE(stderr_.find("plivexhost: cannot load " + dir_ + "/missing/libplivexcap.so"), std::string::npos)
      << stderr_;
  EXPECT_EQ(stdout_, "");
}

TEST_F(HostProgram, DriverLinesGoToTheTraceFileAndStdoutKeepsTheProgramsOwnLines) {
  const std::string trace = out() + "/" + kTraceFile;
  struct Case {
    std::vector<std::string> args;
    std::string shows;  // a line of the program's on stdout
    std::string shown;  // the trace file as the last line names it
  } cases[] = {
      {{"capture", "--size", "320x240", "--frames", "3", "--out", out()}, "captured 3 frames of 320x240 YUY2", trace},
      // Its name plain or with the channel suffix, as the build names it.
      {{"list"}, "Filter factory \"VUZI_VIDEO", std::string("out/") + kTraceFile},
      {{"pnp"}, "plivexhost: pnp done", std::string("out/") + kTraceFile},
  };
  // list and pnp write their trace to ./out.
  struct InDir {
    explicit InDir(const fs::path& d) : back(fs::current_path()) { fs::current_path(d); }
    ~InDir() { fs::current_path(back); }
    fs::path back;
  } in_dir(dir_);
  for (auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    kernelsim::clear_dbg_lines();
    ASSERT_EQ(run(c.args), 0) << stderr_;
    ASSERT_FALSE(stdout_.empty());
    EXPECT_NE(stdout_.find(c.shows), std::string::npos) << stdout_;
    EXPECT_EQ(lines(stdout_).back(),
              "plivexhost: " + c.args[0] + " done, nothing left in the pool; driver trace in " + c.shown);
    expect_no_driver_lines(stdout_);
    expect_no_driver_lines(stderr_);
    EXPECT_EQ(lines(slurp(trace)), kernelsim::dbg_lines());
    fs::remove_all(out());
  }

  // --trace: the lines go to stderr, stdout stays the same and no trace file is written.
  kernelsim::clear_dbg_lines();
  ASSERT_EQ(run({"--trace", "capture", "--size", "320x240", "--frames", "3", "--out", out()}), 0) << stderr_;
  expect_no_driver_lines(stdout_);
  EXPECT_EQ(stdout_.find("\n\n"), std::string::npos) << stdout_;
  EXPECT_EQ(lines(stdout_).back(), "plivexhost: capture done, nothing left in the pool");
  EXPECT_NE(stderr_.find(kernelsim::dbg_lines().front() + "\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(trace));
}

TEST_F(HostProgram, CardsListsTheCatalogueAndEveryCommandRunsOnTheChosenCard) {
  struct InDir {
    explicit InDir(const fs::path& d) : back(fs::current_path()) { fs::current_path(d); }
    ~InDir() { fs::current_path(back); }
    fs::path back;
  } in_dir(dir_);
  ASSERT_EQ(run({"cards"}), 0) << stderr_;
  for (const char* row : {"0x0010  virtual   Virtual", "0x6000  px6000    Px6000", "0x7030  narvo     Narvo V.2 AZID Odi",
                          "0x7080  grabix    Grabix HDMI"})
    EXPECT_NE(stdout_.find(row), std::string::npos) << row;
  // An A7 row's channels, then its inputs by --input name with the capture channel each feeds.
  for (const char* rows : {"0x7050  hdmiquad  Grabix RURU Roro",
                           "\n        channels: 4 capture, 0 playback\n        capture: yes; inputs: hdmi (channel 0), "
                           "hdmi2 (channel 1, multi-channel build), hdmi3 (channel 2, multi-channel build), hdmi4 "
                           "(channel 3, multi-channel build)\n",
                           "\n        channels: 4 capture, 1 playback\n        capture: yes; inputs: sdi (channel 0), "
                           "sdi2 (channel 1, multi-channel build), sdi3 (channel 2, multi-channel build), sdi4 "
                           "(channel 3, multi-channel build)\n        play: yes; outputs: sdi\n",
                           "0x7010  rt100     RT100",
                           "\n        channels: 1 capture, 0 playback\n        capture: yes; inputs: hdmi (channel 0), "
                           "sdi (channel 0)\n"})
    EXPECT_NE(stdout_.find(rows), std::string::npos) << rows << stdout_;
  // Every fault, on a line of its own that says what it does.
  for (const std::string& fault : fault_names()) {
    const size_t at = stdout_.find("\n  " + fault + " ");
    ASSERT_NE(at, std::string::npos) << fault << stdout_;
    const std::string line = stdout_.substr(at + 1, stdout_.find('\n', at + 1) - at - 1);
    EXPECT_EQ(line, "  " + fault + std::string(fault.size() < 20 ? 20 - fault.size() : 0, ' ') + " " +
                        fault_meaning(fault));
    EXPECT_GT(fault_meaning(fault).size(), 10u) << fault;
  }
  EXPECT_NE(stdout_.find("\n  jitter=MS[:SEED]     every thread wake"), std::string::npos) << "the kernel's scheduling delay";
  // Each row's PCI function and, on a bridge card, its bridge chip.
  EXPECT_NE(stdout_.find("10EE:7080  -\n"), std::string::npos) << stdout_;
  EXPECT_NE(stdout_.find("5456:5000  PLX 8311\n"), std::string::npos) << stdout_;

  // By code or name; the virtual card opens without a card model, the others with theirs.
  EXPECT_EQ(run({"--card", "0x0010", "pnp"}), 0) << stderr_;
  EXPECT_EQ(run({"pnp", "--card", "Virtual"}), 0) << stderr_;
  EXPECT_EQ(run({"--card", "7080", "pnp"}), 0) << stderr_;
  EXPECT_EQ(run({"--card", "GrabixSDI", "--signal", "none", "pnp"}), 0) << stderr_;
  // A fault reaches the card: a card whose registers never answer cannot be opened.
  kernelsim::clear_dbg_lines();
  EXPECT_EQ(run({"--card", "7030", "--fault", "writeback-never", "pnp"}), 1);
  EXPECT_NE(stderr_.find("plivexhost pnp: starting the device failed"), std::string::npos) << stderr_;
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  CConfig::imp_open_card  failed"));
  EXPECT_EQ(run({"--fault", "writeback-never", "pnp"}), 1);
  EXPECT_EQ(run({"--fault=writeback-late=100", "pnp"}), 0) << stderr_;
  // The scheduling delay is the kernel's, for the run only.
  EXPECT_EQ(run({"--fault", "jitter=20", "pnp"}), 0) << stderr_;
  EXPECT_EQ(kernelsim::jitter(), 0);
}

// A start the driver refuses is named with the status's meaning and, where the card tells, why:
// the Ru5000ZU presents a PCI function its class does not look for, a removed card answers nothing.
TEST_F(HostProgram, AFailedStartSaysWhy) {
  struct InDir {
    explicit InDir(const fs::path& d) : back(fs::current_path()) { fs::current_path(d); }
    ~InDir() { fs::current_path(back); }
    fs::path back;
  } in_dir(dir_);
  const std::string ru5000 =
      "starting the device failed: 0xC000009A (insufficient resources): its type belongs to the class of card type "
      "0x5000, whose device looks only for the PCI function 5456:5000, and the card presents 5456:5020\n";
  EXPECT_EQ(run({"--card", "ru5000", "pnp"}), 1);
  EXPECT_EQ(lines(stderr_).front() + "\n", "plivexhost pnp: " + ru5000) << stderr_;
  EXPECT_EQ(run({"--card", "ru5000", "capture", "--frames", "1"}), 1);
  EXPECT_EQ(lines(stderr_).front() + "\n", "plivexhost capture: " + ru5000) << stderr_;
  EXPECT_EQ(run({"--fault", "removed", "pnp"}), 1);
  EXPECT_EQ(lines(stderr_).front(),
            "plivexhost pnp: starting the device failed: 0xC000009A (insufficient resources): the card is removed "
            "(--fault removed) and answers no register")
      << stderr_;
}

// A card whose DMA never completes stops the capture with its reason; DMA threads a removal leaves
// to end on a thread of the driver's own are waited for before the card goes and the driver is
// unloaded: the run exits with the capture's failure, nothing left behind.
TEST_F(HostProgram, ACaptureStoppedByTheCardEndsWithItsReasonAfterTheDriversThreads) {
  for (const char* card : {"0x6000", "0x6100"}) {
    SCOPED_TRACE(card);
    kernelsim::clear_dbg_lines();
    EXPECT_EQ(run({"--card", card, "--fault", "dma-never", "capture", "--frames", "10", "--out", out()}), 1)
        << stderr_;
    EXPECT_NE(stderr_.find("plivexhost capture: no frame came for"), std::string::npos) << stderr_;
    EXPECT_EQ(stderr_.find("still"), std::string::npos) << stderr_;
    EXPECT_EQ(lines(stderr_).back(), "plivexhost: capture failed, nothing left in the pool; driver trace in " + out() +
                                         "/plivexhost.trace");
    // The stops let the wedged card go, so the removal's threads mostly end within its own wait;
    // those it leaves to a thread of the driver's own have ended before the program unloads it.
    if (kernelsim::dbg_contains(
            "tolvane  CMixDevice::DispatchPnpRemove  threads still running: the card is released when they end"))
      EXPECT_TRUE(kernelsim::dbg_contains("tolvane  CMixDevice::finish_remove  threads ended, card released"))
          << "the removal left its threads running";
  }
}

// A capture on a card whose FPGA hangs while its PCI link answers ends within seconds with the
// reason in words, nothing left behind: the start's 100 arming reads and the open's reads fail. The
// default card; with PLIVEX_WEDGED_ROWS set also a Xilinx and a bridge card (each some seconds).
TEST_F(HostProgram, ACaptureOnAWedgedCardEndsWithAReason) {
  std::vector<const char*> cards = {"0x7080"};
  if (std::getenv("PLIVEX_WEDGED_ROWS")) cards.insert(cards.end(), {"0x6000", "0x5000"});
  for (const char* card : cards) {
    SCOPED_TRACE(card);
    const int64_t start = kernelsim::now();
    EXPECT_EQ(run({"--card", card, "--fault", "hung", "capture", "--frames", "10", "--out", out()}), 1) << stderr_;
    EXPECT_LT(kernelsim::now() - start, 10 * 10000000LL) << "virtual time, ms: " << (kernelsim::now() - start) / 10000;
    const std::vector<std::string> said = lines(stderr_);
    ASSERT_EQ(said.size(), 2u) << stderr_;
    EXPECT_EQ(said[0].rfind("plivexhost capture: starting the device failed: 0xC000009A (insufficient resources): "
                            "the card SDK did not open the card (its card type read 0xFFFFFFFF): ",
                            0),
              0u)
        << said[0];
    EXPECT_NE(said[0].find(" without an answer within 20 ms)"), std::string::npos) << said[0];
    EXPECT_EQ(said[1], "plivexhost: capture failed, nothing left in the pool; driver trace in " + out() +
                           "/plivexhost.trace");
  }
}

// A start that the card SDK's open refuses says what the open met, from the driver's trace; a
// shared I2C bus held for good ends the capture within seconds.
TEST_F(HostProgram, AStartTheSdkOpenRefusesSaysWhatTheOpenMet) {
  struct Case {
    const char* card;
    const char* fault;
    const char* met;
  } cases[] = {
      {"0x5000", "dma-never", "the card's DMA transfers do not complete"},
      {"0x5000", "plx-dma-driver", "the bridge maker's generic DMA driver serves the card, not the card's own driver"},
      {"0x6100", "bus-held", "the card's I2C bus stays held"},
      {"0x6000", "bus-held", "the card's I2C bus stays held"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.card) + " " + c.fault);
    const int64_t start = kernelsim::now();
    EXPECT_EQ(run({"--card", c.card, "--fault", c.fault, "capture", "--frames", "30", "--out", out()}), 1) << stderr_;
    EXPECT_LT(kernelsim::now() - start, 10 * 10000000LL) << "virtual time, ms: " << (kernelsim::now() - start) / 10000;
    const std::vector<std::string> said = lines(stderr_);
    ASSERT_EQ(said.size(), 2u) << stderr_;
    EXPECT_EQ(said[0], std::string("plivexhost capture: starting the device failed: 0xC000009A (insufficient "
                                   "resources): the card SDK did not open the card: ") +
                           c.met);
  }
}

// A thread of the driver that outlives the device's removal (one the removal handed its card to)
// is waited for, within the host's bound, before the card goes: closing the device returns once
// it has ended, and says nothing of threads still running.
TEST_F(HostProgram, ClosingADeviceWaitsForTheThreadsItsRemovalLeftRunning) {
  PDRIVER_OBJECT driver = kssim::create_driver();
  ASSERT_EQ(DriverEntry(driver, kssim::registry_path()), STATUS_SUCCESS);
  set_card_choice(CardChoice{});
  const size_t before = kernelsim::live_system_threads();
  {
    Device device;
    std::string error;
    ASSERT_TRUE(device.open(driver, &error)) << error;
    // Ends 3 s of virtual time after it starts, well past the removal and within the bound.
    HANDLE thread = nullptr;
    ASSERT_EQ(PsCreateSystemThread(
                  &thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                  [](PVOID) {
                    LARGE_INTEGER delay;
                    delay.QuadPart = -3 * 10000000LL;
                    KeDelayExecutionThread(KernelMode, FALSE, &delay);
                  },
                  nullptr),
              STATUS_SUCCESS);
    ZwClose(thread);
    ::testing::internal::CaptureStderr();
    device.close();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(kernelsim::live_system_threads(), before) << "the card went while the thread ran";
    EXPECT_EQ(said.find("still run"), std::string::npos) << said;
  }
  // Bounded, so that a close that did not wait leaves no thread behind the test.
  for (int ms = 0; kernelsim::live_system_threads() > before && ms < 10000; ms++) kernelsim::advance_ms(1);
  kssim::delete_driver(driver);
}

// A driver whose own thread still runs when the command has ended: DriverEntry of the driver, and
// a thread of its own that ends 60 s of kernel time later; its unload routine notes a call made
// while the thread still ran.
struct LingeringDriver {
  static inline PDRIVER_OBJECT driver = nullptr;
  static inline PDRIVER_UNLOAD unload = nullptr;
  static inline std::atomic<bool> running{false};
  static inline bool unloaded = false, unloaded_while_running = false;

  static NTSTATUS Entry(PDRIVER_OBJECT d, PUNICODE_STRING path) {
    const NTSTATUS s = DriverEntry(d, path);
    if (!NT_SUCCESS(s)) return s;
    driver = d;
    unload = d->DriverUnload;
    d->DriverUnload = [](PDRIVER_OBJECT o) {
      unloaded = true;
      unloaded_while_running = running;
      if (unload) unload(o);
    };
    running = true;
    HANDLE thread = nullptr;
    const NTSTATUS t = PsCreateSystemThread(
        &thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
        [](PVOID) {
          LARGE_INTEGER delay;
          delay.QuadPart = -60 * 10000000LL;
          KeDelayExecutionThread(KernelMode, FALSE, &delay);
          running = false;
        },
        nullptr);
    if (!NT_SUCCESS(t)) running = false;
    if (thread) ZwClose(thread);
    return t;
  }
};

// The host does not unload a driver whose thread still runs (its code and objects stay while the
// thread may use them): the run says a thread still runs and exits with the left-behind code; the
// driver is unloaded only once the thread has ended.
TEST_F(HostProgram, ADriverWhoseThreadStillRunsIsNotUnloaded) {
  EXPECT_EQ(run_host({"cards"}, LingeringDriver::Entry), 3) << stderr_;
  ASSERT_NE(LingeringDriver::driver, nullptr);
  EXPECT_NE(stderr_.find("plivexhost: 1 system thread(s) still running"), std::string::npos) << stderr_;
  EXPECT_TRUE(LingeringDriver::running);
  EXPECT_FALSE(LingeringDriver::unloaded_while_running) << "the driver was unloaded while its thread ran";
  // Bounded, so that the thread has ended before the driver goes and the test ends.
  for (int s = 0; LingeringDriver::running && s < 120; s++) kernelsim::advance_ms(1000);
  EXPECT_FALSE(LingeringDriver::running);
  if (!LingeringDriver::unloaded) kssim::delete_driver(LingeringDriver::driver);
  EXPECT_TRUE(LingeringDriver::unloaded);
  LingeringDriver::driver = nullptr;
}

// A card whose register reads fail cannot be opened: the failed start says so, from the driver's
// trace of the start: reads that got no answer in time, or answers that named another register.
TEST_F(HostProgram, AStartWhoseRegisterReadsFailSaysHow) {
  struct InDir {
    explicit InDir(const fs::path& d) : back(fs::current_path()) { fs::current_path(d); }
    ~InDir() { fs::current_path(back); }
    fs::path back;
  } in_dir(dir_);
  const std::string not_opened =
      "starting the device failed: 0xC000009A (insufficient resources): the card SDK did not open the card (its card "
      "type read 0xFFFFFFFF): ";
  const std::string failed = "register reads failed all 3 tries (";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> says;  // in this order on the first line
  };
  const Case cases[] = {
      {{"--fault", "writeback-never", "pnp"}, {not_opened, failed, " without an answer within 20 ms)"}},
      {{"--card", "0x5000", "--fault", "writeback-never", "capture", "--frames", "1"},
       {not_opened, failed, " without an answer within 20 ms)"}},
      {{"--fault", "writeback-echo=0x1234", "list"},
       {not_opened, failed, " failed tries: ", " answered for register 0x1234, not the register read)"}},
      {{"--card", "0x6000", "--fault", "writeback-echo", "ctrl", "--list"},
       {not_opened, failed, " failed tries: ", " answered for register 0x1234, not the register read)"}},
      // An answer that comes after the read's tries is taken by the next read, of another register.
      {{"--fault", "writeback-late=45000", "pnp"},
       {not_opened, " failed tries: ", " without an answer within 20 ms, ", " answered for register", "late answer",
        " to an earlier read)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), 1) << c.args.front();
    const std::string first = lines(stderr_).empty() ? "" : lines(stderr_).front();
    size_t at = 0;
    for (const std::string& part : c.says) {
      at = first.find(part, at);
      ASSERT_NE(at, std::string::npos) << part << "\n" << first;
    }
  }
}

// Codes of the plug-in, the COM loader and the KS proxy are printed with what they mean.
TEST(HresultText, NamesWhatTheCodeMeans) {
  struct Case {
    HRESULT hr;
    const char* text;
  };
  const Case cases[] = {
      {S_OK, "0x00000000 (success)"},
      {RPC_E_INVALID_DATA, "0x8001000F (invalid data)"},
      {REGDB_E_CLASSNOTREG, "0x80040154 (class not registered)"},
      {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "0x80070005 (access denied)"},
      {ksproxy::hresult_from_status(STATUS_INSUFFICIENT_RESOURCES), "0x800705AA (insufficient system resources)"},
      {ksproxy::hresult_from_status(STATUS_DEVICE_NOT_READY), "0xD00000A3 (device not ready)"},
      {HRESULT(0x80041234u), "0x80041234"},
  };
  for (const Case& c : cases) EXPECT_EQ(hresult_text(c.hr), c.text);
}

// --fault no-signal unplugs whatever source --signal (or the row) put on the inputs: the card
// reports its input unlocked on an A7, a Xilinx and a bridge row, and locked without the fault.
TEST_F(HostProgram, TheNoSignalFaultUnplugsTheInputs) {
  struct InDir {
    explicit InDir(const fs::path& d) : back(fs::current_path()) { fs::current_path(d); }
    ~InDir() { fs::current_path(back); }
    fs::path back;
  } in_dir(dir_);
  for (const char* card : {"0x7080", "px6000", "px5000"}) {
    SCOPED_TRACE(card);
    ASSERT_EQ(run({"--card", card, "ctrl", "--get=video_lock"}), 0) << stderr_;
    EXPECT_NE(stdout_.find("video_lock: 1\n"), std::string::npos) << stdout_;
    ASSERT_EQ(run({"--card", card, "--fault", "no-signal", "ctrl", "--get=video_lock"}), 0) << stderr_;
    EXPECT_NE(stdout_.find("video_lock: 0\n"), std::string::npos) << stdout_;
  }
}

// A register tool's read through the side device: the value is the first line on stdout and no
// line of the driver's trace shows there.
TEST_F(HostProgram, SideReadPrintsTheRegisterOnly) {
  struct InDir {
    explicit InDir(const fs::path& d) : back(fs::current_path()) { fs::current_path(d); }
    ~InDir() { fs::current_path(back); }
    fs::path back;
  } in_dir(dir_);
  kernelsim::clear_dbg_lines();
  ASSERT_EQ(run({"--card", "virtual", "side", "read", "0x600C"}), 0) << stderr_;
  char version[16];
  std::snprintf(version, sizeof version, "0x%08X",
                (unsigned)cardsim::RowConfig(*cardsim::FindRow("virtual")).fpga_version);
  ASSERT_FALSE(lines(stdout_).empty());
  EXPECT_EQ(lines(stdout_).front(), version);
  EXPECT_EQ(stdout_.find("tolvane"), std::string::npos) << stdout_;
  expect_no_driver_lines(stdout_);
}

// The two CG cards open when the driver starts them: their register maps show the CG start-up
// (0x1034) and the factory CG value (0x3028), the overlay selects (0x3004 bits 19-24) and the line
// phase (0x301C) their board supports restored.
TEST_F(HostProgram, CgCardsOpenWhenTheDriverStartsThem) {
  struct InDir {
    explicit InDir(const fs::path& d) : back(fs::current_path()) { fs::current_path(d); }
    ~InDir() { fs::current_path(back); }
    fs::path back;
  } in_dir(dir_);
  auto read = [&](const char* card, const char* offset) {
    EXPECT_EQ(run({"--card", card, "side", "read", offset}), 0) << stderr_;
    const auto out = lines(stdout_);
    return out.empty() ? 0xFFFFFFFFul : std::stoul(out.front(), nullptr, 16);
  };
  for (const char* card : {"px6050cg", "Plivex CG pro"}) {
    SCOPED_TRACE(card);
    EXPECT_EQ(read(card, "0x1034"), 0x7000ul);
    EXPECT_EQ(read(card, "0x3028"), 130ul);
    EXPECT_EQ(read(card, "0x301C"), 512ul);
    const unsigned long control = read(card, "0x3004");
    EXPECT_EQ(control >> 27 & 1, 1ul) << "source select enabled";
    EXPECT_EQ(control >> 22 & 7, 1ul) << "select A";
    EXPECT_EQ(control >> 19 & 7, 0ul) << "select B";
  }
}

TEST_F(HostProgram, RegisterPrintsTheHiveWithEachEntryPointsResult) {
  struct InDir {
    explicit InDir(const fs::path& d) : back(fs::current_path()) { fs::current_path(d); }
    ~InDir() { fs::current_path(back); }
    fs::path back;
  } in_dir(dir_);
  const std::string set = "{05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B}";
  const std::string interface_key =
      "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MediaInterfaces\\" + set + "]\n"
      "@=\"Px6000 Capture Filter Ksproxy Plugin\"\n"
      "\"IID\"=hex:9e,ca,da,05,d2,b0,24,43,9c,f6,e3,b1,a0,b5,c9,0b\n";
  const std::string page_key = "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MediaSets\\" + set +
                               "\\PropertyPages\\{1D055E65-4451-4003-AE63-0B751DE961E9}]\n@=\"SystemSet Page\"\n";
  const std::string class_key = "[HKEY_CLASSES_ROOT\\CLSID\\" + set + "]\n@=\"Px6000 Capture Filter Ksproxy Plugin\"\n";

  ASSERT_EQ(run({"register"}), 0) << stderr_;
  EXPECT_EQ(stdout_.rfind("DllRegisterServer: 0x00000000 (success)\nWindows Registry Editor Version 5.00\n", 0), 0u)
      << stdout_;
  for (const std::string& key : {interface_key, page_key, class_key})
    EXPECT_NE(stdout_.find(key), std::string::npos) << key;
  EXPECT_EQ(stdout_.find("DllUnregisterServer"), std::string::npos);

  ASSERT_EQ(run({"register", "--unregister"}), 0) << stderr_;
  size_t removal = stdout_.find("DllUnregisterServer: 0x00000000 (success)\n");
  ASSERT_NE(removal, std::string::npos) << stdout_;
  for (const std::string& key : {interface_key, page_key, class_key}) {
    EXPECT_LT(stdout_.find(key), removal) << key;
    EXPECT_EQ(stdout_.find(key, removal), std::string::npos) << key;
  }
  EXPECT_NE(stdout_.find("[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MediaSets]\n", removal),
            std::string::npos);
  EXPECT_EQ(lines(stdout_).back(), "plivexhost: register done, nothing left in the pool; driver trace in out/" +
                                       std::string(kTraceFile));
}

TEST_F(HostProgram, ListShowsTheHandlerAndPagesTheProxyFound) {
  struct InDir {
    explicit InDir(const fs::path& d) : back(fs::current_path()) { fs::current_path(d); }
    ~InDir() { fs::current_path(back); }
    fs::path back;
  } in_dir(dir_);
  ASSERT_EQ(run({"list"}), 0) << stderr_;
  const std::vector<std::string> expected = {
      "\tHandler: \"Px6000 Capture Filter Ksproxy Plugin\" {05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B}, interface "
      "{05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B}",
      "\tProperty page: \"DeviceInfo Page\" {08174D09-AA59-41E6-97AF-10467FD4276A}",
      "\tProperty page: \"SystemSet Page\" {1D055E65-4451-4003-AE63-0B751DE961E9}",
      "\tProperty page: \"AdvancedSet Page\" {3AB0F282-1965-40BF-8A74-CB6D5DF1268B}",
  };
  std::vector<std::string> shown;
  for (const std::string& l : lines(stdout_))
    if (l.rfind("\tHandler", 0) == 0 || l.rfind("\tProperty page", 0) == 0) shown.push_back(l);
  // Every capture filter (one pair; four pairs with playback on, but one pair per capture channel
  // in the multi-channel build), the same entries; the two playback filters have none.
  std::vector<std::string> want;
  const int capture_filters = render_enabled() && get_channel_count() == 1 ? 8 : 2;
  for (int i = 0; i < capture_filters; i++) want.insert(want.end(), expected.begin(), expected.end());
  if (render_enabled())
    for (int i = 0; i < 2; i++) want.insert(want.end(), {"\tHandler: none", "\tProperty pages: none"});
  EXPECT_EQ(shown, want) << stdout_;
}

}  // namespace
}  // namespace plivexhost
