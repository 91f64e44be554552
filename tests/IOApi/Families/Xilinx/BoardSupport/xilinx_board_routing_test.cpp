// The Xilinx board support's sources, outputs, sync, input status, relays, chip register access and
// chip self-test. The FPGA's routing, sync and relay selections are read from the recording map.
#include <gtest/gtest.h>

#include "IOApi/Core/KernelShimsSim.h"
#include "tests/IOApi/Families/Xilinx/BoardSupport/xilinx_board_fixture.h"

namespace {

using xilinxboardtest::Log;
using xilinxboardtest::XilinxBoardTest;

// The 20 picture values RestorePictureSettings applies on four decoders.
size_t PictureWrites(const Log& log) {
  // The names are matched as substrings, so longer call names count too. Four decoders with five
  // matching calls apiece give the 20 expected below.
  size_t n = 0;
  for (const std::string& line : log)
    for (const char* what : {"SetContrast", "SetBrightness", "SetHue", "SetSaturation"})
      n += line.find(what) != std::string::npos;
  return n;
}

TEST_F(XilinxBoardTest, SdiSourceOnDecoderTwo) {
  OpenBoard();
  // A source code holds the decoder in its upper digit and the input kind in its lower one: 0x23
  // is decoder 2, kind 3, SDI. The FPGA map and the chips share one log, so it also proves that
  // routing comes first.
  EXPECT_EQ(board_->SetVideoSource(0, 0x23), 1u);
  EXPECT_EQ(log_, (Log{"F VideoRoute 0 2", "D2 SelectSdiInput"}));
  uint32_t v = 0;
  EXPECT_EQ(eeprom_->GetVideoSource(0, &v), 1u);
  EXPECT_EQ(v, 0x23u);
  EXPECT_EQ(board_->m_auiVideoSource[0], 0x23u);
}

TEST_F(XilinxBoardTest, EachInputKindSelectsItsDecoderInput) {
  struct Case {
    uint32_t source;
    const char* call;  // null: no chip call
    // Kinds 0 to 2 and 7 to 10 bring the picture values back after the selection; kinds 3, 5 and 6
    // do not.
    bool picture;
  } cases[] = {
      {0x10, "D1 SelectCvbsInput", true},   {0x11, "D1 SelectYcInput", true},
      {0x12, "D1 SelectYuvInput", true},    {0x13, "D1 SelectSdiInput", false},
      {0x15, "D1 SelectHdmiInput", false},  {0x16, "D1 SelectKind6Input", false},
      {0x17, "D1 SelectCvbs2Input", true},  {0x18, "D1 SelectYCvbsInput", true},
      {0x19, "D1 SelectUCvbsInput", true},  {0x1A, "D1 SelectVCvbsInput", true},
      {0x35, nullptr, false},  // decoder 3 has no HDMI selection
      {0x07, "D0 SelectCvbs2Input", true},
  };
  OpenBoard();
  board_->m_uiStoreToEeprom = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    log_.clear();
    EXPECT_EQ(board_->SetVideoSource(1, c.source), 1u);
    ASSERT_GE(log_.size(), 1u);
    EXPECT_EQ(log_[0], "F VideoRoute 1 " + std::to_string(c.source / 16));
    if (c.call) {
      ASSERT_GE(log_.size(), 2u);
      EXPECT_EQ(log_[1], c.call);
    }
    EXPECT_EQ(PictureWrites(log_), c.picture ? 20u : 0u);
    // The exact total rules out extra calls: 0x10 gives 1 + 1 + 20 = 22 lines, 0x35 just the
    // route.
    EXPECT_EQ(log_.size(), 1u + (c.call ? 1u : 0u) + (c.picture ? 20u : 0u));
    EXPECT_EQ(board_->m_auiVideoSource[1], c.source);
  }
}

TEST_F(XilinxBoardTest, ComponentOnDecoderZeroFollowsTheStoredMode) {
  struct Case {
    uint32_t mode;
    const char* call;
  } cases[] = {
      {0, "D0 SelectYuvInput"},       {1, "D0 SelectYuvInput"},       {11, "D0 SetMode720p25"},
      {12, "D0 SetMode720p30"},       {13, "D0 SetMode720p2997"},     {14, "D0 SetMode720p50"},
      {15, "D0 SetMode720p60"},       {16, "D0 SetMode720p5994"},     {30, "D0 SetMode1080p25"},
      {31, "D0 SetMode1080i50"},      {32, "D0 SetMode1080i60"},      {33, "D0 SetMode1080i5994"},
      {34, "D0 SetMode1080p30"},      {35, "D0 SetMode1080p2997"},    {36, "D0 SetMode1080p24"},
      {37, "D0 SetMode1080p2398"},    {10, nullptr},                  {44, nullptr},
  };
  OpenBoard();
  board_->m_uiStoreToEeprom = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The mode goes straight into the EEPROM, past the board's own mode fields. The board must
    // therefore read the store again on the call, or it would select by the mode of the previous
    // case.
    ASSERT_EQ(eeprom_->SetVideoMode(0, c.mode), 1u);
    log_.clear();
    // Source 2 is decoder 0, kind 2. Modes 10 and 44 have no chip selection, yet the route and the
    // 20 picture values are still applied and the call succeeds.
    EXPECT_EQ(board_->SetVideoSource(0, 2), 1u);
    EXPECT_EQ(board_->m_uiStoredInputMode, c.mode);
    ASSERT_GE(log_.size(), 1u);
    EXPECT_EQ(log_[0], "F VideoRoute 0 0");
    if (c.call) EXPECT_EQ(log_[1], c.call);
    EXPECT_EQ(log_.size(), (c.call ? 2u : 1u) + 20u);
    EXPECT_EQ(PictureWrites(log_), 20u);
  }
}

