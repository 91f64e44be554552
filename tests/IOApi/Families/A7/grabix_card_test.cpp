// GrabixHDMI and GrabixSDI card objects on simulated cards: construction, open, description,
// failed allocations, input detection and the chip register pass-through.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "Runtime/pool_object.h"
#include "CardSim/Chips/Adv7611.h"
#include "CardSim/Chips/AudioCodec34.h"
#include "CardSim/Chips/Gs2971.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Card/CardFactory.h"
#include "IOApi/Families/A7/Models/GrabixHDMI/CGrabixHDMICard.h"
#include "IOApi/Families/A7/Models/GrabixSDI/CGrabixSDICard.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

// Runs the HDMI and SDI card objects against a simulated card and checks both their answers and
// what reached the simulated chips, EEPROM and registers. Build opens the simulated card,
// constructs the card object and gives its board support the hardware context; after that a test
// calls OpenCard and works through the board support. A test that goes through several cards
// closes and deletes each one before opening the next, and TearDown does this for the last. The
// kernel clock counts in 100 ns units, so one millisecond is 10000.
constexpr int64_t kMs = 10000;

// Owns at most one card object at a time, through obj_. Building a second one without deleting the
// first would lose the first.
class GrabixCardTest : public a7test::A7FpgaTest {
 protected:
  void TearDown() override {
    // A card that went through an open, even a failed one, holds the shared block until its close.
    if (obj_ && obj_->m_pMainFunc && obj_->m_uiState != iosdk::kCardStateClosed) obj_->Close();
    // The card goes before the base fixture is torn down, because its board support was given the
    // fixture's hardware context. After a test that built no card the pointer is null and the
    // delete does nothing.
    delete obj_;
    obj_ = nullptr;
    a7test::A7FpgaTest::TearDown();
  }
  template <class Card>
  Card* Build(const char* row, uint32_t version = 0) {
    // The simulated card has to be open first, since the hardware context handed over below
    // belongs to it.
    Open(row, version);
    auto* c = new Card(0);
    obj_ = c;
    // The board support can be missing when an allocation failed in the constructor. Where it
    // exists, it gets its context here, before a test calls OpenCard.
    if (c->m_pA7BoardSupport) c->m_pA7BoardSupport->SetHardwareContext(&ext_ptr_, nullptr);
    return c;
  }
  // Gives the position in the register log of the first write with this offset and this value, or
  // -1 if there is none. Reads of the same register are passed over.
  long FirstWriteOf(uint32_t offset, uint32_t value) {
    const auto& log = card_->Registers().Log();
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].write && log[i].offset == offset && log[i].value == value) return static_cast<long>(i);
    return -1;
  }
  // Set by Build. Tests that delete the card themselves reset it to null, which keeps TearDown
  // from deleting it twice.
  iosdk::CA7CardObject* obj_ = nullptr;
};

