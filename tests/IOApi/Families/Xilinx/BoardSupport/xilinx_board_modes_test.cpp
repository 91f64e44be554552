// The Xilinx board support's video-mode timing on the simulated card: the mode table on the input
// and output control registers, capture stopped around a change, the frames' size, the raster
// programming and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Xilinx/BoardSupport/xilinx_board_fixture.h"
#include "tests/support/signal_check.h"

namespace {

using xilinxboardtest::XilinxBoardTest;

// The FPGA's mode table as the card documents it.
struct Row {
  uint32_t mode, control;
  bool fractional;
  uint32_t width, height;
  bool interlaced;
  uint32_t hd;  // 2: computer mode, no format and no hd change
};
constexpr Row kRows[] = {
    {0, 0x1E0, false, 720, 488, true, 0},       {1, 0x1D0, false, 720, 576, true, 0},
    {10, 0x30C0, false, 1280, 720, false, 1},   {11, 0x30B0, false, 1280, 720, false, 1},
    {12, 0x30A0, false, 1280, 720, false, 1},   {13, 0x30A0, true, 1280, 720, false, 1},
    {14, 0x3090, false, 1280, 720, false, 1},   {15, 0x3070, false, 1280, 720, false, 1},
    {16, 0x3070, true, 1280, 720, false, 1},    {30, 0x3050, false, 1920, 1080, false, 1},
    {31, 0x3030, false, 1920, 1080, true, 1},   {32, 0x3020, false, 1920, 1080, true, 1},
    {33, 0x3020, true, 1920, 1080, true, 1},    {34, 0x3040, false, 1920, 1080, false, 1},
    {35, 0x3040, true, 1920, 1080, false, 1},   {36, 0x3060, false, 1920, 1080, false, 1},
    {37, 0x3060, true, 1920, 1080, false, 1},   {42, 0x3250, false, 1920, 1080, false, 1},
    {43, 0x3240, true, 1920, 1080, false, 1},   {44, 0x3240, false, 1920, 1080, false, 1},
    {100, 0, false, 800, 600, false, 2},        {101, 0, false, 1024, 768, false, 2},
    {102, 0, false, 1280, 768, false, 2},       {103, 0, false, 1280, 1024, false, 2},
    {104, 0, false, 1280, 960, false, 2},       {105, 0, false, 1360, 768, false, 2},
    {106, 0, false, 1366, 768, false, 2},
};

class XilinxModes : public XilinxBoardTest {
 protected:
  cardsim::RingModel& Rings() { return *card_->Rings(); }
  // 100-ns time from the write that clears bit 0 of `reg` to the next write that sets it.
  int64_t EnableGap(uint32_t reg) {
    // -1 means no clearing write has been seen yet, so earlier writes that set the bit are passed
    // over, and a repeated clear does not move the start.
    int64_t cleared = -1;
    for (const cardsim::RegisterAccess& a : card_->Registers().Log()) {
      if (!a.write || a.offset != reg) continue;
      if (cleared < 0 && !(a.value & 1)) cleared = a.time;
      if (cleared >= 0 && (a.value & 1)) return a.time - cleared;
    }
    return -1;
  }
};

// Computes the expected registers from the table row and the start value, for 27 modes on two
// channels, two start values and two versions: 216 calls. A bit outside the mode field must come
// back as it was poked.
TEST_F(XilinxModes, EveryModeOnBothChannelsAtBothLayoutsFromZeroAndAllOnes) {
  // The versions sit on either side of the layout change: below 0x60200 the interlace flag is bit
  // 30 of 0x5000, from there on bit 1 of 0x5004.
  for (uint32_t version : {0x601FFu, 0x60200u}) {
    OpenBoard(version);
    board_->m_uiStoreToEeprom = 0;
    const bool split = version >= 0x60200;
    // Starting from zero shows bits set by mistake, starting from all ones shows bits cleared by
    // mistake.
    for (uint32_t start : {0u, 0xFFFFFFFFu}) {
      for (const Row& row : kRows) {
        for (uint32_t channel : {0u, 1u}) {
          SCOPED_TRACE(testing::Message() << "version " << std::hex << version << " start " << start << std::dec
                                          << " mode " << row.mode << " channel " << channel);
          for (uint32_t reg : {0x5000u, 0x5004u, 0x5054u, 0x505Cu, 0x3004u}) Poke(reg, start);
          // 7 is neither flag value, so it shows whether the call wrote the field: computer modes
          // and channel 1 must leave it.
          board_->m_bHdTiming = 7;
          EXPECT_EQ(board_->SetVideoMode(row.mode, channel), 1u);
          const bool computer = row.hd == 2;
          const bool pal = row.mode == 1;
          if (channel == 0) {
            uint32_t control = start;
            // Mode 0 from all ones: 0xFFFFFFFF without 0x3F0 is 0xFFFFFC0F, and 0x1E0 on top gives
            // 0xFFFFFDEF. PAL's mask also takes bit 3. Bits 12 and 13 lie outside both masks, so a
            // standard-definition mode does not clear them.
            if (!computer) control = (control & ~(pal ? 0x3F8u : 0x3F0u)) | row.control;
            if (split) control = row.interlaced ? control | 2u : control & ~2u;
            EXPECT_EQ(Peek(0x5004), control);
            EXPECT_EQ(Peek(0x5054), row.width << 16 | row.height);
            const uint32_t status = split ? start : row.interlaced ? start | 1u << 30 : start & ~(1u << 30);
            EXPECT_EQ(Peek(0x5000), status);
            EXPECT_EQ(Peek(0x505C) >> 3 & 1u, row.mode == 0 ? 1u : 0u);
            EXPECT_EQ(Peek(0x3004), start);
            EXPECT_EQ(board_->m_bHdTiming, computer ? 7u : row.hd);
            EXPECT_EQ(board_->m_uiInputMode, row.mode);
          } else {
            uint32_t control = start;
            if (!computer) {
              // The output mask is one bit wider than the input's, so bit 10 from an earlier
              // fractional mode is dropped before it is set again. Mode 13 from all ones:
              // 0xFFFFF80F, then 0xFFFFF8AF, then 0xFFFFFCAF.
              control = (control & ~(pal ? 0x7F8u : 0x7F0u)) | row.control;
              if (row.fractional) control |= 0x400;
            }
            EXPECT_EQ(Peek(0x3004), control);
            EXPECT_EQ(Peek(0x5004), start);
            EXPECT_EQ(Peek(0x5054), start);
            EXPECT_EQ(Peek(0x5000), start);
            EXPECT_EQ(board_->m_bHdTiming, 7u);
            EXPECT_EQ(board_->m_uiOutputMode, row.mode);
          }
        }
      }
    }
    CloseBoard();
    Close();
  }
}

// Pins literal register values beside the computed ones above. The steps build on one another: a
// call starts from what the previous call or the last Poke left in the register.
TEST_F(XilinxModes, NamedRows) {
  OpenBoard(0x60200);
  Poke(0x505C, 1u << 3);
  EXPECT_EQ(board_->SetVideoMode(44, 0), 1u);
  EXPECT_EQ(Peek(0x5004), 0x00003240u);
  EXPECT_EQ(Peek(0x5054), 0x07800438u);
  EXPECT_EQ(Peek(0x505C) & 8u, 0u);
  EXPECT_EQ(board_->SetVideoMode(0, 0), 1u);
  EXPECT_EQ(Peek(0x5004), 0x000031E2u) << "the high-definition flags stay";
  EXPECT_EQ(Peek(0x505C) & 8u, 8u);
  Poke(0x5004, 0);
  EXPECT_EQ(board_->SetVideoMode(0, 0), 1u);
  EXPECT_EQ(Peek(0x5004), 0x000001E2u);
  EXPECT_EQ(Peek(0x5054), 0x02D001E8u);
  EXPECT_EQ(board_->SetVideoMode(13, 1), 1u);
  EXPECT_EQ(Peek(0x3004), 0x000034A0u);
  // Bit 10 is outside the input mask, so here it survives from the poke; starting from 0 the same
  // mode gives 0x30A0.
  Poke(0x5004, 0x400);
  EXPECT_EQ(board_->SetVideoMode(13, 0), 1u);
  EXPECT_EQ(Peek(0x5004), 0x000034A0u) << "the input keeps bit 10";
  Poke(0x5004, 0);
  EXPECT_EQ(board_->SetVideoMode(13, 0), 1u);
  EXPECT_EQ(Peek(0x5004), 0x000030A0u);
  for (uint32_t mode = 100; mode <= 106; mode++) {
    Poke(0x3004, 0x12345678);
    card_->Registers().ClearLog();
    EXPECT_EQ(board_->SetVideoMode(mode, 1), 1u);
    EXPECT_EQ(Peek(0x3004), 0x12345678u);
    EXPECT_EQ(Writes(0x3004), 1u) << "written back";
  }
  // PAL clears bit 3 with the field.
  Poke(0x5004, 0x8);
  // 0x8 without 0x3F8 is 0, then 0x1D0 and the interlace flag give 0x1D2; the narrower mask 0x3F0
  // would leave 0x1DA.
  EXPECT_EQ(board_->SetVideoMode(1, 0), 1u);
  EXPECT_EQ(Peek(0x5004), 0x1D2u);
  CloseBoard();
  Close();
  OpenBoard(0x601FF);
  Poke(0x5004, 0);
  EXPECT_EQ(board_->SetVideoMode(1, 0), 1u);
  EXPECT_EQ(Peek(0x5000) >> 30 & 1u, 1u);
  EXPECT_EQ(Peek(0x5004), 0x1D0u) << "bit 1 untouched below 0x60200";
}

// A standard is sent to the present decoders for input modes 0 and 1; mode 0 on the output channel
// and mode 44 add no call to the log. 0xB is binary 1011, so bit 2, decoder 2, is missing.
TEST_F(XilinxModes, InputModesZeroAndOneSetTheDecodersStandard) {
  OpenBoard(0x60200, 0xB /* decoder 2 absent */);
  board_->SetVideoMode(0, 0);
  board_->SetVideoMode(1, 0);
  board_->SetVideoMode(0, 1);
  board_->SetVideoMode(44, 0);
  EXPECT_EQ(log_, (xilinxboardtest::Log{"D0 SetModeNtsc", "D1 SetModeNtsc", "D3 SetModeNtsc", "D0 SetModePal",
                                        "D1 SetModePal", "D3 SetModePal"}));
  uint32_t v = 0;
  EXPECT_EQ(eeprom_->GetVideoMode(0, &v), 1u);
  EXPECT_EQ(v, 44u);
  EXPECT_EQ(eeprom_->GetVideoMode(1, &v), 1u);
  EXPECT_EQ(v, 0u);
}

// An unsupported mode is refused before anything is recorded: the streaming engine sizes its
// frames from the recorded modes.
TEST_F(XilinxModes, UnsupportedModesChangeNothing) {
  OpenBoard(0x60200);
  Rings().SetMode(0, 44);
  Rings().SetInput(0, true);
  board_->SetVideoMode(44, 0);
  board_->SetVideoMode(14, 1);
  // Capture must be running here, or a stop placed before the mode check would leave no trace in
  // the register log.
  board_->StartCaptureChannel(0);
  card_->Registers().ClearLog();
  log_.clear();
  const uint32_t writes = EepromWrites();
  // Mostly the edges of the table's gaps, such as 2 and 9 between 1 and 10, or 17 and 29 between
  // 16 and 30. 256 has a zero low byte, so narrowing it to 8 bits would turn it into mode 0.
  for (uint32_t mode : {2u, 5u, 9u, 17u, 29u, 38u, 41u, 45u, 99u, 107u, 256u}) {
    for (uint32_t channel : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " channel " << channel);
      EXPECT_EQ(board_->SetVideoMode(mode, channel), 0u);
      // SetFpgaVideoMode is called directly as well, so it has to refuse by its own check.
      EXPECT_EQ(board_->SetFpgaVideoMode(mode, channel), 0u);
    }
  }
  EXPECT_TRUE(card_->Registers().Log().empty()) << "capture not stopped, no register touched";
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(EepromWrites(), writes);
  EXPECT_EQ(board_->m_uiInputMode, 44u);
  EXPECT_EQ(board_->m_uiOutputMode, 14u);
  // Channels other than 0 and 1.
  EXPECT_EQ(board_->SetVideoMode(14, 2), 0u);
  EXPECT_EQ(board_->SetFpgaVideoMode(14, 2), 0u);
  EXPECT_TRUE(card_->Registers().Log().empty());
}