TEST_F(XilinxBoardTest, SourcesThatSelectNothing) {
  OpenBoard(0x60200, 0x7 /* decoder 3 absent */);
  ASSERT_EQ(eeprom_->SetVideoSource(0, 0x23), 1u);
  ASSERT_EQ(eeprom_->SetVideoMode(0, 33), 1u);
  const uint32_t writes = EepromWrites();
  struct Case {
    // Result 1 covers codes accepted without action, such as bit 31 set or kind 4; result 0 covers
    // a kind or decoder outside the groups, a missing decoder and a channel above 3.
    uint32_t channel, source, result;
  } cases[] = {
      {0, 0x80000000u, 1}, {0, 0x80000011u, 1},  // only stored mode refreshed
      {0, 0x04, 1},        {0, 0x34, 1},         // kind 4: nothing done
      {0, 0x0B, 0},        {0, 0x40, 0},         {0, 0x1F, 0},  // no group
      {0, 0x33, 0},        // decoder 3 absent
      {4, 0x23, 0},        {7, 0x23, 0},         // four channels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channel << " " << c.source);
    // 99 marks a field not refreshed. Channels 0 to 3 load the stored mode 33 even when the source
    // is then refused; channels 4 and 7 are refused before that.
    board_->m_uiStoredInputMode = 99;
    EXPECT_EQ(board_->SetVideoSource(c.channel, c.source), c.result);
    EXPECT_EQ(board_->m_uiStoredInputMode, c.channel < 4 ? 33u : 99u);
  }
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(EepromWrites(), writes);
  for (uint32_t s : board_->m_auiVideoSource) EXPECT_EQ(s, 0u);
  EXPECT_EQ(board_->SetVideoSource(3, 0x23), 1u) << "channel 3 is the last";
}

TEST_F(XilinxBoardTest, SyncSources) {
  struct Case {
    // 0x04, 0x14 and 0x24 have rows while 0x34 has none, so these codes do not split into decoder
    // and kind as video sources do.
    uint32_t source;
    Log calls;
  } cases[] = {
      {0x80, {"F SyncInternal", "D1 DisableGenlockOutput"}},
      {0x00, {"F SyncInput0", "D0 EnableGenlockOutput"}},
      {0x04, {"F SyncInput0", "D0 EnableGenlockOutput"}},
      {0x07, {"F SyncInput0", "D0 EnableGenlockOutput"}},
      {0x13, {"F SyncInput1", "D1 EnableGenlockOutput"}},
      {0x14, {"F SyncInput1", "D1 EnableGenlockOutput"}},
      {0x22, {"F SyncInput2", "D2 EnableGenlockOutput"}},
      {0x24, {"F SyncInput2", "D2 EnableGenlockOutput"}},
      {0x30, {"F SyncInput3", "D3 EnableGenlockOutput"}},
      {0x37, {"F SyncInput3", "D3 EnableGenlockOutput"}},
      {0x34, {}},  // 52: no row
      {0x05, {}},
      {0x40, {}},
  };
  OpenBoard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    log_.clear();
    card_->Registers().ClearLog();
    EXPECT_EQ(board_->SetSyncMode(c.source), 1u);
    EXPECT_EQ(log_, c.calls);
    uint32_t v = 0;
    EXPECT_EQ(eeprom_->GetSyncMode(&v), 1u);
    EXPECT_EQ(v, c.source);
    // The output block goes off, then on again.
    std::vector<uint32_t> enables;
    // Bit 0 of the 0x305C writes is collected in order, so a missing, repeated or swapped switch
    // shows. Codes without a row, such as 0x40, still switch the block, are stored and return 1.
    for (const cardsim::RegisterAccess& a : card_->Registers().Log())
      if (a.write && a.offset == 0x305C) enables.push_back(a.value & 1u);
    EXPECT_EQ(enables, (std::vector<uint32_t>{0, 1}));
  }
}

