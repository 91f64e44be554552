// The Px5000io card class on simulated Px5000 cards (variants by their card-type register) behind
// the simulated bridge driver: the variants' FPGA ceilings and chips, the sync source with its lock
// wait, the source checks, the input routes, the SDI lock, the dual-channel output, the card-info
// record, the command facade's line shift, the defaults and the PCI fix-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CardSim/Chips/Adv7343.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioCard.h"
#include "Platform/Kernel/hw_sim.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Runtime/pool_tags.h"
#include "tests/support/plx_bridge_fixture.h"

using namespace iosdk;

namespace {

constexpr uint32_t kA = 0x10, kB = 0x90, kC = 0x200;

class Px5000ioTest : public PlxModelTest<CPx5000ioCard> {
 protected:
  void SetUp() override {
    PlxModelTest::SetUp();
    CollectBoxes();
  }
  // A fresh card of this card type and FPGA version, opened; the open's result.
  uint32_t Open(uint32_t type = 0x5000, uint32_t version = 0x50104) {
    return OpenConfig(Config("px5000", {.type_code = type, .fpga_version = version}));
  }
  // A fresh simulated card behind a fresh bridge driver, not opened.
  void Install(uint32_t type, uint32_t version) {
    InstallConfig(Config("px5000", {.type_code = type, .fpga_version = version}));
  }
  CPx5000ioBoardSupport& Board() { return *card_->m_pBoardSupport; }
  CPx5000ioFpga& Map() { return *card_->m_pFpga; }
  uint32_t Bit(uint32_t reg, uint32_t bit) { return (Fpga().Peek(reg) >> bit) & 1; }
};

TEST_F(Px5000ioTest, EachVariantOpensBelowItsCeilingAndShowsItsBoxFromIt) {
  struct Case {
    uint32_t type, version;
    bool opens;
    const char* box;
  } cases[] = {
      {0x5000, 0x501FF, true, nullptr},
      {0x5000, 0x50200, false, "PX5000IO\n"},
      {0x5010, 0x500FF, true, nullptr},
      {0x5010, 0x50100, false, "VO5010ZA\n"},
      {0x5040, 0x50100, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type << " " << c.version);
    boxes_.clear();
    EXPECT_EQ(Open(c.type, c.version), c.opens ? 1u : 0u);
    if (c.box) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].rfind(c.box, 0), 0u) << boxes_[0];
      EXPECT_EQ(Board().m_pTvp5147, nullptr);
      EXPECT_EQ(Board().m_pSaa7128, nullptr);
    } else {
      EXPECT_TRUE(boxes_.empty());
      EXPECT_NE(Board().m_pTvp5147, nullptr);
      EXPECT_EQ(Board().m_uiModelCardType, c.type);
    }
  }
}

// A card-type value outside the six: refused, or initialised as the 0x5000 in simulation.
TEST_F(Px5000ioTest, UnknownCardTypeIsRefusedUnlessSimulated) {
  EXPECT_EQ(Open(0x1234), 0u);
  EXPECT_EQ(Board().m_pTvp5147, nullptr);
  Board().m_uiNoHardware = 1;
  Board().CardDeviceInitial();
  EXPECT_EQ(Board().m_uiModelCardType, 0x5000u);
  EXPECT_NE(Board().m_pTvp5147, nullptr);
  EXPECT_NE(Board().m_pSaa7128, nullptr);
  EXPECT_EQ(Board().m_pAdv7180First, nullptr);
}

TEST_F(Px5000ioTest, SecondGenerationBuildsTheAdv7180sTheAdv7343AndTheRouter) {
  ASSERT_EQ(Open(0x5030, 0x50000), 1u);
  EXPECT_EQ(Board().m_pTvp5147, nullptr);
  ASSERT_NE(Board().m_pAdv7180First, nullptr);
  ASSERT_NE(Board().m_pAdv7180Second, nullptr);
  ASSERT_NE(Board().m_pAdv7343, nullptr);
  EXPECT_NE(Board().m_pRouter, nullptr);
  EXPECT_EQ(Board().m_pDecoders[0], Board().m_pAdv7180First);
  EXPECT_EQ(Board().m_pDecoders[1], Board().m_pAdv7180Second);
  EXPECT_EQ(Board().m_pEncoders[1], Board().m_pAdv7343);
}

