// The board inputs of the Xilinx I/O FPGA model, driven through a model's register map on the
// simulated card: route fields selecting the input the capture rings fill from, the HDMI status
// bits and the SDI status that follow their inputs, and the latch of the newer FPGAs.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"
#include "tests/support/signal_check.h"

namespace {

using Input = cardsim::XilinxFpgaModel::BoardInput;
using Kind = cardsim::XilinxFpgaModel::InputKind;

constexpr int64_t kFrame = 400000;  // 40 ms: the longest frame period of the two inputs

class XilinxInputs : public xilinxtest::XilinxFpgaTest {
 protected:
  // A card of `type` with an HDMI input on route and audio field 1 (720p50) and an SDI input on
  // field 2 (1080i25), both locked.
  void OpenInputs(uint32_t type, uint32_t sdiLockBit = 7) {
    inputs_ = {{Kind::Hdmi, 1, 1}, {Kind::Sdi, 2, 2, sdiLockBit}};
    OpenModel(type);
    uint32_t version = 0;
    model_->GetFpgaVersion(&version);
    ASSERT_TRUE(Rings().SetMode(0, 14));
    ASSERT_TRUE(Rings().SetMode(1, 31));
    Rings().SetInput(0, true);
    Rings().SetInput(1, true);
  }
  cardsim::RingModel& Rings() { return *card_->Rings(); }
  bool VideoEmpty() { return model_->IsVideoCaptureBufferEmpty(0) != 0; }
  // The newest frame (buffer W - 1, at (W - 1) x 5,184,000) is a frame of `mode` (`width` x `height`).
  void ExpectFrameOf(uint32_t mode, uint32_t width, uint32_t height) {
    std::vector<uint8_t> frame(width * height * 2);
    const uint32_t newest = (card_->Registers().Read(0x5008, 0) + 7) & 7;
    ASSERT_TRUE(card_->Memory().Read(newest * 5184000ull, frame.data(), frame.size()));
    const int64_t n = signalcheck::frame_number(signalcheck::yuy2(frame.data(), width, height));
    ASSERT_GT(n, 0);
    EXPECT_TRUE(frame == signalcheck::reference(mode, 16, static_cast<uint32_t>(n)));
  }
  // Empties the video ring.
  void Drain() {
    for (int i = 0; i < 8 && !VideoEmpty(); i++) model_->AdvanceVideoCaptureBuffer(0);
  }
};

TEST_F(XilinxInputs, RingsFillOnlyFromTheSelectedInput) {
  OpenInputs(0x6000);
  model_->StartVideoCapture(0);
  model_->StartAudioCapture(0);
  kernelsim::advance(3 * kFrame);
  EXPECT_TRUE(VideoEmpty()) << "no input selected";
  EXPECT_EQ(model_->IsAudioCaptureBufferEmpty(0), 1u);

  // Decoder 0 is route field 1: the HDMI input.
  ASSERT_EQ(model_->SetVideoSourceRoute(0, 0), 1u);
  ASSERT_EQ(model_->SetAudioSourceRoute(0, 0), 1u);
  kernelsim::advance(3 * kFrame);
  EXPECT_FALSE(VideoEmpty());
  ExpectFrameOf(14, 1280, 720);
  EXPECT_EQ(model_->IsAudioCaptureBufferEmpty(0), 0u);

  // Decoder 2 is route field 2: the SDI input.
  ASSERT_EQ(model_->SetVideoSourceRoute(0, 2), 1u);
  Drain();
  kernelsim::advance(3 * kFrame);
  EXPECT_FALSE(VideoEmpty());
  ExpectFrameOf(31, 1920, 1080);

  // A selected input without signal gives nothing.
  Rings().SetInput(1, false);
  Drain();
  kernelsim::advance(3 * kFrame);
  EXPECT_TRUE(VideoEmpty());
}

TEST_F(XilinxInputs, HdmiStatusFollowsTheHdmiInput) {
  OpenInputs(0x6300);
  uint32_t locked = 0;
  EXPECT_EQ(model_->GetHdmiLockBit(&locked), 1u);
  EXPECT_EQ(locked, 1u);
  EXPECT_EQ(model_->WaitHdmiStatusClear(), 0u) << "settling for a second after the lock";
  kernelsim::advance_ms(1000);
  EXPECT_EQ(model_->WaitHdmiStatusClear(), 1u);
  ASSERT_TRUE(Rings().SetMode(0, 10));
  EXPECT_EQ(model_->WaitHdmiStatusClear(), 0u) << "a mode change settles again";
  kernelsim::advance_ms(1000);
  std::string error;
  ASSERT_TRUE(card_->SetFault("unstable", "", &error));
  EXPECT_EQ(model_->WaitHdmiStatusClear(), 0u);
  Rings().SetInput(0, false);
  EXPECT_EQ(model_->GetHdmiLockBit(&locked), 1u);
  EXPECT_EQ(locked, 0u);
  EXPECT_EQ(model_->WaitHdmiStatusClear(), 1u) << "nothing to settle without a signal";
}

TEST_F(XilinxInputs, SdiStatusFollowsTheSdiInput) {
  struct Case {
    uint32_t type, lock_bit;
  } cases[] = {{0x6400, 7}, {0x6300, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    OpenInputs(c.type, c.lock_bit);
    uint32_t locked = 0, mode = 0;
    EXPECT_EQ(model_->GetSdiLockBit(&locked), 1u);
    EXPECT_EQ(locked, 1u);
    // The receiver's lock (bit 7) beside the board's own: the mode is read on both cards.
    EXPECT_EQ(model_->GetSDIInputVideoMode(&mode), 1u);
    EXPECT_EQ(mode, 31u);
    Rings().SetInput(1, false);
    EXPECT_EQ(model_->GetSdiLockBit(&locked), 1u);
    EXPECT_EQ(locked, 0u);
    EXPECT_EQ(card_->Registers().Read(0x504C, 0), 0u);
    Close();
  }
}

}  // namespace
