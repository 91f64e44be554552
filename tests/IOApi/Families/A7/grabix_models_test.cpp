// GrabixAIO, GrabixHDMIVGA, GrabixHDMIAnalog and GrabixMini card objects on their simulated cards:
// the chip sets after the open, EDID loads, the chip register pass-through's limits, the AIO's
// automatic analog toggle, VGA and component detection, and the TLV320's audio routing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <string>
#include <vector>

#include "CardSim/Chips/Adv7180.h"
#include "CardSim/Chips/Adv7604.h"
#include "CardSim/Chips/Adv7611.h"
#include "CardSim/Chips/Adv7842.h"
#include "CardSim/Chips/AudioCodec34.h"
#include "CardSim/Chips/Tlv320.h"
#include "IOApi/Chips/CAdv7180.h"
#include "IOApi/Chips/CAdv7842.h"
#include "IOApi/Chips/CAudioCodec34.h"
#include "IOApi/Chips/CGv7601.h"
#include "IOApi/Families/A7/Models/GrabixAIO/CGrabixAIOCard.h"
#include "IOApi/Families/A7/Models/GrabixHDMIAnalog/CGrabixHDMIAnalogCard.h"
#include "IOApi/Families/A7/Models/GrabixHDMIVGA/CGrabixHDMIVGACard.h"
#include "IOApi/Families/A7/Models/GrabixMini/CGrabixMiniCard.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

constexpr uint32_t kOldAio = 0x702FF;        // revision 0, own input paths
constexpr uint32_t kRevision17 = 0x11070449;  // older chip set on the current layout

class GrabixModelsTest : public a7test::A7FpgaTest {
 protected:
  void TearDown() override {
    Drop();
    a7test::A7FpgaTest::TearDown();
  }
  template <class Card>
  Card* Build(const char* row, uint32_t version = 0, const cardsim::CardOverrides& o = {}) {
    Open(row, version, o);
    auto* c = new Card(0);
    obj_ = c;
    if (c->m_pA7BoardSupport) c->m_pA7BoardSupport->SetHardwareContext(&ext_ptr_, nullptr);
    return c;
  }
  template <class Card>
  Card* Opened(const char* row, uint32_t version = 0, const cardsim::CardOverrides& o = {}) {
    Card* c = Build<Card>(row, version, o);
    EXPECT_EQ(c->OpenCard(0), 1u);
    return c;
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
  // The EDID a source reads from the row's receiver (all zero when it reads none).
  std::array<uint8_t, 256> Edid(const std::string& row) {
    std::array<uint8_t, 256> edid{};
    if (row == "grabixaio") card_->Chip<cardsim::Adv7842>()->SourceReadsEdid(&edid);
    if (row == "grabixvga" || row == "grabixanalog") card_->Chip<cardsim::Adv7604>()->SourceReadsEdid(&edid);
    if (row == "grabixmini") card_->Chip<cardsim::Adv7611>()->SourceReadsEdid(&edid);
    return edid;
  }
  // The monitor name in the receiver's EDID ("TVL-xxxx"), or "".
  std::string EdidName(const std::string& row) {
    const std::array<uint8_t, 256> edid = Edid(row);
    const std::string text(edid.begin(), edid.begin() + 128);
    const size_t at = text.find("TVL-");
    return at == std::string::npos ? "" : text.substr(at, 8);
  }
  iosdk::CA7CardObject* obj_ = nullptr;
};

TEST_F(GrabixModelsTest, EachRowOpensWithItsLayoutAndLoadsTheReceiversEdid) {
  struct Case {
    const char* row;
    uint32_t stride;
    const char* name;
  };
  for (const Case c : {Case{"grabixaio", 7776000, "TVL-7000"}, Case{"grabixvga", 5184000, "TVL-7090"},
                       Case{"grabixanalog", 5184000, "TVL-70A0"}, Case{"grabixmini", 7776000, "TVL-7060"}}) {
    SCOPED_TRACE(c.row);
    iosdk::CA7CardObject* card = nullptr;
    const std::string row = c.row;
    if (row == "grabixaio") card = Opened<iosdk::CGrabixAIOCard>(c.row);
    if (row == "grabixvga") card = Opened<iosdk::CGrabixHDMIVGACard>(c.row);
    if (row == "grabixanalog") card = Opened<iosdk::CGrabixHDMIAnalogCard>(c.row);
    if (row == "grabixmini") card = Opened<iosdk::CGrabixMiniCard>(c.row);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->m_uiOpen, 1u);
    const iosdk::ChannelCardMemoryLayout& l = card->m_pCardDevice->m_ChannelLayout[0];
    EXPECT_EQ(l.words[0], 0u);
    EXPECT_EQ(l.words[1], c.stride);
    EXPECT_EQ(l.words[2], 8 * c.stride);
    EXPECT_EQ(l.words[3], 30720u);
    EXPECT_EQ(EdidName(row), c.name);
    if (row == "grabixmini") {
      // The Mini leaves its receiver's outputs tristated and its free run set after the open.
      EXPECT_EQ(card_->Chip<cardsim::Adv7611>()->Peek(cardsim::Adv7611::kIo, 0x15), 0x80);
      EXPECT_EQ(card_->Chip<cardsim::Adv7611>()->Peek(cardsim::Adv7611::kCp, 0xBF), 0x10);
    }
    Next();
  }
}