// Composite sync on decoder 0: with the input locked the selector follows it after the settling
// pause, the genlock is reset 500 ms later and the code is stored; without lock the full wait ends
// on internal sync. Code 16 is refused on the first generation; code 39 is never reported locked.
TEST_F(Px5000ioTest, SyncSourceWaitsForLockAndFallsBackToInternal) {
  ASSERT_EQ(Open(), 1u);
  EXPECT_EQ(Board().SetSyncMode(16), 0u);
  Fpga().ClearLog();
  int64_t start = NowMs();
  ASSERT_EQ(Board().SetSyncMode(0), 1u);
  EXPECT_GE(NowMs() - start, 1000);
  EXPECT_EQ(Bit(kA, 4), 1u);
  EXPECT_EQ(Bit(kB, 12), 0u);
  EXPECT_EQ(Bit(kB, 23), 1u);
  bool cleared = false;
  for (const auto& a : Fpga().LogOf(kB))
    if (a.write && !((a.value >> 23) & 1)) cleared = true;
  EXPECT_TRUE(cleared);
  uint32_t stored = 0;
  ASSERT_EQ(card_->m_pEeprom->GetSyncMode(&stored), 1u);
  EXPECT_EQ(stored, 0u);

  std::string error;
  ASSERT_TRUE(cards_[0]->SetFault("no-signal", "", &error)) << error;
  start = NowMs();
  ASSERT_EQ(Board().SetSyncMode(0), 1u);
  EXPECT_GE(NowMs() - start, 950);
  EXPECT_EQ(Bit(kA, 4), 0u);
  EXPECT_EQ(Bit(kB, 12), 0u);
  ASSERT_EQ(card_->m_pEeprom->GetSyncMode(&stored), 1u);
  EXPECT_EQ(stored, 128u);

  start = NowMs();
  ASSERT_EQ(Board().SetSyncMode(39), 1u);
  EXPECT_GE(NowMs() - start, 950);
  ASSERT_EQ(card_->m_pEeprom->GetSyncMode(&stored), 1u);
  EXPECT_EQ(stored, 128u);
}

// The second generation's decoders are its two ADV7180s: code 0 waits for the first one's lock (the
// composite input), code 16 for the second one's, which has no input here, so it ends on internal
// sync after the full wait. Its encoder 1, the ADV7343, stays on internal sync on 0x5020 and 0x5030
// whatever the source; the 0x5024's follows the source.
TEST_F(Px5000ioTest, SecondGenerationWaitsForTheLockOfItsAdv7180s) {
  struct Case {
    uint32_t type;
    uint8_t encoderLocked;  // ADV7343 register 0x84 after a locked composite source: 0 internal, 6 external
  } cases[] = {{0x5020, 0x00}, {0x5024, 0x06}, {0x5030, 0x00}};
  constexpr uint8_t kEncoderSyncMode = 0x84;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type);
    ASSERT_EQ(Open(c.type, 0x50000), 1u);
    cardsim::Adv7343* encoder = cards_[0]->Chip<cardsim::Adv7343>();
    ASSERT_NE(encoder, nullptr);
    uint32_t stored = 0;

    int64_t start = NowMs();
    ASSERT_EQ(Board().SetSyncMode(0), 1u);
    int64_t took = NowMs() - start;
    EXPECT_GE(took, 1000) << "the settling pause and the genlock reset";
    EXPECT_LT(took, 1100) << "locked at the first poll";
    EXPECT_EQ(Bit(kA, 4), 1u);
    EXPECT_EQ(Bit(kB, 12), 0u);
    EXPECT_EQ(encoder->Peek(kEncoderSyncMode), c.encoderLocked);
    ASSERT_EQ(card_->m_pEeprom->GetSyncMode(&stored), 1u);
    EXPECT_EQ(stored, 0u);

    start = NowMs();
    ASSERT_EQ(Board().SetSyncMode(16), 1u);
    EXPECT_GE(NowMs() - start, 1000) << "every poll of the second decoder";
    EXPECT_EQ(Bit(kA, 4), 0u);
    EXPECT_EQ(Bit(kB, 12), 0u);
    EXPECT_EQ(encoder->Peek(kEncoderSyncMode), 0u);
    ASSERT_EQ(card_->m_pEeprom->GetSyncMode(&stored), 1u);
    EXPECT_EQ(stored, 128u);

    std::string error;
    ASSERT_TRUE(cards_[0]->SetFault("no-signal", "", &error)) << error;
    start = NowMs();
    ASSERT_EQ(Board().SetSyncMode(0), 1u);
    EXPECT_GE(NowMs() - start, 1000);
    EXPECT_EQ(Bit(kA, 4), 0u);
    ASSERT_EQ(card_->m_pEeprom->GetSyncMode(&stored), 1u);
    EXPECT_EQ(stored, 128u);
  }
}

