// The host program's play command on the PlivexSDIII card model (0x7130), a studio board with an
// output, run against the driver on the virtual clock: what the card's output showed comes back
// as files.
#include "tools/plivexhost/play_cmd.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "CardSim/Cards/Catalogue.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/driver_fixture.h"

namespace plivexhost {
namespace {

namespace fs = std::filesystem;

class PlayCommand : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    set_card_choice(CardChoice{.card = "sdiii", .signal = "1080i50"});
    std::string pattern = ::testing::TempDir() + "plivexhost_play_XXXXXX";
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
  int run(std::vector<std::string> args) {
    args.push_back("--out");
    args.push_back(dir_);
    std::unique_ptr<Command> command = play_command();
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
  static std::vector<uint8_t> slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // What the card's output showed: the open's black frame, then at least 30 frames of bands
  // brightening downwards (upright); the tone.
  void expect_played() {
    EXPECT_NE(stdout_.find("shown"), std::string::npos) << stdout_;
    const std::vector<uint8_t> y4m = slurp(dir_ + "/played.y4m");
    const std::string head(y4m.begin(), y4m.begin() + std::min<size_t>(y4m.size(), 64));
    ASSERT_EQ(head.rfind("YUV4MPEG2 W1920 H1080", 0), 0u) << head;
    const size_t first = std::string(y4m.begin(), y4m.end()).find("FRAME\n");
    ASSERT_NE(first, std::string::npos);
    const size_t frame = 1920 * 1080 * 2 + 6;
    const size_t frames = (y4m.size() - first) / frame;
    EXPECT_GE(frames, 30u);
    // The open's black frame first; then the pattern, in the Y plane row 100 (top band) darker
    // than row 1000 (bottom band).
    const uint8_t* black = &y4m[first + 6];
    EXPECT_EQ(black[100 * 1920 + 960], 16);
    EXPECT_EQ(black[1000 * 1920 + 960], 16);
    const uint8_t* y = &y4m[first + frame + 6];
    EXPECT_LT(y[100 * 1920 + 960], y[1000 * 1920 + 960]);
    // The tone came out: 2 s less the pins' start window and the lead, in 40-ms blocks, both
    // channels alike, from its first sound on without a jump larger than the sine's step.
    const std::vector<uint8_t> wav = slurp(dir_ + "/played.wav");
    ASSERT_GE(wav.size(), 44u);
    std::vector<int16_t> pcm((wav.size() - 44) / 2);
    if (!pcm.empty()) std::memcpy(pcm.data(), &wav[44], pcm.size() * 2);
    EXPECT_GE(pcm.size() / 2, 40u * 1920) << "frames of audio played";
    int worst = 0;
    bool sounding = false;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
      ASSERT_EQ(pcm[i], pcm[i + 1]) << i;
      if (sounding) worst = std::max(worst, std::abs(pcm[i] - pcm[i - 2]));
      sounding = sounding || pcm[i];
    }
    EXPECT_LE(worst, 1100);
  }
  std::string dir_;
  std::string stdout_, stderr_;
};

// Without the playback side the command says so; with it the pattern plays and the card's output
// comes back: bands brightening downwards (upright) in both formats.
TEST_F(PlayCommand, PlaysThePatternAndWritesWhatTheOutputShowed) {
  if (!render_enabled()) {
    EXPECT_EQ(run({}), 1);
    EXPECT_NE(stderr_.find("without its playback side"), std::string::npos) << stderr_;
    return;
  }
  for (const char* format : {"yuy2", "rgb32"}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(run({"--format", format, "--seconds", "2"}), 0) << stderr_;
    expect_played();
  }
}

// The Px6200 plays through its first-generation output (one raw transfer a frame and a block)
// what the driver's playback filters are given, as the studio board does.
TEST_F(PlayCommand, ThePx6200PlaysThroughItsFirstGenerationOutput) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  set_card_choice(CardChoice{.card = "px6200", .signal = "1080i50"});
  ASSERT_EQ(run({"--seconds", "2"}), 0) << stderr_;
  EXPECT_NE(stdout_.find(" 0 dropped late"), std::string::npos) << stdout_;
  expect_played();
}

