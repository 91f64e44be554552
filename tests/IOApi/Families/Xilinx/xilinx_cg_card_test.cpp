// The two CG cards as the factory builds them, opened on their own simulated cards: the first open
// starts the CG and restores the factory settings, the card class carries the CG hooks, which reach
// the overlay fields and the playback-full query.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "CardSim/Chips/Adv7611.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CardFactory.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Card/CgCommandHooks.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/Models/Px6050Cg/CPx6050CgCard.h"
#include "IOApi/Families/Xilinx/Models/Px6650Cg/CPx6650CgCard.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"

namespace {

class XilinxCgCardTest : public xilinxtest::XilinxFpgaTest {
 protected:
  void SetUp() override {
    XilinxFpgaTest::SetUp();
    iosdk::shimsim::enable(true);
  }
  void TearDown() override {
    if (card_object_) {
      card_object_->Close();
      delete card_object_;
    }
    iosdk::shimsim::enable(false);
    XilinxFpgaTest::TearDown();
  }
  // The registered class's card over the model's own simulated card, opened.
  iosdk::BaseCard* OpenCard(uint32_t type) {
    cardsim::CardOverrides o;
    Open(o, type, type == 0x6050 ? "px6050cg" : "px6650cg");
    cls_ = iosdk::FindCardClass(type);
    card_object_ = cls_ ? cls_->Create(0, type) : nullptr;
    if (card_object_ == nullptr) return nullptr;
    cls_->GetBoardSupport(card_object_)->SetHardwareContext(&ext_ptr_, nullptr);
    return card_object_->OpenCard(0) ? card_object_ : nullptr;
  }

  const iosdk::CardClass* cls_ = nullptr;
  iosdk::BaseCard* card_object_ = nullptr;
};

TEST_F(XilinxCgCardTest, FirstOpenStartsTheCgAndRestoresTheStoredSettings) {
  for (uint32_t type : {0x6050u, 0x6650u}) {
    SCOPED_TRACE(type);
    ASSERT_NE(OpenCard(type), nullptr);
    EXPECT_EQ(Peek(0x1034), 0x7000u);
    EXPECT_EQ(Peek(0x6004) >> 1 & 1u, 1u);
    EXPECT_EQ(Peek(0x3004) >> 27 & 1u, 1u);
    EXPECT_EQ(Peek(0x3004) >> 22 & 7u, 1u);
    EXPECT_EQ(Peek(0x3004) >> 19 & 7u, 0u);
    EXPECT_EQ(Peek(0x3028), 130u);
    EXPECT_EQ(Peek(0x301C), 512u);
    EXPECT_EQ(Peek(0x3020), 512u);
    ASSERT_NE(cls_->CgCommands, nullptr);
    ASSERT_NE(cls_->SetCgVideoMode, nullptr);
    card_object_->Close();
    delete card_object_;
    card_object_ = nullptr;
    Close();
  }
}

TEST_F(XilinxCgCardTest, CgHooksReachTheOverlayFieldsAndTheFullFlag) {
  ASSERT_NE(OpenCard(0x6050), nullptr);
  const iosdk::CgCommandHooks& cg = *cls_->CgCommands;
  EXPECT_EQ(cg.SetCgModeA(card_object_, 3), 1u);
  EXPECT_EQ(cg.SetCgModeB(card_object_, 4), 1u);
  EXPECT_EQ(Peek(0x3004) >> 22 & 7u, 3u);
  EXPECT_EQ(Peek(0x3004) >> 19 & 7u, 4u);
  uint32_t mode = 0;
  EXPECT_EQ(cg.GetCgModeB(card_object_, &mode), 1u);
  EXPECT_EQ(mode, 4u);
  card_->Registers().OnRead(0x3008, [](uint32_t, uint32_t stored) { return stored | 1u << 31; });
  EXPECT_EQ(cg.IsCgPlaybackFull(card_object_, 0), 1u);
  static uint8_t frame[6220800];
  EXPECT_EQ(cg.WriteCgVideoFrame(card_object_, frame, sizeof frame, 0), 0u) << "full: nothing written";
}

// The Px6650Cg's open loads its receiver's EDID from image A with the board's identity: what a
// source reads is image A patched, monitor name "TVL-6650", not image B.
TEST_F(XilinxCgCardTest, Px6650OpenLoadsImageAWithTheBoardsIdentity) {
  ASSERT_NE(OpenCard(0x6650), nullptr);
  std::array<uint8_t, 256> edid{};
  ASSERT_TRUE(card_->Chip<cardsim::Adv7611>()->SourceReadsEdid(&edid));
  uint32_t first = 0, valid = 0, product = 0, date = 0, serial = 0;
  cls_->GetBoardSupport(card_object_)->GetBoardIdentity(&first, &valid, &product, &date, &serial);
  EXPECT_EQ(product & 0xFFFF, 0x6650u);
  auto patched = [&](const uint8_t* table) {
    std::array<uint8_t, 256> image{};
    for (size_t n = 0; n < image.size(); n++) image[n] = table[3 + 3 * n + 2];
    iosdk::CAdv7611::PatchEdid(image.data(), product & 0xFFFF, serial & 0xFFFF, date >> 24 & 0xFF,
                               static_cast<uint8_t>(date >> 16 & 0xFF));
    return image;
  };
  EXPECT_EQ(edid, patched(iosdk::CAdv7611::EdidTableA()));
  EXPECT_NE(edid, patched(iosdk::CAdv7611::EdidTableB()));
  EXPECT_EQ(std::string(edid.begin() + 95, edid.begin() + 103), "TVL-6650");
}

}  // namespace
