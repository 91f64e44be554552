// The A7 cards with one receiver per capture channel on their simulated cards: every receiver on
// its own bus and with its EDID after the open, each channel measuring its own input, the
// capture-mode query's channel check, cache and pause, and the chip register pass-through's
// receivers.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "CardSim/Chips/Adv7611.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Families/A7/Models/GrabixHdmiM2/CGrabixHdmiM2Card.h"
#include "IOApi/Families/A7/Models/GrabixHdmiQuad/CGrabixHdmiQuadCard.h"
#include "IOApi/Families/A7/Models/GrabixQuadSDI/CGrabixQuadSDICard.h"
#include "IOApi/Families/A7/Models/NarvoM2SDIDuo/CNarvoM2SDIDuoCard.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

constexpr int64_t kMs = 10000;
constexpr uint32_t kChannelStride = 0x200;

class MultiChannelCardTest : public a7test::A7FpgaTest {
 protected:
  void TearDown() override {
    if (obj_ && obj_->m_pMainFunc && obj_->m_uiState != iosdk::kCardStateClosed) obj_->Close();
    delete obj_;
    obj_ = nullptr;
    a7test::A7FpgaTest::TearDown();
  }
  // The card of `row`, opened, every board input carrying its row's signal.
  template <class Card>
  Card* Opened(const char* row, uint32_t version = 0) {
    Open(row, version);
    for (uint32_t n = 0; n < Model().Inputs().size(); n++) Model().SetInput(n, true);
    auto* c = new Card(0);
    obj_ = c;
    if (c->m_pA7BoardSupport) c->m_pA7BoardSupport->SetHardwareContext(&ext_ptr_, nullptr);
    EXPECT_EQ(c->OpenCard(0), 1u);
    return c;
  }
  cardsim::Adv7611* Receiver(size_t n) { return card_->Chip<cardsim::Adv7611>(n); }
  // The measurements receiver n was through: each ends clearing its interrupts (IO 0x85).
  size_t InterruptClears(size_t n) {
    size_t count = 0;
    for (const auto& w : Receiver(n)->Writes()) count += w.reg == 0x85;
    return count;
  }
  // The board support of an opened card of one of the four boards.
  iosdk::CMultiChannelBoardSupport* OpenedBoard(uint32_t type) {
    iosdk::CA7CardObject* card = nullptr;
    switch (type) {
      case 0x7050: card = Opened<iosdk::CGrabixHdmiQuadCard>("hdmiquad"); break;
      case 0x7040: card = Opened<iosdk::CGrabixQuadSDICard>("sdiquad"); break;
      case 0x7220: card = Opened<iosdk::CNarvoM2SDIDuoCard>("sdiduo"); break;
      default: break;
    }
    return card ? static_cast<iosdk::CMultiChannelBoardSupport*>(card->m_pA7BoardSupport) : nullptr;
  }
  void Next() {
    if (obj_ && obj_->m_pMainFunc && obj_->m_uiState != iosdk::kCardStateClosed) obj_->Close();
    delete obj_;
    obj_ = nullptr;
    A7FpgaTest::Close();
  }
  iosdk::CA7CardObject* obj_ = nullptr;
};

// After the open every receiver was set up on its own bus at its own address and offers its EDID
// with the board's identity.
TEST_F(MultiChannelCardTest, QuadOpensEveryReceiverOnItsBusWithItsEdid) {
  Opened<iosdk::CGrabixHdmiQuadCard>("hdmiquad");
  for (size_t n = 0; n < 4; n++) {
    SCOPED_TRACE(n);
    cardsim::Adv7611* r = Receiver(n);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->IoAddress(), n & 1 ? 0x9A : 0x98);
    // Receivers 0 and 2 share one address: each saw its own initialisation only on its own bus.
    EXPECT_FALSE(r->Writes().empty());
    std::array<uint8_t, 256> edid{};
    ASSERT_TRUE(r->SourceReadsEdid(&edid));
    EXPECT_EQ(std::string(edid.begin() + 95, edid.begin() + 103), "TVL-7050");
    EXPECT_EQ(edid[10] | (edid[11] << 8), 0x7050);
  }
  // The two receivers of a bus hold different maps.
  for (size_t n : {0u, 2u})
    EXPECT_NE(Receiver(n)->Peek(cardsim::Adv7611::kIo, 0xFD), Receiver(n + 1)->Peek(cardsim::Adv7611::kIo, 0xFD));
  // The second master carried bus 1's transfers.
  size_t second = 0;
  for (const cardsim::RegisterAccess& a : card_->Registers().Log()) second += a.offset >= 0x6060 && a.offset <= 0x606C;
  EXPECT_GT(second, 0u);
}

