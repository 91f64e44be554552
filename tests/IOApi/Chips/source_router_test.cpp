// The source router hands channel x 16 + source to its owner's routing and answers its result.
#include <gtest/gtest.h>

#include <vector>

#include "IOApi/Bus/CFpgaBase.h"
#include "IOApi/Chips/CSourceRouter.h"
#include "tests/support/kernel_fixture.h"

namespace {

class RecordingFpga : public iosdk::CFpgaBase {
 public:
  RecordingFpga() : iosdk::CFpgaBase(nullptr, nullptr) {}
  uint32_t RouteOption55(uint32_t value) override {
    asked.push_back(value);
    return answer;
  }
  std::vector<uint32_t> asked;
  uint32_t answer = 1;
};

using SourceRouterTest = KernelTest;

TEST_F(SourceRouterTest, SetSourceAsksTheOwnerForTheChannelsCode) {
  RecordingFpga fpga;
  iosdk::CSourceRouter router(&fpga);
  EXPECT_EQ(router.SetChannel(1), 1u);
  fpga.answer = 0x5A;
  EXPECT_EQ(router.SetSource(2), 0x5Au);
  router.SetChannel(0);
  fpga.answer = 0;
  EXPECT_EQ(router.SetSource(3), 0u);
  EXPECT_EQ(fpga.asked, (std::vector<uint32_t>{18, 3}));
}

}  // namespace