TEST_F(GrabixCardTest, GraphCountsLayoutAndDescriptionCopy) {
  struct Case {
    uint32_t type;
    uint32_t playback;
  };
  // The HDMI model has no playback channel and the SDI model has one; the capture side is the same
  // for both.
  for (const Case c : {Case{0x7080, 0}, Case{0x7070, 1}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.type);
    iosdk::CA7CardObject* card = c.type == 0x7080 ? static_cast<iosdk::CA7CardObject*>(Build<iosdk::CGrabixHDMICard>("grabix"))
                                                  : Build<iosdk::CGrabixSDICard>("grabixsdi");
    ASSERT_TRUE(card->Complete());
    EXPECT_EQ(card->m_pA7MainFunc->m_uiAudioCaptureChannels, 1u);
    EXPECT_EQ(card->m_pA7MainFunc->m_uiVideoCaptureChannels, 1u);
    EXPECT_EQ(card->m_pA7MainFunc->m_uiAudioPlaybackChannels, c.playback);
    EXPECT_EQ(card->m_pA7MainFunc->m_uiVideoPlaybackChannels, c.playback);
    EXPECT_EQ(card->m_pA7MainFunc->m_uiAudioBlockFlag, 0u);
    const iosdk::ChannelCardMemoryLayout& l = card->m_pCardDevice->m_ChannelLayout[0];
    EXPECT_EQ(l.words[0], 0u);
    EXPECT_EQ(l.words[1], 5184000u);
    EXPECT_EQ(l.words[2], 41472000u);
    EXPECT_EQ(l.words[3], 30720u);

    // Words 0, 3 and 4 come from the caller; word 1 becomes the given type in both records.
    iosdk::AioCardDescription out;
    // The fill pattern makes a field that the call fails to write stand out, since it would still
    // hold 0x5A bytes.
    std::memset(&out, 0x5A, sizeof out);
    out.cardType = 0x1111;
    out.reserved = 0x3333;
    out.cardNumber = 0x4444;
    EXPECT_EQ(card->GetCardDescription(0x9999, &out), 1u);
    EXPECT_EQ(out.cardType, 0x1111u);
    EXPECT_EQ(out.reserved, 0x3333u);
    EXPECT_EQ(out.cardNumber, 0x4444u);
    EXPECT_EQ(out.reportedCardType, 0x9999u);
    EXPECT_EQ(card->m_Description.reportedCardType, 0x9999u);
    EXPECT_EQ(out.channelCount, 2u);
    // The channel records are copied byte for byte from the card's own description.
    EXPECT_EQ(std::memcmp(&out.channels, &card->m_Description.channels, sizeof out.channels), 0);

    // The factory's view of a complete card.
    const iosdk::CardClass* cls = iosdk::FindCardClass(c.type);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->GetBoardSupport(card), card->m_pA7BoardSupport);
    EXPECT_EQ(cls->GetCardCommands(card), card->m_pCardCommands);
    EXPECT_EQ(cls->GetAioCardDescription(card), card->m_pDescription);
    // The next pass opens another simulated card, so this one is given up inside the loop and not
    // left to TearDown.
    delete obj_;
    obj_ = nullptr;
    A7FpgaTest::Close();
  }
}

TEST_F(GrabixCardTest, EveryFailedAllocationLeavesACardThatNeitherOpensNorLeaks) {
  Open("grabix");
  const size_t before = kernelsim::live_blocks(kSdkPoolTag);
  const size_t counted = kernelsim::allocations(kSdkPoolTag);
  // A trial run with no failure counts how many pool allocations one construction makes. That
  // number bounds the loop below.
  delete new iosdk::CGrabixHDMICard(0);
  const int total = static_cast<int>(kernelsim::allocations(kSdkPoolTag) - counted);
  ASSERT_GT(total, 10);
  int incomplete = 0;
  const iosdk::CardClass* cls = iosdk::FindCardClass(0x7080);
  for (int skip = 0; skip < total; skip++) {
    // Lets `skip` allocations through and fails the one after: skip 0 hits the first, skip 3 the
    // fourth. Over the loop each allocation of the construction fails once.
    kernelsim::fail_allocations(kSdkPoolTag, 1, skip);
    auto* card = new iosdk::CGrabixHDMICard(0);
    // Disarmed before anything else runs, so that a failure left unused cannot hit a later call.
    kernelsim::fail_allocations(kSdkPoolTag, 0);
    // When the failed block is the object itself, new gives null and there is nothing to check or
    // delete.
    if (card == nullptr) continue;
    // A card may come out complete in spite of the failure, so just the incomplete ones are
    // checked and counted.
    if (!card->Complete()) {
      incomplete++;
      EXPECT_EQ(card->OpenCard(0), 0u) << skip;
      // For an incomplete card the class entry gives null, so a caller never receives part of a
      // card.
      EXPECT_EQ(cls->GetBoardSupport(card), nullptr) << skip;
      EXPECT_EQ(cls->GetCardCommands(card), nullptr) << skip;
      EXPECT_EQ(cls->GetFpga(card), nullptr) << skip;
      EXPECT_EQ(card->m_uiOpen, 0u);
    }
    delete card;
    // Destroying a partly built card has to free whatever it did get, which brings the block count
    // back to its starting value.
    EXPECT_EQ(kernelsim::live_blocks(kSdkPoolTag), before) << skip;
  }
  // Each of the ten components and the description.
  EXPECT_GE(incomplete, 10);
}