// Each channel measures its own receiver's input and programs its own capture block: mode,
// geometry, the HDMI input code and the route field naming the channel.
TEST_F(MultiChannelCardTest, QuadChannelsMeasureTheirOwnInputs) {
  auto* card = Opened<iosdk::CGrabixHdmiQuadCard>("hdmiquad");
  iosdk::CGrabixHdmiQuadBoardSupport* bs = card->Board();
  struct Case {
    uint32_t mode, width, height;
  };
  const Case cases[] = {{44, 1920, 1080}, {42, 1920, 1080}, {15, 1280, 720}, {14, 1280, 720}};
  for (uint32_t c = 0; c < 4; c++) {
    SCOPED_TRACE(c);
    uint32_t mode = 0, detected = 0;
    ASSERT_EQ(bs->GetCapVideoMode(&mode, c, &detected), 1u);
    EXPECT_EQ(detected, 1u);
    EXPECT_EQ(mode, cases[c].mode);
    EXPECT_EQ(bs->m_auiInputWidth[c], cases[c].width);
    EXPECT_EQ(bs->m_auiInputHeight[c], cases[c].height);
    EXPECT_EQ(Peek(0x5008 + kChannelStride * c), cases[c].width << 16 | cases[c].height);
    const uint32_t control = Peek(0x5000 + kChannelStride * c);
    EXPECT_EQ(control >> 12 & 0x3F, 7u);
    EXPECT_EQ(control >> 18 & 0x3F, c);
    EXPECT_EQ(control >> 8 & 0xF, 0u);
  }
}

// The SDI boards: each channel measures its own receiver block's input (no cache, no pause) and
// programs its own capture block; the channel count bounds the query.
TEST_F(MultiChannelCardTest, SdiChannelsMeasureTheirOwnInputs) {
  struct Case {
    uint32_t type, channels;
    uint32_t modes[4];
    uint32_t geometry[4];
  };
  const Case cases[] = {
      {0x7040, 4, {31, 33, 14, 30}, {0x07800438, 0x07800438, 0x050002D0, 0x07800438}},
      {0x7220, 2, {31, 33}, {0x07800438, 0x07800438}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.type);
    iosdk::CMultiChannelBoardSupport* bs = OpenedBoard(k.type);
    ASSERT_NE(bs, nullptr);
    for (uint32_t c = 0; c < k.channels; c++) {
      SCOPED_TRACE(c);
      uint32_t source = 0;
      bs->GetVideoSource(c, &source);
      EXPECT_EQ(source, 16 * c + 3);
      uint32_t mode = 0, detected = 0;
      const int64_t t0 = kernelsim::now();
      ASSERT_EQ(bs->GetCapVideoMode(&mode, c, &detected), 1u);
      EXPECT_LT(kernelsim::now() - t0, 300 * kMs);
      EXPECT_EQ(detected, 1u);
      EXPECT_EQ(mode, k.modes[c]);
      EXPECT_EQ(Peek(0x5008 + kChannelStride * c), k.geometry[c]);
      const uint32_t control = Peek(0x5000 + kChannelStride * c);
      EXPECT_EQ(control >> 12 & 0x3F, 4u);
      EXPECT_EQ(control >> 18 & 0x3F, c);
    }
    uint32_t mode = 0;
    a7test::LoggedLines().clear();
    EXPECT_EQ(bs->GetCapVideoMode(&mode, k.channels), 0u);
    EXPECT_EQ(Logged("GetCapVideoMode failed: channel " + std::to_string(k.channels)), 1u);
    // No signal: the stored mode.
    Model().SetInput(0, false);
    ASSERT_EQ(bs->m_pEeprom->SetCapVideoMode(0, 15), 1u);
    ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
    EXPECT_EQ(mode, 15u);
    Next();
  }
}

// Every board's layout: eight video frames of 5,184,000 bytes per capture channel, then eight audio
// blocks of 30,720 per channel, then the playback areas.
TEST_F(MultiChannelCardTest, ChannelLayoutsFollowTheChannelCounts) {
  for (uint32_t type : {0x7050u, 0x7040u, 0x7220u}) {
    SCOPED_TRACE(testing::Message() << std::hex << type);
    iosdk::CMultiChannelBoardSupport* bs = OpenedBoard(type);
    ASSERT_NE(bs, nullptr);
    const uint32_t n = bs->Channels();
    const iosdk::ChannelCardMemoryLayout* l = obj_->m_pCardDevice->m_ChannelLayout;
    for (uint32_t c = 0; c < n; c++) {
      EXPECT_EQ(l[c].words[0], 41472000u * c);
      EXPECT_EQ(l[c].words[1], 5184000u);
      EXPECT_EQ(l[c].words[2], (n == 4 ? 165888000u : 82944000u) + 245760u * c);
      EXPECT_EQ(l[c].words[3], 30720u);
    }
    if (type == 0x7040) {
      EXPECT_EQ(l[0].words[4], 166871040u);
      EXPECT_EQ(l[0].words[5], 5184000u);
      EXPECT_EQ(l[0].words[6], 208343040u);
      EXPECT_EQ(l[0].words[7], 30720u);
    }
    Next();
  }
}

