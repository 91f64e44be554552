// The ring banks of the Xilinx I/O FPGA model, driven through the Xilinx I/O register map on the
// simulated card: where each layout puts the acting bits, stamps, where frames and audio blocks
// lie, a full ring, the card-logic reset and the playback rings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"
#include "tests/support/signal_check.h"

namespace {

constexpr int64_t kFrame720p50 = 200000;  // 100-ns units
constexpr int64_t kAudioPeriod = 400000;

class XilinxRings : public xilinxtest::XilinxFpgaTest {
 protected:
  // A card of `version` with a locked 720p50 input.
  void OpenLocked(uint32_t version) {
    Open(version);
    ASSERT_TRUE(Rings().SetMode(0, 14));
    Rings().SetInput(0, true);
  }
  cardsim::RingModel& Rings() { return *card_->Rings(); }
  // Lets `n` frame periods pass and a little more.
  static void Periods(int64_t n, int64_t period = kFrame720p50) { kernelsim::advance(n * period + period / 4); }
  uint32_t ReadNo() {
    uint32_t n = 99;
    EXPECT_EQ(fpga_->GetVideoCaptureBufferReadNo(&n, 0), 1u);
    return n;
  }
};

TEST_F(XilinxRings, CaptureBankFollowsTheLayoutOfTheVersion) {
  struct Case {
    uint32_t version;
    uint32_t enable, pulse;
  } cases[] = {{0x601FF, 0x5004, 0x5004}, {0x60200, 0x505C, 0x5058}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    OpenLocked(c.version);
    const int64_t start = card_->CardTime();
    EXPECT_EQ(fpga_->StartVideoCapture(0), 1u);
    EXPECT_EQ(Peek(c.enable) & 1u, 1u);
    EXPECT_EQ(fpga_->IsVideoCaptureBufferEmpty(0), 1u);
    Periods(3);
    EXPECT_EQ(fpga_->IsVideoCaptureBufferEmpty(0), 0u);
    EXPECT_EQ(fpga_->GetVideoCaptureBufferFlag(0), 0u) << "no request yet";
    EXPECT_EQ(fpga_->LockVideoCaptureBuffer(0), 1u);
    EXPECT_EQ(Peek(c.pulse) & 2u, 2u);
    EXPECT_EQ(fpga_->GetVideoCaptureBufferFlag(0), 1u);
    EXPECT_EQ(ReadNo(), 0u);
    for (uint32_t i = 0; i < 3; i++) {
      uint64_t stamp = 0;
      EXPECT_EQ(fpga_->GetVideoCaptureBufferTimeStamp(i, &stamp, 0), 1u);
      EXPECT_EQ(stamp, uint64_t(start + (i + 1) * kFrame720p50) / 100 * 100) << i;
    }
    fpga_->AdvanceVideoCaptureBuffer(0);
    EXPECT_EQ(ReadNo(), 1u);
    EXPECT_EQ(card_->Registers().Read(0x5008, 0) & 7u, 3u);
    EXPECT_EQ(fpga_->StopVideoCapture(0), 1u);
    Periods(2);
    EXPECT_EQ(card_->Registers().Read(0x5008, 0) & 7u, 3u) << "a stopped bank fills nothing";
    Close();
  }
}

// Nobody loads these rings: frame buffer n lies at n x 5,184,000 (the driver's default layout),
// audio block n at 0x4F1A000 + 30720 (n mod 8).
TEST_F(XilinxRings, FramesAtTheirBufferAndAudioBlocksAtTheFixedBase) {
  OpenLocked(0x60200);
  fpga_->StartVideoCapture(0);
  fpga_->StartAudioCapture(0);
  Periods(3);
  EXPECT_EQ(fpga_->IsVideoCaptureBufferEmpty(0), 0u);  // the card looks at its rings when read
  std::vector<uint8_t> frame(1280 * 720 * 2);
  for (uint32_t n = 0; n < 3; n++) {
    ASSERT_TRUE(card_->Memory().Read(n * 5184000ull, frame.data(), frame.size()));
    EXPECT_EQ(signalcheck::frame_number(signalcheck::yuy2(frame.data(), 1280, 720)), int64_t(n + 1)) << n;
  }
  EXPECT_TRUE(frame == signalcheck::reference(14, 16, 3));

  kernelsim::advance(2 * kAudioPeriod);
  EXPECT_EQ(fpga_->IsAudioCaptureBufferEmpty(0), 0u);
  std::vector<uint8_t> block(cardsim::SignalSource::kAudioBlockBytes);
  ASSERT_TRUE(card_->Memory().Read(0x4F1A000 + 30720, block.data(), block.size()));
  const uint64_t first = cardsim::SignalSource::kAudioFrames;  // block 1 starts here
  for (uint64_t i : {uint64_t(0), uint64_t(1), uint64_t(1919)}) {
    const uint8_t* f = &block[i * 16];
    EXPECT_EQ(int16_t(f[0] << 8 | f[1]), cardsim::SignalSource::AudioSample(0, first + i)) << i;
    EXPECT_EQ(int16_t(f[4] << 8 | f[5]), cardsim::SignalSource::AudioSample(1, first + i)) << i;
  }
  fpga_->LockAudioCaptureBuffer(0);
  EXPECT_EQ(fpga_->GetAudioCaptureBufferFlag(0), 1u);
  uint32_t n = 99;
  EXPECT_EQ(fpga_->GetAudioCaptureBufferReadNo(&n, 0), 1u);
  EXPECT_EQ(n, 0u);
  fpga_->AdvanceAudioCaptureBuffer(0);
  EXPECT_EQ(fpga_->GetAudioCaptureBufferReadNo(&n, 0), 1u);
  EXPECT_EQ(n, 1u);
}

// Rows without the capability-1 answer (0x6000, 0x6400) lay NTSC and PAL frames at an 800-pixel
// pitch; other modes, and other rows, at their width.
TEST_F(XilinxRings, StandardDefinitionFramesLieAtAnEightHundredPixelPitch) {
  struct Case {
    const char* row;
    uint32_t mode, width, height, pitch;
  } cases[] = {{"px6000", 1, 720, 576, 800}, {"px6400", 0, 720, 480, 800}, {"px6000", 14, 1280, 720, 1280}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    cardsim::CardOverrides o;
    Open(o, 0, c.row);
    uint32_t version = 0;
    fpga_->GetFpgaVersion(&version);
    ASSERT_TRUE(Rings().SetMode(0, c.mode));
    Rings().SetInput(0, true);
    const uint32_t marker = 0xA5A5A5A5;
    card_->Memory().Write(c.width * 2, &marker, 4);  // between the first two lines
    fpga_->StartVideoCapture(0);
    Periods(1, Rings().Source(0).FramePeriod());
    ASSERT_EQ(fpga_->IsVideoCaptureBufferEmpty(0), 0u);
    std::vector<uint8_t> picture(size_t(c.width) * c.height * 2);
    for (uint32_t y = 0; y < c.height; y++)
      ASSERT_TRUE(card_->Memory().Read(uint64_t(y) * c.pitch * 2, picture.data() + size_t(y) * c.width * 2, c.width * 2));
    EXPECT_TRUE(picture == signalcheck::reference(c.mode, 16, 1));
    uint32_t gap = 0;
    card_->Memory().Read(c.width * 2, &gap, 4);
    if (c.pitch > c.width) EXPECT_EQ(gap, marker);
    Close();
  }
}

TEST_F(XilinxRings, FullRingDropsAndCountsWhileTheInputIsLocked) {
  OpenLocked(0x60200);
  fpga_->StartVideoCapture(0);
  Periods(10);
  EXPECT_EQ(fpga_->IsVideoCaptureBufferFull(0), 1u);
  EXPECT_EQ(Rings().Dropped(0, true), 2u);
  Rings().SetInput(0, false);
  fpga_->AdvanceVideoCaptureBuffer(0);
  Periods(3);
  EXPECT_EQ(fpga_->IsVideoCaptureBufferFull(0), 0u) << "no signal, no frames";
  EXPECT_EQ(Rings().Dropped(0, true), 2u);
}

// The playback board (0x6200) has no capture rings: enabling them with a locked input fills nothing.
TEST_F(XilinxRings, APlaybackBoardFillsNoCaptureRing) {
  Open(0, "px6200");
  ASSERT_TRUE(Rings().SetMode(0, 14));
  Rings().SetInput(0, true);
  EXPECT_EQ(fpga_->StartVideoCapture(0), 1u);
  EXPECT_EQ(fpga_->StartAudioCapture(0), 1u);
  Periods(3, kAudioPeriod);
  EXPECT_EQ(fpga_->IsVideoCaptureBufferEmpty(0), 1u);
  EXPECT_EQ(fpga_->IsAudioCaptureBufferEmpty(0), 1u);
  EXPECT_EQ(Rings().Dropped(0, true), 0u);
}

TEST_F(XilinxRings, CardLogicResetStopsAndEmptiesTheBanks) {
  OpenLocked(0x60200);
  fpga_->StartVideoCapture(0);
  fpga_->StartAudioCapture(0);
  fpga_->EnableVideoOutput(0);
  Periods(4);
  fpga_->AdvanceVideoCaptureBuffer(0);
  fpga_->AdvanceVideoPlaybackBuffer(0);
  ASSERT_EQ(ReadNo(), 1u);
  EXPECT_EQ(fpga_->ResetCardLogic(0), 1u);
  EXPECT_EQ(fpga_->GetCaptureChannelState(0), 0u);
  EXPECT_EQ(fpga_->GetAudioCaptureChannelState(0), 0u);
  EXPECT_EQ(fpga_->IsVideoCaptureBufferEmpty(0), 1u);
  EXPECT_EQ(fpga_->IsAudioCaptureBufferEmpty(0), 1u);
  EXPECT_EQ(fpga_->IsVideoPlaybackBufferEmpty(0), 1u);
  EXPECT_EQ(ReadNo(), 0u);
  Periods(3);
  EXPECT_EQ(fpga_->IsVideoCaptureBufferEmpty(0), 1u) << "stays stopped until started again";
  fpga_->StartVideoCapture(0);
  Periods(1);
  EXPECT_EQ(fpga_->IsVideoCaptureBufferEmpty(0), 0u);
}

TEST_F(XilinxRings, StampsFollowTheCardClockStep) {
  OpenLocked(0x60200);
  Model().StepCardClock(5000000);
  const int64_t start = card_->CardTime();
  fpga_->StartVideoCapture(0);
  Periods(1);
  uint64_t stamp = 0;
  ASSERT_EQ(fpga_->GetVideoCaptureBufferTimeStamp(0, &stamp, 0), 1u);
  EXPECT_EQ(stamp, uint64_t(start + kFrame720p50 + 5000000) / 100 * 100);
}

// Playback banks on both layouts: flush empties, the output takes an audio block per 40 ms; the
// audio playback enable stays in 0x2004.
TEST_F(XilinxRings, PlaybackFlushAndOutput) {
  for (uint32_t version : {0x601FFu, 0x60200u}) {
    SCOPED_TRACE(version);
    OpenLocked(version);
    uint32_t count = 77;
    for (int i = 0; i < 9; i++) fpga_->AdvanceVideoPlaybackBuffer(0);
    EXPECT_EQ(fpga_->IsVideoPlaybackBufferFull(0), 1u) << "a ninth fill is refused";
    EXPECT_EQ(fpga_->FlushVideoPlaybackBuffer(0), 1u);
    EXPECT_EQ(fpga_->GetVideoPlaybackBufferCount(&count, 0), 1u);
    EXPECT_EQ(count, 0u);
    fpga_->AdvanceAudioPlaybackBuffer(0);
    fpga_->AdvanceAudioPlaybackBuffer(0);
    EXPECT_EQ(fpga_->GetAudioPlaybackBufferCount(&count, 0), 1u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(fpga_->EnableAudioOutput(0), 1u);
    EXPECT_EQ(Peek(0x2004) & 1u, 1u);
    // An audio block lasts 40 ms: two 720p50 frame periods.
    Periods(1);
    EXPECT_EQ(fpga_->GetAudioPlaybackBufferCount(&count, 0), 1u);
    EXPECT_EQ(count, 2u);
    Periods(1);
    EXPECT_EQ(fpga_->GetAudioPlaybackBufferCount(&count, 0), 1u);
    EXPECT_EQ(count, 1u);
    Periods(2);
    EXPECT_EQ(fpga_->IsAudioPlaybackBufferEmpty(0), 1u);
    Close();
  }
}

// The CG cards' slot ring: eight slots of 6,220,800 bytes from card address 0, one shown each frame
// period of the output mode in 0x3004 while the output is enabled, in order, each once.
TEST_F(XilinxRings, CgSlotRingPlaysOneSlotEachOutputFramePeriod) {
  constexpr uint64_t kSlot = 6220800;
  struct Case {
    const char* row;
    uint32_t control;  // 0x3004
    int64_t period;
  } cases[] = {
      {"px6050cg", 0x3030, 400000},  // 1080i50
      {"px6050cg", 0x3090, 200000},  // 720p50
      {"px6650cg", 0x3470, 166833},  // 720p59.94: the 1000/1001 bit
      {"px6650cg", 0x01E0, 333667},  // NTSC
      {"px6050cg", 0x0000, 400000},  // no mode in the field: 40 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    row_inputs_ = true;
    Open(0, c.row);
    Rings().KeepOutputBytes(4);
    Poke(0x3004, c.control);
    for (uint32_t n = 0; n < 8; n++) {
      const uint32_t mark = 0xC0DE0000 | n;
      ASSERT_TRUE(card_->Memory().Write(n * kSlot, &mark, sizeof mark));
    }
    for (int i = 0; i < 8; i++) fpga_->AdvanceVideoPlaybackBuffer(0);
    EXPECT_EQ(fpga_->IsVideoPlaybackBufferFull(0), 1u);
    Periods(2, c.period);
    EXPECT_TRUE(Rings().OutputLog(0, true).empty()) << "nothing plays before the output is enabled";
    EXPECT_EQ(fpga_->EnableVideoOutput(0), 1u);
    Periods(8, c.period);
    const auto log = Rings().TakeOutputLog(0, true);
    ASSERT_EQ(log.size(), 8u);
    for (uint32_t n = 0; n < 8; n++) {
      EXPECT_EQ(log[n].buffer, n);
      EXPECT_EQ(log[n].card_time - log[0].card_time, int64_t(n) * c.period) << n;
      uint32_t mark = 0;
      ASSERT_EQ(log[n].bytes.size(), sizeof mark);
      std::memcpy(&mark, log[n].bytes.data(), sizeof mark);
      EXPECT_EQ(mark, 0xC0DE0000 | n);
    }
    EXPECT_EQ(fpga_->IsVideoPlaybackBufferEmpty(0), 1u);
    Close();
  }
}

}  // namespace