// A board whose settings EEPROM holds an EDID block of its own loads that block into its receiver
// in place of the built-in image; the board's identity and name are patched in as before.
TEST_F(GrabixModelsTest, EachRowLoadsTheEdidBlockItsEepromStores) {
  cardsim::CardOverrides variant;
  variant.eeprom_variant = true;
  const std::vector<uint8_t> stored = cardsim::VariantEdid();
  struct Case {
    const char* row;
    const char* name;
  };
  for (const Case c : {Case{"grabixaio", "TVL-7000"}, Case{"grabixvga", "TVL-7090"}, Case{"grabixanalog", "TVL-70A0"},
                       Case{"grabixmini", "TVL-7060"}}) {
    SCOPED_TRACE(c.row);
    const std::string row = c.row;
    iosdk::CA7CardObject* card = nullptr;
    if (row == "grabixaio") card = Opened<iosdk::CGrabixAIOCard>(c.row, 0, variant);
    if (row == "grabixvga") card = Opened<iosdk::CGrabixHDMIVGACard>(c.row, 0, variant);
    if (row == "grabixanalog") card = Opened<iosdk::CGrabixHDMIAnalogCard>(c.row, 0, variant);
    if (row == "grabixmini") card = Opened<iosdk::CGrabixMiniCard>(c.row, 0, variant);
    ASSERT_NE(card, nullptr);
    const std::array<uint8_t, 256> edid = Edid(row);
    // Header, version, and the bytes around the patched name: the stored block's, not the image's.
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 8, edid.begin()));
    EXPECT_TRUE(std::equal(stored.begin() + 18, stored.begin() + 95, edid.begin() + 18));
    EXPECT_TRUE(std::equal(stored.begin() + 108, stored.begin() + 127, edid.begin() + 108));
    EXPECT_EQ(EdidName(row), c.name);
    Next();
  }
}

// From revision 18 the open converts the AIO's chip set once: the codec joins, the ADV7180 goes,
// the FPGA's SDI receiver takes decoder slot 2.
TEST_F(GrabixModelsTest, AioRevision18ConvertsItsChipSetOnce) {
  auto* card = Opened<iosdk::CGrabixAIOCard>("grabixaio");
  iosdk::CGrabixAIOBoardSupport* bs = card->Board();
  EXPECT_EQ(bs->m_pAdv7180, nullptr);
  EXPECT_EQ(bs->m_pDecoders[1], nullptr);
  ASSERT_NE(bs->m_pFpgaSdi, nullptr);
  EXPECT_EQ(bs->m_pDecoders[2], bs->m_pFpgaSdi);
  EXPECT_EQ(bs->m_pDecoders[0], bs->m_pAdv7842);
  ASSERT_NE(bs->m_pCodec, nullptr);
  EXPECT_EQ(bs->m_pAudioInputs[1], bs->m_pCodec);
  // The codec was initialised after the open.
  EXPECT_FALSE(card_->Chip<cardsim::AudioCodec34>()->Writes().empty());

  const size_t blocks = kernelsim::live_blocks(kSdkPoolTag);
  auto* codec = bs->m_pCodec;
  auto* sdi = bs->m_pFpgaSdi;
  uint32_t version = 0;
  EXPECT_EQ(bs->GetFpgaVersion(&version), 1u);
  EXPECT_EQ(version, 0x70449u);
  EXPECT_EQ(bs->m_pCodec, codec);
  EXPECT_EQ(bs->m_pFpgaSdi, sdi);
  EXPECT_EQ(kernelsim::live_blocks(kSdkPoolTag), blocks);
}

