// The ASI boards' audio route and chip-test placeholder.
#include <gtest/gtest.h>

#include <vector>

#include "IOApi/Families/Plx/Models/Asi/CAsiAudioPlaceholder.h"
#include "IOApi/Families/Plx/Models/Asi/CPx5000asiioVideoRoute.h"
#include "tests/support/kernel_fixture.h"

namespace {

using namespace iosdk;

// A register map whose route option answers what the test sets and logs the kinds.
class RouteFpga : public CFpgaBase {
 public:
  RouteFpga() : CFpgaBase(nullptr, nullptr) {}
  uint32_t RouteOption55(uint32_t kind) override {
    kinds.push_back(kind);
    return answer;
  }
  uint32_t answer = 1;
  std::vector<uint32_t> kinds;
};

using AsiPlaceholderTest = KernelTest;

TEST_F(AsiPlaceholderTest, RouteHandsTheKindToRouteOption55) {
  RouteFpga fpga;
  CPx5600asiioVideoRoute route(&fpga);  // one class under the three names
  for (uint32_t answer : {1u, 0u, 7u}) {
    fpga.answer = answer;
    EXPECT_EQ(route.SetSource(answer + 1), answer);
  }
  EXPECT_EQ(fpga.kinds, (std::vector<uint32_t>{2, 1, 8}));
  // The other component operations keep the base's.
  EXPECT_EQ(route.SetChannel(0), 1u);
  uint32_t value = 5;
  EXPECT_EQ(route.ReadRegister(0, &value), 0u);
  EXPECT_EQ(fpga.kinds.size(), 3u);
}

TEST_F(AsiPlaceholderTest, AudioPlaceholderPassesWithoutHardware) {
  RouteFpga fpga;
  CAsiAudioPlaceholder placeholder(&fpga);
  CString text;
  EXPECT_EQ(placeholder.RegLogTest(1, text), 1u);
  EXPECT_EQ(placeholder.Diagnose(text), 1u);
  EXPECT_EQ(placeholder.ReservedA(0), 1u);
  EXPECT_TRUE(fpga.kinds.empty());
}

}  // namespace