// The SDI boards reach no chip of their own: every write is refused, reads reach only the sensor.
TEST_F(MultiChannelCardTest, SdiChipRequestsReadOnlyTheSensor) {
  iosdk::CMultiChannelBoardSupport* bs = OpenedBoard(0x7040);
  ASSERT_NE(bs, nullptr);
  card_->A7()->Sensor().Poke(5, 0x3B);
  iosdk::ChipRegisterRequest sensor = {128, 5, 0, 0xDEAD, 0x92};
  EXPECT_EQ(bs->ChipRegisterAccess(&sensor, 1), 1u);
  EXPECT_EQ(sensor.uiResult, 0x3Bu);
  const uint8_t eeprom_byte = card_->Eeprom().Peek(16);
  for (uint32_t device : {0xA0u, 0x92u, 0x98u}) {
    iosdk::ChipRegisterRequest write = {0, 16, 0x77, 0xDEAD, device};
    EXPECT_EQ(bs->ChipRegisterAccess(&write, 1), 0u) << device;
    EXPECT_EQ(write.uiResult, 0xDEADu);
  }
  iosdk::ChipRegisterRequest eeprom_read = {128, 16, 0, 0xDEAD, 0xA0};
  EXPECT_EQ(bs->ChipRegisterAccess(&eeprom_read, 1), 0u);
  EXPECT_EQ(eeprom_read.uiResult, 0xDEADu);
  EXPECT_EQ(card_->Eeprom().Peek(16), eeprom_byte);
  EXPECT_EQ(card_->A7()->Sensor().Peek(16), 0u);
}

// Channel n does not exist; the first query measures after 300 ms, later ones answer the cached
// mode at once while the receiver reports no change and wait again while it does; the plain query
// of this board never waits; a channel switched away from its input answers the stored mode and
// keeps the cache.
TEST_F(MultiChannelCardTest, QuadCaptureModeQueryRules) {
  auto* card = Opened<iosdk::CGrabixHdmiQuadCard>("hdmiquad");
  iosdk::CGrabixHdmiQuadBoardSupport* bs = card->Board();
  uint32_t mode = 0, detected = 7;
  a7test::LoggedLines().clear();
  EXPECT_EQ(bs->GetCapVideoMode(&mode, 4, &detected), 0u);
  EXPECT_EQ(detected, 0u);
  EXPECT_EQ(bs->GetCapVideoMode(&mode, 4), 0u);
  EXPECT_EQ(Logged("TolvaneGrabixHdmiQuad GetCapVideoMode failed: channel 4"), 2u);

  constexpr uint32_t c = 2;  // 720p60
  auto query = [&](bool plain, int64_t* took) {
    const int64_t t0 = kernelsim::now();
    uint32_t m = 0;
    EXPECT_EQ(plain ? bs->GetCapVideoMode(&m, c) : bs->GetCapVideoMode(&m, c, &detected), 1u);
    *took = kernelsim::now() - t0;
    return m;
  };
  int64_t took = 0;
  EXPECT_EQ(query(false, &took), 15u);
  EXPECT_GE(took, 300 * kMs);
  // Settled: the cached mode at once, the receiver untouched.
  kernelsim::advance(2000 * kMs);
  const size_t clears = InterruptClears(c);
  EXPECT_EQ(query(false, &took), 15u);
  EXPECT_LT(took, 300 * kMs);
  EXPECT_EQ(InterruptClears(c), clears);
  // Held changing: the detected-flag query measures again each time, the plain one without a wait.
  Model().Decoders().HoldStable(c, true);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(query(false, &took), 15u);
    EXPECT_GE(took, 300 * kMs);
  }
  EXPECT_EQ(query(true, &took), 15u);
  EXPECT_LT(took, 300 * kMs);
  EXPECT_EQ(InterruptClears(c), clears + 3);
  Model().Decoders().HoldStable(c, false);

  // Another input's source: the stored mode; the cache stays.
  ASSERT_EQ(bs->SetVideoSource(c, 3), 1u);
  uint32_t source = 0;
  bs->GetVideoSource(c, &source);
  ASSERT_EQ(source, 3u);
  ASSERT_EQ(bs->m_pEeprom->SetCapVideoMode(c, 14), 1u);
  EXPECT_EQ(query(false, &took), 14u);
  EXPECT_EQ(bs->m_auiDetectedMode[c], 15u);
  EXPECT_EQ(bs->m_auiModeValid[c], 1u);
}