TEST_F(GrabixModelsTest, AioBelowRevision18KeepsTheAnalogDecoderAndHasNoCodec) {
  for (uint32_t version : {kRevision17, kOldAio}) {
    SCOPED_TRACE(testing::Message() << std::hex << version);
    auto* card = Opened<iosdk::CGrabixAIOCard>("grabixaio", version);
    iosdk::CGrabixAIOBoardSupport* bs = card->Board();
    EXPECT_EQ(bs->m_pDecoders[1], bs->m_pAdv7180);
    EXPECT_NE(bs->m_pAdv7180, nullptr);
    EXPECT_EQ(bs->m_pDecoders[2], bs->m_pGv7601);
    EXPECT_EQ(bs->m_pCodec, nullptr);
    EXPECT_EQ(bs->m_pFpgaSdi, nullptr);
    Next();
  }
}

// A failed version read answers 0 and converts nothing, also on a board already known as
// revision 18.
TEST_F(GrabixModelsTest, AioFailedVersionReadAnswersZeroAndKeepsItsChips) {
  Open("grabixaio");
  iosdk::CGrabixAIOBoardSupport bs(0, device_, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0);
  bs.m_uiFpgaVersionTop = 18;
  uint32_t version = 0;
  EXPECT_EQ(bs.GetFpgaVersion(&version), 0u);
  EXPECT_NE(bs.m_pAdv7180, nullptr);
  EXPECT_EQ(bs.m_pCodec, nullptr);
  EXPECT_EQ(bs.m_pFpgaSdi, nullptr);
}

// Chip requests 0 and 128 reach only decoder 0's own maps (and the sensor for reads): the EEPROM
// and another board's map answer 0 untouched. The old AIO answers the sensor read without the bus.
TEST_F(GrabixModelsTest, ChipRequestsReachOnlyTheBoardsReceiverMaps) {
  struct Case {
    const char* row;
    uint32_t allowed;  // a map of the board's receiver
    uint32_t refused;  // a map only another receiver has
  };
  for (const Case c : {Case{"grabixaio", 0x90, 0x98}, Case{"grabixvga", 0x64, 0x90}, Case{"grabixanalog", 0x6C, 0x94},
                       Case{"grabixmini", 0x98, 0x90}}) {
    SCOPED_TRACE(c.row);
    const std::string row = c.row;
    iosdk::CA7CardObject* card = nullptr;
    if (row == "grabixaio") card = Opened<iosdk::CGrabixAIOCard>(c.row);
    if (row == "grabixvga") card = Opened<iosdk::CGrabixHDMIVGACard>(c.row);
    if (row == "grabixanalog") card = Opened<iosdk::CGrabixHDMIAnalogCard>(c.row);
    if (row == "grabixmini") card = Opened<iosdk::CGrabixMiniCard>(c.row);
    ASSERT_NE(card, nullptr);
    iosdk::CBoardSupport* bs = card->m_pA7BoardSupport;
    const uint8_t eeprom_byte = card_->Eeprom().Peek(16);
    for (uint32_t chip : {0u, 128u})
      for (uint32_t device : {0xA0u, 0xA1u, c.refused}) {
        iosdk::ChipRegisterRequest r = {chip, 16, 0x77, 0xDEAD, device};
        EXPECT_EQ(bs->ChipRegisterAccess(&r, 1), 0u) << chip << " " << device;
        EXPECT_EQ(r.uiResult, 0xDEADu);
      }
    EXPECT_EQ(card_->Eeprom().Peek(16), eeprom_byte);
    iosdk::ChipRegisterRequest read = {128, 0x10, 0, 0xDEAD, c.allowed};
    EXPECT_EQ(bs->ChipRegisterAccess(&read, 1), 1u);
    EXPECT_NE(read.uiResult, 0xDEADu);
    Next();
  }
}