// Codes outside the lock-wait list select at once: decoder 0 (A4 1, B12 0) with a 500-ms genlock
// reset for codes 0-3 only, decoder 1 (A4 1, B12 1), decoder 2 (A4 0, B12 1), an unknown input kind
// internal sync. Each code is stored as given.
TEST_F(Px5000ioTest, SyncCodesPickTheSelectorAndOnlyCodesZeroToThreeWaitForTheGenlockReset) {
  struct Case {
    uint32_t code, a4, b12;
    bool reset;
  } cases[] = {{128, 0, 0, false}, {1, 1, 0, true}, {3, 1, 0, true}, {4, 1, 0, false},
               {20, 1, 1, false},  {36, 0, 1, false}, {5, 0, 0, false}};
  ASSERT_EQ(Open(), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const int64_t start = NowMs();
    ASSERT_EQ(Board().SetSyncMode(c.code), 1u);
    const int64_t took = NowMs() - start;
    if (c.reset) EXPECT_GE(took, 500);
    EXPECT_LT(took, c.reset ? 950 : 450);
    EXPECT_EQ(Bit(kA, 4), c.a4);
    EXPECT_EQ(Bit(kB, 12), c.b12);
    EXPECT_EQ(Bit(kB, 23), 1u);
    uint32_t stored = 0;
    ASSERT_EQ(card_->m_pEeprom->GetSyncMode(&stored), 1u);
    EXPECT_EQ(stored, c.code);
  }
}

// SDI sync is refused where there is no SDI input; decoder 1's code 16 is taken on the second
// generation (the first refuses it).
TEST_F(Px5000ioTest, SyncSourceRefusalsPerVariant) {
  struct Case {
    uint32_t type, code, result;
  } cases[] = {{0x5010, 35, 0}, {0x5030, 35, 0}, {0x5000, 16, 0}, {0x5020, 16, 1}, {0x5030, 16, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type << " " << std::dec << c.code);
    ASSERT_EQ(Open(c.type, 0x50000), 1u);
    EXPECT_EQ(Board().SetSyncMode(c.code), c.result);
  }
}

TEST_F(Px5000ioTest, VariantsRefuseTheirSourceCodes) {
  ASSERT_EQ(Open(0x5010, 0x50000), 1u);
  EXPECT_EQ(Board().SetVideoSource(0, 35), 0u);
  EXPECT_EQ(Board().SetAudioSource(0, 16), 0u);
  EXPECT_EQ(Board().SetVideoSource(0, 0), 1u);
  ASSERT_EQ(Open(0x5040, 0x50000), 1u);
  EXPECT_EQ(Board().SetVideoSource(0, 0), 0u);
  EXPECT_EQ(Board().SetAudioSource(0, 17), 0u);
  // The 0x5040 selects its SDI input and SDI audio at initialisation.
  EXPECT_EQ(Bit(kB, 15), 1u);
  EXPECT_EQ(Bit(kB, 14), 1u);
  EXPECT_EQ(Bit(kB, 16), 1u);
  ASSERT_EQ(Open(0x5000), 1u);
  EXPECT_EQ(Board().SetAudioSource(0, 17), 0u);
}

TEST_F(Px5000ioTest, VideoAndAudioRoutesPerGeneration) {
  struct Case {
    uint32_t type, decoder, b15, b14;
  } cases[] = {{0x5000, 0, 0, 0}, {0x5000, 1, 1, 0}, {0x5000, 2, 1, 1},
               {0x5030, 0, 0, 1}, {0x5030, 1, 1, 0}, {0x5030, 2, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type << " " << c.decoder);
    ASSERT_EQ(Open(c.type, 0x50000), 1u);
    ASSERT_EQ(Map().SetVideoSourceRoute(0, c.decoder), 1u);
    EXPECT_EQ(Bit(kB, 15), c.b15);
    EXPECT_EQ(Bit(kB, 14), c.b14);
    EXPECT_EQ(Map().SetVideoSourceRoute(0, 3), 0u);
    // Audio component 0 is analog: B16 0 on the first generation; C18 0 and B16 1 on the second.
    ASSERT_EQ(Map().SetAudioSourceRoute(0, 0), 1u);
    const bool second = c.type == 0x5030;
    EXPECT_EQ(Bit(kB, 16), second ? 1u : 0u);
    EXPECT_EQ(Bit(kC, 18), 0u);
    ASSERT_EQ(Map().SetAudioSourceRoute(0, 1), 1u);
    EXPECT_EQ(Bit(kB, 16), second ? 0u : 1u);
    EXPECT_EQ(Bit(kC, 18), second ? 1u : 0u);
    EXPECT_EQ(Map().SetAudioSourceRoute(0, 2), 0u);
  }
}