// A Px6200 whose register answers come too late cannot be started: play fails saying in words
// what the card did, not only the start's status.
TEST_F(PlayCommand, AStartThatFailsSaysWhy) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  set_card_choice(CardChoice{.card = "px6200", .faults = {{"writeback-late", "30000"}}});
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(stderr_.rfind("plivexhost play: starting the device failed: 0xC000009A (insufficient resources): the card "
                          "SDK did not open the card (its card type read 0xFFFFFFFF): ",
                          0),
            0u)
      << stderr_;
  EXPECT_NE(stderr_.find(" failed tries: "), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find("late answer"), std::string::npos) << stderr_;
  EXPECT_FALSE(fs::exists(dir_ + "/played.y4m"));
}

// What the output showed is compared with what was played. A card whose rings stop playing fails
// the run with one line naming the first frame that never came out. With every thread wake, DPC,
// timer and hardware event up to 20 ms late the driver drops frames and audio blocks and counts
// them: the rest comes out in order and the counts add up.
TEST_F(PlayCommand, TheOutputIsComparedWithWhatWasPlayed) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  set_card_choice(CardChoice{.card = "sdiii", .faults = {{"ring-stall", ""}}, .signal = "1080i50"});
  EXPECT_EQ(run({"--seconds", "1"}), 1);
  EXPECT_EQ(stderr_.rfind("plivexhost play: the output differs from what was played: frame 1 never came out (0 of 25 "
                          "frames shown, ",
                          0),
            0u)
      << stderr_;
  EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;

  for (const char* card : {"sdiii", "px6200"}) {
    SCOPED_TRACE(card);
    set_card_choice(CardChoice{.card = card, .signal = "1080i50"});
    kernelsim::set_jitter_ms(20, 73);
    ASSERT_EQ(run({"--seconds", "2"}), 0) << stderr_ << stdout_;
    kernelsim::set_jitter_ms(0, 0);
    unsigned queued = 0, handed = 0, at_start = 0, late = 0, shown = 0;
    ASSERT_EQ(std::sscanf(stdout_.c_str(), "video: %u queued, %u handed over, %u dropped at the start, %u dropped late, %u shown",
                          &queued, &handed, &at_start, &late, &shown),
              5)
        << stdout_;
    EXPECT_EQ(queued, 50u);
    EXPECT_EQ(shown + at_start + late, queued) << stdout_;
    EXPECT_EQ(shown, handed) << stdout_;
  }
}