TEST_F(GrabixModelsTest, OldAioAnswersTheSensorReadWithoutTheBus) {
  for (uint32_t version : {kOldAio, 0u}) {
    SCOPED_TRACE(testing::Message() << std::hex << version);
    auto* card = Opened<iosdk::CGrabixAIOCard>("grabixaio", version);
    Model().Sensor().Poke(0x05, 0x21);
    auto engine_accesses = [&] {
      size_t n = 0;
      for (const auto& e : card_->Registers().Log())
        n += (e.offset >= 0x6010 && e.offset <= 0x601C) || (e.offset >= 0x6068 && e.offset <= 0x6074);
      return n;
    };
    const size_t before = engine_accesses();
    iosdk::ChipRegisterRequest r = {128, 0x05, 0, 0, 0x92};
    EXPECT_EQ(card->m_pA7BoardSupport->ChipRegisterAccess(&r, 1), 1u);
    if (version == kOldAio) {
      EXPECT_EQ(r.uiResult, 4864u);
      EXPECT_EQ(engine_accesses(), before);
    } else {
      EXPECT_EQ(r.uiResult, 0x21u);
    }
    Next();
  }
}

// Composite first (two steps), then S-video (two steps), then both restart; a step before two
// composite steps selects nothing.
TEST_F(GrabixModelsTest, AioStepAutoSourceTogglesCompositeThenSvideo) {
  auto* card = Opened<iosdk::CGrabixAIOCard>("grabixaio");
  iosdk::CGrabixAIOBoardSupport* bs = card->Board();
  ASSERT_EQ(bs->SetVideoSource(0, 5), 1u);
  auto source = [&] {
    uint32_t s = 0;
    bs->GetVideoSource(0, &s);
    return s;
  };
  EXPECT_EQ(bs->StepAutoSource(0, 1), 0u);
  EXPECT_EQ(source(), 5u);
  EXPECT_EQ(bs->StepAutoSource(0, 0), 0u);
  EXPECT_EQ(source(), 16u);
  EXPECT_EQ(bs->StepAutoSource(0, 0), 0u);
  EXPECT_EQ(bs->StepAutoSource(0, 1), 0u);
  EXPECT_EQ(source(), 17u);
  EXPECT_EQ(bs->StepAutoSource(0, 1), 0u);
  EXPECT_EQ(bs->m_uiYcSteps, 2u);
  EXPECT_EQ(bs->StepAutoSource(0, 0), 0u);
  EXPECT_EQ(bs->m_uiCvbsSteps, 0u);
  EXPECT_EQ(bs->m_uiYcSteps, 0u);
  EXPECT_EQ(bs->StepAutoSource(0, 2), 4u);
  bs->StepAutoSource(0, 0);
  EXPECT_EQ(bs->ResetAutoSource(0), 0u);
  EXPECT_EQ(bs->m_uiCvbsSteps, 0u);
}