TEST_F(Px5000ioTest, SdiLockBitFollowsTheFpgaBuildAndTheVariant) {
  struct Case {
    uint32_t type, version;
    bool from16C;
  } cases[] = {{0x5000, 0x50103, false}, {0x5000, 0x50104, true}, {0x5024, 0x50000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type << " " << c.version);
    Open(c.type, c.version);
    card_->m_pFpga->m_uiCardType = 0;
    // The bit that must be read carries the SDI input's lock (the 0x5000's input itself; the
    // 0x5024 has none simulated), the other one the opposite or the same value.
    const uint32_t read = c.from16C ? 0x16C : 0x14, readShift = c.from16C ? 6 : 4;
    const uint32_t other = c.from16C ? 0x14 : 0x16C, otherShift = c.from16C ? 4 : 6;
    for (uint32_t sdi : {0u, 1u}) {
      for (uint32_t beside : {0u, 1u}) {
        if (c.type == 0x5000)
          cards_[0]->BridgeRings()->SetInput(1, sdi != 0);
        else
          Fpga().Poke(read, sdi << readShift);
        Fpga().Poke(other, beside << otherShift);
        uint32_t locked = 7;
        ASSERT_EQ(Map().GetSdiLockStatus(&locked), 1u);
        EXPECT_EQ(locked, sdi);
      }
    }
    EXPECT_EQ(Map().m_uiCardType, c.type);
  }
}

// Before its first read of the card-type register the map holds type 0, whatever its memory held.
TEST_F(Px5000ioTest, FpgaMapsCachedCardTypeStartsAtZero) {
  alignas(CPx5000ioFpga) unsigned char memory[sizeof(CPx5000ioFpga)];
  std::memset(memory, 0x24, sizeof(memory));
  auto* map = new (static_cast<void*>(memory)) CPx5000ioFpga(nullptr, nullptr);
  EXPECT_EQ(map->m_uiCardType, 0u);
  map->~CPx5000ioFpga();
}

// Input status: codes above 35 are refused, 35 reports the SDI lock, code 0 the decoder's lock.
TEST_F(Px5000ioTest, InputStatusOfTheSdiCodeIsItsLockAndAboveItRefused) {
  ASSERT_EQ(Open(0x5000, 0x50104), 1u);
  uint32_t status = 7;
  for (uint32_t code : {36u, 37u, 64u}) {
    EXPECT_EQ(Board().GetVideoInputStatus(code, &status), 0u) << code;
    EXPECT_EQ(status, 7u) << code;
  }
  for (uint32_t lock : {1u, 0u}) {
    cards_[0]->BridgeRings()->SetInput(1, lock != 0);
    ASSERT_EQ(Board().GetVideoInputStatus(35, &status), 1u);
    EXPECT_EQ(status, lock);
  }
  ASSERT_EQ(Board().GetVideoInputStatus(0, &status), 1u);
  EXPECT_EQ(status, 1u);
}

TEST_F(Px5000ioTest, DualChannelOutputNeedsSupportAndTheEnable) {
  ASSERT_EQ(Open(0x5000, 0x500FF), 1u);
  EXPECT_EQ(Board().IfSupportVideoDualChannelOutput(), 0u);
  EXPECT_EQ(Board().EnableVideoDualChannelOutput(), 0u);
  EXPECT_EQ(Bit(kC, 6), 0u);
  ASSERT_EQ(Open(0x5000, 0x50100), 1u);
  EXPECT_EQ(Board().IfSupportVideoDualChannelOutput(), 1u);
  EXPECT_EQ(Map().SetDualChannelOutputMode(1), 0u);
  EXPECT_EQ(Bit(kC, 5), 0u);
  ASSERT_EQ(Board().EnableVideoDualChannelOutput(), 1u);
  EXPECT_EQ(Bit(kC, 6), 1u);
  EXPECT_EQ(Board().SetVideoDualChannelOutputMode(1), 1u);
  EXPECT_EQ(Bit(kC, 5), 1u);
  ASSERT_EQ(Open(0x5020, 0x50000), 1u);
  EXPECT_EQ(Board().IfSupportVideoDualChannelOutput(), 1u);
}

