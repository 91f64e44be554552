// The host program's play command on the PlivexSDIII card model (0x7130), a studio board with an
// output, run against the driver on the virtual clock: what the card's output showed comes back
// as files.
#include "tools/plivexhost/play_cmd.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    // channels alike, without a jump larger than the sine's step.
    const std::vector<uint8_t> wav = slurp(dir_ + "/played.wav");
    ASSERT_GE(wav.size(), 44u);
    std::vector<int16_t> pcm((wav.size() - 44) / 2);
    if (!pcm.empty()) std::memcpy(pcm.data(), &wav[44], pcm.size() * 2);
    EXPECT_GE(pcm.size() / 2, 40u * 1920) << "frames of audio played";
    int worst = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
      ASSERT_EQ(pcm[i], pcm[i + 1]) << i;
      if (i >= 2) worst = std::max(worst, std::abs(pcm[i] - pcm[i - 2]));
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
  EXPECT_NE(stdout_.find(" 0 dropped"), std::string::npos) << stdout_;
  expect_played();
}

TEST_F(PlayCommand, RefusesBadOptions) {
  EXPECT_EQ(run({"--format", "nv12"}), 2);
  EXPECT_EQ(run({"--seconds", "0"}), 2);
  EXPECT_EQ(run({"--bogus"}), 2);
}

}  // namespace
}  // namespace plivexhost