// The ADV7842 serves composite and S-video through one front end: a lock counts only for the input
// it has selected.
TEST_F(GrabixModelsTest, AioCompositeStatusFollowsTheReceiversSelectedInput) {
  auto* card = Opened<iosdk::CGrabixAIOCard>("grabixaio");
  iosdk::CGrabixAIOBoardSupport* bs = card->Board();
  card_->Chip<cardsim::Adv7842>()->SetCompositeSource(&Model().Source(0));
  card_->Chip<cardsim::Adv7842>()->SetSvideoSource(&Model().Source(0));
  Model().SetInput(0, true);
  ASSERT_TRUE(Model().SetMode(0, 1));
  bs->m_pAdv7842->SelectYcInput();
  uint32_t status = 9;
  EXPECT_EQ(bs->GetVideoInputStatus(16, &status), 1u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(bs->GetVideoInputStatus(17, &status), 1u);
  EXPECT_EQ(status, 1u);
  bs->m_pAdv7842->SelectCvbsInput();
  EXPECT_EQ(bs->GetVideoInputStatus(16, &status), 1u);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(bs->GetVideoInputStatus(99, &status), 0u);
}

// A forced 1360 x 768 stays while the user's flag is set: the measured 1366 x 768 is logged as not
// applied.
TEST_F(GrabixModelsTest, AioVgaKeepsTheForcedModeWhileTheUserFlagIsSet) {
  auto* card = Opened<iosdk::CGrabixAIOCard>("grabixaio");
  iosdk::CGrabixAIOBoardSupport* bs = card->Board();
  card_->Chip<cardsim::Adv7842>()->SetGraphicsSource(&Model().Source(0));
  card_->Chip<cardsim::Adv7842>()->SetSource(nullptr);  // nothing on the HDMI input
  Model().SetInput(0, true);
  ASSERT_TRUE(Model().SetMode(0, 106));  // 1366 x 768, measured as one of the modes sharing its lines
  ASSERT_EQ(bs->SetVideoSource(0, 11), 1u);
  EXPECT_EQ(bs->SetAutoSourceFlag(0, 1), 0u);
  ASSERT_EQ(bs->SetCapVideoMode(105, 0, 0), 1u);
  uint32_t mode = 0;
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 105u);
  EXPECT_EQ(bs->m_uiReportedVgaMode, 105u);
  EXPECT_EQ(Logged("m_bVGAUserDefineMode=1  bSetVGAMode=0 mode = 102"), 1u);
  // Without the flag the measurement applies.
  bs->SetAutoSourceFlag(0, 0);
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 102u);
  EXPECT_EQ(Logged("bSetVGAMode=1 mode = 102"), 1u);
}

// Component: a stored 47 is never measured; a mode above 44 loads the auto-detect table once, a
// standard mode after it the standard table again.
TEST_F(GrabixModelsTest, AioComponentTablesFollowTheMeasuredMode) {
  auto* card = Opened<iosdk::CGrabixAIOCard>("grabixaio");
  iosdk::CGrabixAIOBoardSupport* bs = card->Board();
  auto* chip = card_->Chip<cardsim::Adv7842>();
  chip->SetComponentSource(&Model().Source(0));
  chip->SetSource(nullptr);  // nothing on the HDMI input
  Model().SetInput(0, true);
  ASSERT_EQ(bs->SetVideoSource(0, 2), 1u);
  auto count = [&](uint8_t map, uint8_t reg, uint8_t value) {
    return std::count_if(chip->Writes().begin(), chip->Writes().end(),
                         [&](const auto& w) { return w.address == map && w.reg == reg && w.value == value; });
  };
  auto auto_loads = [&] { return count(0x4C, 0x03, 0x45); };   // AFE mux 2 of the auto-detect table
  auto standard_loads = [&] { return count(0x4C, 0x02, 0x01); };  // component on AIN, standard table

  ASSERT_EQ(bs->SetCapVideoMode(47, 0, 0), 1u);
  uint32_t mode = 0;
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 47u);
  EXPECT_EQ(Logged("该制式不自动获取制式"), 1u);

  ASSERT_EQ(bs->SetCapVideoMode(15, 0, 1), 1u);  // store another mode
  ASSERT_TRUE(Model().SetMode(0, 15));             // 720p60
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 15u);
  const auto autos = auto_loads();
  const auto standards = standard_loads();
  // 2048 x 1080p24 measures as 1080p24 (36), within the standard table; 1280 x 1024 (103) is above.
  ASSERT_TRUE(Model().SetMode(0, 45));
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 36u);
  EXPECT_EQ(auto_loads(), autos);
  ASSERT_TRUE(Model().SetMode(0, 103));
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 103u);
  EXPECT_EQ(auto_loads(), autos + 1);
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(auto_loads(), autos + 1);
  ASSERT_TRUE(Model().SetMode(0, 15));
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 15u);
  EXPECT_EQ(standard_loads(), standards + 1);
  EXPECT_EQ(auto_loads(), autos + 1);
}

