// The CG cards' board supports on a simulated Xilinx I/O card with the model's card type: the CG
// frame output into the card's eight playback slots (through a device whose transfers copy into
// the card's memory), the overlay selects and the CG control word.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "CardSim/Chips/Adv7393.h"
#include "CardSim/Chips/Adv7513.h"
#include "CardSim/Chips/Adv7611.h"
#include "CardSim/Chips/Genlock1983.h"
#include "tests/IOApi/Families/Xilinx/xilinx_cg_fixture.h"

namespace {

using xilinxcgtest::XilinxCgBoardTest;
using xilinxcgtest::kSlot;
using xilinxcgtest::kKeyPlane;

std::vector<uint8_t> Frame(uint32_t size) {
  std::vector<uint8_t> frame(size);
  for (uint32_t i = 0; i < size; i++) frame[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return frame;
}

TEST_F(XilinxCgBoardTest, FramesGoIntoTheWriteNumbersSlotByTheOutputMode) {
  struct Transfer {
    uint32_t address, length, from;  // card address, bytes, offset in the frame
  };
  struct Case {
    const char* name;
    uint32_t type, mode, size, slot;
    std::vector<Transfer> transfers;
  };
  const Case cases[] = {
      {"1080i50 in one piece", 0x6050, 31, kSlot, 3, {{3 * kSlot, kSlot, 0}}},
      {"1080p60 in one piece", 0x6650, 44, kSlot, 7, {{7 * kSlot, kSlot, 0}}},
      {"625 lines in two parts", 0x6050, 1, 720 * 576 * 3, 2,
       {{2 * kSlot, 829440, 0}, {2 * kSlot + kKeyPlane, 414720, 829440}}},
      {"720p30 in two parts", 0x6650, 12, 1280 * 720 * 3, 0,
       {{0, 1843200, 0}, {kKeyPlane, 921600, 1843200}}},
      {"a size not divisible by 3 drops its last byte", 0x6050, 0, 10, 5,
       {{5 * kSlot, 6, 0}, {5 * kSlot + kKeyPlane, 3, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenBoard(c.type);
    board_->m_uiOutputMode = c.mode;
    status_ = c.slot | 1u << 30;  // empty: traced only
    const std::vector<uint8_t> frame = Frame(c.size);
    EXPECT_EQ(board_->WriteOneVideoFrame(frame.data(), c.size, 0), 1u);
    EXPECT_EQ(copying_->to_card, c.transfers.size());
    EXPECT_EQ(copying_->last_to_card.address, c.transfers.back().address);
    EXPECT_EQ(copying_->last_to_card.length, c.transfers.back().length);
    for (const Transfer& t : c.transfers)
      EXPECT_EQ(CardBytes(t.address, t.length), std::vector<uint8_t>(frame.begin() + t.from, frame.begin() + t.from + t.length));
    if (c.size % 3) EXPECT_EQ(CardBytes(c.transfers.back().address + c.transfers.back().length, 1), std::vector<uint8_t>{0});
    EXPECT_EQ(Advances(), 1u);
    Close();
    CloseBoard();
  }
}

TEST_F(XilinxCgBoardTest, RefusedFramesMoveNothingAndKeepTheWriteNumber) {
  struct Case {
    const char* name;
    uint32_t status, mode, size;
    bool null_frame;
    uint32_t fail_transfer;  // n-th host-to-card transfer fails (0: none)
    uint32_t transfers;      // asked for
  };
  const Case cases[] = {
      {"full", 1u << 31 | 3, 31, kSlot, false, 0, 0},
      {"larger than a slot", 3, 31, kSlot + 1, false, 0, 0},
      {"a mode without a layout", 3, 2, 1000, false, 0, 0},
      {"no output mode yet", 3, 255, kSlot, false, 0, 0},
      {"no frame", 3, 31, kSlot, true, 0, 0},
      {"the one transfer fails", 3, 31, kSlot, false, 1, 1},
      {"the first part fails", 3, 14, 1280 * 720 * 3, false, 1, 1},
      {"the second part fails", 3, 14, 1280 * 720 * 3, false, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenBoard(0x6050);
    board_->m_uiOutputMode = c.mode;
    status_ = c.status;
    copying_->fail_to_card = c.fail_transfer;
    const std::vector<uint8_t> frame = Frame(c.size);
    EXPECT_EQ(board_->WriteOneVideoFrame(c.null_frame ? nullptr : frame.data(), c.size, 0), 0u);
    EXPECT_EQ(copying_->to_card, c.transfers);
    EXPECT_EQ(Advances(), 0u);
    Close();
    CloseBoard();
  }
}

TEST_F(XilinxCgBoardTest, PlaybackBufferIsFullOnBit31) {
  OpenBoard(0x6650);
  for (uint32_t status : {0u, 1u << 30, 1u << 31 | 5}) {
    status_ = status;
    EXPECT_EQ(board_->IsPlaybackBufferFull(0), status >> 31);
  }
}

TEST_F(XilinxCgBoardTest, SelectAIsStoredClampedAndWrittenOnlyInItsRange) {
  OpenBoard(0x6050);
  Poke(0x3004, 0x00000001);
  uint32_t stored = 99;
  EXPECT_EQ(board_->CgFunction176(2), 1u);
  EXPECT_EQ(Peek(0x3004) >> 22 & 7u, 2u);
  EXPECT_EQ(board_->CgFunction177(&stored), 1u);
  EXPECT_EQ(stored, 2u);
  EXPECT_EQ(board_->CgFunction176(5), 1u);
  EXPECT_EQ(Peek(0x3004) >> 22 & 7u, 2u) << "no register field for 5";
  EXPECT_EQ(board_->CgFunction177(&stored), 1u);
  EXPECT_EQ(stored, 3u);
  board_->m_uiStoreToEeprom = 0;
  EXPECT_EQ(board_->CgFunction176(1), 1u);
  EXPECT_EQ(Peek(0x3004) >> 22 & 7u, 1u);
  EXPECT_EQ(board_->CgFunction177(&stored), 1u);
  EXPECT_EQ(stored, 3u) << "not stored while not saving";
}

TEST_F(XilinxCgBoardTest, SelectBOnPx6050WritesZeroAboveFiveAndStoresFive) {
  OpenBoard(0x6050);
  Poke(0x3004, 0xF0000001);
  uint32_t stored = 99;
  EXPECT_EQ(board_->CgFunction179(5), 1u);
  EXPECT_EQ(Peek(0x3004), 0xF0000001u | 5u << 19);
  EXPECT_EQ(board_->CgFunction178(&stored), 1u);
  EXPECT_EQ(stored, 5u);
  EXPECT_EQ(board_->CgFunction179(7), 1u);
  EXPECT_EQ(Peek(0x3004), 0xF0000001u);
  EXPECT_EQ(board_->CgFunction178(&stored), 1u);
  EXPECT_EQ(stored, 5u);
}

TEST_F(XilinxCgBoardTest, Px6650HasNoSelectB) {
  OpenBoard(0x6650);
  Poke(0x3004, 0x00000001);
  card_->Registers().ClearLog();
  uint32_t value = 77;
  EXPECT_EQ(board_->CgFunction179(3), 1u);
  EXPECT_EQ(board_->CgFunction178(&value), 1u);
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(Writes(0x3004), 0u);
}

TEST_F(XilinxCgBoardTest, ControlWordIsKeptAndNeverRead) {
  OpenBoard(0x6050);
  card_->Registers().ClearLog();
  EXPECT_EQ(board_->SetCgControlWord(0x1234), 1u);
  EXPECT_EQ(board_->m_uiCgControlWord, 0x1234u);
  uint32_t value = 9;
  EXPECT_EQ(board_->GetCgControlWord(&value), 1u);
  EXPECT_EQ(value, 9u);
  EXPECT_TRUE(card_->Registers().Log().empty());
  EXPECT_EQ(board_->SetCgValue(42), 1u);
  EXPECT_EQ(board_->m_uiCgValue, 42u);
}

// The writes of `bit` of `reg`, in order, with their times.
struct BitWrite {
  uint32_t level;
  int64_t time;
};
std::vector<BitWrite> BitWrites(cardsim::Card& card, uint32_t reg, uint32_t bit) {
  std::vector<BitWrite> out;
  for (const auto& a : card.Registers().Log())
    if (a.write && a.offset == reg) out.push_back({a.value >> bit & 1u, a.time});
  return out;
}

TEST_F(XilinxCgBoardTest, FirstInitialisationEndsWithTheCgStartUp) {
  for (uint32_t type : {0x6050u, 0x6650u}) {
    SCOPED_TRACE(type);
    OpenBoard(type, {}, true);
    ASSERT_EQ(board_->CardDeviceInitial(), 1u);
    const auto enable = BitWrites(*card_, 0x3004, 27);
    ASSERT_GE(enable.size(), 2u);
    EXPECT_EQ(enable[enable.size() - 2].level, 0u);
    EXPECT_EQ(enable.back().level, 1u);
    const auto control = BitWrites(*card_, 0x1034, 0);
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(Peek(0x1034), 0x7000u);
    EXPECT_GE(control[0].time - enable.back().time, 100000) << "10 ms after the enable";
    const auto done = BitWrites(*card_, 0x6004, 1);
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back().level, 1u);
    EXPECT_GE(done.back().time - control[0].time, 100000) << "10 ms after the control word";
    board_->CardDeviceUninitial();
    Close();
    CloseBoard();
  }
}

TEST_F(XilinxCgBoardTest, InitialisationRefusesAnotherCardTypeUnlessSimulated) {
  cardsim::CardOverrides o;
  o.type_code = 0x6400;
  OpenBoard(0x6050, o, true);
  EXPECT_EQ(board_->CardDeviceInitial(), 0u);
  EXPECT_EQ(Writes(0x1034), 0u);
  Close();
  CloseBoard();
  OpenBoard(0x6650, o, true);
  board_->m_uiNoHardware = 1;
  EXPECT_EQ(board_->CardDeviceInitial(), 1u);
  board_->CardDeviceUninitial();
}

TEST_F(XilinxCgBoardTest, RestoreDefaultSetsTheCgFactoryValues) {
  for (uint32_t type : {0x6050u, 0x6650u}) {
    SCOPED_TRACE(type);
    OpenBoard(type, {}, true);
    Poke(0x3004, 0x00780001);  // select A 1, select B 7 before
    ASSERT_EQ(board_->RestoreDefault(), 1u);
    EXPECT_EQ(Peek(0x3004) >> 22 & 7u, 1u);
    EXPECT_EQ(Peek(0x3004) >> 19 & 7u, type == 0x6050 ? 0u : 7u) << "the Px6650Cg has no select B";
    EXPECT_EQ(Peek(0x3028), 130u);
    EXPECT_EQ(Peek(0x301C), 512u);
    EXPECT_EQ(Peek(0x3020), 512u);
    uint32_t value = 0;
    EXPECT_EQ(board_->CgFunction177(&value), 1u);
    EXPECT_EQ(value, 1u);
    uint32_t phase = 0;
    board_->GetLinePhase(&phase);
    EXPECT_EQ(phase, 512u);
    Close();
    CloseBoard();
  }
}

}  // namespace

namespace {

// Rises of 0x6004 bit 7 (the output strobe) in the card's register log.
size_t StrobeRises(cardsim::Card& card) {
  size_t rises = 0;
  uint32_t level = 0;
  for (const auto& a : card.Registers().Log()) {
    if (!a.write || a.offset != 0x6004) continue;
    const uint32_t bit = a.value >> 7 & 1u;
    rises += bit && !level;
    level = bit;
  }
  return rises;
}

TEST_F(XilinxCgBoardTest, Px6050ModesFollowTheSdiInputOnBothChannels) {
  struct Case {
    uint32_t mode;          // on the SDI input, and detected
    uint8_t format, clock;  // the 1983's registers 0x07 (unchanged: 0xFF) and 0x09 after
    uint32_t input_mode;    // the input channel's record after
  } cases[] = {
      {31, 0x16, 0x12, 31},   // 1080i50: both channels
      {16, 0xFF, 0x13, 255},  // 720p59.94: the input refuses, the output takes it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    OpenBoard(0x6050, {}, true);
    ASSERT_EQ(board_->CardDeviceInitial(), 1u);
    cardsim::Genlock1983* genlock = card_->Chip<cardsim::Genlock1983>();
    genlock->Poke(0x07, 0xFF);
    genlock->Poke(0x09, 0xFF);
    card_->Rings()->SetInput(0, true);
    ASSERT_TRUE(card_->Rings()->SetMode(0, c.mode));
    card_->Registers().ClearLog();
    uint32_t mode = 255;
    EXPECT_EQ(board_->GetVideoMode(&mode, 0), 1u);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(board_->m_uiOutputMode, c.mode);
    EXPECT_EQ(board_->m_uiInputMode, c.input_mode);
    EXPECT_EQ(StrobeRises(*card_), 3u) << "one output programming";
    EXPECT_EQ(genlock->Peek(0x07), c.format);
    EXPECT_EQ(genlock->Peek(0x09), c.clock);
    // Asked again, the output is at the mode already: no strobe.
    card_->Registers().ClearLog();
    EXPECT_EQ(board_->GetVideoMode(&mode, 0), 1u);
    EXPECT_EQ(StrobeRises(*card_), 0u);
    board_->CardDeviceUninitial();
    Close();
    CloseBoard();
  }
}

// A source change while the capture runs stops it for the change, 40 ms either side, and starts it
// again: the same change takes 80 ms longer than with the capture stopped, which it leaves stopped.
// The source set last answers at once.
TEST_F(XilinxCgBoardTest, Px6650SourceChangeStopsTheRunningCaptureAroundIt) {
  OpenBoard(0x6650, {}, true);
  auto* board = static_cast<iosdk::CPx6650CgBoardSupport*>(board_);
  ASSERT_EQ(board->CardDeviceInitial(), 1u);
  const uint32_t hdmi = iosdk::CPx6650CgBoardSupport::kHdmiSource;
  auto change = [&](bool running) {
    EXPECT_EQ(board->SetVideoSource(0, hdmi), 1u);
    EXPECT_EQ(running ? board->StartCaptureChannel(0) : board->StopCaptureChannel(0), 1u);
    const int64_t ms = Ms([&] { EXPECT_EQ(board->SetVideoSource(0, 0), 1u); });
    EXPECT_EQ(board->m_pXilinxFpga->GetCaptureChannelState(0), running ? 1u : 0u);
    return ms;
  };
  const int64_t running = change(true);
  EXPECT_NEAR(running - change(false), 80, 2);
  EXPECT_LT(Ms([&] { EXPECT_EQ(board->SetVideoSource(0, 0), 1u); }), 1) << "the source set last";
}

TEST_F(XilinxCgBoardTest, Px6650ReceiverRegistersOnlyThroughItsMaps) {
  OpenBoard(0x6650, {}, true);
  iosdk::ChipRegisterRequest request = {0x83, 0x00, 0, 0x55, 0x98};
  EXPECT_EQ(board_->ChipRegisterAccess(&request, 1), 1u);
  request = {3, 0x48, 0x12, 0x55, 0x98};
  EXPECT_EQ(board_->ChipRegisterAccess(&request, 1), 1u);
  EXPECT_EQ(request.uiResult, 0x12u);
  // The EEPROM's address is no receiver map: nothing written, result 0.
  request = {3, 0x10, 0x77, 0x55, 0xA0};
  EXPECT_EQ(board_->ChipRegisterAccess(&request, 1), 0u);
  EXPECT_EQ(request.uiResult, 0u);
  uint8_t byte = 0;
  eeprom_->ReadBytes(0x10, &byte, 1);
  EXPECT_NE(byte, 0x77);
}

}  // namespace

namespace {

// The Px6650Cg follows its HDMI input from the row's 1080i50 (31): the receiver takes the new mode
// and both channels follow it; the output-format field is 0 for 1080i60 and 2 for 1080p60. 1080i60
// has an output set-up (address window 0, the ADV7513's and the ADV7393's tables); 1080p60 has
// none, so neither output chip is written and the window stays.
TEST_F(XilinxCgBoardTest, Px6650ModesFollowTheHdmiInput) {
  struct Case {
    uint32_t mode;
    uint32_t field;     // 0x3004 bits 28-29 after
    bool output_chips;  // the output's chips written
  } cases[] = {{32, 0, true}, {44, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    OpenBoard(0x6650, {}, true);
    auto* board = static_cast<iosdk::CPx6650CgBoardSupport*>(board_);
    ASSERT_EQ(board->CardDeviceInitial(), 1u);
    ASSERT_EQ(board->RestoreDefault(), 1u);
    card_->Rings()->SetInput(0, true);
    ASSERT_TRUE(card_->Rings()->SetMode(0, 31));
    uint32_t mode = 255;
    ASSERT_EQ(board->GetVideoMode(&mode, 0), 1u);
    ASSERT_EQ(mode, 31u);
    ASSERT_EQ(board->m_uiOutputMode, 31u);
    ASSERT_EQ(board->m_uiHdmiMode, 31u);

    auto* receiver = card_->Chip<cardsim::Adv7611>();
    auto* hdmi_out = card_->Chip<cardsim::Adv7513>();
    auto* analog_out = card_->Chip<cardsim::Adv7393>();
    ASSERT_TRUE(receiver && hdmi_out && analog_out);
    ASSERT_TRUE(card_->Rings()->SetMode(0, c.mode));
    Poke(0x6004, Peek(0x6004) | 3u << 23);  // a window other than 0
    card_->Registers().ClearLog();
    receiver->ClearLog();
    hdmi_out->ClearLog();
    analog_out->ClearLog();

    EXPECT_EQ(board->GetVideoMode(&mode, 0), 1u);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(board->m_uiHdmiMode, c.mode);
    EXPECT_FALSE(receiver->Log().empty()) << "the receiver set up for the mode";
    EXPECT_EQ(board->m_uiOutputMode, c.mode);
    EXPECT_EQ(Peek(0x3004) >> 28 & 3u, c.field);
    uint32_t output = 0;
    EXPECT_EQ(board->GetVideoMode(&output, 1), 1u);
    EXPECT_EQ(output, c.mode);
    EXPECT_EQ(Peek(0x6004) >> 23 & 3u, c.output_chips ? 0u : 3u) << "address window 0, or unchanged";
    if (c.output_chips) {
      EXPECT_FALSE(hdmi_out->Log().empty());
      EXPECT_FALSE(analog_out->Log().empty());
    } else {
      EXPECT_TRUE(hdmi_out->Log().empty());
      EXPECT_TRUE(analog_out->Log().empty());
    }
    board->CardDeviceUninitial();
    Close();
    CloseBoard();
  }
}

}  // namespace