// A change of the output mode pauses the input capture too, so both channels expect the same gap.
// Log times are in 100 ns units: 80 ms is 800000.
TEST_F(XilinxModes, RunningCaptureStaysStopped80MsForEitherChannel) {
  for (uint32_t version : {0x601FFu, 0x60200u}) {
    for (uint32_t channel : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << std::hex << version << " channel " << channel);
      OpenBoard(version);
      // Bit 0 of this register switches capture on; it sits in 0x505C from version 0x60200 and in
      // 0x5004 below that.
      const uint32_t enable = version >= 0x60200 ? 0x505C : 0x5004;
      board_->StartCaptureChannel(0);
      card_->Registers().ClearLog();
      EXPECT_EQ(board_->SetVideoMode(14, channel), 1u);
      EXPECT_EQ(EnableGap(enable), 80 * 10000);
      EXPECT_EQ(Peek(enable) & 1u, 1u) << "running again";
      // Not running: no pause (and no store write cycle).
      board_->StopCaptureChannel(0);
      board_->m_uiStoreToEeprom = 0;
      EXPECT_EQ(Ms([&] { board_->SetVideoMode(14, channel); }), 0);
      EXPECT_EQ(Peek(enable) & 1u, 0u);
      CloseBoard();
      Close();
    }
  }
}

