// The ASI board supports on the simulated cards: ring arithmetic against the card's pointers,
// pointer setters keeping a value only after the card took it, the shared packet-length bit, the
// Px5500asiio's FPGA ceiling, the card type in simulation, the ASI lock as input status and the
// 0x5100's sync source with its lock wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Plx/Models/Asi/asi_fixture.h"

using namespace iosdk;

namespace {

std::vector<std::string> g_boxes;
void CollectBoxes(void*, const char* call, const char* text) {
  if (std::string(call) == "AfxMessageBox") g_boxes.push_back(text);
}

class AsiBoardSupportTest : public AsiCardTest {
 protected:
  void SetUp() override {
    AsiCardTest::SetUp();
    g_boxes.clear();
    SetShimTextSink(&CollectBoxes, nullptr);
  }
  void TearDown() override {
    SetShimTextSink(nullptr, nullptr);
    AsiCardTest::TearDown();
  }
};

constexpr uint32_t kN = 25920;

// Host pointers set against the card's (P and C at their rings' first words after the open).
TEST_F(AsiBoardSupportTest, RingCountsFollowTheCardsPointers) {
  Add("px5000asiio");
  Add("px5600asiio");
  CIoAPI* one = Open(0x5100, 0);
  CIoAPI* twin = Open(0x5610, 0);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(twin, nullptr);
  CPx5000asiioBoardSupport& b = *One(one);
  CAsiTwinBoardSupport& t = *Twin(twin);
  struct Case {
    const char* what;
    uint32_t* w;   // the host's playback write pointer
    uint32_t* r;   // the host's capture read pointer
    uint32_t wValue, rValue;
    std::function<uint32_t(uint32_t*)> freeCount, fillCount;
    std::function<uint32_t()> playbackFull, captureFull, playbackEmpty, captureEmpty;
    uint32_t free, fill, pFull, cFull, pEmpty, cEmpty;
  };
  const uint32_t p1 = 0x5FA400, c1 = 0x465400, p0 = 0x1FA400, c0 = 0x65400;
  auto one_ops = [&](Case c) {
    c.freeCount = [&](uint32_t* n) { return b.GetTsPlaybackFreeCount(n, 0); };
    c.fillCount = [&](uint32_t* n) { return b.GetTsCaptureFillCount(n, 0); };
    c.playbackFull = [&] { return b.IsTsPlaybackRingFull(0); };
    c.captureFull = [&] { return b.IsTsCaptureRingFull(0); };
    c.playbackEmpty = [&] { return b.IsTsPlaybackRingEmpty(0); };
    c.captureEmpty = [&] { return b.IsTsCaptureRingEmpty(0); };
    return c;
  };
  auto twin_ops = [&](Case c, uint32_t ch = 0) {
    c.freeCount = [&t, ch](uint32_t* n) { return t.GetTsPlaybackFreeCount(n, ch); };
    c.fillCount = [&t, ch](uint32_t* n) { return t.GetTsCaptureFillCount(n, ch); };
    c.playbackFull = [&t, ch] { return t.IsTsPlaybackRingFull(ch); };
    c.captureFull = [&t, ch] { return t.IsTsCaptureRingFull(ch); };
    c.playbackEmpty = [&t, ch] { return t.IsTsPlaybackRingEmpty(ch); };
    c.captureEmpty = [&t, ch] { return t.IsTsCaptureRingEmpty(ch); };
    return c;
  };
  const Case cases[] = {
      one_ops({"W = P, C = R: empty rings", &b.m_auiPlaybackWrite[0], &b.m_auiCaptureRead[0], p1, c1, {}, {}, {},
               {}, {}, {}, kN - 1, 0, 0, 0, 1, 1}),
      one_ops({"W one element behind P, C = R - 64", &b.m_auiPlaybackWrite[0], &b.m_auiCaptureRead[0],
               0x78F400 - 64, c1 + 64, {}, {}, {}, {}, {}, {}, 0, kN - 1, 1, 1, 0, 0}),
      one_ops({"W ten elements ahead, C = R - 640", &b.m_auiPlaybackWrite[0], &b.m_auiCaptureRead[0], p1 + 640,
               c1 + 640, {}, {}, {}, {}, {}, {}, kN - 11, kN - 10, 0, 0, 0, 0}),
      twin_ops({"channel 0 of the twin: one element behind", &t.m_auiPlaybackWrite[0], &t.m_auiCaptureRead[0],
                0x38F400 - 64, c0 + 64, {}, {}, {}, {}, {}, {}, 0, kN - 1, 1, 1, 0, 0}),
      twin_ops({"channel 0 of the twin: empty", &t.m_auiPlaybackWrite[0], &t.m_auiCaptureRead[0], p0, c0, {}, {}, {},
                {}, {}, {}, kN - 1, 0, 0, 0, 1, 1}),
      twin_ops({"channel 1 of the twin: one element behind", &t.m_auiPlaybackWrite[1], &t.m_auiCaptureRead[1],
                0x78F400 - 64, c1 + 64, {}, {}, {}, {}, {}, {}, 0, kN - 1, 1, 1, 0, 0},
               1),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *c.w = c.wValue;
    *c.r = c.rValue;
    uint32_t n = 0;
    EXPECT_EQ(c.freeCount(&n), 1u);
    EXPECT_EQ(n, c.free);
    EXPECT_EQ(c.fillCount(&n), 1u);
    EXPECT_EQ(n, c.fill);
    EXPECT_EQ(c.playbackFull(), c.pFull);
    EXPECT_EQ(c.captureFull(), c.cFull);
    EXPECT_EQ(c.playbackEmpty(), c.pEmpty);
    EXPECT_EQ(c.captureEmpty(), c.cEmpty);
  }
}

// A pointer setter keeps the value the card took; without hardware the fixed answers.
TEST_F(AsiBoardSupportTest, PointerSettersAndNoHardwareAnswers) {
  Add("px5600asiio");
  CIoAPI* api = Open(0x5610, 0);
  ASSERT_NE(api, nullptr);
  CAsiTwinBoardSupport& t = *Twin(api);
  EXPECT_EQ(t.SetTsCaptureReadPointer(0x465400 + 128, 1), 1u);
  uint32_t p = 0;
  EXPECT_EQ(t.GetTsCaptureReadPointer(&p, 1), 1u);
  EXPECT_EQ(p, 0x465400u + 128);
  EXPECT_EQ(Fpga().Peek(0x260), 0x465400u + 128);
  // Channel 7 is refused by the map: the kept pointer stays.
  EXPECT_EQ(t.SetTsPlaybackWritePointer(0x5FA400 + 64, 7), 0u);
  EXPECT_EQ(t.GetTsPlaybackWritePointer(&p, 1), 1u);
  EXPECT_EQ(p, 0x5FA400u);
  t.m_uiNoHardware = 1;
  uint32_t n = 0;
  t.GetTsCaptureFillCount(&n, 0);
  EXPECT_EQ(n, 3240u);
  t.GetTsPlaybackFreeCount(&n, 1);
  EXPECT_EQ(n, 25919u);
  // The construction values, where the card would otherwise leave the port an unset pointer.
  p = 0;
  EXPECT_EQ(t.GetTsCaptureReadPointer(&p, 0), 1u);
  EXPECT_EQ(p, 0x65400u);
  EXPECT_EQ(t.IsTsCaptureRingFull(0), 0u);
  EXPECT_EQ(t.IsTsPlaybackRingEmpty(1), 0u);
  t.m_uiNoHardware = 0;
}

// One stored bit for both channels: byte 100 bit 0, the length bit of the channel set; mode 2
// rewrites the byte unchanged and fails.
TEST_F(AsiBoardSupportTest, PacketLengthIsOneStoredBitForBothChannels) {
  cardsim::Card& card = Add("px5500asiio");
  CIoAPI* api = Open(0x5510, 0);
  ASSERT_NE(api, nullptr);
  CAsiTwinBoardSupport& t = *Twin(api);
  EXPECT_EQ(t.TsSetAsiPacketLength(1, 1), 1u);
  EXPECT_EQ(card.Eeprom().Peek(100) & 1, 1);
  EXPECT_EQ(Bit(0x200, 7), 1u);
  EXPECT_EQ(Bit(0x200, 5), 0u);
  uint32_t mode = 0;
  EXPECT_EQ(t.TsGetAsiPacketLength(&mode, 0), 1u);
  EXPECT_EQ(mode, 1u);
  card.Eeprom().Poke(100, 0x41);
  EXPECT_EQ(t.TsSetAsiPacketLength(2, 0), 0u);
  EXPECT_EQ(card.Eeprom().Peek(100), 0x41);
  EXPECT_EQ(t.TsSetAsiPacketLength(0, 0), 1u);
  EXPECT_EQ(card.Eeprom().Peek(100), 0x40);
}

// The class's own close after a failed open, which gave back what the base open took.
template <class Card>
void CloseFailed(Card& card) {
  card.CloseCard(1);
  EXPECT_EQ(card.m_pView, nullptr);
}

TEST_F(AsiBoardSupportTest, Px5500asiioRefusesFpgaFrom0x50200WithTheVersionText) {
  for (uint32_t version : {0x50200u, 0x501FFu}) {
    SCOPED_TRACE(::testing::Message() << std::hex << version);
    g_boxes.clear();
    Add("px5500asiio", {.fpga_version = version});
    CPx5500asiioCard card(0);
    const bool refused = version >= 0x50200;
    EXPECT_EQ(card.OpenCard(0), refused ? 0u : 1u);
    if (refused) {
      ASSERT_EQ(g_boxes.size(), 1u);
      EXPECT_EQ(g_boxes[0].rfind("PX5500ASI\n", 0), 0u) << g_boxes[0];
      EXPECT_NE(g_boxes[0].find("50200"), std::string::npos);
      CloseFailed(card);
    } else {
      EXPECT_TRUE(g_boxes.empty());
      card.Close();
    }
    driver_.reset();
    cards_.clear();
  }
}

// A card-type register reading 0: refused, and in simulation the model's own type.
TEST_F(AsiBoardSupportTest, TypeZeroBecomesTheModelsTypeInSimulation) {
  Add("px5000asiio", {.type_code = 0});
  Add("px5600asiio", {.type_code = 0});
  CPx5000asiioCard one(0);
  CPx5600asiioCard twin(0);
  EXPECT_EQ(one.OpenCard(0), 0u);
  EXPECT_EQ(twin.OpenCard(0), 0u);
  CPx5000asiioBoardSupport& b = *one.m_pBoardSupport;
  CAsiTwinBoardSupport& t = *twin.m_pBoardSupport;
  b.m_uiNoHardware = 1;
  t.m_uiNoHardware = 1;
  b.m_uiCardType = 0;
  t.m_uiCardType = 0;
  EXPECT_EQ(b.CardDeviceInitial(), 1u);
  EXPECT_EQ(t.CardDeviceInitial(), 1u);
  EXPECT_EQ(b.m_uiCardType, 0x5100u);
  EXPECT_EQ(t.m_uiCardType, 0x5610u);
  EXPECT_NE(b.m_pTvp5147, nullptr);
  EXPECT_NE(b.m_pSaa7128, nullptr);
  b.CardDeviceUninitial();
  one.CloseCard(1);
  CloseFailed(twin);
}

// A facade open that fails after the base card mapped its shared view (the card's initialisation
// refuses a type it does not know) gives back the view and the bridge device, though the twins'
// closes skip the base close of a card that is not open; the next open starts anew and reaches the
// card.
TEST_F(AsiBoardSupportTest, AFailedOpenGivesBackTheSharedViewAndTheNextOpenReachesTheCard) {
  const struct {
    const char* row;
    uint32_t type;
  } rows[] = {{"px5500asiio", 0x5510}, {"px5600asiio", 0x5610}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    cardsim::Card& card = Add(r.row);
    Fpga().Poke(0x1C, 0x1234);
    auto* api = new CIoAPI(r.type, 0);
    apis_.push_back(api);
    EXPECT_NE(api->Io_OpenCard(0), IOAPI_OK);
    EXPECT_EQ(api->Io_CloseCard(), IOAPI_OK);
    ASSERT_NE(api->GetCardObject(), nullptr);
    EXPECT_EQ(api->GetCardObject()->m_pView, nullptr) << "the shared view given back";
    int opens = 0;
    for (const std::string& line : driver_->Log()) opens += line == "Open" ? 1 : line == "Close" ? -1 : 0;
    EXPECT_EQ(opens, 0) << "the bridge device closed";
    EXPECT_EQ(driver_->Registrations(), 0u);

    Fpga().Poke(0x1C, r.type);
    ASSERT_EQ(api->Io_OpenCard(0), IOAPI_OK);
    EXPECT_EQ(api->Io_TsSetAsiPacketLength(1, 1), IOAPI_OK);
    EXPECT_EQ(card.Eeprom().Peek(100) & 1, 1) << "the stored length reached the card";
    CloseAll();
    driver_.reset();
    cards_.clear();
  }
}

// The ASI lock: low nibble 5 of the channel's status half.
TEST_F(AsiBoardSupportTest, InputStatus0x24ReadsTheAsiLock) {
  Add("px5500asiio");
  CIoAPI* api = Open(0x5510, 0);
  ASSERT_NE(api, nullptr);
  CAsiTwinBoardSupport& t = *Twin(api);
  struct Case {
    uint32_t word, source, status, result;
  } cases[] = {
      {0x05, 0x24, 1, 1}, {0x15, 0x24, 1, 1}, {0x06, 0x24, 0, 1},
      {0x00050000, 0x34, 1, 1}, {0x00050000, 0x24, 0, 1}, {0x05, 0x25, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.word << " " << c.source);
    Fpga().Poke(0x16C, c.word);
    uint32_t status = 9;
    EXPECT_EQ(t.GetVideoInputStatus(c.source, &status), c.result);
    EXPECT_EQ(status, c.status);
  }
  // A cable on input 0 feeds it: nibble 5 in channel 0's half.
  Fpga().Poke(0x16C, 0x10);
  cardsim::AsiPorts::Connect(*cards_[0]->Asi(), 1, *cards_[0]->Asi(), 0);
  uint32_t status = 0;
  EXPECT_EQ(t.GetVideoInputStatus(0x24, &status), 1u);
  EXPECT_EQ(status, 1u);
}

// Mode 16 on the 0x5100 is refused; on the 0x5110 the wait for decoder 1's lock ends after a
// second of virtual time on internal sync, stored.
TEST_F(AsiBoardSupportTest, SyncMode16WaitsForLockOnTheAnalogVariant) {
  Add("px5000asiio");
  Add("px5000asiio", {.type_code = 0x5110});
  CIoAPI* board = Open(0x5100, 0);
  CIoAPI* variant = Open(0x5100, 1);
  ASSERT_NE(board, nullptr);
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(One(board)->SetSyncMode(16), 0u);
  CPx5000asiioBoardSupport& v = *One(variant);

  ASSERT_NE(v.m_pAdv7180Second, nullptr);
  EXPECT_EQ(v.m_pTvp5147, nullptr);
  const int64_t start = kernelsim::now();
  EXPECT_EQ(v.SetSyncMode(16), 1u);
  const int64_t waited = (kernelsim::now() - start) / 10000;
  EXPECT_GE(waited, 1000);
  EXPECT_LT(waited, 2000) << "500 polls, each 1 ms and a status read on the bus";
  uint32_t stored = 0;
  ASSERT_EQ(v.m_pEeprom->GetSyncMode(&stored), 1u);
  EXPECT_EQ(stored, 0x80u);
  EXPECT_EQ(Bit(0x10, 4, 1), 0u);
  EXPECT_EQ(Bit(0x90, 12, 1), 0u);
}

}  // namespace
