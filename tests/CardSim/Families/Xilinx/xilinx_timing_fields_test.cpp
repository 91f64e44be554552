// The Xilinx I/O FPGA model's timing fields: frames drawn at the size 0x5054 programs, and the
// fields a card-logic reset leaves alone.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"
#include "tests/support/signal_check.h"

namespace {

using xilinxtest::XilinxFpgaTest;

TEST_F(XilinxFpgaTest, FramesTakeTheSizeOf0x5054) {
  struct Case {
    uint32_t version, size, width, height;
  } cases[] = {
      {0x60200, 640u << 16 | 480, 640, 480},  {0x601FF, 640u << 16 | 480, 640, 480},
      {0x60200, 0, 1280, 720},                // 0: the source's size
      {0x60200, 9000u << 16 | 480, 1280, 720},  // a side past the limit: the source's size
      {0x60200, 640u << 16 | 9000, 1280, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.version << " " << c.size);
    Open(c.version);
    ASSERT_TRUE(card_->Rings()->SetMode(0, 14));
    card_->Rings()->SetInput(0, true);
    Poke(0x5054, c.size);
    fpga_->StartVideoCapture(0);
    kernelsim::advance(200000 + 50000);
    ASSERT_EQ(fpga_->IsVideoCaptureBufferEmpty(0), 0u);
    std::vector<uint8_t> frame(size_t(c.width) * c.height * 2);
    ASSERT_TRUE(card_->Memory().Read(0, frame.data(), frame.size()));
    EXPECT_EQ(signalcheck::frame_number(signalcheck::yuy2(frame.data(), c.width, c.height)), 1);
    Close();
  }
}

TEST_F(XilinxFpgaTest, CardLogicResetClearsOnlyTheRingBits) {
  struct Case {
    uint32_t version;
    uint32_t reg, before, after;
  } cases[] = {
      {0x60200, 0x5004, 0x000031E2, 0x000031E2},  // no ring bit at this layout
      {0x60200, 0x505C, 0x00000009, 0x00000008},  // enable cleared, capture mode bit stays
      {0x60200, 0x3004, 0x000434A5, 0x000434A1},  // flush cleared
      {0x601FF, 0x5004, 0x000031E7, 0x000031E0},  // enable, request, advance cleared
      {0x601FF, 0x3004, 0x000434A7, 0x000434A0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.version << " " << c.reg);
    Open(c.version);
    for (uint32_t reg : {0x5000u, 0x5054u, 0x3060u, 0x301Cu, 0x3020u, 0x3028u}) Poke(reg, 0x4A5A5A5A);
    Poke(c.reg, c.before);
    const uint32_t resets = card_->Resets();
    EXPECT_EQ(fpga_->ResetCardLogic(0), 1u);
    EXPECT_EQ(card_->Resets(), resets + 2) << "the reset bit idles at 0";
    EXPECT_EQ(Peek(c.reg), c.after);
    for (uint32_t reg : {0x5000u, 0x5054u, 0x3060u, 0x301Cu, 0x3020u, 0x3028u}) EXPECT_EQ(Peek(reg), 0x4A5A5A5Au);
    Close();
  }
}

}  // namespace
