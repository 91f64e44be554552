// The Px5500io card class on simulated Px5500 cards behind the simulated bridge driver: the FPGA
// ceiling and the simulated other type, the input, output and genlock routes in control-register
// bits, the relays, the inputs' locks by FPGA build, the defaults, the information block and the
// first channel objects' DMA channel by card number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioCard.h"
#include "tests/support/plx_bridge_fixture.h"

using namespace iosdk;

namespace {

std::vector<std::string> g_boxes;
void CollectBoxes(void*, const char* call, const char* text) {
  if (std::string(call) == "AfxMessageBox") g_boxes.push_back(text);
}

constexpr uint32_t kA = 0x10, kB = 0x90, kC = 0x200, kD = 0x300;

class Px5500ioTest : public PlxBridgeTest {
 protected:
  void SetUp() override {
    PlxBridgeTest::SetUp();
    g_boxes.clear();
    SetShimTextSink(&CollectBoxes, nullptr);
  }
  void TearDown() override {
    Drop();
    SetShimTextSink(nullptr, nullptr);
    PlxBridgeTest::TearDown();
  }
  // Card `number` of number + 1 fresh cards with this card-type register and FPGA build, opened;
  // the open's result.
  uint32_t Open(uint32_t type = 0x5500, uint32_t version = 0x50103, uint32_t number = 0) {
    Drop();
    driver_ = std::make_unique<cardsim::PlxBridgeDriver>();
    driver_->Install();
    for (uint32_t i = 0; i <= number; i++) {
      cards_.push_back(cardsim::BuildCard("px5500", {.type_code = type, .fpga_version = version}));
      driver_->Add(cards_.back()->BridgeChip());
    }
    card_ = std::make_unique<CPx5500ioCard>(number);
    number_ = number;
    return card_->OpenCard(0);
  }
  void Drop() {
    if (card_) card_->Close();
    card_.reset();
    driver_.reset();
    cards_.clear();
  }
  CPx5500ioBoardSupport& Board() { return *card_->m_pBoardSupport; }
  CPx5500ioFpga& Map() { return *card_->m_pFpga; }
  cardsim::Card& Sim() { return *cards_[number_]; }
  cardsim::PlxFpgaModel& Fpga() { return *Sim().BridgeFpga(); }
  uint32_t Bit(uint32_t reg, uint32_t bit) { return (Fpga().Peek(reg) >> bit) & 1; }
  void SetBits(uint32_t reg, std::initializer_list<uint32_t> bits) {
    uint32_t v = Fpga().Peek(reg);
    for (uint32_t b : bits) v |= 1u << b;
    Fpga().Poke(reg, v);
  }
  size_t Writes() {
    size_t n = 0;
    for (const auto& a : Fpga().Log()) n += a.write ? 1 : 0;
    return n;
  }