TEST_F(XilinxModes, FramesInCardMemoryHaveTheModesSize) {
  OpenBoard(0x60200);
  // The source stays at 1080p60 while the board is set to 1280 by 720, so the frame size checked
  // below comes from the board's mode.
  Rings().SetMode(0, 44);  // a 1080p60 source
  Rings().SetInput(0, true);
  EXPECT_EQ(board_->SetVideoMode(14, 0), 1u);
  board_->StartCaptureChannel(0);
  kernelsim::advance(3 * 166667);
  uint32_t status = 0;
  fpga_->ReadRegister(0x5008, &status);
  ASSERT_NE(status & 7u, 0u) << "frames arrived";
  std::vector<uint8_t> frame(1280 * 720 * 2);
  ASSERT_TRUE(card_->Memory().Read(0, frame.data(), frame.size()));
  EXPECT_GT(signalcheck::frame_number(signalcheck::yuy2(frame.data(), 1280, 720)), 0);
}

TEST_F(XilinxModes, RasterProgrammingSetsTheRateBits) {
  struct Case {
    uint32_t width, height, interlaced;
    float rate;
    uint32_t hd;
    // Bit 8 goes with hd 0. Bit 9 goes with hd 1 and a progressive raster above 62208000 pixels a
    // second: 1080p50 makes 103680000, 720p60 only 55296000.
    uint32_t bit8, bit9;
  } cases[] = {
      {1920, 1080, 0, 50.0f, 1, 0, 1},  {1920, 1080, 0, 60.0f, 1, 0, 1},
      {1920, 1080, 0, 30.0f, 1, 0, 0},  // exactly 62208000 pixels a second
      {1920, 1080, 1, 60.0f, 1, 0, 0},  {1280, 720, 0, 60.0f, 1, 0, 0},
      {720, 576, 1, 25.0f, 0, 1, 0},    {1920, 1080, 0, 60.0f, 0, 1, 0},
  };
  OpenBoard(0x60200);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.rate << " hd " << c.hd);
    // Both rate bits start set, so the cases expecting 0 prove that the call clears them.
    Poke(0x5004, 0x300);
    EXPECT_EQ(board_->ChangeFpgaVideoMode(44, c.width, c.height, c.interlaced, c.rate, c.hd), 1u);
    const uint32_t control = Peek(0x5004);
    EXPECT_EQ(control >> 8 & 1u, c.bit8);
    EXPECT_EQ(control >> 9 & 1u, c.bit9);
    EXPECT_EQ(control >> 12 & 3u, 3u);
    EXPECT_EQ(control >> 1 & 1u, c.interlaced);
    EXPECT_EQ(Peek(0x5054), c.width << 16 | c.height);
  }
}

