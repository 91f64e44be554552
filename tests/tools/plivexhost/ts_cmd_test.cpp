// The host program's ts command: its refusal of a card without ASI ports.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "AVStreamDriver/Ks/mix_device.h"
#include "tests/tools/plivexhost/host_fixture.h"
#include "tools/plivexhost/host.h"

namespace plivexhost {
namespace {

class TsCommand : public HostTest {
 protected:
  int run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--trace"};
    all.insert(all.end(), args.begin(), args.end());
    return run_host(all, DriverEntry);
  }
};

TEST_F(TsCommand, RefusesACardWithoutAsiPorts) {
  make_dir("ts", true);
  std::ofstream("in.ts", std::ios::binary) << std::string(188, 'G');
  EXPECT_EQ(run({"--card", "Grabix HDMI", "ts", "--play", "in.ts", "--write", "out.ts"}), 1);
  EXPECT_NE(stderr_.find("has no ASI ports"), std::string::npos) << stderr_;
}

}  // namespace
}  // namespace plivexhost
