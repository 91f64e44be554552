// The Xilinx I/O register map on the simulated Xilinx I/O card.
#include <gtest/gtest.h>

#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"

namespace {

using xilinxtest::XilinxFpgaTest;

TEST_F(XilinxFpgaTest, ControlRegisterAddressesSwapForOneSubsystemPairOnTheIoMap) {
  Open();
  iosdk::CXilinxFpga plain(device_, locks_);
  struct Case {
    iosdk::CXilinxFpga* map;
    uint32_t vendor, subsystem;
    uint32_t a, b;
  } cases[] = {
      {fpga_, 0x5456, 0x2000, 0x90, 0x10},
      {fpga_, 0x5456, 0x2001, 0x10, 0x90},
      {&plain, 0x5456, 0x2000, 0x10, 0x90},
  };
  for (const Case& c : cases) {
    uint32_t a = 0, b = 0, cc = 0, d = 0;
    EXPECT_EQ(c.map->GetControlRegisterAddresses(c.vendor, c.subsystem, &a, &b, &cc, &d), 1u);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(cc, 0x200u);
    EXPECT_EQ(d, 0x300u);
  }
}

TEST_F(XilinxFpgaTest, BankBitsMoveToTheEnableAndPulseRegistersFrom0x60200) {
  struct Case {
    uint32_t version;
    uint32_t enable, pulse;
  } cases[] = {{0, 0x5004, 0x5004}, {0x601FF, 0x5004, 0x5004}, {0x60200, 0x505C, 0x5058}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Open();
    fpga_->SetFpgaVersion(c.version);
    EXPECT_EQ(fpga_->StartVideoCapture(0), 1u);
    EXPECT_EQ(Peek(c.enable) & 1u, 1u);
    EXPECT_EQ(fpga_->GetCaptureChannelState(0), 1u);
    card_->Registers().ClearLog();
    fpga_->AdvanceVideoCaptureBuffer(0);
    EXPECT_EQ(Writes(c.pulse), 3u);  // bit 2: 0, 1, 0
    Close();
  }
}

TEST_F(XilinxFpgaTest, AddressWindowBitsDependOnTheVersion) {
  struct Case {
    uint32_t version, window, bits;
  } cases[] = {
      {0x60002, 1, 1u << 23}, {0x60001, 1, 1u << 24}, {0x60002, 2, 1u << 24},
      {0x60001, 2, 1u << 23}, {0x60200, 3, 3u << 23}, {0x60200, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    Open(c.version);
    EXPECT_EQ(fpga_->SelectAddressWindow(3), 1u);
    EXPECT_EQ(fpga_->SelectAddressWindow(c.window), 1u);
    EXPECT_EQ(Peek(0x6004) & (3u << 23), c.bits);
    Close();
  }
}

TEST_F(XilinxFpgaTest, SdiModeFromTheReceiverStatus) {
  Open();
  struct Case {
    uint32_t status;
    uint32_t result;
    uint32_t mode;  // 99: not written
  } cases[] = {
      {0x00005180, 1, 11},  {0x00010980, 1, 1},  {0x00000880, 1, 0},  {0x00000000, 0, 99}, {0x00005100, 0, 99},
      {0x00005080, 1, 31},  {0x00015080, 1, 30}, {0x0000A080, 1, 43}, {0x00000380, 0, 99}, {0x00004180, 0, 99},
      {0x00000F80, 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Model().SetSdiStatus(c.status);
    uint32_t mode = 99;
    EXPECT_EQ(fpga_->GetSDIInputVideoMode(&mode), c.result);
    EXPECT_EQ(mode, c.mode);
  }
}

// The card's playback ring makes the numbers: fills advance W, the output takes one buffer per
// frame period (25 fps).
TEST_F(XilinxFpgaTest, PlaybackBufferCountFromTheReadAndWriteNumbers) {
  struct Case {
    int fills, periods, more_fills;
    uint32_t r, w, count;
  } cases[] = {{3, 0, 0, 0, 3, 3}, {8, 0, 0, 0, 0, 8}, {8, 6, 1, 6, 1, 3}, {8, 8, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fills * 100 + c.periods);
    Open();
    for (int i = 0; i < c.fills; i++) fpga_->AdvanceVideoPlaybackBuffer(0);
    fpga_->EnableVideoOutput(0);
    kernelsim::advance(c.periods * 400000 + 100000);
    fpga_->DisableVideoOutput(0);
    for (int i = 0; i < c.more_fills; i++) fpga_->AdvanceVideoPlaybackBuffer(0);
    uint32_t r = 9, w = 9, count = 77;
    fpga_->GetVideoPlaybackBufferReadNo(&r, 0);
    fpga_->GetVideoPlaybackBufferWriteNo(&w, 0);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(fpga_->GetVideoPlaybackBufferCount(&count, 0), 1u);
    EXPECT_EQ(count, c.count);
    Close();
  }
}

TEST_F(XilinxFpgaTest, CaptureStampsAreTenMicrosecondUnitsAndStopAtBufferSeven) {
  Open();
  Poke(0x5010, 5);
  Poke(0x5030, 1);
  uint64_t stamp = 0;
  EXPECT_EQ(fpga_->GetVideoCaptureBufferTimeStamp(1, &stamp, 0), 1u);
  EXPECT_EQ(stamp, ((1ull << 32) | 5) * 100);
  stamp = 42;
  EXPECT_EQ(fpga_->GetVideoCaptureBufferTimeStamp(8, &stamp, 0), 0u);
  EXPECT_EQ(stamp, 42u);
}

TEST_F(XilinxFpgaTest, PlaybackTimeGoesHighWordFirst) {
  Open();
  fpga_->m_llTimeOrigin = 1000;
  card_->Registers().ClearLog();
  EXPECT_EQ(fpga_->SetVideoPlaybackFrameTimeStamp(uint64_t((3ull << 32) * 100 + 1000 + 700), 0), 1u);
  const auto& log = card_->Registers().Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].offset, 0x3010u);
  EXPECT_EQ(log[0].value, 3u);
  EXPECT_EQ(log[1].offset, 0x300Cu);
  EXPECT_EQ(log[1].value, 7u);
}

TEST_F(XilinxFpgaTest, RootOperationsItDoesNotReplaceTouchNoRegister) {
  Open();
  card_->Registers().ClearLog();
  fpga_->UnlockVideoCaptureBuffer(0);
  fpga_->UnlockAudioCaptureBuffer(1);
  uint32_t value = 5;
  EXPECT_EQ(fpga_->ReadRegister(0x60, &value), 0u);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(fpga_->WriteRegister(0x60, &value), 0u);
  EXPECT_TRUE(card_->Registers().Log().empty());
  EXPECT_EQ(Logged("GetGeneralRegister failed! register_offset:0x00000060"), 1u);
}

TEST_F(XilinxFpgaTest, ResetAndCardTimeLatchUseTheGlobalControl) {
  Open();
  Poke(0x6004, 0);
  const uint32_t resets = card_->Resets();
  EXPECT_EQ(fpga_->ResetCardLogic(0), 1u);
  EXPECT_EQ(card_->Resets(), resets + 2);  // bit 0: 0, 1, 0
  kernelsim::advance(12345 * 10);
  EXPECT_EQ(fpga_->LatchCardTime(0), 1u);
  const uint64_t latched = (uint64_t(Peek(0x6020)) << 32) | Peek(0x601C);
  EXPECT_EQ(latched, uint64_t(card_->CardTime()) / 100);
}

TEST_F(XilinxFpgaTest, FrameBeginStampMasksAnImpossibleHighWord) {
  Open();
  Model().StepCardClock((int64_t(0x400) << 32) * 100);
  uint64_t stamp = 0;
  EXPECT_EQ(fpga_->GetVideoPlaybackFrameBeginTimeStamp(&stamp, 0), 1u);
  EXPECT_EQ(Logged("Error0:  ulTimeStamp_High 0x00000400"), 1u);
  EXPECT_LT(stamp, (1ull << 32) * 100);
}

TEST_F(XilinxFpgaTest, FrameBeginStampRebasesAfterACardClockJump) {
  kernelsim::advance_ms(50);  // the card's clock starts apart from the host tick
  Open();
  uint64_t first = 0;
  EXPECT_EQ(fpga_->GetVideoPlaybackFrameBeginTimeStamp(&first, 0), 1u);
  Model().StepCardClock(5 * 10000000);  // five seconds ahead of the host tick
  uint64_t second = 0;
  EXPECT_EQ(fpga_->GetVideoPlaybackFrameBeginTimeStamp(&second, 0), 1u);  // the retry succeeds
  EXPECT_EQ(Logged("card time check ERROR!"), 1u);
  EXPECT_GE(second, first + 5 * 10000000ull);
}

TEST_F(XilinxFpgaTest, RegisterSelfTestRestoresTheScratchRegister) {
  Open();
  const uint32_t dna = Peek(0x6048);
  EXPECT_EQ(fpga_->TestFpgaRegisters(), 1u);
  EXPECT_EQ(Peek(0x6048), dna);
  Model().SetStuckScratchBits(0x100);
  EXPECT_EQ(fpga_->TestFpgaRegisters(), 0u);
  EXPECT_EQ(Peek(0x6048), dna | 0x100);  // the value read before the test
}

TEST_F(XilinxFpgaTest, LoopBackModeFramedByTheVideoOutput) {
  Open();
  card_->Registers().ClearLog();
  EXPECT_EQ(fpga_->SetLoopBackMode(2), 1u);
  uint8_t flag = 0;
  EXPECT_EQ(fpga_->GetLoopBackMode(&flag), 1u);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(Peek(0x305C) & 1u, 1u);  // output enabled again (FPGA 0x60200)
  EXPECT_EQ(Writes(0x305C), 2u);
}

}  // namespace
