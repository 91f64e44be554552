/*
 * Pins the byte layout of two card description structures, the content of the two mode lists, and
 * how CIoCardBase fills and hands out channel records. The layout tests write through named fields
 * and read back at fixed byte offsets, so moving or resizing a checked field fails here. The fill
 * tests pass a zeroed description to the card's fill methods and compare it with the card's own
 * m_Description and m_ChannelTable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IOApi/Card/CIoCardBase.h"
#include "IOApi/Core/CardDescription.h"
#include "tests/support/kernel_fixture.h"

using namespace iosdk;

namespace {

// Copies the four bytes instead of casting the pointer, so the read doesn't depend on alignment.
// The offset plus four must stay inside the object.
template <typename T>
uint32_t WordAt(const T& object, size_t offset) {
  uint32_t w;
  std::memcpy(&w, reinterpret_cast<const uint8_t*>(&object) + offset, 4);
  return w;
}
template <typename T>
uint8_t ByteAt(const T& object, size_t offset) {
  return reinterpret_cast<const uint8_t*>(&object)[offset];
}

// The offsets follow from a 20-byte header, six source lists of 20 bytes (a 4-byte count and 16
// ids) and 40 channel records of 96 bytes. Header and lists end at 20 + 6 * 20 = 140, where the
// record table starts.
TEST(CardDescriptionLayout, AioDescriptionFieldsLandAtTheirOffsets) {
  static AioCardDescription d;
  std::memset(&d, 0, sizeof(d));
  d.cardType = 0x7010;
  d.reportedCardType = 0x7011;
  d.channelCount = 10;
  d.cardNumber = 3;
  d.syncSources.count = 2;
  d.syncSources.ids[15] = 0x5A;
  d.videoSources.count = 7;
  d.audioSources.ids[0] = 0x21;
  d.extraSources[0].count = 0;
  d.extraSources[1].count = -1;
  d.extraSources[2].count = -1;
  d.channels[39].modes[73] = 0xEE;
  d.channels[1].channelId = 1;
  d.channels[1].channelNumber = 4;
  d.channels[1].kind = kChannelKindAudio;
  d.channels[1].attributeA = 5;
  d.channels[1].attributeB = -1;
  d.channels[1].direction = kChannelPlayback;
  d.channels[1].modeCount = 255;
  d.channels[1].modes[0] = 45;

  EXPECT_EQ(WordAt(d, 0), 0x7010u);
  EXPECT_EQ(WordAt(d, 4), 0x7011u);
  EXPECT_EQ(WordAt(d, 8), 10u);
  EXPECT_EQ(WordAt(d, 16), 3u);
  EXPECT_EQ(WordAt(d, 20), 2u);
  EXPECT_EQ(ByteAt(d, 39), 0x5A);
  EXPECT_EQ(WordAt(d, 40), 7u);
  EXPECT_EQ(ByteAt(d, 64), 0x21);
  EXPECT_EQ(WordAt(d, 80), 0u);
  EXPECT_EQ(WordAt(d, 100), 0xFFFFFFFFu);
  EXPECT_EQ(WordAt(d, 120), 0xFFFFFFFFu);
  // Last mode byte of the last record: 140 + 39 * 96 + 22 + 73 = 3979, so this one check ties the
  // table start, the record size and the mode capacity together.
  EXPECT_EQ(ByteAt(d, 3979), 0xEE);
  const size_t r = 140 + 96;
  EXPECT_EQ(ByteAt(d, r + 0), 1);
  EXPECT_EQ(ByteAt(d, r + 1), 4);
  EXPECT_EQ(WordAt(d, r + 4), 1u);
  EXPECT_EQ(WordAt(d, r + 8), 5u);
  EXPECT_EQ(WordAt(d, r + 12), 0xFFFFFFFFu);
  EXPECT_EQ(WordAt(d, r + 16), 1u);
  EXPECT_EQ(ByteAt(d, r + 21), 255);
  EXPECT_EQ(ByteAt(d, r + 22), 45);
}

// Here the records come before the source lists, the reverse of the long form. Eight records of 72
// bytes follow the 20-byte header and end at 20 + 8 * 72 = 596, where the lists of 12 bytes (a
// count and 8 ids) begin.
TEST(CardDescriptionLayout, ShortDescriptionFieldsLandAtTheirOffsets) {
  CardDescription d;
  std::memset(&d, 0, sizeof(d));
  d.cardType = 0x6200;
  d.reportedCardType = 0x6201;
  d.channelCount = 4;
  d.cardNumber = 1;
  d.channels[7].modeCount = 50;
  d.channels[7].modes[49] = 0x77;
  d.syncSources.count = 1;
  d.syncSources.ids[7] = 0x11;
  d.videoSources.count = 2;
  d.audioSources.count = 3;
  for (auto& l : d.extraSources) l.count = -1;
  d.extraSources[2].ids[7] = 0x99;

  EXPECT_EQ(WordAt(d, 0), 0x6200u);
  EXPECT_EQ(WordAt(d, 4), 0x6201u);
  EXPECT_EQ(WordAt(d, 8), 4u);
  EXPECT_EQ(WordAt(d, 16), 1u);
  EXPECT_EQ(ByteAt(d, 20 + 7 * 72 + 21), 50);
  EXPECT_EQ(ByteAt(d, 20 + 7 * 72 + 71), 0x77);
  EXPECT_EQ(WordAt(d, 596), 1u);
  EXPECT_EQ(ByteAt(d, 607), 0x11);
  EXPECT_EQ(WordAt(d, 608), 2u);
  EXPECT_EQ(WordAt(d, 620), 3u);
  EXPECT_EQ(WordAt(d, 632), 0xFFFFFFFFu);
  EXPECT_EQ(WordAt(d, 644), 0xFFFFFFFFu);
  EXPECT_EQ(WordAt(d, 656), 0xFFFFFFFFu);
  EXPECT_EQ(ByteAt(d, 667), 0x99);
}

// The lists are compared whole, so a changed order fails as well as a missing or added mode. The
// 23 playback entries are entries 2 to 24 of the 48-entry capture list, counted from 0.
TEST(CardDescriptionLayout, ModeLists) {
  const std::vector<uint8_t> capture(kCaptureModeList, kCaptureModeList + kCaptureModeCount);
  const std::vector<uint8_t> expectedCapture = {
      45,  46,  44,  43,  42,  34,  35,  30,  36,  37,  32,  33,  31,  15,  16,  14,
      12,  13,  11,  10,  9,   2,   3,   1,   0,   115, 111, 112, 107, 116, 114, 110,
      108, 106, 105, 103, 104, 109, 102, 101, 100, 89,  117, 118, 119, 88,  47,  120};
  EXPECT_EQ(capture, expectedCapture);
  const std::vector<uint8_t> playback(kPlaybackModeList, kPlaybackModeList + kPlaybackModeCount);
  const std::vector<uint8_t> expectedPlayback = {44, 43, 42, 34, 35, 30, 36, 37, 32, 33, 31, 15,
                                                 16, 14, 12, 13, 11, 10, 9,  2,  3,  1,  0};
  EXPECT_EQ(playback, expectedPlayback);
}

// ---- fill operations -----------------------------------------------------------------------

class IoCardBaseTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    card = new CIoCardBase(2);
    ASSERT_NE(card, nullptr);
    std::memset(&desc, 0, sizeof(desc));
  }
  void TearDown() override {
    delete card;
    KernelTest::TearDown();
  }

  static bool AllZero(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
      if (b[i]) return false;
    return true;
  }
  // Audio records carry 255 in modeCount, more than the 74 mode bytes can hold, so it is no list
  // length there and the modes go unchecked. Video capture must carry the capture list; video
  // playback and output records carry the playback list.
  static void ExpectRecord(const ChannelRecord& r, uint32_t id, uint32_t number, int32_t kind,
                           uint32_t direction) {
    SCOPED_TRACE("record " + std::to_string(id));
    EXPECT_EQ(r.channelId, id);
    EXPECT_EQ(r.channelNumber, number);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.kind, kind);
    EXPECT_EQ(r.direction, direction);
    EXPECT_EQ(r.reserved2, 0);
    switch (kind) {
      case kChannelKindAudio:
        EXPECT_EQ(r.attributeA, 5);
        EXPECT_EQ(r.attributeB, -1);
        EXPECT_EQ(r.modeCount, 255);
        break;
      case kChannelKindVideo:
        EXPECT_EQ(r.attributeA, 0);
        EXPECT_EQ(r.attributeB, 1);
        break;
      case kChannelKindOutput:
        EXPECT_EQ(r.attributeA, 2);
        EXPECT_EQ(r.attributeB, 1);
        break;
    }
    if (kind != kChannelKindAudio) {
      const bool capture = kind == kChannelKindVideo && direction == kChannelCapture;
      const uint8_t count = capture ? kCaptureModeCount : kPlaybackModeCount;
      const uint8_t* list = capture ? kCaptureModeList : kPlaybackModeList;
      EXPECT_EQ(r.modeCount, count);
      EXPECT_EQ(std::memcmp(r.modes, list, count), 0);
    }
  }

  CIoCardBase* card = nullptr;
  AioCardDescription desc;
};

TEST_F(IoCardBaseTest, TablesAreZeroAfterConstruction) {
  EXPECT_TRUE(AllZero(card->m_ChannelTable, sizeof(card->m_ChannelTable)));
  EXPECT_TRUE(AllZero(&card->m_Description, sizeof(card->m_Description)));
}

// FillChannelPairs takes a first pair and an end pair that is not filled, while FillChannelPairsEx
// takes a first pair and a count. Pairs 0 to 3 become capture records 0 to 7 and pair 4 becomes
// playback records 8 and 9, audio on the even id and video on the odd one.
TEST_F(IoCardBaseTest, CapturePairsThenOnePlaybackPair) {
  card->FillChannelPairs(&desc, 0, 4);
  card->FillChannelPairsEx(&desc, 4, 1);
  for (uint32_t n = 0; n < 4; ++n) {
    ExpectRecord(desc.channels[2 * n], 2 * n, n, kChannelKindAudio, kChannelCapture);
    ExpectRecord(desc.channels[2 * n + 1], 2 * n + 1, n, kChannelKindVideo, kChannelCapture);
  }
  ExpectRecord(desc.channels[8], 8, 0, kChannelKindAudio, kChannelPlayback);
  ExpectRecord(desc.channels[9], 9, 0, kChannelKindVideo, kChannelPlayback);
  EXPECT_TRUE(AllZero(&desc.channels[10], sizeof(ChannelRecord) * 30));

  ChannelDescriptor entry;
  for (uint32_t id = 0; id < 10; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(std::memcmp(&card->m_Description.channels[id], &desc.channels[id], sizeof(ChannelRecord)), 0);
    ASSERT_EQ(card->GetChannelDescriptor(id, &entry), 1u);
    if (id < 8) {
      EXPECT_EQ(std::memcmp(&entry.record, &desc.channels[id], sizeof(ChannelRecord)), 0);
      EXPECT_TRUE(AllZero(entry.reserved, sizeof(entry.reserved)));
    } else {
      EXPECT_TRUE(AllZero(&entry, sizeof(entry)));  // playback ids stay out of the table
    }
  }
}

// Channel numbers count from zero at the first pair of the call, not from the start of the table:
// pairs 2 and 3 land in records 4 to 7 but are numbered 0 and 1.
TEST_F(IoCardBaseTest, PairsAreNumberedFromTheFirstChannel) {
  card->FillChannelPairs(&desc, 2, 4);
  EXPECT_TRUE(AllZero(&desc.channels[0], 4 * sizeof(ChannelRecord)));
  ExpectRecord(desc.channels[4], 4, 0, kChannelKindAudio, kChannelCapture);
  ExpectRecord(desc.channels[7], 7, 1, kChannelKindVideo, kChannelCapture);
  card->FillChannelPairs(&desc, 3, 3);  // empty range
  card->FillChannelPairsEx(&desc, 9, 0);
  EXPECT_TRUE(AllZero(&desc.channels[8], 32 * sizeof(ChannelRecord)));
  EXPECT_TRUE(AllZero(&card->m_Description.channels[8], 32 * sizeof(ChannelRecord)));
}

// For output channels the last argument is a count: start 1 and count 2 write the odd records 3
// and 5. The even records keep what the caller put there, yet they are copied to m_Description
// too, which the loop over ids 2 to 5 checks.
TEST_F(IoCardBaseTest, OutputRecordsLeaveTheirAudioPartner) {
  desc.channels[2].channelId = 0x42;  // what the card put there itself
  desc.channels[4].kind = 7;
  card->FillOutputChannels(&desc, 1, 2);
  EXPECT_EQ(desc.channels[2].channelId, 0x42);
  EXPECT_EQ(desc.channels[4].kind, 7);
  ExpectRecord(desc.channels[3], 3, 0, kChannelKindOutput, kChannelPlayback);
  ExpectRecord(desc.channels[5], 5, 1, kChannelKindOutput, kChannelPlayback);
  for (uint32_t id = 2; id < 6; ++id) {
    EXPECT_EQ(std::memcmp(&card->m_Description.channels[id], &desc.channels[id], sizeof(ChannelRecord)), 0);
  }
  EXPECT_TRUE(AllZero(card->m_ChannelTable, sizeof(card->m_ChannelTable)));
}

// Pairs 18 and 19 are the last two of 20, so the second call rewrites records 38 and 39 as
// playback while 36 stays capture. The guard bytes sit right behind record 39 to catch a write
// past it, and the start of 0xFFFFFFFF covers an index that wraps when doubled.
TEST_F(IoCardBaseTest, FillsStopAtTheLastRecord) {
  struct Guarded {
    AioCardDescription d;
    uint8_t guard[256];
  };
  static Guarded g;
  std::memset(&g, 0, sizeof(g));
  card->FillChannelPairs(&g.d, 18, 30);
  card->FillChannelPairsEx(&g.d, 19, 5);
  card->FillOutputChannels(&g.d, 0xFFFFFFFF, 3);
  ExpectRecord(g.d.channels[36], 36, 0, kChannelKindAudio, kChannelCapture);
  ExpectRecord(g.d.channels[38], 38, 0, kChannelKindAudio, kChannelPlayback);
  ExpectRecord(g.d.channels[39], 39, 0, kChannelKindVideo, kChannelPlayback);
  EXPECT_TRUE(AllZero(g.guard, sizeof(g.guard)));
}

TEST_F(IoCardBaseTest, ChannelDescriptorIndexBound) {
  ChannelDescriptor entry;
  EXPECT_EQ(card->GetChannelDescriptor(39, &entry), 1u);
  EXPECT_EQ(card->GetChannelDescriptor(40, &entry), 0u);
  // As a signed number this index is -1, so a signed bound check would let it through.
  EXPECT_EQ(card->GetChannelDescriptor(0xFFFFFFFF, &entry), 0u);
}

// SetCardDescription stores the words from channelCount on and the six lists, but neither the type
// words nor the records. Records reach the card through the fill calls, so the 0x55 put in record
// 0 must not show up in m_Description.
TEST_F(IoCardBaseTest, DescriptionCopyTakesHeaderAndListsAndHandsOutTheCardType) {
  desc.cardType = 0x1111;
  desc.reportedCardType = 0x2222;
  desc.channelCount = 10;
  desc.reserved = 3;
  desc.cardNumber = 2;
  desc.syncSources.count = 1;
  desc.syncSources.ids[0] = 35;
  desc.videoSources.count = 2;
  desc.audioSources.count = 3;
  desc.extraSources[0].count = 0;
  desc.extraSources[1].count = -1;
  desc.extraSources[2].count = -1;
  desc.extraSources[2].ids[15] = 9;
  desc.channels[0].channelId = 0x55;
  card->SetCardDescription(&desc);
  EXPECT_EQ(card->m_Description.cardType, 0u);  // the type words are the facade's
  EXPECT_TRUE(AllZero(card->m_Description.channels, sizeof(card->m_Description.channels)));
  card->FillChannelPairs(&desc, 0, 1);

  static AioCardDescription out;
  // The non-zero background shows that the unused records really are written: they must come back
  // as zero, not 0xCC.
  std::memset(&out, 0xCC, sizeof(out));
  EXPECT_EQ(card->GetCardDescription(0x7010, &out), 1u);
  EXPECT_EQ(WordAt(out, 0), 0x7010u);
  EXPECT_EQ(WordAt(out, 4), 0x7010u);
  EXPECT_EQ(WordAt(out, 8), 10u);
  EXPECT_EQ(WordAt(out, 12), 3u);
  EXPECT_EQ(WordAt(out, 16), 2u);
  EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(&out) + 20, reinterpret_cast<uint8_t*>(&desc) + 20, 120), 0);
  EXPECT_EQ(std::memcmp(&out.channels[0], &desc.channels[0], 2 * sizeof(ChannelRecord)), 0);
  EXPECT_TRUE(AllZero(&out.channels[2], 38 * sizeof(ChannelRecord)));
}

}  // namespace