// A file that cannot play as given is refused with one line before anything plays: nothing is
// written, and a chunk size larger than the file is found before any buffer is sized by it.
TEST_F(PlayCommand, BrokenInputFilesAreRefusedWithOneLineAndLeaveNothing) {
  const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir_ + "/" + name;
  };
  // A WAV file: its fmt chunk (48 kHz, 16 bits, `channels`), then a data chunk claiming `claimed`
  // bytes and holding `held`.
  const auto wav = [](uint32_t claimed, uint32_t held, uint16_t channels = 2) {
    std::vector<uint8_t> w(44 + held, 0);
    const auto put = [&](size_t at, uint32_t v, size_t n) { std::memcpy(&w[at], &v, n); };
    std::memcpy(&w[0], "RIFF", 4), put(4, 36 + held, 4), std::memcpy(&w[8], "WAVEfmt ", 8);
    put(16, 16, 4), put(20, 1, 2), put(22, channels, 2), put(24, 48000, 4), put(28, 48000 * 2 * channels, 4);
    put(32, 2 * channels, 2), put(34, 16, 2), std::memcpy(&w[36], "data", 4), put(40, claimed, 4);
    return w;
  };
  // A Y4M stream of 1920x1080 C422 frames (`header` its header line), `bytes` long in all.
  const auto y4m = [](const std::string& header, uint32_t frames, size_t cut = 0) {
    std::string text = header + "\n";
    for (uint32_t n = 0; n < frames; n++) text += "FRAME\n" + std::string(1920 * 1080 * 2, char(n + 16));
    return std::vector<uint8_t>(text.begin(), text.end() - static_cast<std::ptrdiff_t>(cut));
  };
  const std::string good_header = "YUV4MPEG2 W1920 H1080 F25:1 Ip A1:1 C422";
  const std::vector<uint8_t> bare = wav(0, 0);
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--audio", write("empty.wav", wav(0, 0))}, "holds no audio samples"},
      {{"--audio", write("short.wav", wav(96000, 9600))}, "is cut short: its 'data' chunk claims 96000 bytes, 9600 follow"},
      {{"--audio", write("huge.wav", wav(0xFFFFFFFF, 100))}, "is cut short: its 'data' chunk claims 4294967295 bytes"},
      {{"--audio", write("odd.wav", wav(6, 6))}, "is not whole 4-byte sample frames"},
      {{"--audio", write("mono.wav", wav(400, 400, 1))}, "only 48-kHz 16-bit stereo PCM plays"},
      {{"--audio", write("header.wav", std::vector<uint8_t>(bare.begin(), bare.begin() + 40))},
       "is cut short in a chunk header"},
      {{"--video", write("wide.y4m", y4m("YUV4MPEG2 W19200 H1080 F25:1 C422", 1))}, "only 1920x1080 C422 streams play"},
      {{"--video", write("c4220.y4m", y4m("YUV4MPEG2 W1920 H1080 C4220", 1))}, "only 1920x1080 C422 streams play"},
      {{"--video", write("p50.y4m", y4m("YUV4MPEG2 W1920 H1080 F50:1 Ip C422", 1))},
       "p50.y4m runs at 50 fps (F50:1); the output plays 1080i50 only: 25 fps (F25:1)"},
      {{"--video", write("p5994.y4m", y4m("YUV4MPEG2 W1920 H1080 F60000:1001 C422", 1))},
       "p5994.y4m runs at 59.9401 fps (F60000:1001); the output plays 1080i50 only"},
      {{"--video", write("f30.y4m", y4m("YUV4MPEG2 W1920 H1080 C422 F30:1", 1))}, "runs at 30 fps (F30:1)"},
      {{"--video", write("norate.y4m", y4m("YUV4MPEG2 W1920 H1080 C422", 1))}, "norate.y4m names no frame rate"},
      {{"--video", write("badrate.y4m", y4m("YUV4MPEG2 W1920 H1080 F25 C422", 1))}, "runs at (F25); the output"},
      {{"--video", write("cut.y4m", y4m(good_header, 2, 1000))}, "is cut short in frame 2"},
      {{"--video", write("cut_header.y4m", y4m(good_header, 2, 1920 * 1080 * 2 + 3))}, "is cut short in frame 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(run(c.args), 1);
    EXPECT_NE(stderr_.find(c.says), std::string::npos) << stderr_;
    EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;
    EXPECT_EQ(stdout_, "");
    EXPECT_FALSE(fs::exists(dir_ + "/played.y4m"));
    EXPECT_FALSE(fs::exists(dir_ + "/played.wav"));
  }
}

// A stream that ends cleanly before --seconds plays what it holds.
TEST_F(PlayCommand, AShortStreamPlaysWhatItHolds) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  std::string text = "YUV4MPEG2 W1920 H1080 F25:1 Ip A1:1 C422\n";
  for (uint32_t n = 0; n < 3; n++) text += "FRAME\n" + std::string(1920 * 1080 * 2, char(100));
  std::ofstream(dir_ + "/three.y4m", std::ios::binary) << text;
  ASSERT_EQ(run({"--video", dir_ + "/three.y4m"}), 0) << stderr_;
  EXPECT_NE(stdout_.find("video: 3 queued"), std::string::npos) << stdout_;
}

// Files given play whole unless --seconds says otherwise: a video longer than the pattern's 2 s,
// and without a video an audio file as long, the pattern running to its end.
TEST_F(PlayCommand, GivenFilesPlayWholeUnlessSecondsSaysOtherwise) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  constexpr uint32_t kFrames = 53;  // 2.12 s
  {
    std::ofstream video(dir_ + "/long.y4m", std::ios::binary);
    video << "YUV4MPEG2 W1920 H1080 F25:1 Ip A1:1 C422\n";
    for (uint32_t n = 0; n < kFrames; n++) video << "FRAME\n" << std::string(1920 * 1080 * 2, char(40 + 3 * n));
  }
  ASSERT_EQ(run({"--video", dir_ + "/long.y4m"}), 0) << stderr_ << stdout_;
  EXPECT_NE(stdout_.find("video: 53 queued"), std::string::npos) << stdout_;
  ASSERT_EQ(run({"--video", dir_ + "/long.y4m", "--seconds", "1"}), 0) << stderr_ << stdout_;
  EXPECT_NE(stdout_.find("video: 25 queued"), std::string::npos) << stdout_;
  fs::remove(dir_ + "/long.y4m");

  constexpr uint32_t kAudioFrames = 48000 * 23 / 10 + 100;  // 2.3 s and a bit: 58 video frames' worth
  std::vector<uint8_t> wav(44 + kAudioFrames * 4);
  const auto put = [&](size_t at, uint32_t v, size_t n) { std::memcpy(&wav[at], &v, n); };
  std::memcpy(&wav[0], "RIFF", 4), put(4, 36 + kAudioFrames * 4, 4), std::memcpy(&wav[8], "WAVEfmt ", 8);
  put(16, 16, 4), put(20, 1, 2), put(22, 2, 2), put(24, 48000, 4), put(28, 192000, 4), put(32, 4, 2), put(34, 16, 2);
  std::memcpy(&wav[36], "data", 4), put(40, kAudioFrames * 4, 4);
  for (uint32_t i = 0; i < kAudioFrames; i++) {
    const int16_t v = int16_t(1 + i % 20000);
    std::memcpy(&wav[44 + 4 * i], &v, 2);
    std::memcpy(&wav[46 + 4 * i], &v, 2);
  }
  std::ofstream(dir_ + "/long.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  ASSERT_EQ(run({"--audio", dir_ + "/long.wav"}), 0) << stderr_ << stdout_;
  EXPECT_NE(stdout_.find("video: 58 queued"), std::string::npos) << stdout_;
  // The pattern alone: 2 s.
  ASSERT_EQ(run({}), 0) << stderr_ << stdout_;
  EXPECT_NE(stdout_.find("video: 50 queued"), std::string::npos) << stdout_;
}