// The TLV320 carries RCA and RCA2; the HDMIAnalog answers a repeated source at once, the HDMIVGA
// loads the table again. Codes the codec does not carry answer the base's result.
TEST_F(GrabixModelsTest, Tlv320RoutingAndTheBasesResult) {
  for (const char* row : {"grabixanalog", "grabixvga"}) {
    SCOPED_TRACE(row);
    const bool analog = std::string(row) == "grabixanalog";
    iosdk::CA7CardObject* card = analog ? static_cast<iosdk::CA7CardObject*>(Opened<iosdk::CGrabixHDMIAnalogCard>(row))
                                        : Opened<iosdk::CGrabixHDMIVGACard>(row);
    iosdk::CBoardSupport* bs = card->m_pA7BoardSupport;
    auto* tlv = card_->Chip<cardsim::Tlv320>();
    ASSERT_NE(tlv, nullptr);
    const uint32_t before = tlv->Writes();
    ASSERT_EQ(bs->SetAudioSource(0, 33), 1u);
    const uint32_t one = tlv->Writes() - before;
    EXPECT_GT(one, 0u);
    ASSERT_EQ(bs->SetAudioSource(0, 33), 1u);
    EXPECT_EQ(tlv->Writes() - before, analog ? one : 2 * one);
    // The FPGA's audio input 2.
    EXPECT_EQ((Peek(0x4000) >> 12) & 0x3F, 2u);
    // A code outside the base's table: its 0 is passed on.
    EXPECT_EQ(bs->SetAudioSource(0, 0x44), 0u);
    if (analog) EXPECT_EQ(bs->SetAudioSource(5, 33), 0u);
    // The codec's ADCs take the jack each code names: RCA (17) on MIC3, RCA2 (33) on LINE1.
    using In = cardsim::Tlv320::Input;
    EXPECT_EQ(tlv->Routed(), In::kLine1);
    ASSERT_EQ(bs->SetAudioSource(0, 17), 1u);
    EXPECT_EQ(tlv->Routed(), In::kMic3);
    ASSERT_EQ(bs->SetAudioSource(0, 33), 1u);
    EXPECT_EQ(tlv->Routed(), In::kLine1);
    Next();
  }
}

// HDMIAnalog composite: a change between 625 and 525 lines re-programmes the decoder for the
// standard measured (the 525-line table sets 0x04; the 625-line set-up writes nothing); an unchanged
// standard leaves it alone.
TEST_F(GrabixModelsTest, HdmiAnalogReprogrammesTheCompositeDecoderAfterAStandardChange) {
  constexpr uint32_t kComposite = 16, kCompositeInput = 2, kPal = 1, kNtsc = 0;
  iosdk::CA7CardObject* card = Opened<iosdk::CGrabixHDMIAnalogCard>("grabixanalog");
  iosdk::CBoardSupport* bs = card->m_pA7BoardSupport;
  cardsim::Adv7180& decoder = *card_->Chip<cardsim::Adv7180>();
  for (uint32_t n = 0; n < Model().Inputs().size(); n++) Model().SetInput(n, true);
  ASSERT_TRUE(Model().SetMode(kCompositeInput, kPal));
  ASSERT_EQ(bs->SetVideoSource(0, kComposite), 1u);
  kernelsim::advance(2 * 1000 * 10000);
  uint32_t mode = 9;
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, kPal);
  struct Step {
    uint32_t signal;
    uint8_t reg04;  // register 0x04 after the detection, from 0
  } steps[] = {{kNtsc, 0xD7}, {kNtsc, 0x00}, {kPal, 0x00}, {kNtsc, 0xD7}};
  for (const Step& s : steps) {
    SCOPED_TRACE(&s - steps);
    decoder.Poke(0x04, 0x00);
    ASSERT_TRUE(Model().SetMode(kCompositeInput, s.signal));
    ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
    EXPECT_EQ(mode, s.signal);
    EXPECT_EQ(decoder.Peek(0x04), s.reg04);
  }
}

