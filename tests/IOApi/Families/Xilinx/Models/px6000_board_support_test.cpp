// The Px6000 board support on the simulated Px6000 card: input modes checked against the analog
// decoder or the SDI receiver by the stored source, the chips programmed per mode, the board-wide
// source caches, input status, the codec pass-through and the card's initialisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "tests/IOApi/Families/Xilinx/Models/sdi_board_fixture.h"

namespace sdiboardtest {
namespace {

using cardsim::Adv7181;
using cardsim::Adv7341;
using cardsim::Cs4265;
using cardsim::Genlock1983;
using Access = cardsim::I2cRegisterFile::Access;

// The accesses of `after` end with those of `tail`.
bool EndsWith(const std::vector<Access>& after, const std::vector<Access>& tail) {
  return after.size() >= tail.size() && std::equal(tail.begin(), tail.end(), after.end() - tail.size());
}
// The accesses of `part` appear in `all` in one run.
bool Contains(const std::vector<Access>& all, const std::vector<Access>& part) {
  return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
}

std::vector<Access> WritesOf(const std::vector<Access>& log) {
  std::vector<Access> w;
  for (const Access& a : log)
    if (a.write) w.push_back(a);
  return w;
}

class Px6000Test : public SdiBoardTest {
 protected:
  // The board with the stored source `source` and the input channel at mode `current`.
  iosdk::CPx6000ioBoardSupport& Board(uint32_t source, uint32_t current = 255) {
    iosdk::CPx6000ioBoardSupport* b = Px6000();
    StoredSource(source);
    b->m_uiInputMode = current;
    ClearLogs();
    return *b;
  }
  // What the ADV7181 writes for `setup` alone.
  template <typename Setup>
  std::vector<Access> Adv7181Table(iosdk::CPx6000ioBoardSupport& b, Setup setup) {
    ClearLogs();
    setup(*b.m_pAdv7181);
    std::vector<Access> table = WritesOf(ChipLog<Adv7181>());
    ClearLogs();
    return table;
  }
};

TEST_F(Px6000Test, ComponentInputOfAnotherModeIsProgrammedAsDetectedAndAnswersZero) {
  iosdk::CPx6000ioBoardSupport& b = Board(2);
  Input(kPx6000Analog, 33);
  const std::vector<Access> table = Adv7181Table(b, [](iosdk::CAdv7181& c) { c.SetMode1080i60(); });
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(b.SetVideoMode(31, 0), 0u);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Px6000 SetVideoMode Failed:YUV VideoSource, GetMode=33 SetMode=31"});
  EXPECT_TRUE(EndsWith(WritesOf(ChipLog<Adv7181>()), table));
  EXPECT_EQ(b.m_uiInputMode, 33u);
  EXPECT_EQ(Peek(0x5054), 0x07800438u);
}

TEST_F(Px6000Test, SdiInputOfAnotherModeIsProgrammedAsDetected) {
  iosdk::CPx6000ioBoardSupport& b = Board(0x23);
  Input(kPx6000Sdi, 14);
  EXPECT_EQ(b.SetVideoMode(31, 0), 0u);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Px6000 SetVideoMode Failed:SDI VideoSource, GetMode=14 SetMode=31"});
  EXPECT_EQ(b.m_uiInputMode, 14u);
  EXPECT_EQ(Peek(0x5054), 0x050002D0u);
  // The same mode again: nothing touched.
  ClearLogs();
  EXPECT_EQ(b.SetVideoMode(14, 0), 1u);
  EXPECT_EQ(card_->Registers().Log().size(), 0u);
  EXPECT_EQ(AllChipAccesses(), 0u);
}

TEST_F(Px6000Test, SdiInputOfTheRequestedModeAnswersOne) {
  iosdk::CPx6000ioBoardSupport& b = Board(0x23);
  Input(kPx6000Sdi, 31);
  EXPECT_EQ(b.SetVideoMode(31, 0), 1u);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(b.m_uiInputMode, 31u);
}

TEST_F(Px6000Test, CompositeOrSVideoRefuseHdModesSilently) {
  iosdk::CPx6000ioBoardSupport& b = Board(1);
  Input(kPx6000Analog, 1);
  EXPECT_EQ(b.SetVideoMode(12, 0), 0u);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(AllChipAccesses(), 0u);
  EXPECT_EQ(card_->Registers().CountWrites(0x5004), 0u);
  EXPECT_EQ(b.m_uiInputMode, 255u);
}

TEST_F(Px6000Test, CompositeNtscRequestOnAPalInputProgramsPalAndSelectsTheInputAgain) {
  iosdk::CPx6000ioBoardSupport& b = Board(0);
  Input(kPx6000Analog, 1);
  const std::vector<Access> composite = Adv7181Table(b, [](iosdk::CAdv7181& c) { c.SelectCvbsInput(); });
  b.m_uiLastVideoSource = 0;  // the source was selected before
  EXPECT_EQ(b.SetVideoMode(0, 0), 0u);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Px6000 SetVideoMode Failed:YC/CVBS VideoSource, GetMode=1 SetMode=0"});
  EXPECT_EQ(b.m_uiInputMode, 1u);
  EXPECT_EQ(b.m_uiLastVideoSource, 0u);
  // The composite table again after the decoders' PAL set-up (which selects the component input).
  const std::vector<Access> written = WritesOf(ChipLog<Adv7181>());
  const std::vector<Access> component = Adv7181Table(b, [](iosdk::CAdv7181& c) { c.SelectYuvInput(); });
  const auto pal = std::search(written.begin(), written.end(), component.begin(), component.end());
  ASSERT_NE(pal, written.end());
  EXPECT_TRUE(Contains(std::vector<Access>(pal + component.size(), written.end()), composite));
}

TEST_F(Px6000Test, OutputModesProgramTheEncoderThenThe1983) {
  iosdk::CPx6000ioBoardSupport& b = Board(0x23);
  EXPECT_EQ(b.SetVideoMode(2, 1), 0u);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Px6000 SetVideoMode Failed: output channel not support mode 2"});
  EXPECT_EQ(AllChipAccesses(), 0u);
  ClearLogs();
  EXPECT_EQ(b.SetVideoMode(33, 1), 1u);
  EXPECT_TRUE(Lines().empty());
  EXPECT_GT(ChipWrites<Adv7341>(), 0u);
  EXPECT_GT(ChipWrites<Genlock1983>(), 0u);
  EXPECT_EQ(b.m_uiOutputMode, 33u);
  // 59.94 output: the 1983's 1000/1001 clock, unlike 1080i60.
  const std::vector<Access> fractional = WritesOf(ChipLog<Genlock1983>());
  ClearLogs();
  EXPECT_EQ(b.SetVideoMode(32, 1), 1u);
  EXPECT_NE(WritesOf(ChipLog<Genlock1983>()), fractional);
  EXPECT_EQ(b.SetVideoMode(3, 0), 0u);
  EXPECT_EQ(Lines().back(), "Px6000 SetVideoMode Failed: input channel not support mode 3");
  EXPECT_EQ(b.SetVideoMode(0, 2), 0u);
  EXPECT_EQ(Lines().back(), "Px6000 SetVideoMode failed: channel 2");
}

TEST_F(Px6000Test, ReadingTheInputModeSwitchesTheChannel) {
  iosdk::CPx6000ioBoardSupport& b = Board(0x23, 31);
  Input(kPx6000Sdi, 14);
  uint32_t mode = 0;
  EXPECT_EQ(b.GetVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 14u);
  EXPECT_EQ(b.m_uiInputMode, 14u);
  // No SDI input: the stored mode.
  NoInput(kPx6000Sdi);
  eeprom_->SetVideoMode(0, 16);
  EXPECT_EQ(b.GetVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 16u);
  EXPECT_EQ(b.m_uiInputMode, 14u);
  // A source without detection.
  StoredSource(16);
  ClearLogs();
  EXPECT_EQ(b.GetVideoMode(&mode, 0), 0u);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Px6000 GetVideoMode failed,input channel:videosource 16"});
  EXPECT_EQ(b.GetVideoMode(&mode, 2), 0u);
  EXPECT_EQ(Lines().back(), "Px6000 GetVideoMode failed: channel 2");
}

TEST_F(Px6000Test, OneVideoSourceServesTheWholeBoard) {
  iosdk::CPx6000ioBoardSupport& b = Board(0x23);
  EXPECT_EQ(b.SetVideoSource(0, 2), 1u);
  ClearLogs();
  EXPECT_EQ(b.SetVideoSource(1, 2), 1u);
  EXPECT_EQ(card_->Registers().Log().size(), 0u);
  EXPECT_EQ(AllChipAccesses(), 0u);
  EXPECT_EQ(b.SetVideoSource(0, 0x45), 0u);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Px6000 SetVideoSource Failed:Channel 0,Source 69"});
}

TEST_F(Px6000Test, AudioSourceReinitialisesTheCodecOnlyWhenItChanges) {
  iosdk::CPx6000ioBoardSupport& b = Board(0x23);
  EXPECT_EQ(b.SetAudioSource(0, 0x00), 1u);
  EXPECT_EQ(card_->Chip<Cs4265>()->Writes().size(), 6u);
  ClearLogs();
  card_->Chip<Cs4265>()->ClearWrites();
  EXPECT_EQ(b.SetAudioSource(0, 0x00), 1u);
  EXPECT_TRUE(card_->Chip<Cs4265>()->Writes().empty());
  EXPECT_EQ(card_->Registers().Log().size(), 0u);
  EXPECT_EQ(b.SetAudioSource(0, 0x20), 0u);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Px6000 SetAudioSource Failed:Channel 0,Source 32"});
}

TEST_F(Px6000Test, InputStatusPerSource) {
  iosdk::CPx6000ioBoardSupport& b = Board(0x23);
  Genlock1983& sdi = *card_->Chip<Genlock1983>();
  Input(kPx6000Analog, 31);
  NoInput(kPx6000Sdi);
  eeprom_->SetVideoMode(0, 31);
  struct Case {
    uint32_t source;
    uint32_t result, locked;
  };
  auto status = [&](uint32_t source, uint32_t* locked) {
    *locked = 7;
    return b.GetVideoInputStatus(source, locked);
  };
  uint32_t locked = 0;
  for (const Case& c : {Case{0, 1, 1}, Case{1, 1, 1}, Case{2, 1, 1}, Case{0x23, 1, 0}, Case{16, 1, 0}}) {
    EXPECT_EQ(status(c.source, &locked), c.result) << c.source;
    EXPECT_EQ(locked, c.locked) << c.source;
  }
  // The 1983's reference decides source 16.
  sdi.ConnectReference(true);
  EXPECT_EQ(status(16, &locked), 1u);
  EXPECT_EQ(locked, 1u);
  // Component: the HD lock by the stored mode; with a stored SD mode the standard lock.
  card_->Chip<Adv7181>()->Poke(0x12, 0);
  Input(kPx6000Sdi, 31);
  EXPECT_EQ(status(0x23, &locked), 1u);
  EXPECT_EQ(locked, 1u);
  NoInput(kPx6000Analog);
  EXPECT_EQ(status(2, &locked), 1u);
  EXPECT_EQ(locked, 0u);
  EXPECT_EQ(status(3, &locked), 0u);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Px6000 GetVideoInputStatus Failed: Source 3"});
}

// The card's no-signal fault unlocks both board inputs.
TEST_F(Px6000Test, NoSignalUnlocksBothInputs) {
  iosdk::CPx6000ioBoardSupport& b = Board(0x23);
  Input(kPx6000Sdi, 31);
  Input(kPx6000Analog, 1);
  std::string error;
  ASSERT_TRUE(card_->SetFault("no-signal", "", &error)) << error;
  for (uint32_t source : {0x23u, 0u}) {
    uint32_t locked = 7;
    EXPECT_EQ(b.GetVideoInputStatus(source, &locked), 1u) << source;
    EXPECT_EQ(locked, 0u) << source;
  }
}

TEST_F(Px6000Test, ComponentStatusFollowsTheStoredMode) {
  iosdk::CPx6000ioBoardSupport& b = Board(2);
  Input(kPx6000Analog, 31);
  uint32_t locked = 0;
  // An HD stored mode reads the HD lock (0x12), an SD one the standard lock (0x10).
  eeprom_->SetVideoMode(0, 31);
  card_->Chip<Adv7181>()->ClearLog();
  EXPECT_EQ(b.GetVideoInputStatus(2, &locked), 1u);
  std::vector<Access> hd = ChipLog<Adv7181>();
  ASSERT_FALSE(hd.empty());
  EXPECT_EQ(hd.back().reg, 0x12);
  eeprom_->SetVideoMode(0, 1);
  card_->Chip<Adv7181>()->ClearLog();
  EXPECT_EQ(b.GetVideoInputStatus(2, &locked), 1u);
  std::vector<Access> sd = ChipLog<Adv7181>();
  ASSERT_FALSE(sd.empty());
  EXPECT_EQ(sd.back().reg, 0x10);
  // Without a settings store the stored mode counts as 0: the standard lock.
  iosdk::CPx6000ioBoardSupport bare(0, device_, model_, iic_, locks_, nullptr, nullptr, nullptr, nullptr);
  card_->Chip<Adv7181>()->ClearLog();
  locked = 7;
  EXPECT_EQ(bare.GetVideoInputStatus(2, &locked), 1u);
  EXPECT_EQ(locked, 1u);
  std::vector<Access> bare_log = ChipLog<Adv7181>();
  ASSERT_FALSE(bare_log.empty());
  EXPECT_EQ(bare_log.back().reg, 0x10);
}

TEST_F(Px6000Test, CodecRegistersThroughTheChipRequest) {
  iosdk::CPx6000ioBoardSupport& b = Board(0x23);
  iosdk::ChipRegisterRequest request{0xB1, 0x05, 0x5A, 0};
  EXPECT_EQ(b.ChipRegisterAccess(&request, 1), 1u);
  EXPECT_EQ(request.uiResult, 0x5Au);
  EXPECT_EQ(card_->Chip<Cs4265>()->Peek(0x05), 0x5A);
  card_->Chip<Cs4265>()->Poke(0x06, 0x33);
  request = {0xB0, 0x06, 0, 0};
  EXPECT_EQ(b.ChipRegisterAccess(&request, 1), 1u);
  EXPECT_EQ(request.uiResult, 0x33u);
  // Other chips go to the base: decoder 1 is the 1983.
  card_->Chip<Genlock1983>()->Poke(0x20, 0x44);
  request = {129, 0x20, 0, 0};
  EXPECT_EQ(b.ChipRegisterAccess(&request, 1), 1u);
  EXPECT_EQ(request.uiResult, 0x44u);
}

TEST_F(Px6000Test, SyncChangeSetsThe1983ForTheOutputMode) {
  iosdk::CPx6000ioBoardSupport& b = Board(0x23);
  eeprom_->SetVideoMode(1, 2);
  ClearLogs();
  EXPECT_EQ(b.SetSyncMode(128), 1u);
  const size_t free_run = ChipWrites<Genlock1983>();  // the genlock switched off only
  eeprom_->SetVideoMode(1, 33);
  ClearLogs();
  EXPECT_EQ(b.SetSyncMode(128), 1u);
  EXPECT_GT(ChipWrites<Genlock1983>(), free_run);
}

// ---- initialisation ----

struct InitCase {
  const char* name;
  uint32_t fpga_version;   // 0: the row's
  uint32_t type_register;  // 0x6010; 0: the card's
  bool simulated;
  uint32_t result;
  uint32_t type;
  std::string message;
  bool box;  // the FPGA-version message box (its text is the SDK string's, empty here)
};

class Px6000InitTest : public Px6000Test, public ::testing::WithParamInterface<InitCase> {};

TEST_P(Px6000InitTest, TypeAndVersionChecks) {
  const InitCase& c = GetParam();
  cardsim::CardOverrides o;
  if (c.fpga_version) o.fpga_version = c.fpga_version;
  iosdk::CPx6000ioBoardSupport& b = *Px6000(o);
  if (c.type_register) Poke(0x6010, c.type_register);
  std::vector<std::string> boxes;
  iosdk::SetShimTextSink(
      [](void* context, const char* call, const char* text) {
        if (std::string(call) == "AfxMessageBox") static_cast<std::vector<std::string>*>(context)->push_back(text);
      },
      &boxes);
  if (c.simulated) b.EnableSimulation();
  EXPECT_EQ(b.CardDeviceInitial(), c.result);
  EXPECT_EQ(b.m_uiBoardCardType, c.type);
  if (c.message.empty())
    EXPECT_TRUE(Lines().empty());
  else
    EXPECT_EQ(Lines(), std::vector<std::string>{c.message});
  EXPECT_EQ(boxes.size(), c.box ? 1u : 0u);
  EXPECT_EQ(Peek(0x1034), c.result ? 0x7000u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Px6000InitTest,
    ::testing::Values(
        InitCase{"Px6000", 0, 0, false, 1, 0x6000, "", false},
        InitCase{"Px6001", 0, 0x6001, false, 1, 0x6001, "", false},
        InitCase{"Px6002", 0, 0x6002, false, 0, 0x6000, "Px6000 GetCardType Failed:Read  0x6002", false},
        InitCase{"OtherType", 0, 0x1234, false, 0, 0x6000, "Px6000 GetCardType Failed:Read  0x1234", false},
        InitCase{"OtherTypeWithoutHardware", 0, 0x1234, true, 1, 0x6000, "", false},
        InitCase{"FpgaAtTheCeiling",
                 0x60400,
                 0,
                 false,
                 0,
                 0x6000,
                 "",
                 true},
        InitCase{"FpgaBelowTheCeiling", 0x603FF, 0, false, 1, 0x6000, "", false}),
    [](const ::testing::TestParamInfo<InitCase>& info) { return std::string(info.param.name); });

TEST_F(Px6000Test, InitialisationEnablesTheChannelsThenWritesTheStartupControl10MsLater) {
  iosdk::CPx6000ioBoardSupport& b = *Px6000();
  EXPECT_EQ(b.CardDeviceInitial(), 1u);
  // The last two writes before the start-up control: the output, then the input enable.
  const std::vector<cardsim::RegisterAccess> writes = RegisterWrites();
  ASSERT_GE(writes.size(), 3u);
  const auto& start = writes.back();
  EXPECT_EQ(start.offset, 0x1034u);
  EXPECT_EQ(start.value, 0x7000u);
  const auto& input = writes[writes.size() - 2];
  const auto& output = writes[writes.size() - 3];
  EXPECT_EQ(output.offset, 0x305Cu);
  EXPECT_EQ(input.offset, 0x2004u);
  EXPECT_EQ(input.value & 1, 1u);
  EXPECT_GE(start.time - input.time, 10 * 10000);
  // The codec is told channel 0, the placeholder component channel 1; both card versions kept.
  EXPECT_EQ(b.m_pCs4265->m_Channel, 0u);
  EXPECT_EQ(b.m_pPlaceholderComponent->m_Channel, 1u);
  EXPECT_EQ(b.m_uiCardVersion, 1u);
  EXPECT_EQ(b.m_uiCardVersion2, 1u);
  EXPECT_EQ(b.m_uiInputMode, 255u);
}

// The row's factory settings are what restoring the defaults stores.
TEST_F(Px6000Test, FactorySettingsAreTheRestoredDefaults) {
  const std::vector<uint8_t> factory = cardsim::RowConfig(*cardsim::FindRow("px6000")).eeprom;
  const std::vector<uint8_t> fresh = cardsim::RowConfig(*cardsim::FindRow("virtual")).eeprom;
  iosdk::CPx6000ioBoardSupport& b = *Px6000();
  std::string error;
  ASSERT_TRUE(card_->SetFault("blank-eeprom", "", &error)) << error;
  ASSERT_EQ(b.CardDeviceInitial(), 1u);
  EXPECT_EQ(b.RestoreDefault(), 1u);
  for (uint32_t a = 0; a < 240; a++) {
    if (a >= 124 && a < 128) continue;  // the board version
    const uint8_t stored = card_->Eeprom().Peek(a);
    if (stored != 0xFF || factory[a] != fresh[a]) EXPECT_EQ(stored, factory[a]) << "byte " << a;
  }
}

}  // namespace
}  // namespace sdiboardtest