TEST_F(GrabixCardTest, OpensOnTheSimulatedCardAndInitialisesItsChips) {
  auto* card = Build<iosdk::CGrabixHDMICard>("grabix");
  // Drops what the codec has logged so far, so the nine writes expected below belong to OpenCard.
  card_->Chip<cardsim::AudioCodec34>()->ClearWrites();
  ASSERT_EQ(card->OpenCard(0), 1u);
  EXPECT_EQ(card->m_uiOpen, 1u);
  const auto& rows = card_->Chip<cardsim::AudioCodec34>()->Writes();
  ASSERT_EQ(rows.size(), 9u);
  // The codec needs a pause after its first write: at least 100 ms pass before the second.
  EXPECT_GE(rows[1].time - rows[0].time, 100 * kMs);
  // The receiver's outputs are tristated after its initialisation.
  EXPECT_EQ(card_->Chip<cardsim::Adv7611>()->Peek(cardsim::Adv7611::kIo, 0x15), 0x80);

  // CloseCard without the base close only releases the lock set and clears the flag.
  EXPECT_EQ(card->CloseCard(0), 1u);
  EXPECT_EQ(card->m_uiOpen, 0u);
  EXPECT_EQ(card->CloseCard(1), 1u);
}

TEST_F(GrabixCardTest, TheFirstOpenLoadsTheReceiversEdidWithTheBoardIdentity) {
  // The identity bytes have to be the same whether the image comes from the EEPROM or is the
  // built-in one.
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored image" : "built-in image");
    auto* card = Build<iosdk::CGrabixHDMICard>("grabix");
    std::array<uint8_t, 256> own{};
    if (stored) {
      // A stored block of the system's manufacturer, told apart by its descriptor bytes.
      for (size_t i = 0; i < own.size(); i++) own[i] = static_cast<uint8_t>(i * 7);
      // Overwrites the pattern value 56 with the manufacturer byte by which a stored block is
      // recognised.
      own[8] = 0x52;
      // The stored image occupies EEPROM bytes 1024 to 1279.
      for (size_t i = 0; i < own.size(); i++) card_->Eeprom().Poke(1024 + static_cast<uint32_t>(i), own[i]);
    }
    ASSERT_EQ(card->OpenCard(0), 1u);
    std::array<uint8_t, 256> edid{};
    // Reads as a connected source would, so the check covers what the receiver presents and not
    // merely what was written to it.
    ASSERT_TRUE(card_->Chip<cardsim::Adv7611>()->SourceReadsEdid(&edid));
    EXPECT_EQ(edid[8], 0x52);
    EXPECT_EQ(edid[9], 0xCC);
    // The product code is stored low byte first, so the bytes are 0x80 and 0x70.
    EXPECT_EQ(edid[10] | (edid[11] << 8), 0x7080);
    EXPECT_EQ(std::string(edid.begin() + 95, edid.begin() + 103), "TVL-7080");
    // A two-digit year counted from 2000 becomes an offset from 1990 by adding 10.
    EXPECT_EQ(edid[17], 24 + 10);  // the board's year, from 1990
    EXPECT_EQ(edid[16], 10);
    uint32_t sum = 0;
    for (int i = 0; i < 128; i++) sum += edid[i];
    // The 128 bytes of an EDID block have to add up to 0 modulo 256. The identity is written into
    // the image, so the checksum byte has to be worked out after that.
    EXPECT_EQ(sum % 256, 0u);
    // Byte 200 lies in the second block, outside the identity fields, and keeps its pattern value:
    // 200 * 7 = 1400, which is 120 modulo 256. This shows that the stored image was used.
    if (stored) EXPECT_EQ(edid[200], own[200]);
    // The source saw the hot-plug line low for 200 ms around the load.
    const auto& edges = card_->Chip<cardsim::Adv7611>()->HotPlugEdges();
    ASSERT_GE(edges.size(), 2u);
    // The last two edges are the fall and the rise of the load, however many came before them.
    EXPECT_FALSE(edges[edges.size() - 2].high);
    EXPECT_TRUE(edges.back().high);
    EXPECT_GE(edges.back().time - edges[edges.size() - 2].time, 200 * kMs);
    // Without this Close the card would be deleted while still open, because the null pointer set
    // below keeps TearDown from closing it.
    card->Close();
    delete obj_;
    obj_ = nullptr;
    A7FpgaTest::Close();
  }
}