// Through the SDK facade on the card's own class: the dual-channel output is offered from FPGA
// 0x50100 on the first generation and on every build of the second; where offered, the enable and
// disable reach C bit 6, else the facade answers 4 and the bit stays as it was.
TEST_F(Px5000ioTest, FacadeDualChannelOutputOnTheCard) {
  struct Case {
    uint32_t type, version, answer;
  } cases[] = {{0x5000, 0x500FF, IOAPI_ERROR_FAILED}, {0x5000, 0x50100, IOAPI_OK}, {0x5030, 0x50000, IOAPI_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type << " " << c.version);
    Install(c.type, c.version);
    CIoAPI api(0x5000, 0);
    ASSERT_EQ(api.Io_OpenCard(0), IOAPI_OK);
    const bool offered = c.answer == IOAPI_OK;
    EXPECT_EQ(api.Io_IfSupportVideoDualChannelOutput(), c.answer);
    EXPECT_EQ(api.Io_EnableVideoDualChannelOutput(), c.answer);
    EXPECT_EQ(Bit(kC, 6), offered ? 1u : 0u);
    Fpga().Poke(kC, Fpga().Peek(kC) | 1u << 6);
    EXPECT_EQ(api.Io_DisableVideoDualChannelOutput(), c.answer);
    EXPECT_EQ(Bit(kC, 6), offered ? 0u : 1u);
    api.Io_CloseCard();
  }
}

TEST_F(Px5000ioTest, CardInfoRecordReadsTheNineWords) {
  ASSERT_EQ(Open(), 1u);
  for (uint32_t i = 0; i < 9; i++) Fpga().Poke(0x380 + 4 * i, 0xA0 + i);
  CardInfoRecord* record = nullptr;
  ASSERT_EQ(card_->m_pCommands->GetCardInfoRecord(&record), 1u);
  ASSERT_NE(record, nullptr);
  for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(record->words[i], 0xA0 + i);
  delete record;
  // No memory for the record: 0, and the caller's pointer is left as it was.
  CardInfoRecord sentinel;
  record = &sentinel;
  kernelsim::fail_allocations(kSdkPoolTag, 1);
  EXPECT_EQ(card_->m_pCommands->GetCardInfoRecord(&record), 0u);
  EXPECT_EQ(record, &sentinel);
  uint32_t constant = 0;
  EXPECT_EQ(card_->m_pCommands->GetModelConstant(&constant), 1u);
  EXPECT_EQ(constant, 16u);
}

// The line shift is checked by the engine before the settings store sees it.
TEST_F(Px5000ioTest, LineShiftAboveTheByteIsRefusedAndNothingStored) {
  ASSERT_EQ(Open(), 1u);
  uint32_t before = 0;
  ASSERT_EQ(Board().GetCgOption84(&before), 1u);
  EXPECT_EQ(card_->m_pMainFunc->m_uiLineShift, before);
  EXPECT_EQ(card_->m_pCommands->SetCgOption85(256), 0u);
  uint32_t after = 0;
  ASSERT_EQ(Board().GetCgOption84(&after), 1u);
  EXPECT_EQ(after, before);
  EXPECT_EQ(card_->m_pCommands->SetCgOption85(40), 1u);
  EXPECT_EQ(card_->m_pMainFunc->m_uiLineShift, 40u);
  ASSERT_EQ(Board().GetCgOption84(&after), 1u);
  EXPECT_EQ(after, 40u);
  EXPECT_EQ(card_->m_pCommands->RestoreDefault(), 1u);
  EXPECT_EQ(card_->m_pMainFunc->m_uiLineShift, 128u);
}

TEST_F(Px5000ioTest, OddCardNumberMovesTheFirstObjectsToDmaChannelOne) {
  ASSERT_EQ(Open(), 1u);
  EXPECT_EQ(card_->m_pMainFunc->m_apVideoPlayback[0]->m_uiDmaChannel, 0u);
  EXPECT_EQ(card_->m_pMainFunc->m_auiChannelCount[CPlxMainFunc::kVideoPlayback], 2u);
}

