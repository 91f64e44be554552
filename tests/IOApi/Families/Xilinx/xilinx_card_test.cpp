// The card objects of the Xilinx I/O models on the simulated 0x6000 card: construction of the whole
// graph, failed allocations, open with the model's type and index, the after-open steps, close and
// the factory entry. The board support under them is the row-driven model layer with the card's
// CS4265 (the models' own board supports are tested in their folders).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CardSim/Chips/Cs4265.h"
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxModelBoardSupport.h"
#include "IOApi/Families/Xilinx/CXilinxModelCard.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Runtime/pool_tags.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"

namespace xilinxcardtest {
namespace {

using iosdk::CardClass;

// The model layer of `Type` with the card's CS4265, built from a card's components; an
// initialisation, pair index and serial number the test can steer.
template <uint32_t Type>
class RowBoard : public iosdk::CXilinxModelBoardSupport {
 public:
  RowBoard(uint32_t n, iosdk::CXilinxCardDevice* device, iosdk::CXilinxFpga* fpga, iosdk::IIC_Oper* iic,
           iosdk::CCardLockSet* locks, iosdk::CBoardEeprom* eeprom, iosdk::CXilinxSpiFlashProgrammer* flash,
           iosdk::CJbcProgrammer* /*jbc*/, iosdk::CDmaRequestQueue* queue)
      : CXilinxModelBoardSupport(iosdk::XilinxModel<Type>(), n, device, fpga, locks, eeprom, flash, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, queue),
        codec(iic ? new iosdk::CCs4265(iic) : nullptr) {}
  ~RowBoard() override { delete codec; }

  uint32_t CardDeviceInitial() override {
    return fail_initial ? 0 : CXilinxModelBoardSupport::CardDeviceInitial();
  }
  uint32_t GetSerialNumber(uint32_t* serial) override {
    if (!serial_known) return 0;
    *serial = serial_value;
    return 1;
  }
  uint32_t GetChannelIndex(uint32_t* index) {
    if (index_field == 1) *index = 0;
    if (index_field == 2) *index = 1;
    return 1;
  }

  iosdk::CCs4265* codec;
  bool fail_initial = false;
  bool serial_known = true;
  uint32_t serial_value = 0x12340007;
  uint32_t index_field = 1;
};

template <uint32_t Type>
struct IoParts : iosdk::XilinxIoParts<(Type == 0x6110 ? 0x6100u : Type), RowBoard<Type>> {
  static iosdk::CCs4265* Codec(RowBoard<Type>* board) { return board->codec; }
};
template <uint32_t Type>
struct CgParts : iosdk::XilinxCgParts<Type, RowBoard<Type>, iosdk::CXilinxIoCardCommands> {
  static iosdk::CCs4265* Codec(RowBoard<Type>* board) { return board->codec; }
};

template <uint32_t Type>
using IoCard = iosdk::CXilinxModelCard<IoParts<Type>>;
template <uint32_t Type>
using CgCard = iosdk::CXilinxModelCard<CgParts<Type>>;

class XilinxCardTest : public xilinxtest::XilinxFpgaTest {
 protected:
  void TearDown() override {
    Drop();
    XilinxFpgaTest::TearDown();
  }
  // The card object and its simulated card go.
  void Drop() {
    // A card that went through an open holds the shared block until its close.
    if (base_ && base_->m_pMainFunc && base_->m_uiState != iosdk::kCardStateClosed) base_->Close();
    delete base_;
    base_ = nullptr;
    Close();
  }
  // A card object of `Card` over a fresh simulated card answering `type`, reaching its registers;
  // the card built before goes.
  template <class Card>
  Card* Build(uint32_t type = Card::kType) {
    Drop();
    OpenModel(type);
    auto* card = static_cast<Card*>(Card::Create(0, type));
    base_ = card;
    if (card->m_pBoardSupport) card->m_pBoardSupport->SetHardwareContext(&ext_ptr_, nullptr);
    return card;
  }
  cardsim::Cs4265* Codec() { return card_->Chip<cardsim::Cs4265>(); }

