// The Px6400 and Px6500 board supports on their simulated SDI cards: the input mode always checked
// against the SDI receiver, the 1983 chip alone on the output, no codec, the Px6500's channel index,
// its chip self-test and its initialisation without the start-up control write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/IOApi/Families/Xilinx/Models/sdi_board_fixture.h"

namespace sdiboardtest {
namespace {

using cardsim::Genlock1983;

class SdiCardTest : public SdiBoardTest {};

TEST_F(SdiCardTest, Px6400CorrectsTheInputModeToTheSdiInputWhateverTheSource) {
  iosdk::CPx6400ioBoardSupport& b = *Px6400();
  StoredSource(2);  // not an input of this board: the SDI receiver still decides
  Input(kSdiOnly, 32);
  ClearLogs();
  EXPECT_EQ(b.SetVideoMode(2, 0), 0u);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Px6400 SetVideoMode Failed:SDI VideoSource, GetMode=32 SetMode=2"});
  EXPECT_EQ(b.m_uiInputMode, 32u);
  EXPECT_EQ(Peek(0x5054), 0x07800438u);
  EXPECT_EQ(AllChipAccesses(), 0u);
  uint32_t mode = 0;
  Input(kSdiOnly, 14);
  EXPECT_EQ(b.GetVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 14u);
  EXPECT_EQ(b.m_uiInputMode, 14u);
}

TEST_F(SdiCardTest, Px6400WithoutAnSdiInputPassesTheModeOn) {
  iosdk::CPx6400ioBoardSupport& b = *Px6400();
  NoInput(kSdiOnly);
  ClearLogs();
  // Mode 2 goes to the base unchanged, which has no timing for it.
  EXPECT_EQ(b.SetVideoMode(2, 0), 0u);
  EXPECT_EQ(Lines(),
            std::vector<std::string>{"Px6400 SetVideoMode Failed:XilinxIoCardBoardSupport SetVideoMode Failed"});
  EXPECT_EQ(b.SetVideoMode(14, 0), 1u);
  EXPECT_EQ(b.m_uiInputMode, 14u);
  EXPECT_EQ(AllChipAccesses(), 0u);
}

TEST_F(SdiCardTest, Px6400OutputIsThe1983Alone) {
  iosdk::CPx6400ioBoardSupport& b = *Px6400();
  EXPECT_EQ(b.SetVideoMode(16, 1), 1u);
  EXPECT_GT(ChipWrites<Genlock1983>(), 0u);
  EXPECT_EQ(b.SetVideoMode(2, 1), 0u);
  EXPECT_EQ(Lines().back(), "Px6400 SetVideoMode Failed: output channel not support mode 2");
}

TEST_F(SdiCardTest, Px6400StatusOnlyForTheSdiReceiverAndNoCodec) {
  iosdk::CPx6400ioBoardSupport& b = *Px6400();
  Input(kSdiOnly, 31);
  uint32_t locked = 0;
  EXPECT_EQ(b.GetVideoInputStatus(0x23, &locked), 1u);
  EXPECT_EQ(locked, 1u);
  NoInput(kSdiOnly);
  EXPECT_EQ(b.GetVideoInputStatus(0x23, &locked), 1u);
  EXPECT_EQ(locked, 0u);
  for (uint32_t source : {0u, 2u, 16u}) {
    ClearLogs();
    EXPECT_EQ(b.GetVideoInputStatus(source, &locked), 0u);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Px6400 GetVideoInputStatus Failed: Source " + std::to_string(source)});
  }
  // 0xB0 is the base's, which knows no such chip.
  iosdk::ChipRegisterRequest request{0xB0, 2, 0, 7};
  EXPECT_EQ(b.ChipRegisterAccess(&request, 1), 0u);
  EXPECT_EQ(request.uiResult, 7u);
  EXPECT_EQ(b.m_pCs4265, nullptr);
  EXPECT_EQ(b.SetAudioSource(0, 0x10), 1u);
  EXPECT_EQ(b.SetAudioSource(0, 0x00), 0u);
  EXPECT_EQ(Lines().back(), "Px6400 SetAudioSource Failed:Channel 0,Source 0");
}

struct SdiInitCase {
  const char* name;
  bool px6500;
  uint32_t type_register;  // 0: the card's
  uint32_t result;
  uint32_t type;
  std::string message;
  uint32_t startup;  // 0x1034 afterwards
};

class SdiInitTest : public SdiBoardTest, public ::testing::WithParamInterface<SdiInitCase> {};

TEST_P(SdiInitTest, TypeCheckAndStartupControl) {
  const SdiInitCase& c = GetParam();
  iosdk::CXilinxSdiBoardSupport* b = c.px6500 ? static_cast<iosdk::CXilinxSdiBoardSupport*>(Px6500()) : Px6400();
  if (c.type_register) Poke(0x6010, c.type_register);
  EXPECT_EQ(b->CardDeviceInitial(), c.result);
  EXPECT_EQ(b->m_uiBoardCardType, c.type);
  if (c.message.empty())
    EXPECT_TRUE(Lines().empty());
  else
    EXPECT_EQ(Lines(), std::vector<std::string>{c.message});
  EXPECT_EQ(Peek(0x1034), c.startup);
  EXPECT_EQ(card_->Registers().CountWrites(0x1034), c.startup ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SdiInitTest,
    ::testing::Values(SdiInitCase{"Px6400", false, 0, 1, 0x6400, "", 0x7000},
                      SdiInitCase{"Px6401", false, 0x6401, 1, 0x6401, "", 0x7000},
                      SdiInitCase{"Px6400OtherType", false, 0x6000, 0, 0x6400, "Px6400 GetCardType Failed:Read 0x6000", 0},
                      SdiInitCase{"Px6500", true, 0, 1, 0x6500, "", 0},
                      SdiInitCase{"Px6501", true, 0x6501, 1, 0x6501, "", 0},
                      SdiInitCase{"Px6500OtherType", true, 0x6400, 0, 0x6500, "Px6500 GetCardType Failed:Read 0x6400", 0}),
    [](const ::testing::TestParamInfo<SdiInitCase>& info) { return std::string(info.param.name); });

TEST_F(SdiCardTest, Px6500ChannelIndexFromTheIdentificationField) {
  struct Case {
    uint32_t field;
    uint32_t index;
  };
  for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{3, 77}, Case{0, 77}}) {
    CloseBoard();
    Close();
    iosdk::CPx6500ioBoardSupport& b = *Px6500({.id_word = 0x00010000u | c.field << 7});
    uint32_t index = 77;
    EXPECT_EQ(b.GetChannelIndex(&index), 1u) << c.field;
    EXPECT_EQ(index, c.index) << c.field;
  }
}

// The row's pair: the first card by default, the second by its identification word.
TEST_F(SdiCardTest, Px6500TestsThe1983OnlyOnThePairsFirstCard) {
  struct Case {
    const char* name;
    uint32_t field;
    bool tested;
  };
  for (const Case& c : {Case{"first card", 0, true}, Case{"second card", 2, false}, Case{"no index", 3, true}}) {
    CloseBoard();
    Close();
    cardsim::CardOverrides o;
    if (c.field) o.id_word = 0x00010000u | c.field << 7;
    iosdk::CPx6500ioBoardSupport& b = *Px6500(o);
    EXPECT_EQ(b.TestChipIic(), 1u) << c.name;
    EXPECT_EQ(card_->Chip<Genlock1983>()->Log().empty(), !c.tested) << c.name;
    EXPECT_TRUE(Lines().empty()) << c.name;
  }
}

TEST_F(SdiCardTest, Px6500SelfTestFailureIsReportedAndTheOtherChipsStillTested) {
  iosdk::CPx6500ioBoardSupport& b = *Px6500();
  card_->Chip<Genlock1983>()->NakAddressAfter(0);
  EXPECT_EQ(b.TestChipIic(), 0u);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Video Decoder 1 IIC Test Error!"});
}

}  // namespace
}  // namespace sdiboardtest