// The two-channel HDMI board: both receivers on the card's bus; receiver 1's write and read back
// go without the pause, receiver 0's with it; commands 2 and 3 are no receiver's.
TEST_F(MultiChannelCardTest, HdmiM2ReachesBothReceiversOnItsBus) {
  auto* card = Opened<iosdk::CGrabixHdmiM2Card>("narvo", 0x70449);
  iosdk::CGrabixHdmiM2BoardSupport* bs = card->Board();
  ASSERT_EQ(bs->RestoreDefault(), 1u);
  const uint32_t signals[] = {44, 14};
  for (uint32_t c = 0; c < 2; c++) {
    SCOPED_TRACE(c);
    Model().SetInput(c, true);
    ASSERT_TRUE(Model().SetMode(c, signals[c]));
    uint32_t mode = 0;
    ASSERT_EQ(bs->GetCapVideoMode(&mode, c), 1u);
    EXPECT_EQ(mode, signals[c]);
    const int64_t t0 = kernelsim::now();
    const uint32_t cp = iosdk::CAdv7611::kCpMap + 2 * c;
    iosdk::ChipRegisterRequest write = {c, 0x3C, 0x5A, 0, cp};
    EXPECT_EQ(bs->ChipRegisterAccess(&write, 1), 1u);
    EXPECT_EQ(write.uiResult, 0x5Au);
    if (c == 0) {
      EXPECT_GE(kernelsim::now() - t0, 10 * kMs);
    } else {
      EXPECT_LT(kernelsim::now() - t0, 10 * kMs);
    }
  }
  uint32_t mode = 0;
  EXPECT_EQ(bs->GetCapVideoMode(&mode, 2), 0u);
}

// Commands 0-3 write, pause 10 ms and read back receivers 0-3, commands 128-131 read them, each
// only at its receiver's own maps (+2 on the odd one of a bus); command 128 also reads the sensor.
TEST_F(MultiChannelCardTest, QuadChipRequestsReachEachReceiverAtItsOwnMaps) {
  auto* card = Opened<iosdk::CGrabixHdmiQuadCard>("hdmiquad");
  iosdk::CBoardSupport* bs = card->m_pA7BoardSupport;
  for (uint32_t n = 0; n < 4; n++) {
    SCOPED_TRACE(n);
    const uint32_t cp = iosdk::CAdv7611::kCpMap + 2 * (n & 1);
    const uint32_t other = iosdk::CAdv7611::kCpMap + 2 * (~n & 1);
    Receiver(n)->Poke(cardsim::Adv7611::kCp, 0x3C, uint8_t(0x10 + n));
    iosdk::ChipRegisterRequest read = {128 + n, 0x3C, 0, 0xDEAD, cp};
    EXPECT_EQ(bs->ChipRegisterAccess(&read, 1), 1u);
    EXPECT_EQ(read.uiResult, 0x10u + n);
    iosdk::ChipRegisterRequest refused = {128 + n, 0x3C, 0, 0xDEAD, other};
    EXPECT_EQ(bs->ChipRegisterAccess(&refused, 1), 0u);
    EXPECT_EQ(refused.uiResult, 0xDEADu);

    const int64_t t0 = kernelsim::now();
    iosdk::ChipRegisterRequest write = {n, 0x3C, 0x5A, 0, cp};
    EXPECT_EQ(bs->ChipRegisterAccess(&write, 1), 1u);
    EXPECT_GE(kernelsim::now() - t0, 10 * kMs);
    EXPECT_EQ(write.uiResult, 0x5Au);
    EXPECT_EQ(Receiver(n)->Peek(cardsim::Adv7611::kCp, 0x3C), 0x5A);
    for (uint32_t k = 0; k < 4; k++) {
      if (k != n) EXPECT_NE(Receiver(k)->Peek(cardsim::Adv7611::kCp, 0x3C), 0x5A) << k;
    }
    Receiver(n)->Poke(cardsim::Adv7611::kCp, 0x3C, 0);
  }
  // The settings EEPROM is no receiver map.
  const uint8_t eeprom_byte = card_->Eeprom().Peek(16);
  iosdk::ChipRegisterRequest eeprom = {0, 16, 0x77, 0xDEAD, 0xA0};
  EXPECT_EQ(bs->ChipRegisterAccess(&eeprom, 1), 0u);
  EXPECT_EQ(card_->Eeprom().Peek(16), eeprom_byte);
}

}  // namespace