// Detection on the HDMIAnalog and the Mini, each input measured from its own source: the first
// detection pauses 300 ms (ADV7604 HDMI) or 300 + 100 ms (ADV7604 component, ADV7611 HDMI) besides
// its bus traffic, a stable input answers the cached mode without a pause;
// composite comes from the ADV7180's standard, SDI from the FPGA's receiver block.
TEST_F(GrabixModelsTest, HdmiAnalogAndMiniDetectEachInputsOwnSignal) {
  constexpr int64_t kMs = 10000;
  struct Case {
    const char* row;
    uint32_t source;  // the board's source code
    uint32_t input;   // the board input carrying it
    uint32_t signal;  // its mode
    int64_t pause_ms;
  } cases[] = {
      {"grabixanalog", 5, 0, 44, 300},  {"grabixanalog", 2, 1, 15, 400}, {"grabixanalog", 16, 2, 1, 0},
      {"grabixmini", 5, 0, 42, 400},    {"grabixmini", 35, 1, 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " source " + std::to_string(c.source));
    iosdk::CA7CardObject* card = std::string(c.row) == "grabixmini"
                                     ? static_cast<iosdk::CA7CardObject*>(Opened<iosdk::CGrabixMiniCard>(c.row))
                                     : Opened<iosdk::CGrabixHDMIAnalogCard>(c.row);
    iosdk::CBoardSupport* bs = card->m_pA7BoardSupport;
    for (uint32_t n = 0; n < Model().Inputs().size(); n++) Model().SetInput(n, true);
    ASSERT_TRUE(Model().SetMode(c.input, c.signal));
    // Every other input carries another mode: only the selected one may be measured.
    for (uint32_t n = 0; n < Model().Inputs().size(); n++)
      if (n != c.input) ASSERT_TRUE(Model().SetMode(n, n == 0 ? 15 : 0));
    ASSERT_EQ(bs->SetVideoSource(0, c.source), 1u);
    kernelsim::advance(2 * 1000 * kMs);  // past the receivers' settling second
    uint32_t mode = 0;
    int64_t start = kernelsim::now();
    ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
    EXPECT_EQ(mode, c.signal);
    // The bus traffic of a detection takes less than 100 ms.
    const int64_t first = (kernelsim::now() - start) / kMs;
    EXPECT_GE(first, c.pause_ms);
    EXPECT_LT(first, c.pause_ms + 100);
    start = kernelsim::now();
    ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
    EXPECT_EQ(mode, c.signal);
    EXPECT_LT((kernelsim::now() - start) / kMs, 100) << "a stable input answers without a pause";
    if (std::string(c.row) == "grabixmini" && c.source == 5) {
      // The receiver's timing of the source in the channel block.
      iosdk::InputTimingInfo timing = {};
      static_cast<iosdk::CGrabixMiniBoardSupport*>(bs)->m_pAdv7611->GetInputTiming(&timing);
      uint32_t words[9];
      std::memcpy(words, &timing, sizeof words);
      for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(Peek(0x6600 + 4 * i), words[i]) << i;
      EXPECT_NE(words[0] | words[1], 0u);
    }
    Next();
  }
}

}  // namespace

namespace {

// The Mini's 0x5000 bit 8 marks a standard-definition SDI source: set on selecting SDI when the
// last SDI mode measured was 525 or 625 lines, bits 8-11 cleared otherwise.
TEST_F(GrabixModelsTest, MiniSdFlagFollowsTheLastSdiMode) {
  auto* card = Opened<iosdk::CGrabixMiniCard>("grabixmini");
  iosdk::CBoardSupport* bs = card->m_pA7BoardSupport;
  for (uint32_t n = 0; n < Model().Inputs().size(); n++) Model().SetInput(n, true);
  struct Step {
    uint32_t sdi_signal;  // the SDI input's mode, measured while SDI is selected
    bool sd;              // bit 8 on selecting SDI again
  };
  for (const Step s : {Step{1, true}, Step{31, false}, Step{0, true}, Step{14, false}}) {
    SCOPED_TRACE(s.sdi_signal);
    ASSERT_TRUE(Model().SetMode(1, s.sdi_signal));
    ASSERT_EQ(bs->SetVideoSource(0, 35), 1u);
    uint32_t mode = 0;
    ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
    EXPECT_EQ(mode, s.sdi_signal);
    Poke(0x5000, Peek(0x5000) | 0xE00);  // bits 9-11 go with a change to HDMI
    ASSERT_EQ(bs->SetVideoSource(0, 5), 1u);
    EXPECT_EQ(Peek(0x5000) & 0xF00, 0u);
    ASSERT_EQ(bs->SetVideoSource(0, 35), 1u);
    EXPECT_EQ((Peek(0x5000) >> 8) & 1, s.sd ? 1u : 0u);
    ASSERT_EQ(bs->SetVideoSource(0, 5), 1u);
  }
}

}  // namespace

