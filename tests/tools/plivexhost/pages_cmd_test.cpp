// The host program's pages command: the capture filter's property pages opened through the KS
// proxy in a property frame, printed, acted on as a user and applied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AVStreamDriver/Ks/mix_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Facade/CIoAPI.h"
#include "tests/tools/plivexhost/host_fixture.h"
#include "tools/plivexhost/host.h"

namespace plivexhost {
namespace {

class PagesCommand : public HostTest {
 protected:
  int run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--trace"};
    all.insert(all.end(), args.begin(), args.end());
    return run_host(all, DriverEntry);
  }
};

TEST_F(PagesCommand, PrintsEveryPageWithItsControls) {
  ASSERT_EQ(run({"pages"}), 0) << stderr_;
  EXPECT_TRUE(shows("Page \"设备信息\"\n")) << stdout_;
  EXPECT_TRUE(shows("Page \"系统设置\"\n")) << stdout_;
  EXPECT_TRUE(shows("Page \"高级设置\"\n")) << stdout_;
  EXPECT_TRUE(shows("  1004 combo \"制   式\" selection 0 [\"Unknow\"] disabled\n")) << stdout_;
  EXPECT_TRUE(shows("  1009 button \"开始烧写\"")) << stdout_;
  EXPECT_TRUE(shows(" hidden\n")) << stdout_;
}

// The default card is the Grabix HDMI row with its card model: the pages show what that card
// reports, its description's source lists included (one video input, two audio inputs).
TEST_F(PagesCommand, ShowsTheGrabixHdmiRowsOwnValues) {
  const cardsim::CatalogueRow* row = cardsim::FindRow("Grabix HDMI");
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->type_code, 0x7080u);
  auto name = [](const char* n) { return std::string(n ? n : "?"); };
  char firmware[32];
  std::snprintf(firmware, sizeof firmware, "%u.%u.%u", (row->fpga_version >> 16) & 0xFF,
                (row->fpga_version >> 8) & 0xFF, row->fpga_version & 0xFF);
  ASSERT_EQ(run({"pages"}), 0) << stderr_;
  EXPECT_TRUE(shows("  1003 edit \"设备类型:\" text \"Grabix HDMI\"\n")) << stdout_;
  EXPECT_TRUE(shows("  1005 edit \"固件版本号:\" text \"" + std::string(firmware) + "\"\n")) << stdout_;
  EXPECT_TRUE(shows("  1006 edit \"驱动版本号:\" text \"2.11.1\"\n")) << stdout_;
  EXPECT_TRUE(shows("  1003 combo \"同步源\" selection 0 [\"" + name(iosdk::CIoAPI::GetSyncSourceName(128)) + "\"]\n"))
      << stdout_;
  EXPECT_TRUE(shows("  1006 combo \"视频源\" selection 0 [\"" + name(iosdk::CIoAPI::GetVideoSourceName(32)) + "\"]\n"))
      << stdout_;
  EXPECT_TRUE(shows("  1008 combo \"音频源\" selection 1 [\"" + name(iosdk::CIoAPI::GetAudioSourceName(0)) + "\", \"" +
                    name(iosdk::CIoAPI::GetAudioSourceName(32)) + "\"]\n"))
      << stdout_;
  // The 1080p60 source on the input: the crop ranges of its frame.
  EXPECT_TRUE(shows("  1017 updown \"\" range 0-1920 position 0\n")) << stdout_;
  EXPECT_TRUE(shows("  1018 updown \"\" range 0-1080 position 0\n")) << stdout_;

  // Two seconds on: the status refresh shows the lock and the mode; without a source, neither.
  cardsim::SignalMode m;
  ASSERT_TRUE(cardsim::SignalSource::NamedMode("1080p60", &m));
  ASSERT_EQ(run({"pages", "--page", "system", "--wait", "2"}), 0) << stderr_;
  EXPECT_TRUE(shows("  1007 static \"视频源信号状态:\" text \"Lock\"\n")) << stdout_;
  EXPECT_TRUE(shows("  1004 combo \"制   式\" selection 0 [\"" + name(iosdk::CIoAPI::GetVideoModeName(m.mode)) +
                    "\"] disabled\n"))
      << stdout_;
  ASSERT_EQ(run({"--signal", "none", "pages", "--page", "system", "--wait", "2"}), 0) << stderr_;
  EXPECT_TRUE(shows("  1007 static \"视频源信号状态:\" text \"Unlock\"\n")) << stdout_;
  EXPECT_TRUE(shows("  1004 combo \"制   式\" selection 0 [\"Unknow\"] disabled\n")) << stdout_;
}