  std::unique_ptr<CPx5500ioCard> card_;
  uint32_t number_ = 0;
};

TEST_F(Px5500ioTest, OpensBelowTheFpgaCeilingWithItsPlaceholdersInPlacesTwoAndThree) {
  struct Case {
    uint32_t version;
    bool opens;
  } cases[] = {{0x50102, true}, {0x501FF, true}, {0x50200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.version);
    g_boxes.clear();
    EXPECT_EQ(Open(0x5500, c.version), c.opens ? 1u : 0u);
    if (!c.opens) {
      ASSERT_EQ(g_boxes.size(), 1u);
      EXPECT_EQ(g_boxes[0].rfind("PX5500IO\n", 0), 0u) << g_boxes[0];
      EXPECT_EQ(Board().m_pDecoders[2], nullptr);
      continue;
    }
    EXPECT_TRUE(g_boxes.empty());
    for (uint32_t place = 0; place < 4; place++) {
      SCOPED_TRACE(place);
      const bool built = place >= 2;
      EXPECT_EQ(Board().m_pDecoders[place] != nullptr, built);
      EXPECT_EQ(Board().m_pEncoders[place] != nullptr, built);
      EXPECT_EQ(Board().m_pAudioInputs[place] != nullptr, built);
      EXPECT_EQ(Board().m_pAudioOutputs[place] != nullptr, built);
    }
  }
}

// Another card-type value is refused, unless the board support runs in simulation: then it goes on
// as the 0x5500 without the version test.
TEST_F(Px5500ioTest, AnotherCardTypeIsRefusedUnlessSimulated) {
  EXPECT_EQ(Open(0x1234, 0x50300), 0u);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(Board().m_pDecoders[2], nullptr);
  Board().m_uiNoHardware = 1;
  EXPECT_EQ(Board().CardDeviceInitial(), 1u);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(Board().m_uiModelCardType, 0x5500u);
  EXPECT_NE(Board().m_pDecoders[3], nullptr);
  EXPECT_EQ(Board().CardDeviceUninitial(), 1u);
  EXPECT_EQ(Board().m_pDecoders[3], nullptr);
}

// Each genlock reference clears C12 first; group 3 takes group 1's bits.
TEST_F(Px5500ioTest, GenlockReferencesClearC12AndSetA4AndB12) {
  ASSERT_EQ(Open(), 1u);
  struct Case {
    const char* name;
    uint32_t (*op)(CPx5500ioFpga&);
    uint32_t a4, b12;
  } cases[] = {
      {"none", [](CPx5500ioFpga& m) { return m.SelectInternalSync(); }, 0, 0},
      {"group 0", [](CPx5500ioFpga& m) { return m.SelectSyncFromInput0(); }, 0, 1},
      {"group 1", [](CPx5500ioFpga& m) { return m.SelectSyncFromInput1(); }, 1, 1},
      {"group 2", [](CPx5500ioFpga& m) { return m.SelectSyncFromInput2(); }, 1, 0},
      {"group 3", [](CPx5500ioFpga& m) { return m.SelectSyncFromInput3(); }, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBits(kC, {12});
    Fpga().Poke(kA, (Fpga().Peek(kA) & ~(1u << 4)) | (1 - c.a4) << 4);
    Fpga().Poke(kB, (Fpga().Peek(kB) & ~(1u << 12)) | (1 - c.b12) << 12);
    EXPECT_EQ(c.op(Map()), 1u);
    EXPECT_EQ(Bit(kC, 12), 0u);
    EXPECT_EQ(Bit(kA, 4), c.a4);
    EXPECT_EQ(Bit(kB, 12), c.b12);
  }
}

TEST_F(Px5500ioTest, RoutesEndInControlBitsAndRefuseWhatTheyCannotRoute) {
  ASSERT_EQ(Open(), 1u);
  // Channel 1 from group 3: C28, C27, C14 cleared, C15 set; group 1 leaves all four 0.
  SetBits(kC, {28, 27, 14});
  ASSERT_EQ(Map().SetVideoSourceRoute(1, 3), 1u);
  EXPECT_EQ(Bit(kC, 28) | Bit(kC, 27) | Bit(kC, 14), 0u);
  EXPECT_EQ(Bit(kC, 15), 1u);
  SetBits(kC, {28, 27, 14});
  ASSERT_EQ(Map().SetVideoSourceRoute(1, 1), 1u);
  EXPECT_EQ(Bit(kC, 28) | Bit(kC, 27) | Bit(kC, 15) | Bit(kC, 14), 0u);
  // Channel 0's audio from group 3: C10, C9, B16 cleared, C18 set; channel 1's from group 2.
  SetBits(kC, {10, 9});
  SetBits(kB, {16});
  ASSERT_EQ(Map().SetAudioSourceRoute(0, 3), 1u);
  EXPECT_EQ(Bit(kC, 10) | Bit(kC, 9) | Bit(kB, 16), 0u);
  EXPECT_EQ(Bit(kC, 18), 1u);
  SetBits(kC, {8, 7, 17});
  ASSERT_EQ(Map().SetAudioSourceRoute(1, 2), 1u);
  EXPECT_EQ(Bit(kC, 8) | Bit(kC, 7) | Bit(kC, 17), 0u);
  EXPECT_EQ(Bit(kC, 16), 1u);
  // Output 2 shows channel 1, then channel 0; output 3's audio channel 1.
  ASSERT_EQ(Map().SetVideoOutputRoute(1, 2), 1u);
  EXPECT_EQ(Bit(kC, 21), 1u);
  ASSERT_EQ(Map().SetVideoOutputRoute(0, 2), 1u);
  EXPECT_EQ(Bit(kC, 21), 0u);
  ASSERT_EQ(Map().SetAudioOutputRoute(1, 3), 1u);
  EXPECT_EQ(Bit(kC, 26), 1u);
  // Relays of outputs 2 and 3.
  ASSERT_EQ(Map().VideoRelayOn(2), 1u);
  ASSERT_EQ(Map().VideoRelayOn(3), 1u);
  EXPECT_EQ(Bit(kD, 3) & Bit(kD, 4), 1u);
  ASSERT_EQ(Map().VideoRelayOff(3), 1u);
  EXPECT_EQ(Bit(kD, 4), 0u);

  // Nothing written: outputs 0 and 1, relays of channels 0 and 1, and every refusal.
  struct Case {
    const char* name;
    uint32_t result;
    uint32_t (*call)(CPx5500ioFpga&);
  } quiet[] = {
      {"output (1, 1)", 1, [](CPx5500ioFpga& m) { return m.SetVideoOutputRoute(1, 1); }},
      {"relay 1", 1, [](CPx5500ioFpga& m) { return m.VideoRelayOn(1); }},
      {"relay 4", 0, [](CPx5500ioFpga& m) { return m.VideoRelayOn(4); }},
      {"video (2, 2)", 0, [](CPx5500ioFpga& m) { return m.SetVideoSourceRoute(2, 2); }},
      {"video (0, 4)", 0, [](CPx5500ioFpga& m) { return m.SetVideoSourceRoute(0, 4); }},
      {"audio (2, 2)", 0, [](CPx5500ioFpga& m) { return m.SetAudioSourceRoute(2, 2); }},
      {"output (2, 2)", 0, [](CPx5500ioFpga& m) { return m.SetVideoOutputRoute(2, 2); }},
      {"audio output (0, 4)", 0, [](CPx5500ioFpga& m) { return m.SetAudioOutputRoute(0, 4); }},
  };
  for (const Case& c : quiet) {
    SCOPED_TRACE(c.name);
    Fpga().ClearLog();
    EXPECT_EQ(c.call(Map()), c.result);
    EXPECT_EQ(Writes(), 0u);
  }
}

// The simulated card reports its inputs' locks where its FPGA build keeps them; the map reads the
// register of the build, and input status 0x23/0x33 answers with them.
TEST_F(Px5500ioTest, InputLocksComeFromTheRegisterOfTheFpgaBuild) {
  for (uint32_t version : {0x50102u, 0x50103u}) {
    SCOPED_TRACE(::testing::Message() << std::hex << version);
    ASSERT_EQ(Open(0x5500, version), 1u);
    for (bool a : {true, false}) {
      for (bool b : {true, false}) {
        Sim().BridgeRings()->SetInput(0, a);
        Sim().BridgeRings()->SetInput(1, b);
        uint32_t locked = 7;
        ASSERT_EQ(Map().GetInputLockStatus(0, &locked), 1u);
        EXPECT_EQ(locked, a ? 1u : 0u);
        ASSERT_EQ(Map().GetInputLockStatus(1, &locked), 1u);
        EXPECT_EQ(locked, b ? 1u : 0u);
        locked = 7;
        ASSERT_EQ(Board().GetVideoInputStatus(0x33, &locked), 1u);
        EXPECT_EQ(locked, b ? 1u : 0u);
        locked = 7;
        ASSERT_EQ(Board().GetVideoInputStatus(0x23, &locked), 1u);
        EXPECT_EQ(locked, a ? 1u : 0u);
      }
    }
    uint32_t locked = 7;
    EXPECT_EQ(Map().GetInputLockStatus(2, &locked), 0u);
    EXPECT_EQ(Board().GetVideoInputStatus(0x22, &locked), 1u);
    EXPECT_EQ(locked, 7u) << "another source leaves the value";
  }
}

// The defaults: internal sync, channel 0 from input A and channel 1 from B, output 2 from channel
// 0 and output 3 from channel 1; the factory settings hold the same, so an open restores them.
TEST_F(Px5500ioTest, DefaultsRouteChannelZeroFromAAndOneFromB) {
  ASSERT_EQ(Open(), 1u);
  auto expect_defaults = [&] {
    for (uint32_t b : {14u, 16u}) EXPECT_EQ(Bit(kB, b), 1u) << "B" << b;
    for (uint32_t c : {15u, 17u, 22u, 26u}) EXPECT_EQ(Bit(kC, c), 1u) << "C" << c;
    for (uint32_t c : {12u, 21u, 25u}) EXPECT_EQ(Bit(kC, c), 0u) << "C" << c;
    EXPECT_EQ(Bit(kA, 4), 0u);
    EXPECT_EQ(Bit(kB, 12), 0u);
  };
  {
    SCOPED_TRACE("after the open");
    expect_defaults();
  }
  SetBits(kC, {12, 21, 25});
  SetBits(kA, {4});
  SetBits(kB, {12});
  Fpga().Poke(kB, Fpga().Peek(kB) & ~(1u << 14 | 1u << 16));
  Fpga().Poke(kC, Fpga().Peek(kC) & ~(1u << 15 | 1u << 17 | 1u << 22 | 1u << 26));
  ASSERT_EQ(card_->m_pCommands->RestoreDefault(), 1u);
  SCOPED_TRACE("after RestoreDefault");
  expect_defaults();
}

// The board support's source choice reaches the simulated channel's rings.
TEST_F(Px5500ioTest, ChannelZeroCapturesTheInputItsSourceNames) {
  ASSERT_EQ(Open(), 1u);
  cardsim::RingModel& rings = *Sim().BridgeRings();
  EXPECT_EQ(rings.SelectedSource(0), 0) << "input A";
  EXPECT_EQ(rings.SelectedSource(1), 1) << "input B";
  ASSERT_EQ(Board().SetVideoSource(0, 0x33), 1u);
  EXPECT_EQ(rings.SelectedSource(0), 1);
  ASSERT_EQ(Board().SetVideoSource(1, 0x23), 1u);
  EXPECT_EQ(rings.SelectedSource(1), 0);
  ASSERT_EQ(Map().SetVideoSourceRoute(0, 1), 1u);
  EXPECT_EQ(rings.SelectedSource(0), -1) << "no input";
}

TEST_F(Px5500ioTest, EveryInfoBlockIsANewCopyOfTheNineWords) {
  ASSERT_EQ(Open(), 1u);
  for (uint32_t i = 0; i < 9; i++) Fpga().Poke(0x380 + 4 * i, 0xB0 + i);
  FpgaInfoBlock* first = nullptr;
  FpgaInfoBlock* second = nullptr;
  ASSERT_EQ(card_->m_pCommands->GetFpgaInfoBlock(&first), 1u);
  ASSERT_EQ(card_->m_pCommands->GetFpgaInfoBlock(&second), 1u);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(first->words[i], 0xB0 + i);
  delete first;
  delete second;
}

// The first channel objects run on the DMA channel of the card number's parity; an open that built
// no objects leaves them.
TEST_F(Px5500ioTest, FirstChannelObjectsTakeTheDmaChannelOfTheCardNumbersParity) {
  for (uint32_t number : {2u, 3u}) {
    SCOPED_TRACE(number);
    ASSERT_EQ(Open(0x5500, 0x50103, number), 1u);
    CPx5500ioMainFunc& engine = *card_->m_pMainFunc;
    EXPECT_EQ(engine.m_auiChannelCount[CPlxMainFunc::kVideoCapture], 2u);
    ASSERT_NE(engine.m_apVideoCapture[0], nullptr);
    EXPECT_EQ(engine.m_apVideoCapture[0]->m_uiDmaChannel, number & 1);
    EXPECT_EQ(engine.m_apAudioCapture[0]->m_uiDmaChannel, number & 1);
    EXPECT_EQ(engine.m_apVideoPlayback[0]->m_uiDmaChannel, number & 1);
    EXPECT_EQ(engine.m_apAudioPlayback[0]->m_uiDmaChannel, number & 1);
    engine.m_apVideoCapture[0]->m_uiDmaChannel = 7;
    ASSERT_EQ(engine.Open(0, 0), 1u);
    EXPECT_EQ(engine.m_apVideoCapture[0]->m_uiDmaChannel, 7u);
    engine.m_apVideoCapture[0]->m_uiDmaChannel = number & 1;
  }
}

}  // namespace