// Without its 256-byte block the EDID load is skipped: the receiver's RAM and hot-plug line stay.
TEST_F(GrabixCardTest, TheEdidLoadIsSkippedWithoutItsBlock) {
  auto* card = Build<iosdk::CGrabixHDMICard>("grabix");
  ASSERT_EQ(card->OpenCard(0), 1u);
  std::array<uint8_t, 256> before{}, after{};
  ASSERT_TRUE(card_->Chip<cardsim::Adv7611>()->SourceReadsEdid(&before));
  // The edge count, together with the EDID content, shows whether a load took place.
  const size_t edges = card_->Chip<cardsim::Adv7611>()->HotPlugEdges().size();
  const size_t blocks = kernelsim::live_blocks(kSdkPoolTag);
  // Fails just the next pool allocation, which is the block for the EDID.
  kernelsim::fail_allocations(kSdkPoolTag, 1, 0);
  // This call runs the EDID load again. It answers 1 even when the load is skipped, so its result
  // does not tell whether the EDID was written.
  EXPECT_EQ(card->m_pA7BoardSupport->GetBoardSerialNumber(), 1u);
  kernelsim::fail_allocations(kSdkPoolTag, 0);
  ASSERT_TRUE(card_->Chip<cardsim::Adv7611>()->SourceReadsEdid(&after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(card_->Chip<cardsim::Adv7611>()->HotPlugEdges().size(), edges);
  EXPECT_EQ(kernelsim::live_blocks(kSdkPoolTag), blocks);
  // With the block the load runs again.
  EXPECT_EQ(card->m_pA7BoardSupport->GetBoardSerialNumber(), 1u);
  EXPECT_GT(card_->Chip<cardsim::Adv7611>()->HotPlugEdges().size(), edges);
}

// A board leaves the factory with what restoring the defaults stores: its picture controls read
// 128 and its colour format 0, and the restore changes no byte of its EEPROM. A blank EEPROM reads
// 255 until a restore.
TEST_F(GrabixCardTest, TheFactoryImageHoldsWhatRestoringTheDefaultsStores) {
  for (const char* row : {"grabix", "grabixsdi"}) {
    for (bool blank : {false, true}) {
      SCOPED_TRACE(testing::Message() << row << (blank ? " blank" : " factory"));
      iosdk::CA7CardObject* card =
          std::string(row) == "grabix" ? static_cast<iosdk::CA7CardObject*>(Build<iosdk::CGrabixHDMICard>(row))
                                       : Build<iosdk::CGrabixSDICard>(row);
      std::string error;
      // The EEPROM is blanked before OpenCard, so the open already works with the blank content.
      if (blank) ASSERT_TRUE(card_->SetFault("blank-eeprom", "", &error)) << error;
      ASSERT_EQ(card->OpenCard(0), 1u);
      iosdk::CBoardSupport* board = card->m_pA7BoardSupport;
      const uint32_t picture = blank ? 255 : 128;
      uint32_t value = 0;
      // The comma runs the call first and then yields the value it stored; the call's own answer
      // is discarded.
      EXPECT_EQ((board->GetVideoInputBrightness(0, &value, 0), value), picture);
      EXPECT_EQ((board->GetVideoInputContrast(0, &value, 0), value), picture);
      EXPECT_EQ((board->GetVideoInputHue(0, &value, 0), value), picture);
      EXPECT_EQ((board->GetVideoInputSaturationEx(0, 0, &value, 0), value), picture);
      iosdk::ColorGamutRecord gamut{};
      ASSERT_EQ(board->GetColorGamut(&gamut), 1u);
      // The SDI board's receiver answers no colour format: it reads 0 either way.
      EXPECT_EQ(gamut.uiValue, blank && std::string(row) == "grabix" ? 255u : 0u);

      // The copy is taken after the open, so bytes that the open itself may write do not count as
      // changes by the restore.
      std::vector<uint8_t> before(cardsim::Eeprom24c16::kSize);
      for (uint32_t i = 0; i < before.size(); i++) before[i] = card_->Eeprom().Peek(i);
      // Both restores run before the comparison, so the bytes stored by either are covered.
      ASSERT_EQ(board->ResetChannelSettings(), 1u);
      ASSERT_EQ(board->RestoreDefault(), 1u);
      uint32_t changed = 0;
      for (uint32_t i = 0; i < before.size(); i++)
        if (card_->Eeprom().Peek(i) != before[i]) {
          changed++;
          // On a factory image each changed byte is reported with its old and new value and fails
          // the test. On a blank one changes are expected and merely counted.
          if (!blank) ADD_FAILURE() << "byte " << i << ": " << int(before[i]) << " -> " << int(card_->Eeprom().Peek(i));
        }
      if (blank) EXPECT_GT(changed, 0u);
      // After the restore a blank board reads the same as a factory one.
      EXPECT_EQ((board->GetVideoInputBrightness(0, &value, 0), value), 128u);
      card->Close();
      delete obj_;
      obj_ = nullptr;
      A7FpgaTest::Close();
    }
  }
}

TEST_F(GrabixCardTest, AnFpgaAtTheVersionLimitIsRefused) {
  // The limit itself is already refused: 0x70500 does not open, and the open flag stays 0.
  auto* card = Build<iosdk::CGrabixSDICard>("grabixsdi", 0x70500);
  EXPECT_EQ(card->OpenCard(0), 0u);
  EXPECT_EQ(card->m_uiOpen, 0u);
}

TEST_F(GrabixCardTest, HdmiDetectionMeasuresOnceAndCachesWhileTheReceiverIsNotStable) {
  auto* card = Build<iosdk::CGrabixHDMICard>("grabix");
  ASSERT_EQ(card->OpenCard(0), 1u);
  iosdk::CGrabixHDMIBoardSupport* bs = card->Board();
  Model().SetInput(0, true);
  ASSERT_TRUE(Model().SetMode(0, 14));  // 720p50
  bs->SetVideoSource(0, 5);

  uint32_t mode = 0, answered = 0;
  const int64_t t0 = kernelsim::now();
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0, &answered), 1u);
  EXPECT_EQ(answered, 1u);
  EXPECT_EQ(mode, 14u);
  // A real measurement takes at least 300 ms of simulated time. The same limit is used below to
  // tell a cached answer from a measured one.
  EXPECT_GE(kernelsim::now() - t0, 300 * kMs);
  EXPECT_EQ(bs->m_auiInputWidth[0], 1280u);
  EXPECT_EQ(bs->m_auiInputHeight[0], 720u);

  // Not stable: the cached mode answers at once.
  Model().Decoders().SetStableReadFault(0, 1);
  const int64_t t1 = kernelsim::now();
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 14u);
  EXPECT_LT(kernelsim::now() - t1, 300 * kMs);

  // Only channel 0 has an input.
  EXPECT_EQ(bs->GetCapVideoMode(&mode, 1, &answered), 0u);
  // The flag was 1 from the earlier query, so the 0 has to be written by the refused call.
  EXPECT_EQ(answered, 0u);
}