TEST_F(XilinxBoardTest, OutputKindsFourToSixUseEncoderZerosComposite) {
  OpenBoard();
  struct Case {
    // 0x14 is encoder 1 with kind 4: the route still names 1 while the chip call goes to encoder
    // 0. Kind 7 and encoder 4 are refused before the route is touched.
    uint32_t output, result;
    Log calls;
  } cases[] = {
      {0x10, 1, {"F OutputRoute 0 1", "E1 SelectCvbsOutput"}}, {0x11, 1, {"F OutputRoute 0 1", "E1 SelectYcOutput"}},
      {0x22, 1, {"F OutputRoute 0 2", "E2 SelectYuvOutput"}},  {0x33, 1, {"F OutputRoute 0 3", "E3 SelectSdiOutput"}},
      {0x14, 1, {"F OutputRoute 0 1", "E0 SelectCvbsOutput"}}, {0x36, 1, {"F OutputRoute 0 3", "E0 SelectCvbsOutput"}},
      {0x17, 0, {}},                                           {0x40, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    log_.clear();
    EXPECT_EQ(board_->SetVideoOutput(0, c.output), c.result);
    EXPECT_EQ(log_, c.calls);
  }
}

// Stands in for an audio input and writes to the same log as the FPGA map, so the order of route
// and source selection can be compared. It borrows the log, which must outlive it.
class AudioInput : public iosdk::CCardComponent {
 public:
  explicit AudioInput(Log* log) : log_(log) {}
  uint32_t SetSource(uint32_t s) override {
    log_->push_back("A SetSource " + std::to_string(s));
    return 1;
  }
  Log* log_;
};

// The code is checked before it is stored; channel 4 has no entry.
TEST_F(XilinxBoardTest, AudioSourceIsCheckedBeforeItIsStored) {
  OpenBoard();
  AudioInput input(&log_);
  board_->m_pAudioInputs[1] = &input;
  ASSERT_EQ(eeprom_->SetAudioSource(0, 0x00), 1u);
  const uint32_t writes = EepromWrites();
  for (uint32_t source : {0x04u, 0x21u, 0x40u}) EXPECT_EQ(board_->SetAudioSource(0, source), 0u) << source;
  EXPECT_EQ(board_->SetAudioSource(4, 0x11), 0u);
  EXPECT_EQ(EepromWrites(), writes);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(board_->SetAudioSource(3, 0x13), 1u);
  EXPECT_EQ(log_, (Log{"F AudioRoute 3 1", "A SetSource 3"}));
  EXPECT_EQ(board_->m_auiAudioSource[3], 0x13u);
  // The input is a local of this test, so the board must drop the pointer before it goes out of
  // scope.
  board_->m_pAudioInputs[1] = nullptr;
}

TEST_F(XilinxBoardTest, InputStatusOfTheLockKinds) {
  OpenBoard(0x60200, 0xB /* decoder 2 absent */);
  // 5 checks that a nonzero lock value is reported as 1.
  Decoder(1).locked = 5;
  struct Case {
    // 9 is what the caller puts in beforehand: a refused code must leave it there. Kinds 4, 6 and
    // 8 are refused though decoder 1 is present, and 0x20 because decoder 2 is absent.
    uint32_t source, result, locked;
  } cases[] = {
      {0x10, 1, 1}, {0x13, 1, 1}, {0x15, 1, 1}, {0x17, 1, 1}, {0x00, 1, 0}, {0x35, 1, 0},
      {0x14, 0, 9}, {0x16, 0, 9}, {0x18, 0, 9}, {0x20, 0, 9}, {0x40, 0, 9},
  };
  for (const Case& c : cases) {
    uint32_t locked = 9;
    EXPECT_EQ(board_->GetVideoInputStatus(c.source, &locked), c.result) << c.source;
    EXPECT_EQ(locked, c.locked) << c.source;
  }
}

TEST_F(XilinxBoardTest, RelaysSwitchThroughTheFpgaAndKeepTheirCache) {
  OpenBoard();
  iosdk::shimsim::enable(true);
  EXPECT_EQ(board_->SetRelay(0, 1), 1u);
  EXPECT_EQ(board_->SetRelay(3, 0), 1u);
  EXPECT_EQ(log_, (Log{"F VideoRelayOn 0", "F VideoRelayOff 3"}));
  EXPECT_EQ(iosdk::shimsim::count_debug_strings_starting_with("set video relay on! "), 1u);
  EXPECT_EQ(iosdk::shimsim::count_debug_strings_starting_with("set video relay off! "), 1u);
  uint32_t on = 9;
  EXPECT_EQ(board_->GetVideoRelay(0, &on), 1u);
  EXPECT_EQ(on, 1u);
  log_.clear();
  // A relay above 3 or a state other than 0 and 1 is refused before the FPGA is asked, hence the
  // empty log.
  EXPECT_EQ(board_->SetRelay(4, 1), 0u);
  EXPECT_EQ(board_->SetRelay(0, 2), 0u);
  EXPECT_EQ(board_->SetAudioRelay(4, 1), 0u);
  EXPECT_TRUE(log_.empty());
  // From here the FPGA map refuses, so video relay 0 must still read 1 from the earlier call and
  // audio relay 1 its 0.
  recording_->relays_work = false;
  EXPECT_EQ(board_->SetRelay(0, 0), 0u);
  EXPECT_EQ(board_->SetAudioRelay(1, 1), 0u);
  EXPECT_EQ(board_->GetVideoRelay(0, &on), 1u);
  EXPECT_EQ(on, 1u) << "a refusal keeps the cache";
  EXPECT_EQ(board_->GetAudioRelay(1, &on), 1u);
  EXPECT_EQ(on, 0u);
}

TEST_F(XilinxBoardTest, ChipRegisterAccessBySelector) {
  OpenBoard(0x60200, 0xE /* decoder 0 absent */);
  // Chip reads are cut to 8 bits, so 0x1FF comes back as 0xFF and encoder 3's 0x3AB as 0xAB.
  Decoder(2).read_value = 0x1FF;
  Encoder(3).read_value = 0x3AB;
  struct Case {
    // Decoders start at selector 0 and encoders at 16, so 19 is encoder 3. The plain selector
    // writes and reads back; adding 128, as in 130 and 147, makes the request read without
    // writing.
    uint32_t selector, result, value;
    Log calls;
  } cases[] = {
      {2, 1, 0xFF, {"D2 WriteRegister 16 85", "D2 ReadRegister 16"}},
      {130, 1, 0xFF, {"D2 ReadRegister 16"}},
      {19, 1, 0xAB, {"E3 WriteRegister 16 85", "E3 ReadRegister 16"}},
      {147, 1, 0xAB, {"E3 ReadRegister 16"}},
      {0, 0, 7, {}},    // decoder 0 absent
      {128, 0, 7, {}},
      {3, 0, 7, {}},    // decoder 3 has no selector
      {131, 0, 7, {}},
      {20, 0, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    log_.clear();
    iosdk::ChipRegisterRequest r{};
    r.uiSelector = c.selector;
    r.uiRegister = 16;
    r.uiValue = 85;
    r.uiResult = 7;
    EXPECT_EQ(board_->ChipRegisterAccess(&r, 1), c.result);
    EXPECT_EQ(r.uiResult, c.value);
    EXPECT_EQ(log_, c.calls);
  }
  iosdk::ChipRegisterRequest w{};
  // Selector 161 writes an FPGA register and reads it back once; 160 just reads. The full 32 bits
  // are returned here, not the low byte as for the chips.
  w.uiSelector = 161;
  w.uiRegister = 0x3028;
  w.uiValue = 0x89ABCDEF;
  card_->Registers().ClearLog();
  EXPECT_EQ(board_->ChipRegisterAccess(&w, 1), 1u);
  EXPECT_EQ(Peek(0x3028), 0x89ABCDEFu);
  EXPECT_EQ(w.uiResult, 0x89ABCDEFu) << "read back, 32 bits";
  EXPECT_EQ(Reads(0x3028), 1u);
  Poke(0x3028, 0x12345678);
  iosdk::ChipRegisterRequest r{};
  r.uiSelector = 160;
  r.uiRegister = 0x3028;
  EXPECT_EQ(board_->ChipRegisterAccess(&r, 1), 1u);
  EXPECT_EQ(r.uiResult, 0x12345678u);
}

TEST_F(XilinxBoardTest, ChipTestRunsEveryPresentChip) {
  OpenBoard(0x60200, 0xB /* decoder 2 absent */);
  // Decoder 1 fails, yet the chips after it must still be tested.
  Decoder(1).reg_test = 0;
  EXPECT_EQ(board_->TestChipIic(), 0u);
  EXPECT_EQ(log_, (Log{"D0 RegTest", "D1 RegTest", "D3 RegTest", "E0 RegTest", "E1 RegTest", "E2 RegTest",
                       "E3 RegTest"}));
  EXPECT_EQ(Logged("Video Decoder 1 IIC Test Error!"), 1u);
  EXPECT_EQ(Logged("IIC Test Error!"), 1u);
  Decoder(1).reg_test = 1;
  Encoder(3).reg_test = 0;
  EXPECT_EQ(board_->TestChipIic(), 0u);
  EXPECT_EQ(Logged("Video Encoder 3 IIC Test Error!"), 1u);
  // With both failures undone, the absent decoder 2 does not make the test fail.
  Encoder(3).reg_test = 1;
  EXPECT_EQ(board_->TestChipIic(), 1u);
}

}  // namespace