// Files play as given: twelve frames of their own levels and a ramp of samples after 0.35 s of
// silence (longer than the pins' start window) come out as they are in the files, less what the
// start window drops.
TEST_F(PlayCommand, FilesComeOutAsTheyAre) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  std::string text = "YUV4MPEG2 W1920 H1080 F25:1 Ip A1:1 C422\n";
  for (uint32_t n = 0; n < 12; n++) text += "FRAME\n" + std::string(1920 * 1080 * 2, char(40 + 16 * n));
  std::ofstream(dir_ + "/twelve.y4m", std::ios::binary) << text;
  constexpr uint32_t kFrames = 23040, kSilent = 16800;  // 0.48 s, as long as the video
  std::vector<uint8_t> wav(44 + kFrames * 4);
  const auto put = [&](size_t at, uint32_t v, size_t n) { std::memcpy(&wav[at], &v, n); };
  std::memcpy(&wav[0], "RIFF", 4), put(4, 36 + kFrames * 4, 4), std::memcpy(&wav[8], "WAVEfmt ", 8);
  put(16, 16, 4), put(20, 1, 2), put(22, 2, 2), put(24, 48000, 4), put(28, 192000, 4), put(32, 4, 2), put(34, 16, 2);
  std::memcpy(&wav[36], "data", 4), put(40, kFrames * 4, 4);
  for (uint32_t i = 0; i < kFrames; i++) {
    const int16_t left = int16_t(i < kSilent ? 0 : 1 + i % 30000), right = int16_t(-left);
    std::memcpy(&wav[44 + 4 * i], &left, 2);
    std::memcpy(&wav[46 + 4 * i], &right, 2);
  }
  std::ofstream(dir_ + "/ramp.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  ASSERT_EQ(run({"--video", dir_ + "/twelve.y4m", "--audio", dir_ + "/ramp.wav"}), 0) << stderr_ << stdout_;
  EXPECT_NE(stdout_.find("video: 12 queued, 7 handed over, 5 dropped at the start, 0 dropped late, 7 shown"),
            std::string::npos)
      << stdout_;
}