// The factory defaults of the Grabix HDMI select its HDMI input and the HDMI-embedded audio, stored
// and on the FPGA's audio input-select field (audio code 3: input 4).
TEST_F(GrabixCardTest, HdmiRestoreDefaultSelectsTheHdmiSources) {
  auto* card = Build<iosdk::CGrabixHDMICard>("grabix");
  ASSERT_EQ(card->OpenCard(0), 1u);
  iosdk::CGrabixHDMIBoardSupport* bs = card->Board();
  // Moves the audio away from its default first, so that the restore has something to change, from
  // 0 to 3.
  ASSERT_EQ(bs->SetAudioSource(0, 0), 1u);
  ASSERT_EQ(bs->RestoreDefault(), 1u);
  uint32_t video = 0, audio = 0;
  bs->GetVideoSource(0, &video);
  bs->GetAudioSource(0, &audio);
  EXPECT_EQ(video, 5u);
  EXPECT_EQ(audio, 3u);
}

TEST_F(GrabixCardTest, SdiDetectionSetsTheSdFlagAndClearsItForHd) {
  auto* card = Build<iosdk::CGrabixSDICard>("grabixsdi");
  ASSERT_EQ(card->OpenCard(0), 1u);
  iosdk::CGrabixSDIBoardSupport* bs = card->Board();
  Model().SetInput(0, true);
  ASSERT_TRUE(Model().SetMode(0, 1));  // PAL
  bs->SetAutoSourceState(0);
  bs->SetVideoSource(0, 35);
  uint32_t mode = 99;
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 1u);
  // Bits 8 to 11 of the channel 0 capture control register hold the flag: 1 for PAL and 0 for the
  // HD mode below.
  EXPECT_EQ(Peek(0x5000) & 0xF00u, 0x100u);
  ASSERT_TRUE(Model().SetMode(0, 44));  // 1080p60
  // The card stays open between the two modes, so a flag left over from PAL would show up here.
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 44u);
  EXPECT_EQ(Peek(0x5000) & 0xF00u, 0u);
  // The HD set-up reached the receiver over the chip SPI engine.
  bool seen = false;
  // Searches the whole write log, because other writes may come before or after this one.
  for (const auto& w : card_->Chip<cardsim::Gs2971>()->Writes()) seen |= w.reg == 0x200 && w.value == 0xF4;
  EXPECT_TRUE(seen);
  // The same transfer seen from the FPGA side: the upper half of the word is the chip register
  // 0x200 and the lower half the value 0xF4.
  EXPECT_GT(FirstWriteOf(0x6058, 0x020000F4u), -1);
}