  iosdk::BaseCard* base_ = nullptr;
};

struct Expect {
  const char* name;
  uint32_t videoPlayback;
  uint32_t audioOption;
};

// What construction gives, and which of the factory's hooks the class fills.
template <class Card>
void CheckConstruction(Card* card, const Expect& e) {
  SCOPED_TRACE(e.name);
  ASSERT_TRUE(card->Complete());
  EXPECT_STREQ(card->CardName(), e.name);
  EXPECT_EQ(card->m_uiOpen, 0u);
  EXPECT_EQ(card->m_pJbc, nullptr);
  EXPECT_EQ(card->m_pMainFunc->m_uiVideoPlaybackChannels, e.videoPlayback);
  EXPECT_EQ(card->m_pMainFunc->m_uiAudioOption, e.audioOption);
  EXPECT_EQ(card->m_uiChannelIndex, 0xFFFFFFFFu);
  EXPECT_EQ(card->m_uiSerialNumber, 0xFFFFFFFFu);
  const CardClass& cls = Card::Class();
  EXPECT_EQ(cls.GetBoardSupport(card), card->m_pBoardSupport);
  EXPECT_EQ(cls.GetCardCommands(card), card->m_pCommands);
  EXPECT_NE(cls.CloseEx, nullptr);
  EXPECT_EQ(cls.OpenEx != nullptr, Card::kType == 0x6100);
  EXPECT_EQ(cls.FillCardDescription != nullptr, iosdk::XilinxFillsWithFpgaVersion(Card::kType));
  EXPECT_EQ(cls.GetPairIdentity != nullptr, Card::kType == 0x6500);
  // The components are handed on in order.
  EXPECT_EQ(card->m_pFpga->m_pXilinxDevice, card->m_pDevice);
  EXPECT_EQ(card->m_pBoardSupport->m_pIoDevice, card->m_pDevice);
  EXPECT_EQ(card->m_pBoardSupport->m_pSettingsStore, card->m_pEeprom);
  EXPECT_EQ(card->m_pBoardSupport->m_pDmaRequestQueue, card->m_pDmaQueue);
  EXPECT_EQ(card->m_pMainFunc->m_pDmaRequestQueue, card->m_pDmaQueue);
  EXPECT_EQ(card->m_pCommands->m_pIoMainFunc, card->m_pMainFunc);
}

TEST_F(XilinxCardTest, EveryModelBuildsItsGraphNamesItselfAndFixesItsEngineUp) {
  // Every I/O card but the Px6200 has one playback channel and audio option 0; the CG engines keep
  // their constructor's values.
  CheckConstruction(Build<IoCard<0x6000>>(), {"TolvanePx6000io", 1, 0});
  CheckConstruction(Build<IoCard<0x6110>>(0x6110), {"TolvanePx6110io", 1, 0});
  CheckConstruction(Build<IoCard<0x6100>>(0x6100), {"TolvanePx6100io", 1, 0});
  CheckConstruction(Build<IoCard<0x6200>>(), {"TolvanePx6200io", 1, 1});
  CheckConstruction(Build<IoCard<0x6300>>(), {"TolvanePx6300io", 1, 0});
  CheckConstruction(Build<IoCard<0x6400>>(), {"TolvanePx6400io", 1, 0});
  CheckConstruction(Build<IoCard<0x6500>>(), {"TolvanePx6500io", 1, 0});
  CheckConstruction(Build<IoCard<0x6600>>(), {"TolvanePx6600io", 1, 0});
  CheckConstruction(Build<CgCard<0x6050>>(), {"TolvanePx6050Cg", 1, 1});
  CheckConstruction(Build<CgCard<0x6650>>(), {"TolvanePx6650Cg", 1, 1});
}

TEST_F(XilinxCardTest, EveryFailedAllocationLeavesACardThatNeitherOpensNorLeaks) {
  OpenModel(0x6000);
  const size_t before = kernelsim::live_blocks(kSdkPoolTag);
  const size_t counted = kernelsim::allocations(kSdkPoolTag);
  delete IoCard<0x6000>::Create(0, 0x6000);
  const int total = static_cast<int>(kernelsim::allocations(kSdkPoolTag) - counted);
  ASSERT_GT(total, 10);
  const CardClass& cls = IoCard<0x6000>::Class();
  int incomplete = 0;
  for (int skip = 0; skip < total; skip++) {
    kernelsim::fail_allocations(kSdkPoolTag, 1, skip);
    auto* card = static_cast<IoCard<0x6000>*>(IoCard<0x6000>::Create(0, 0x6000));
    kernelsim::fail_allocations(kSdkPoolTag, 0);
    if (card == nullptr) continue;
    if (!card->Complete()) {
      incomplete++;
      if (card->m_pBoardSupport) card->m_pBoardSupport->SetHardwareContext(&ext_ptr_, nullptr);
      EXPECT_EQ(card->OpenCard(0), 0u) << skip;
      // The base open never ran.
      EXPECT_EQ(card->BaseCard::m_pMainFunc, nullptr) << skip;
      EXPECT_EQ(cls.GetBoardSupport(card), nullptr) << skip;
      EXPECT_EQ(cls.GetCardCommands(card), nullptr) << skip;
      HANDLE event = nullptr;
      EXPECT_EQ(cls.GetFieldInterruptEvent(card, &event, u"f"), 0u) << skip;
      EXPECT_EQ(card->m_uiOpen, 0u);
    }
    delete card;
    EXPECT_EQ(kernelsim::live_blocks(kSdkPoolTag), before) << skip;
  }
  // Each of the ten components.
  EXPECT_GE(incomplete, 10);
}

TEST_F(XilinxCardTest, OpenPassesTheTypeAndIndexOnThenInitialisesTheCodecOnce) {
  auto* card = Build<IoCard<0x6000>>();
  Codec()->ClearWrites();
  // Index 2 with the relay flag: the base sees the flags, the board support the low byte.
  ASSERT_EQ(card->OpenCard(0x4002), 1u);
  EXPECT_EQ(card->m_uiOpen, 1u);
  EXPECT_EQ(card->m_uiCardType, 0x6000u);
  EXPECT_EQ(card->m_pBoardSupport->m_uiCardType, 0x6000u);
  EXPECT_EQ(card->m_uiOpenIndex, 2u);
  EXPECT_EQ(card->m_uiRelay, 1u);
  EXPECT_EQ(card->BaseCard::m_pMainFunc, card->m_pMainFunc);
  EXPECT_EQ(Codec()->Writes().size(), 6u);

  // CloseCard without the base close releases the lock set and clears the flag only.
  EXPECT_EQ(card->CloseCard(0), 1u);
  EXPECT_EQ(card->m_uiOpen, 0u);
  EXPECT_EQ(card->m_uiState, iosdk::kCardStateOpen);
  uint32_t open = 9;
  EXPECT_EQ(card->IsOpen(&open), 1u);
  EXPECT_EQ(open, 0u);
  // With the base close, the card is closed.
  EXPECT_EQ(card->CloseCard(1), 1u);
  EXPECT_EQ(card->m_uiState, iosdk::kCardStateClosed);
  // The base close fails on a card it has closed: CloseCard answers 0 and keeps the flag.
  card->m_uiOpen = 1;
  card->BaseCard::m_pMainFunc = nullptr;
  EXPECT_EQ(card->CloseCard(1), 0u);
  EXPECT_EQ(card->m_uiOpen, 1u);
  card->BaseCard::m_pMainFunc = card->m_pMainFunc;
}

TEST_F(XilinxCardTest, AFailedBaseOpenKeepsTheFlagAndSkipsTheAfterOpenStep) {
  auto* card = Build<IoCard<0x6000>>();
  Codec()->ClearWrites();
  card->m_pBoardSupport->fail_initial = true;
  EXPECT_EQ(card->OpenCard(0), 0u);
  EXPECT_EQ(card->m_uiOpen, 0u);
  EXPECT_TRUE(Codec()->Writes().empty());
  // The failed open's share goes back with a close.
  card->Close();

  // Without a codec the open still succeeds.
  delete card->m_pBoardSupport->codec;
  card->m_pBoardSupport->codec = nullptr;
  card->m_pBoardSupport->fail_initial = false;
  EXPECT_EQ(card->OpenCard(0), 1u);
  EXPECT_EQ(card->m_uiOpen, 1u);
  EXPECT_TRUE(Codec()->Writes().empty());
}

TEST_F(XilinxCardTest, ModelsWithoutTheCodecStepLeaveTheCodecAlone) {
  auto run = [&](auto* card, size_t rows) {
    Codec()->ClearWrites();
    ASSERT_EQ(card->OpenCard(0), 1u);
    EXPECT_EQ(Codec()->Writes().size(), rows);
  };
  run(Build<CgCard<0x6050>>(), 6);
  run(Build<CgCard<0x6650>>(), 0);
  run(Build<IoCard<0x6400>>(), 0);
  run(Build<IoCard<0x6300>>(), 0);
}

TEST_F(XilinxCardTest, ThePx6100ClassOpensOnlyByTypeAndStoresATypeItIsGiven) {
  auto* card = Build<IoCard<0x6110>>(0x6110);
  // The base's OpenCard opens nothing.
  EXPECT_EQ(card->OpenCard(0), 0u);
  EXPECT_EQ(card->BaseCard::m_pMainFunc, nullptr);
  const CardClass& cls = IoCard<0x6110>::Class();
  Codec()->ClearWrites();
  ASSERT_EQ(cls.OpenEx(card, 0, 0x6110), 1u);
  EXPECT_EQ(card->m_uiCardType, 0x6110u);
  EXPECT_EQ(card->m_pBoardSupport->m_uiCardType, 0x6110u);
  EXPECT_EQ(Codec()->Writes().size(), 6u);
  EXPECT_EQ(card->SetCardType(0x6100), 1u);
  EXPECT_EQ(card->m_pBoardSupport->m_uiCardType, 0x6100u);
}

TEST_F(XilinxCardTest, ThePx6500KeepsThePairIdentityItsLastOpenObtained) {
  auto* card = Build<IoCard<0x6500>>();
  const CardClass& cls = IoCard<0x6500>::Class();
  uint32_t serial = 0;
  uint32_t position = 0;
  EXPECT_EQ(cls.GetPairIdentity(card, &serial, &position), 0u);

  // Field 2 and a known serial: both members, and the factory answers them.
  card->m_pBoardSupport->index_field = 2;
  ASSERT_EQ(card->OpenCard(0), 1u);
  EXPECT_EQ(card->m_uiSerialNumber, 0x12340007u);
  EXPECT_EQ(card->m_uiChannelIndex, 1u);
  ASSERT_EQ(cls.GetPairIdentity(card, &serial, &position), 1u);
  EXPECT_EQ(serial, 0x12340007u);
  EXPECT_EQ(position, 1u);
  card->CloseCard(1);

  // Field 3 and an unreadable serial: the open succeeds and the members keep their values.
  card->m_pBoardSupport->index_field = 3;
  card->m_pBoardSupport->serial_known = false;
  ASSERT_EQ(card->OpenCard(0), 1u);
  EXPECT_EQ(card->m_uiSerialNumber, 0x12340007u);
  EXPECT_EQ(card->m_uiChannelIndex, 1u);
  card->CloseCard(1);
}

TEST_F(XilinxCardTest, APx6500WhoseIdentityCannotBeReadOpensUnknown) {
  auto* card = Build<IoCard<0x6500>>();
  card->m_pBoardSupport->serial_known = false;
  card->m_pBoardSupport->index_field = 3;
  ASSERT_EQ(card->OpenCard(0), 1u);
  EXPECT_EQ(card->m_uiSerialNumber, 0xFFFFFFFFu);
  EXPECT_EQ(card->m_uiChannelIndex, 0xFFFFFFFFu);
  uint32_t serial = 0;
  uint32_t position = 0;
  EXPECT_EQ(IoCard<0x6500>::Class().GetPairIdentity(card, &serial, &position), 0u);
  // A serial alone is not an identity.
  card->m_uiSerialNumber = 5;
  EXPECT_EQ(IoCard<0x6500>::Class().GetPairIdentity(card, &serial, &position), 0u);
}

TEST_F(XilinxCardTest, CloseComponentsKeepsTheFlagOnlyOnThePx6050Cg) {
  auto* cg = Build<CgCard<0x6050>>();
  cg->m_uiOpen = 1;
  EXPECT_EQ(cg->CloseComponents(), 1u);
  uint32_t open = 0;
  cg->IsOpen(&open);
  EXPECT_EQ(open, 1u);
  auto* other = Build<CgCard<0x6650>>();
  other->m_uiOpen = 1;
  EXPECT_EQ(other->CloseComponents(), 1u);
  other->IsOpen(&open);
  EXPECT_EQ(open, 0u);
  EXPECT_EQ(other->OpenComponents(), 1u);
}

TEST_F(XilinxCardTest, DescriptionsComeFromTheOperationTheModelUses) {
  iosdk::CardDescription record;
  std::memset(&record, 0, sizeof record);
  auto* plain = Build<IoCard<0x6400>>();
  EXPECT_EQ(plain->GetCardDescription(0x6400, &record), 1u);
  EXPECT_EQ(record.channelCount, 4u);

  // The Px6100 keeps the base's fill (0, nothing written) and fills by FPGA version.
  std::memset(&record, 0, sizeof record);
  auto* gated = Build<IoCard<0x6100>>(0x6100);
  EXPECT_EQ(gated->GetCardDescription(0x6100, &record), 0u);
  EXPECT_EQ(record.channelCount, 0u);
  const CardClass& cls = IoCard<0x6100>::Class();
  EXPECT_EQ(cls.FillCardDescription(gated, 0x6100, 0x60101, &record), 1u);
  EXPECT_EQ(gated->m_uiExtendedModes, 1u);
  EXPECT_EQ(record.channels[1].modeCount, 38u);
  EXPECT_EQ(cls.FillCardDescription(gated, 0x6100, 0x60100, &record), 1u);
  EXPECT_EQ(gated->m_uiExtendedModes, 0u);
  EXPECT_EQ(record.channels[1].modeCount, 18u);
}

}  // namespace
}  // namespace xilinxcardtest