// A user's test tones play and pass the check on an A7 and a Xilinx playback row: sines whose
// period divides the card's 40-ms block (1 kHz) or five of them (440 Hz), a 1-ms sawtooth and
// noise, each as a 48-kHz 16-bit stereo WAV file of one second.
TEST_F(PlayCommand, TestTonesAndNoisePlayAndPassTheCheck) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  const struct {
    const char* name;
    int16_t (*sample)(uint32_t n);
  } signals[] = {
      {"440", [](uint32_t n) { return int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 440.0 * n / 48000.0))); }},
      {"1k", [](uint32_t n) { return int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 1000.0 * n / 48000.0))); }},
      {"saw", [](uint32_t n) { return int16_t(int32_t(n % 48) * 1300 - 30550); }},
      {"noise", [](uint32_t n) { return int16_t((n * 2654435761u ^ (n >> 5) * 40503u) >> 7); }},
  };
  for (const auto& signal : signals) {
    constexpr uint32_t kFrames = 48000;
    std::vector<uint8_t> wav(44 + kFrames * 4);
    const auto put = [&](size_t at, uint32_t v, size_t n) { std::memcpy(&wav[at], &v, n); };
    std::memcpy(&wav[0], "RIFF", 4), put(4, 36 + kFrames * 4, 4), std::memcpy(&wav[8], "WAVEfmt ", 8);
    put(16, 16, 4), put(20, 1, 2), put(22, 2, 2), put(24, 48000, 4), put(28, 192000, 4), put(32, 4, 2), put(34, 16, 2);
    std::memcpy(&wav[36], "data", 4), put(40, kFrames * 4, 4);
    for (uint32_t i = 0; i < kFrames; i++) {
      const int16_t v = signal.sample(i);
      std::memcpy(&wav[44 + 4 * i], &v, 2);
      std::memcpy(&wav[46 + 4 * i], &v, 2);
    }
    const std::string path = dir_ + "/" + signal.name + ".wav";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    for (const char* card : {"sdiii", "px6200"}) {
      SCOPED_TRACE(std::string(signal.name) + " on " + card);
      set_card_choice(CardChoice{.card = card, .signal = "1080i50"});
      EXPECT_EQ(run({"--audio", path, "--seconds", "1"}), 0) << stderr_ << stdout_;
    }
  }
}

// The driver falls back to a channel on a card without a playback channel; the command refuses
// such a card.
TEST_F(PlayCommand, ACardWithoutAPlaybackChannelIsRefused) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  set_card_choice(CardChoice{.card = "0x7080"});
  EXPECT_EQ(run({"--seconds", "1"}), 1);
  EXPECT_EQ(stderr_, "plivexhost play: --card 0x7080: Grabix HDMI has no playback channel\n");
  EXPECT_FALSE(fs::exists(dir_ + "/played.y4m"));
}

// Every catalogue row: the rows with a playback channel play what they are given, and the output
// shows it (the command compares); the others are refused with one line saying why. The Grabix SDI
// (a playback pair whose description holds only its audio record) and the RA Revevo ZO (an
// output-only video record) play on the channel the driver falls back to.
TEST_F(PlayCommand, EveryRowPlaysWhatItIsGivenOrIsRefused) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  const std::set<uint32_t> playing = {0x6000, 0x6100, 0x6110, 0x6200, 0x6400, 0x6500, 0x6600,
                                      0x7020, 0x7040, 0x7070, 0x7110, 0x7120, 0x7130, 0x7170};
  // The bridge cards and the virtual card: the simulated output keeps no log to check it by.
  const std::set<uint32_t> unchecked = {0x0010, 0x2000, 0x5000, 0x5050, 0x5100, 0x5500, 0x5510, 0x5610};
  struct BridgeOff {
    ~BridgeOff() { install_bridge_driver(false); }
  } bridge_off;
  for (const cardsim::CatalogueRow& row : cardsim::Catalogue()) {
    if (row.type_code == 0x5020) continue;  // its start fails: no card class takes its PCI device
    char code[8];
    std::snprintf(code, sizeof code, "0x%04X", row.type_code);
    SCOPED_TRACE(code);
    install_bridge_driver(row.pci_bridge);
    set_card_choice(CardChoice{.card = code});
    fs::remove(dir_ + "/played.y4m");
    const int rc = run({"--seconds", "1"});
    if (playing.count(row.type_code)) {
      EXPECT_EQ(rc, 0) << stderr_ << stdout_;
      EXPECT_NE(stdout_.find("video: 25 queued"), std::string::npos) << stdout_;
      continue;
    }
    EXPECT_EQ(rc, 1) << stdout_;
    EXPECT_EQ(stderr_, std::string("plivexhost play: --card ") + code + ": " + row.name +
                           (unchecked.count(row.type_code)
                                ? ": the simulated card keeps no log of what its output shows, so what it played "
                                  "cannot be checked\n"
                                : " has no playback channel\n"));
    EXPECT_EQ(stdout_, "");
    EXPECT_FALSE(fs::exists(dir_ + "/played.y4m"));
  }
}

TEST_F(PlayCommand, RefusesBadOptions) {
  EXPECT_EQ(run({"--format", "nv12"}), 2);
  EXPECT_EQ(run({"--seconds", "0"}), 2);
  EXPECT_EQ(run({"--bogus"}), 2);
}

}  // namespace
}  // namespace plivexhost