TEST_F(GrabixCardTest, ChipRequestsReachOnlyTheReceiverMapsAndTheSensor) {
  auto* card = Build<iosdk::CGrabixHDMICard>("grabix");
  ASSERT_EQ(card->OpenCard(0), 1u);
  iosdk::CBoardSupport* bs = card->m_pA7BoardSupport;
  // Remembered so that the refused writes to register 16 can be shown to have left the EEPROM byte
  // alone.
  const uint8_t eeprom_byte = card_->Eeprom().Peek(16);
  for (uint32_t chip : {0u, 128u}) {
    for (uint32_t device : {0xA0u, 0xA1u, 0xA8u, 0x34u}) {
      // The fields are chip, register, value, result and device address. 0xDEAD marks a result
      // that nobody has written.
      iosdk::ChipRegisterRequest r = {chip, 16, 0x77, 0xDEAD, device};
      EXPECT_EQ(bs->ChipRegisterAccess(&r, 1), 0u) << chip << " " << device;
      // A refused request leaves the result field as the caller set it.
      EXPECT_EQ(r.uiResult, 0xDEADu);
    }
  }
  EXPECT_EQ(card_->Eeprom().Peek(16), eeprom_byte);
  // The sensor is read-only through this path.
  iosdk::ChipRegisterRequest sensor_write = {0, 1, 0x55, 0xDEAD, 0x92};
  EXPECT_EQ(bs->ChipRegisterAccess(&sensor_write, 1), 0u);
  // The receiver's own map: write and read back.
  card_->Chip<cardsim::Adv7611>()->Poke(cardsim::Adv7611::kCp, 0x3C, 0x00);
  iosdk::ChipRegisterRequest cp = {0, 0x3C, 0x5A, 0, iosdk::CAdv7611::kCpMap};
  EXPECT_EQ(bs->ChipRegisterAccess(&cp, 1), 1u);
  // A write that is let through also fills in the result with the register's new content.
  EXPECT_EQ(cp.uiResult, 0x5Au);
  EXPECT_EQ(card_->Chip<cardsim::Adv7611>()->Peek(cardsim::Adv7611::kCp, 0x3C), 0x5A);
}

TEST_F(GrabixCardTest, FpgaVersionWithoutAReadAnswersZero) {
  Open("grabix");
  // Built directly, without a card object or an open, so no version has been read yet. The query
  // has to answer 0 in this state.
  iosdk::CGrabixHDMIBoardSupport bs(0, device_, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0);
  uint32_t version = 0;
  EXPECT_EQ(bs.GetFpgaVersion(&version), 0u);
}

}  // namespace
