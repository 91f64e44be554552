/*
 * Pins the byte layout of the two card description structs and the contents of the capture and
 * playback mode lists. The layout tests zero a struct, store distinctive values through its named
 * fields, then read them back by raw byte offset, so a moved, resized or repadded field shows up
 * as a mismatch. The mode lists are compared whole, which fixes their length and order as well as
 * their values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IOApi/Foundation/CardDescription.h"

using namespace iosdk;

namespace {

template <typename T>
uint32_t WordAt(const T& object, size_t offset) {
  // Copying the bytes out avoids aliasing and alignment trouble at any offset; the caller keeps
  // offset + 4 within the object.
  uint32_t w;
  std::memcpy(&w, reinterpret_cast<const uint8_t*>(&object) + offset, 4);
  return w;
}
template <typename T>
uint8_t ByteAt(const T& object, size_t offset) {
  return reinterpret_cast<const uint8_t*>(&object)[offset];
}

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
  // The last mode of channel 39 gives the highest offset checked: 140 + 39 * 96 + 22 + 73 = 3979.
  d.channels[39].modes[73] = 0xEE;
  d.channels[1].channelId = 1;
  d.channels[1].channelNumber = 4;
  d.channels[1].kind = kChannelKindAudio;
  d.channels[1].attributeA = 5;
  d.channels[1].attributeB = -1;
  d.channels[1].direction = kChannelPlayback;
  // 255 exceeds the 74 mode slots on purpose of width only: it fills the single count byte at
  // record offset 21.
  d.channels[1].modeCount = 255;
  d.channels[1].modes[0] = 45;

  EXPECT_EQ(WordAt(d, 0), 0x7010u);
  EXPECT_EQ(WordAt(d, 4), 0x7011u);
  EXPECT_EQ(WordAt(d, 8), 10u);
  EXPECT_EQ(WordAt(d, 16), 3u);
  EXPECT_EQ(WordAt(d, 20), 2u);
  // Each source list takes 20 bytes, a 4-byte count and 16 ids, so id 15 of the list at 20 lies at
  // 20 + 4 + 15 = 39.
  EXPECT_EQ(ByteAt(d, 39), 0x5A);
  EXPECT_EQ(WordAt(d, 40), 7u);
  EXPECT_EQ(ByteAt(d, 64), 0x21);
  EXPECT_EQ(WordAt(d, 80), 0u);
  EXPECT_EQ(WordAt(d, 100), 0xFFFFFFFFu);
  EXPECT_EQ(WordAt(d, 120), 0xFFFFFFFFu);
  EXPECT_EQ(ByteAt(d, 3979), 0xEE);
  // Six lists from offset 20 end at 140, where the 96-byte channel records begin; r is the start
  // of record 1.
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
  // Here the channels come before the source lists: 72-byte records from offset 20, each with 22
  // bytes ahead of its 50 modes.
  EXPECT_EQ(ByteAt(d, 20 + 7 * 72 + 21), 50);
  EXPECT_EQ(ByteAt(d, 20 + 7 * 72 + 71), 0x77);
  // Eight records end at 20 + 8 * 72 = 596; the lists that follow take 12 bytes each, a count and
  // 8 ids.
  EXPECT_EQ(WordAt(d, 596), 1u);
  EXPECT_EQ(ByteAt(d, 607), 0x11);
  EXPECT_EQ(WordAt(d, 608), 2u);
  EXPECT_EQ(WordAt(d, 620), 3u);
  EXPECT_EQ(WordAt(d, 632), 0xFFFFFFFFu);
  EXPECT_EQ(WordAt(d, 644), 0xFFFFFFFFu);
  EXPECT_EQ(WordAt(d, 656), 0xFFFFFFFFu);
  EXPECT_EQ(ByteAt(d, 667), 0x99);
}

TEST(CardDescriptionLayout, ModeLists) {
  const std::vector<uint8_t> capture(kCaptureModeList, kCaptureModeList + kCaptureModeCount);
  const std::vector<uint8_t> expectedCapture = {
      45,  46,  44,  43,  42,  34,  35,  30,  36,  37,  32,  33,  31,  15,  16,  14,
      12,  13,  11,  10,  9,   2,   3,   1,   0,   115, 111, 112, 107, 116, 114, 110,
      108, 106, 105, 103, 104, 109, 102, 101, 100, 89,  117, 118, 119, 88,  47,  120};
  EXPECT_EQ(capture, expectedCapture);
  const std::vector<uint8_t> playback(kPlaybackModeList, kPlaybackModeList + kPlaybackModeCount);
  // These 23 modes are the capture list's run from 44 to 0, in the same order.
  const std::vector<uint8_t> expectedPlayback = {44, 43, 42, 34, 35, 30, 36, 37, 32, 33, 31, 15,
                                                 16, 14, 12, 13, 11, 10, 9,  2,  3,  1,  0};
  EXPECT_EQ(playback, expectedPlayback);
}

}  // namespace