namespace {

// A stored 1360 x 768 on the HDMI VGA's VGA input is never measured: it is reported, and the
// receiver and the capture geometry programmed for it, with no signal or with another one.
TEST_F(GrabixModelsTest, HdmiVgaStoredForcedModeIsReportedWithoutASignal) {
  auto* card = Opened<iosdk::CGrabixHDMIVGACard>("grabixvga");
  iosdk::CBoardSupport* bs = card->m_pA7BoardSupport;
  for (uint32_t n = 0; n < Model().Inputs().size(); n++) Model().SetInput(n, false);
  ASSERT_EQ(bs->SetVideoSource(0, 11), 1u);
  ASSERT_EQ(bs->SetCapVideoMode(105, 0, 0), 1u);
  EXPECT_EQ(Peek(0x5008), 1360u << 16 | 768u);
  Poke(0x5008, 0);
  uint32_t mode = 0;
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 105u);
  // Nor is it measured with a 1280 x 1024 source on the input.
  Model().SetInput(1, true);
  ASSERT_TRUE(Model().SetMode(1, 103));
  kernelsim::advance(2 * 10000000);
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 105u);
  Model().SetInput(1, false);
  // Another stored mode is measured, and without a signal it is not reported as 105.
  ASSERT_EQ(bs->SetCapVideoMode(103, 0, 1), 1u);
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_NE(mode, 105u);
}

}  // namespace

namespace {

// On the HDMI VGA, an HDMI input changing to 1360 x 768 runs the board's own capture-mode step:
// the receiver's VGA path is programmed for it first, and the capture path is set last.
TEST_F(GrabixModelsTest, HdmiVgaHdmiChangeTo1360x768ProgramsTheVgaPathBeforeTheCapturePath) {
  const std::string step = "CGrabixHDMIVGABoardSupport::SetCapVideoMode";
  auto* card = Opened<iosdk::CGrabixHDMIVGACard>("grabixvga");
  iosdk::CBoardSupport* bs = card->m_pA7BoardSupport;
  Model().SetInput(0, true);
  ASSERT_TRUE(Model().SetMode(0, 42));
  ASSERT_EQ(bs->SetVideoSource(0, 5), 1u);
  kernelsim::advance(2 * 10000000);  // past the receiver's settling second
  uint32_t mode = 0;
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  ASSERT_EQ(mode, 42u);
  // Measured again while the receiver reports the input settling.
  ASSERT_TRUE(Model().SetMode(0, 105));
  a7test::LoggedLines().clear();
  card_->Registers().ClearLog();
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 105u);
  EXPECT_EQ(Logged(step), 1u);
  EXPECT_EQ(Logged("mode = 105"), 1u);
  EXPECT_EQ(Peek(0x5008), 1360u << 16 | 768u);
  // The receiver's bus traffic (anything but the settings EEPROM) ends before the capture
  // geometry's last write.
  const std::vector<cardsim::RegisterAccess>& log = card_->Registers().Log();
  size_t last_geometry = 0, last_receiver = 0, receiver_writes = 0;
  for (size_t i = 0; i < log.size(); i++) {
    if (!log[i].write) continue;
    if (log[i].offset == 0x5008) last_geometry = i;
    if (log[i].offset == 0x6018 && (log[i].value & 0xF0) != 0xA0) {
      last_receiver = i;
      receiver_writes++;
    }
  }
  EXPECT_GT(receiver_writes, 0u);
  EXPECT_GT(last_geometry, last_receiver);
}

}  // namespace
