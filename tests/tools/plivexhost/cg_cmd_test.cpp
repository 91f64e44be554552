// The host program's cg command: numbered CG frames written through the card SDK opened in the
// tool, over the side device, play on the simulated card's CG slot ring, each once, in order, one
// a frame period of the output's mode; on the bridge CG card they go through its two frame
// buffers; a card without a CG output is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/config.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "tests/tools/plivexhost/host_fixture.h"
#include "tools/plivexhost/host.h"

namespace plivexhost {
namespace {

class CgCommand : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    make_dir("cg", true);
  }
  int run(const std::vector<std::string>& args) { return run_host(args, DriverEntry); }
  // "<head> 1 2 ... n\n" or, with `each`, n copies of `each`.
  static std::string counted(const std::string& head, uint32_t n, const char* each = nullptr) {
    std::string line = head;
    for (uint32_t i = 1; i <= n; i++) line += " " + (each ? std::string(each) : std::to_string(i));
    return line + "\n";
  }
};

TEST_F(CgCommand, TwentyFourFramesAt1080i50PlayInOrderOnTheSlotRing) {
  for (const char* card : {"px6050cg", "Plivex CG pro"}) {
    SCOPED_TRACE(card);
    if (!render_enabled()) {
      EXPECT_EQ(run({"--card", card, "cg"}), 1);
      EXPECT_NE(stderr_.find("without its playback side"), std::string::npos) << stderr_;
      continue;
    }
    ASSERT_EQ(run({"--card", card, "cg", "--frames", "24"}), 0) << stderr_ << stdout_;
    EXPECT_TRUE(shows("Io_OpenCard: 0\n")) << stdout_;
    EXPECT_TRUE(shows("mode 31: 1920x1080, 6220800 bytes a frame\n")) << stdout_;
    EXPECT_TRUE(shows(counted("answers", 24, "0"))) << stdout_;
    EXPECT_TRUE(shows(counted("played", 24))) << stdout_;
    EXPECT_TRUE(shows("one frame every 40.00 ms\n")) << stdout_;
    EXPECT_TRUE(shows("select A 1, select B 0, source select 1, output format 0x03\n")) << stdout_;
    EXPECT_TRUE(shows("0x3028 130, 0x301C 512, 0x3020 512\n")) << stdout_;
  }
}

// --mode reaches the CG output: Io_SetVideoMode on the output's channel answers 0, 0x3004's output
// format follows the mode and the frames of that mode play.
TEST_F(CgCommand, TheModeAskedForReachesTheOutputOnBothRows) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  for (const char* card : {"px6050cg", "Plivex CG pro"}) {
    SCOPED_TRACE(card);
    ASSERT_EQ(run({"--card", card, "--signal", "720p50", "cg", "--mode", "14", "--frames", "8"}), 0)
        << stderr_ << stdout_;
    EXPECT_TRUE(shows("Io_SetVideoMode(14, 0): 0\n")) << stdout_;
    EXPECT_TRUE(shows("mode 14: 1280x720, 2764800 bytes a frame\n")) << stdout_;
    EXPECT_TRUE(shows(", output format 0x09\n")) << stdout_;
    EXPECT_TRUE(shows(counted("played", 8))) << stdout_;
    EXPECT_TRUE(shows("one frame every 20.00 ms\n")) << stdout_;
  }
}

// The bridge CG card: its SDK starts no writer thread, so the tool runs the writer's passes; frame n
// goes to buffer n mod 2, and the output shows each frame once, in order, one a PAL frame period.
TEST_F(CgCommand, TwentyFourFramesPlayInOrderThroughTheBridgeCardsTwoBuffers) {
  ASSERT_EQ(run({"--card", "px5000cg", "cg", "--frames", "24"}), 0) << stderr_ << stdout_;
  EXPECT_TRUE(shows("Io_OpenCard: 0\n")) << stdout_;
  EXPECT_TRUE(shows("720x576, 1658880 bytes a frame\n")) << stdout_;
  EXPECT_TRUE(shows(counted("answers", 24, "0"))) << stdout_;
  EXPECT_TRUE(shows(counted("played", 24))) << stdout_;
  std::string buffers = "buffers";
  for (uint32_t n = 1; n <= 24; n++) buffers += n % 2 ? " 1" : " 0";
  EXPECT_TRUE(shows(buffers + "\n")) << stdout_;
  EXPECT_TRUE(shows("one frame every 40.00 ms\n")) << stdout_;
  // Its frames have one size: no SDK mode is asked for.
  EXPECT_EQ(run({"--card", "px5000cg", "cg", "--mode", "3"}), 1);
  EXPECT_NE(stderr_.find("--mode is for the Xilinx CG cards"), std::string::npos) << stderr_;
}

// A transfer that never completes: the SDK's wait for the side device's event times out on the
// kernel clock, every write answers 4 and nothing plays.
TEST_F(CgCommand, FramesWhoseTransferNeverEndsAreRefusedAndNothingPlays) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  EXPECT_EQ(run({"--card", "px6050cg", "--fault", "dma-never", "cg", "--frames", "3"}), 1);
  EXPECT_TRUE(shows("answers 4 4 4\n")) << stdout_;
  EXPECT_TRUE(shows("played\n")) << stdout_;
  EXPECT_NE(stderr_.find("the SDK refused a frame"), std::string::npos) << stderr_;
}

TEST_F(CgCommand, RefusesACardWithoutACgOutputAndABadCommandLine) {
  EXPECT_EQ(run({"--card", "Grabix HDMI", "cg"}), 1);
  EXPECT_NE(stderr_.find("has no CG output"), std::string::npos) << stderr_;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"cg", "--frames", "0"}, {"cg", "--mode", "999"}, {"cg", "--mode"}}) {
    EXPECT_EQ(run(args), 2) << args.back();
    EXPECT_EQ(stdout_, "");
  }
}

}  // namespace
}  // namespace plivexhost
