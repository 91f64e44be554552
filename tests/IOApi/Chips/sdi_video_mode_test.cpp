// The decoder base's FPGA SDI receiver mode: the Grabix SDI row's receiver block 2 driven by its
// source, and the status fields one by one over a register array.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "IOApi/Chips/CVideoDecoderChip.h"
#include "tests/IOApi/Chips/chip_bus_fixture.h"
#include "tests/IOApi/Chips/chip_test_support.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

using iosdk::CVideoDecoderChip;

class SdiVideoModeTest : public a7test::A7FpgaTest {};

TEST_F(SdiVideoModeTest, ReceiverBlockGivesTheSourcesMode) {
  Open("grabixsdi");
  auto* rx = new CVideoDecoderChip(fpga_, nullptr, nullptr, 2);
  struct Case {
    const char* source;
    bool locked;
    uint32_t result, mode;
  } cases[] = {{"1080i50", true, 1, 31},   {"1080p50", true, 1, 42}, {"720p59.94", true, 1, 16},
               {"720p23.98", true, 1, 9},  {"PAL", true, 1, 1},      {"NTSC", true, 1, 0},
               {"2000x1000", true, 0, 0x77}, {"1080i50", false, 0, 0x77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + (c.locked ? "" : " unlocked"));
    cardsim::SignalMode m;
    ASSERT_TRUE(cardsim::SignalSource::NamedMode(c.source, &m));
    Model().SetMode(0, m);
    Model().SetInput(0, c.locked);
    uint32_t mode = 0x77;
    EXPECT_EQ(rx->GetSdiVideoMode(&mode), c.result);
    EXPECT_EQ(mode, c.mode);
  }
  delete rx;
}

class SdiStatusFields : public ChipBusTest {
 protected:
  static constexpr uint32_t kStatus = 0x6204 + 0x80 * 1;
  uint32_t Status(uint32_t format, uint32_t rate, bool interlaced, bool locked = true) {
    return (locked ? 1u : 0u) | (interlaced ? 0x10u : 0u) | format << 8 | rate << 16;
  }
  chiptest::ArrayFpga fpga_;
};

TEST_F(SdiStatusFields, FormatRateAndInterlaceDecodeOrGiveNothing) {
  CVideoDecoderChip rx(&fpga_, nullptr, nullptr, 1);
  struct Case {
    uint32_t format, rate;
    bool interlaced;
    uint32_t result, mode;
  } cases[] = {
      {0, 2, true, 1, 37},  {0, 3, false, 1, 36},  {0, 5, false, 1, 30},  {0, 5, true, 1, 31},
      {16, 6, false, 1, 35}, {16, 6, true, 1, 33}, {0, 7, false, 1, 34},  {0, 7, true, 1, 32},
      {16, 9, true, 1, 42}, {16, 9, false, 1, 42}, {0, 10, true, 1, 43},  {0, 11, false, 1, 44},
      {1, 2, false, 1, 9},  {1, 3, false, 1, 10},  {1, 5, false, 1, 11},  {1, 6, false, 1, 13},
      {1, 7, false, 1, 12}, {1, 9, false, 1, 14},  {1, 10, false, 1, 16}, {1, 11, false, 1, 15},
      {8, 0, true, 1, 0},   {9, 0, true, 1, 1},
      // No mode: format 3, other formats, rate codes off the lists.
      {3, 5, false, 0, 0x77}, {2, 5, false, 0, 0x77}, {17, 5, false, 0, 0x77}, {1, 4, false, 0, 0x77},
      {0, 8, false, 0, 0x77}, {16, 0, false, 0, 0x77},
  };
  for (const Case& c : cases) {
    fpga_.regs[kStatus] = Status(c.format, c.rate, c.interlaced);
    uint32_t mode = 0x77;
    EXPECT_EQ(rx.GetSdiVideoMode(&mode), c.result) << c.format << "/" << c.rate;
    EXPECT_EQ(mode, c.mode) << c.format << "/" << c.rate;
  }
  fpga_.regs[kStatus] = Status(0, 5, true, false);
  uint32_t mode = 0x77;
  EXPECT_EQ(rx.GetSdiVideoMode(&mode), 0u);
  EXPECT_EQ(mode, 0x77u);
}

TEST_F(SdiStatusFields, NoFpgaAnswersZeroWithoutAccess) {
  CVideoDecoderChip rx(&a7_);
  uint32_t mode = 0x77;
  EXPECT_EQ(rx.GetSdiVideoMode(&mode), 0u);
  EXPECT_EQ(mode, 0x77u);
  EXPECT_TRUE(a7_.driver.log.empty());
}

}  // namespace
