// The host program's pages command: the capture filter's property pages opened through the KS
// proxy in a property frame, printed, acted on as a user and applied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AVStreamDriver/Ks/mix_device.h"
#include "tests/support/kernel_fixture.h"
#include "tools/plivexhost/host.h"

namespace plivexhost {
namespace {

class PagesCommand : public KernelTest {
 protected:
  int run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--trace"};
    all.insert(all.end(), args.begin(), args.end());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int rc = host_main(all, DriverEntry);
    stdout_ = ::testing::internal::GetCapturedStdout();
    stderr_ = ::testing::internal::GetCapturedStderr();
    return rc;
  }
  bool shows(const std::string& text) const { return stdout_.find(text) != std::string::npos; }
  std::string stdout_, stderr_;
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

TEST_F(PagesCommand, AppliesWhatTheUserSetAndShowsTheRefusal) {
  ASSERT_EQ(run({"pages", "--page", "advanced", "--set", "1006=3001", "--apply"}), 0) << stderr_;
  EXPECT_FALSE(shows("Page \"系统设置\"")) << stdout_;
  EXPECT_TRUE(shows("Apply: 0x8001000F\n")) << stdout_;
  EXPECT_TRUE(shows("Message box: \"输入值超过允许范围!\"\n")) << stdout_;
  EXPECT_TRUE(shows("  1006 edit \"设定值(最大3000ms):\" text \"3001\"\n")) << stdout_;
  // Hidden controls refuse the user.
  ASSERT_EQ(run({"pages", "--page", "advanced", "--press", "1009"}), 0) << stderr_;
  EXPECT_TRUE(shows("control 1009 refuses the action\n")) << stdout_;
}

TEST_F(PagesCommand, BadArgumentsAreRefused) {
  EXPECT_EQ(run({"pages", "--page", "colour"}), 2);
  EXPECT_NE(stderr_.find("unknown page: colour"), std::string::npos) << stderr_;
  EXPECT_EQ(run({"pages", "--set", "1006"}), 2);
  EXPECT_NE(stderr_.find("--set needs ID=VALUE"), std::string::npos) << stderr_;
}

}  // namespace
}  // namespace plivexhost