TEST_F(XilinxModes, RasterProgrammingStoresOnlyAChangedModeAndPausesCapture) {
  OpenBoard(0x601FF);
  Poke(0x5004, 0x2);
  // Setting the field by hand makes 44 the current mode, so the first call has nothing new to
  // store and the call with 42 adds one write.
  board_->m_uiInputMode = 44;
  const uint32_t writes = EepromWrites();
  board_->ChangeFpgaVideoMode(44, 1920, 1080, 1, 60.0f, 1);
  EXPECT_EQ(EepromWrites(), writes);
  EXPECT_EQ(Peek(0x5000) >> 30 & 1u, 1u);
  EXPECT_EQ(Peek(0x5004) & 2u, 2u) << "bit 1 untouched below 0x60200";
  board_->ChangeFpgaVideoMode(42, 1920, 1080, 0, 50.0f, 1);
  EXPECT_EQ(EepromWrites(), writes + 1);
  EXPECT_EQ(Peek(0x5000) >> 30 & 1u, 0u);
  uint32_t v = 0;
  EXPECT_EQ(eeprom_->GetVideoMode(0, &v), 1u);
  EXPECT_EQ(v, 42u);
  EXPECT_EQ(board_->m_uiInputMode, 42u);
  board_->StartCaptureChannel(0);
  card_->Registers().ClearLog();
  // The mode stays 42, so the pause does not depend on a mode change. It is 20 ms, 200000 units,
  // against the 80 ms of SetVideoMode.
  board_->ChangeFpgaVideoMode(42, 1920, 1080, 0, 50.0f, 1);
  EXPECT_EQ(EnableGap(0x5004), 20 * 10000);
}

}  // namespace
