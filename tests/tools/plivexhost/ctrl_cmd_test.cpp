// The host program's ctrl command: the controls of a card's capture filters listed, read and
// written as a user of `v4l2-ctl` expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AVStreamDriver/Ks/mix_device.h"
#include "tests/tools/plivexhost/host_fixture.h"
#include "tools/plivexhost/host.h"

namespace plivexhost {
namespace {

class CtrlCommand : public HostTest {
 protected:
  int run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--trace"};
    // The virtual card unless the test names one.
    if (std::find(args.begin(), args.end(), "--card") == args.end()) all.insert(all.end(), {"--card", "virtual"});
    all.insert(all.end(), args.begin(), args.end());
    return run_host(all, DriverEntry);
  }
};

TEST_F(CtrlCommand, ListShowsThePictureControlsWithTheirRanges) {
  ASSERT_EQ(run({"ctrl", "--list"}), 0) << stderr_;
  EXPECT_TRUE(shows("Filter \"VUZI_VIDEO\"")) << stdout_;
  EXPECT_TRUE(shows("brightness procamp 0 : min=0 max=255 step=1 default=128 value=0\n")) << stdout_;
  EXPECT_TRUE(shows("saturation procamp 3 : min=0 max=255 step=1 default=128")) << stdout_;
  EXPECT_TRUE(shows("audio_delay card 1199 : min=0 max=3000 value=0\n")) << stdout_;
  EXPECT_TRUE(shows("driver_version card 5    : value=133889 flags=read-only\n")) << stdout_;
  EXPECT_TRUE(shows("Filter \"VUZI_AUDIO\"")) << stdout_;
}

TEST_F(CtrlCommand, SetReadsBackTheValueWithinTheControlsRange) {
  ASSERT_EQ(run({"ctrl", "--set=brightness=200", "--get=brightness"}), 0) << stderr_;
  EXPECT_TRUE(shows("brightness: 200\nbrightness: 200\n")) << stdout_;
  // A value outside the range is refused with its range and not sent, as v4l2-ctl does; the
  // controls after it are still set.
  struct Case {
    const char* set;
    const char* line;
  } refused[] = {
      {"--set=brightness=999,contrast=7", "plivexhost ctrl: brightness: 999 is out of range (0 to 255); not set\n"},
      {"--set=brightness=-1,contrast=7", "plivexhost ctrl: brightness: -1 is out of range (0 to 255); not set\n"},
      {"--set=audio_delay=3001,contrast=7", "plivexhost ctrl: audio_delay: 3001 is out of range (0 to 3000); not set\n"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(run({"ctrl", c.set, "--get=brightness,audio_delay"}), 1) << c.set;
    EXPECT_EQ(stderr_.find(c.line) != std::string::npos, true) << stderr_;
    EXPECT_TRUE(shows("contrast: 7\nbrightness: 0\naudio_delay: 0\n")) << stdout_;
  }
  // The range's ends are inside it.
  ASSERT_EQ(run({"ctrl", "--set=brightness=0,brightness=255"}), 0) << stderr_;
  EXPECT_TRUE(shows("brightness: 0\nbrightness: 255\n")) << stdout_;
  // Sources, modes and card types are named by the driver.
  ASSERT_EQ(run({"ctrl", "--get=video_source,card_type"}), 0) << stderr_;
  EXPECT_TRUE(shows("video_source: 0 (CVBS)\ncard_type: 16 (Virtual)\n")) << stdout_;
  // The virtual card keeps no settings: the write is reported as failed.
  EXPECT_EQ(run({"ctrl", "--set=user.audio_delay=100"}), 1);
  EXPECT_NE(stderr_.find("plivexhost ctrl: setting user.audio_delay failed: 0xC0000185"), std::string::npos);
}

// A fresh Grabix HDMI reads its factory settings; a board with a blank EEPROM reads erased bytes.
TEST_F(CtrlCommand, AFreshGrabixHdmiReadsItsFactorySettings) {
  ASSERT_EQ(run({"--card", "0x7080", "ctrl", "--list"}), 0) << stderr_;
  for (const char* name : {"brightness procamp 0", "contrast procamp 1", "hue procamp 2", "saturation procamp 3"})
    EXPECT_TRUE(shows(std::string(name) + " : min=0 max=255 step=1 default=128 value=128\n")) << name << stdout_;
  EXPECT_TRUE(shows("color_format card 1197 : min=0 max=2 value=0\n")) << stdout_;
  ASSERT_EQ(run({"--card", "0x7080", "--fault", "blank-eeprom", "ctrl", "--list"}), 0) << stderr_;
  EXPECT_TRUE(shows("brightness procamp 0 : min=0 max=255 step=1 default=128 value=255\n")) << stdout_;
  EXPECT_TRUE(shows("color_format card 1197 : min=0 max=2 value=255\n")) << stdout_;
}

TEST_F(CtrlCommand, ACardThatDoesNotOpenHasNoControls) {
  EXPECT_EQ(run({"--card", "0x7030", "--fault", "writeback-never", "ctrl", "--list"}), 1);
  EXPECT_TRUE(shows("no card open\n")) << stdout_;
}

// The RA Revevo ZO's video mode sets its output; the read-back is the input's mode, which the output
// does not follow while the stored sync type is 0: the run names both.
TEST_F(CtrlCommand, TheRevevoVideoModeIsSetAndReadsTheInputsMode) {
  ASSERT_EQ(run({"--card", "7170", "--signal", "1080i50", "ctrl", "--set=video_mode=30"}), 1) << stderr_;
  EXPECT_TRUE(shows("video_mode: 31 (HD 1080i 50)\n")) << stdout_;
  EXPECT_NE(stderr_.find("plivexhost ctrl: video_mode: wrote 30 ("), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find("), reads back 31 (HD 1080i 50)\n"), std::string::npos) << stderr_;
}

// A write the card does not keep fails the run, naming what was written and what reads back; the
// controls that keep their value pass.
TEST_F(CtrlCommand, AWriteWhoseReadBackDiffersFails) {
  struct Case {
    const char* set;
    const char* line;  // "" when the write keeps
  } cases[] = {
      {"--set=video_mode=14", "plivexhost ctrl: video_mode: wrote 14 ("},
      {"--set=user.video_mode=14", "plivexhost ctrl: user.video_mode: wrote 14 ("},
      {"--set=color_format=1", "plivexhost ctrl: color_format: wrote 1, reads back 0\n"},
      {"--set=video_cut_top_x=10", ""},
      {"--set=brightness=200", ""},
  };
  for (const Case& c : cases) {
    const bool keeps = *c.line == 0;
    EXPECT_EQ(run({"--card", "0x7080", "ctrl", c.set}), keeps ? 0 : 1) << c.set << "\n" << stderr_;
    if (!keeps) EXPECT_NE(stderr_.find(c.line), std::string::npos) << stderr_;
    if (!keeps && std::string(c.set).find("video_mode") != std::string::npos)
      EXPECT_NE(stderr_.find("reads back 44 ("), std::string::npos) << stderr_;
  }
}

// A number no card knows as a video mode gets one answer from every family: refused as a bad
// parameter, nothing stored.
TEST_F(CtrlCommand, AVideoModeNoCardKnowsGetsOneAnswer) {
  for (const char* card : {"virtual", "0x7080", "0x6000", "0x5000"}) {
    EXPECT_EQ(run({"--card", card, "ctrl", "--set=video_mode=99999", "--get=video_mode"}), 1) << card;
    EXPECT_NE(stderr_.find("plivexhost ctrl: setting video_mode failed: 0xC000000D"), std::string::npos)
        << card << "\n" << stderr_;
    EXPECT_EQ(stdout_.find("video_mode: 99999"), std::string::npos) << card << "\n" << stdout_;
  }
}

TEST_F(CtrlCommand, BadArgumentsAreRefused) {
  struct Case {
    const char* arg;
    const char* line;
  } cases[] = {
      {"--get=sharpness", "no control 'sharpness'"},
      {"--set=driver_version=1", "control 'driver_version' is read-only"},
      {"--set=brightness=x", "bad value in 'brightness=x'"},
      {"--all", "unknown option '--all'"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(run({"ctrl", c.arg}), 2) << c.arg;
    EXPECT_NE(stderr_.find(c.line), std::string::npos) << stderr_;
  }
}

}  // namespace
}  // namespace plivexhost
