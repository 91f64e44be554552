// The A7 cards with an HDMI and an SDI input (0x7230, 0x70B0) and the RT100 on their simulated
// cards: the frame-drop rule of each board, the SD-SDI flag of channel 1, the channel check, and
// the RT100's open, SDI reprogramming and stored-source answers.
#include <gtest/gtest.h>

#include <string>

#include "CardSim/Chips/Adv7611.h"
#include "CardSim/Chips/Gv7601.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Families/A7/Models/GrabixMiniII/CGrabixMiniIICard.h"
#include "IOApi/Families/A7/Models/NarvoM2HDMISDI/CNarvoM2HDMISDICard.h"
#include "IOApi/Families/A7/Models/RT100/CRT100Card.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

constexpr int64_t kMs = 10000;
constexpr uint32_t kDropBit = 1u << 29;
constexpr uint32_t kLinkX4 = 0x42;
constexpr uint32_t kLinkRegister = 0x6070;
// The board inputs.
constexpr uint32_t kHdmiJack = 0;
constexpr uint32_t kSdiJack = 1;

class HdmiSdiCardTest : public a7test::A7FpgaTest {
 protected:
  void TearDown() override {
    Drop();
    a7test::A7FpgaTest::TearDown();
  }
  void Drop() {
    if (obj_ && obj_->m_pMainFunc && obj_->m_uiState != iosdk::kCardStateClosed) obj_->Close();
    delete obj_;
    obj_ = nullptr;
  }
  void Next() {
    Drop();
    A7FpgaTest::Close();
  }
  // An opened card of `Card` on the row, every input carrying its first signal; `link`: the PCI
  // Express link word (0: the row's one lane).
  template <class Card>
  Card* Opened(const char* row, const cardsim::CardOverrides& o = {}, uint32_t link = 0) {
    Open(row, o);
    for (uint32_t n = 0; n < Model().Inputs().size(); n++) Model().SetInput(n, true);
    if (link) card_->Registers().Poke(kLinkRegister, link);
    auto* c = new Card(0);
    obj_ = c;
    if (c->m_pA7BoardSupport) c->m_pA7BoardSupport->SetHardwareContext(&ext_ptr_, nullptr);
    EXPECT_EQ(c->OpenCard(0), 1u);
    return c;
  }
  // A new signal on the input, measured on `channel` once the receiver reports the change.
  uint32_t Detect(iosdk::CBoardSupport* bs, uint32_t input, uint32_t signal, uint32_t channel) {
    EXPECT_TRUE(Model().SetMode(input, signal));
    uint32_t mode = 0;
    EXPECT_EQ(bs->GetCapVideoMode(&mode, channel), 1u);
    return mode;
  }
  static size_t DropLines() { return Logged("lost ="); }
  iosdk::CA7CardObject* obj_ = nullptr;
};

// The two-lane and older-FPGA rules of the HDMI-plus-SDI board, and the Mini II's new-mode rule.
TEST_F(HdmiSdiCardTest, FrameDropBitFollowsEachBoardsRule) {
  {
    SCOPED_TRACE("0x7230, one lane");
    auto* bs = Opened<iosdk::CNarvoM2HDMISDICard>("hdmisdi")->Board();
    EXPECT_EQ(Detect(bs, kHdmiJack, 31, 0), 31u);  // 1080i50
    EXPECT_EQ(Peek(0x5000) & kDropBit, 0u);
    EXPECT_EQ(Detect(bs, kHdmiJack, 44, 0), 44u);  // 1080p60 after 1080i
    EXPECT_EQ(Peek(0x5000) & kDropBit, kDropBit);
    EXPECT_EQ(Detect(bs, kHdmiJack, 101, 0), 101u);  // 1024 x 768 at 60 Hz
    EXPECT_EQ(Peek(0x5000) & kDropBit, 0u);
    Next();
  }
  {
    SCOPED_TRACE("0x7230, four lanes");
    auto* bs = Opened<iosdk::CNarvoM2HDMISDICard>("hdmisdi", {}, kLinkX4)->Board();
    EXPECT_EQ(Detect(bs, kHdmiJack, 31, 0), 31u);
    Poke(0x5000, Peek(0x5000) | kDropBit);
    const size_t lines = DropLines();
    EXPECT_EQ(Detect(bs, kHdmiJack, 44, 0), 44u);
    EXPECT_EQ(Peek(0x5000) & kDropBit, 0u);
    EXPECT_EQ(DropLines(), lines + 1);
    Next();
  }
  {
    SCOPED_TRACE("0x7230, FPGA without link information");
    auto* bs = Opened<iosdk::CNarvoM2HDMISDICard>("hdmisdi", {.fpga_version = 0x7030F})->Board();
    EXPECT_EQ(Detect(bs, kHdmiJack, 31, 0), 31u);
    EXPECT_EQ(Detect(bs, kHdmiJack, 44, 0), 44u);
    EXPECT_EQ(Peek(0x5000) & kDropBit, 0u);
    EXPECT_EQ(DropLines(), 0u);
    Next();
  }
  {
    SCOPED_TRACE("0x70B0");
    auto* bs = Opened<iosdk::CGrabixMiniIICard>("grabixmini2")->Board();
    EXPECT_EQ(Detect(bs, kSdiJack, 14, 1), 14u);  // 720p50
    EXPECT_EQ(Peek(0x5200) & kDropBit, 0u);
    EXPECT_EQ(Detect(bs, kSdiJack, 42, 1), 42u);  // 1080p50 after 720p50
    EXPECT_EQ(Peek(0x5200) & kDropBit, kDropBit);
    const size_t lines = DropLines();
    EXPECT_EQ(Detect(bs, kSdiJack, 42, 1), 42u);  // the same mode again: nothing written
    EXPECT_EQ(DropLines(), lines);
    EXPECT_EQ(Peek(0x5200) & kDropBit, kDropBit);
  }
}