// The first generation's audio device on register 0x6C's port is initialised (its level at the top)
// and set to its bottom level when the card closes; the second generation has no such device.
TEST_F(Px5000ioTest, FirstGenerationMutesTheShadowAudioDeviceOnClose) {
  for (uint32_t type : {0x5000u, 0x5020u}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(Open(type, 0x50000), 1u);
    const bool first = type == 0x5000;
    const auto opening = Fpga().ShadowPortBytes();
    ASSERT_EQ(opening.size(), first ? 9u : 0u);
    if (first) EXPECT_EQ(opening.back().value & 0x3F, 0);
    Fpga().ClearShadowPort();
    card_->CloseCard(1);
    const auto closing = Fpga().ShadowPortBytes();
    ASSERT_EQ(closing.size(), first ? 2u : 0u);
    if (first) {
      EXPECT_TRUE(closing[0].command);
      EXPECT_EQ(closing[1].value & 0x3F, 63);
    }
    card_.reset();
  }
}

// Restoring the defaults sets option 85, the line and field phases to 128, 128 and 132; the second
// generation also sets decoder 0's second saturation control to 128, the first leaves it.
TEST_F(Px5000ioTest, RestoreDefaultResetsThePhasesAndOnTheSecondGenerationBothSaturations) {
  struct Case {
    uint32_t type;
    uint32_t saturation1;
  } cases[] = {{0x5000, 77}, {0x5020, 128}, {0x5030, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(Open(c.type, 0x50000), 1u);
    ASSERT_EQ(Board().SetVideoInputSaturationEx(0, 1, 77, 0, 0), 1u);
    ASSERT_EQ(Board().SetLinePhase(10), 1u);
    ASSERT_EQ(Board().SetFieldPhase(20), 1u);
    ASSERT_EQ(Board().SetCgOption85(40), 1u);
    EXPECT_EQ(Board().RestoreDefault(), 1u);
    uint32_t value = 0;
    ASSERT_EQ(Board().GetVideoInputSaturationEx(0, 1, &value, 0), 1u);
    EXPECT_EQ(value, c.saturation1);
    ASSERT_EQ(Board().GetVideoInputSaturationEx(0, 0, &value, 0), 1u);
    EXPECT_EQ(value, 128u);
    ASSERT_EQ(Board().GetLinePhase(&value), 1u);
    EXPECT_EQ(value, 128u);
    ASSERT_EQ(Board().GetFieldPhase(&value), 1u);
    EXPECT_EQ(value, 132u);
    ASSERT_EQ(Board().GetCgOption84(&value), 1u);
    EXPECT_EQ(value, 128u);
  }
}

// The PCI fix-up sets bits 12-14 of the 0x10B5/0x8111 bridge function's dword 0x68 to those of
// 0x5000, writing only when they differ; inside the driver the PCI library fails and so does it.
TEST_F(Px5000ioTest, CorrectPciSetsTheBridgeFunctionsBitsAt0x68) {
  ASSERT_EQ(Open(), 1u);
  EXPECT_EQ(Board().CorrectPci(), 0u);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Device\\Pci8111");
  PDEVICE_OBJECT pdo = nullptr;
  ASSERT_EQ(IoCreateDevice(nullptr, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo), STATUS_SUCCESS);
  hwsim::PciFunction function;
  function.set_ids(0x10B5, 0x8111, 0x10B5, 0x8111, 1);
  hwsim::attach_pci_function(pdo, &function);
  shimsim::use_pci_ports(true);
  struct Case {
    uint32_t before, after, writes;
  } cases[] = {{0x0000F123, 0x0000D123, 1}, {0x00000000, 0x00005000, 1}, {0xFFFFDFFF, 0xFFFFDFFF, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    std::memcpy(function.config + 0x68, &c.before, 4);
    function.port_writes = 0;
    EXPECT_EQ(Board().CorrectPci(), 1u);
    EXPECT_EQ(function.read32(0x68), c.after);
    EXPECT_EQ(function.port_writes, c.writes);
  }
  // Another vendor's 0x8111 is left alone.
  function.set_ids(0x5456, 0x8111, 0x5456, 0x8111, 1);
  const uint32_t before = 0x00007000;
  std::memcpy(function.config + 0x68, &before, 4);
  EXPECT_EQ(Board().CorrectPci(), 1u);
  EXPECT_EQ(function.read32(0x68), before);
  shimsim::use_pci_ports(false);
  IoDeleteDevice(pdo);
}

}  // namespace