TEST_F(PagesCommand, AppliesWhatTheUserSetAndShowsTheRefusal) {
  // A refused Apply fails the run, naming its result and the page's message box.
  ASSERT_EQ(run({"pages", "--page", "advanced", "--set", "1006=3001", "--apply"}), 1) << stderr_;
  EXPECT_FALSE(shows("Page \"系统设置\"")) << stdout_;
  EXPECT_TRUE(shows("Apply: 0x8001000F (invalid data)\n")) << stdout_;
  EXPECT_TRUE(shows("Message box: \"输入值超过允许范围!\"\n")) << stdout_;
  EXPECT_TRUE(shows("  1006 edit \"设定值(最大3000ms):\" text \"3001\"\n")) << stdout_;
  EXPECT_NE(stderr_.find("plivexhost pages: the page did not apply its values (0x8001000F (invalid data)): its message "
                         "box says \"输入值超过允许范围!\" (the value entered is outside the allowed range)\n"),
            std::string::npos)
      << stderr_;
  // A value in range applies.
  ASSERT_EQ(run({"pages", "--page", "advanced", "--set", "1006=3000", "--apply"}), 0) << stderr_;
  EXPECT_TRUE(shows("Apply: 0x00000000 (success)\n")) << stdout_;
}

// An action that does not take fails the run, naming it: a control that refuses the user (a
// hidden button, a display-only combo box) and a control no page shown has.
TEST_F(PagesCommand, AnActionNotTakenFailsTheRun) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--page", "advanced", "--press", "1009"}, "control 1009 refuses the action"},
      {{"--page", "system", "--set", "1004=1"}, "control 1004 refuses the action"},
      {{"--page", "system", "--press", "9999"}, "no page shown has control 9999"},
      {{"--set", "9999=1"}, "no page shown has control 9999"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"pages"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(args), 1) << c.says << "\n" << stdout_;
    EXPECT_NE(stderr_.find(std::string("plivexhost pages: ") + c.says + "\n"), std::string::npos) << stderr_;
  }
  // An action one page takes passes, though the other pages lack the control.
  EXPECT_EQ(run({"pages", "--set", "1006=100"}), 0) << stderr_;
}

TEST_F(PagesCommand, BadArgumentsAreRefused) {
  EXPECT_EQ(run({"pages", "--page", "colour"}), 2);
  EXPECT_NE(stderr_.find("unknown page: colour"), std::string::npos) << stderr_;
  EXPECT_EQ(run({"pages", "--set", "1006"}), 2);
  EXPECT_NE(stderr_.find("--set needs ID=VALUE"), std::string::npos) << stderr_;
}

// The advanced page's register test row writes a card register (selector 0xA1) only for an
// administrator: without --admin the request is refused, the row shows no read-back, as a dialog
// would, and the command says why and fails.
TEST_F(PagesCommand, TheRegisterTestRowWritesOnlyForAnAdministrator) {
  const std::vector<std::string> write = {"pages",       "--page", "advanced",    "--set",   "1089=a1", "--set",
                                          "1003=5000",   "--set",  "1004=1234",   "--press", "1029"};
  ASSERT_EQ(run(write), 1) << stderr_;
  EXPECT_TRUE(shows("  1005 edit \"\" text \"\"\n")) << stdout_;
  EXPECT_NE(stderr_.find("plivexhost pages: the driver refused control 1029's request: only an administrator may make "
                         "it (--admin)\n"),
            std::string::npos)
      << stderr_;
  std::vector<std::string> admin = write;
  admin.push_back("--admin");
  ASSERT_EQ(run(admin), 0) << stderr_;
  EXPECT_TRUE(shows("  1005 edit \"\" text \"00001234\"\n")) << stdout_;
}

}  // namespace
}  // namespace plivexhost