// Channel 1 switched to SDI after a PAL detection sets 0x5200 bit 8; any other source clears bits
// 8-11; channel 0's switches never touch 0x5200. Channels 2 and up do not exist.
TEST_F(HdmiSdiCardTest, ChannelOneSdiSwitchKeepsTheSdFlag) {
  auto* bs = Opened<iosdk::CNarvoM2HDMISDICard>("hdmisdi")->Board();
  EXPECT_EQ(Detect(bs, kSdiJack, 1, 1), 1u);  // PAL
  a7test::LoggedLines().clear();
  ASSERT_EQ(bs->SetVideoSource(1, 5), 1u);
  EXPECT_EQ(Peek(0x5200) & 0xF00u, 0u);
  ASSERT_EQ(bs->SetVideoSource(1, 35), 1u);
  EXPECT_EQ(Peek(0x5200) & 0xF00u, 0x100u);
  EXPECT_EQ(Logged("CNarvoM2HDMISDIBoardSupport::SetVideoSource, "), 2u);
  Poke(0x5200, Peek(0x5200) | 0xE00);
  ASSERT_EQ(bs->SetVideoSource(1, 5), 1u);
  EXPECT_EQ(Peek(0x5200) & 0xF00u, 0u);
  const size_t writes = Writes(0x5200);
  ASSERT_EQ(bs->SetVideoSource(0, 35), 1u);
  ASSERT_EQ(bs->SetVideoSource(0, 5), 1u);
  EXPECT_EQ(Writes(0x5200), writes);

  a7test::LoggedLines().clear();
  uint32_t mode = 0, detected = 7;
  EXPECT_EQ(bs->GetCapVideoMode(&mode, 2, &detected), 0u);
  EXPECT_EQ(detected, 0u);
  EXPECT_EQ(bs->GetCapVideoMode(&mode, 3), 0u);
  EXPECT_EQ(Logged("TolvaneNarvoM2HDMISDI GetCapVideoMode failed: channel"), 2u);
}

// The RT100: IO 0x06 = 0xA0 after the open; an SDI mode reprograms the GV7601 once however often it
// is queried; HDMI measures after a source set; a source of neither input answers the stored mode
// without touching a receiver.
TEST_F(HdmiSdiCardTest, Rt100DetectsItsSelectedInput) {
  auto* bs = Opened<iosdk::CRT100Card>("rt100")->Board();
  cardsim::Adv7611* hdmi = card_->Chip<cardsim::Adv7611>();
  cardsim::Gv7601* sdi = card_->Chip<cardsim::Gv7601>();
  ASSERT_NE(hdmi, nullptr);
  ASSERT_NE(sdi, nullptr);
  EXPECT_EQ(hdmi->Peek(cardsim::Adv7611::kIo, 0x06), 0xA0);

  uint32_t mode = 0;
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
    EXPECT_EQ(mode, 31u);  // the factory's SDI input at 1080i50
  }
  size_t standard = 0;
  for (const auto& w : sdi->Writes()) standard += w.reg == 0x200 && w.value == 0xF4;
  EXPECT_EQ(standard, 1u);
  EXPECT_EQ(Peek(0x5000) >> 12 & 0x3F, 4u);

  ASSERT_EQ(bs->SetVideoSource(0, 5), 1u);
  const int64_t t0 = kernelsim::now();
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 44u);
  EXPECT_GE(kernelsim::now() - t0, 300 * kMs);
  EXPECT_EQ(Peek(0x5000) >> 12 & 0x3F, 7u);
  EXPECT_EQ(Peek(0x5008), 0x07800438u);

  ASSERT_EQ(bs->SetVideoSource(0, 2), 1u);
  const size_t hdmi_writes = hdmi->Writes().size(), sdi_writes = sdi->Writes().size();
  ASSERT_EQ(bs->m_pEeprom->SetCapVideoMode(0, 15), 1u);
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 15u);
  EXPECT_EQ(hdmi->Writes().size(), hdmi_writes);
  EXPECT_EQ(sdi->Writes().size(), sdi_writes);
  EXPECT_EQ(bs->GetCapVideoMode(&mode, 1), 0u);
}

}  // namespace
