/*
 * Holds one constant row per card type and copies a row into the card description handed to
 * callers. FindPlxCardRow picks the row by type, and FillPlxCardDescription turns its channel
 * entries into channel records and its six source lists into the description's lists. The table is
 * read-only, so a new card type needs a row here and a matching row count.
 */
#include "IOApi/Families/Plx/PlxCardTable.h"

#include <cstring>

namespace iosdk {

namespace {

constexpr bool kAny = true;
constexpr bool kNtscPal = false;
// Marks a list as absent through its count, which is a different thing from a list with no
// entries.
constexpr PlxIdList kNone = {kPlxNoList, {}};

// The four channels of the 0x2000 and 0x5000 boards.
#define PLX_FOUR_CHANNELS                                                                          \
  {0, 0, 1, 5, -1, 0, kAny}, {1, 0, 0, 0, 0, 0, kNtscPal}, {2, 0, 1, 5, -1, 1, kAny}, {3, 0, 0, 0, 0, 1, kNtscPal}

}  // namespace

// The number before the channel entries is their count and must match them: the 0x5500 row has
// PLX_FOUR_CHANNELS plus two, hence 6. The six source lists follow in the order in which
// FillPlxCardDescription names its targets, each with its count ahead of its ids.
const PlxCardRow kPlxCardRows[kPlxCardRowCount] = {
    {0x2000, u"TolvanePx2000io", true, PlxWhenOpen::OpenAgain, PlxBeforeOpen::Reconfigure, PlxClose::Always,
     PlxBuild::Px2000io, false, 0, 0, false, 4, {PLX_FOUR_CHANNELS},
     {{2, {128, 0}}, {3, {0, 16, 1}}, {1, {0}}, {1, {10}}, kNone, kNone}},
    {0x5000, u"TolvanePx5000io", true, PlxWhenOpen::AnswerOne, PlxBeforeOpen::PauseReconfigurePause,
     PlxClose::WhenAsked, PlxBuild::Standard, true, 2, 0, true, 4, {PLX_FOUR_CHANNELS},
     {{4, {128, 32, 0, 4}}, {4, {0, 2, 1, 4}}, {3, {0, 2, 1}}, {4, {10, 11, 0, 1}}, kNone, kNone}},
    {0x5050, u"TolvanePx5000Cg", false, PlxWhenOpen::AnswerOne, PlxBeforeOpen::PauseReconfigurePause,
     PlxClose::AskedUnchecked, PlxBuild::Cg, false, 0, 0, false, 2,
     {{0, 0, 4, 2, 0, 0, kNtscPal}, {1, 0, 4, 2, 0, 1, kNtscPal}},
     {{4, {128, 32, 0, 4}}, {4, {0, 2, 1, 4}}, {3, {0, 2, 1}}, {4, {10, 11, 0, 1}}, kNone, kNone}},
    {0x5100, u"TolvanePx5000asiio", true, PlxWhenOpen::AnswerOne, PlxBeforeOpen::Nothing, PlxClose::WhenAsked,
     PlxBuild::Standard, false, 0, 0, true, 6,
     {PLX_FOUR_CHANNELS, {4, 0, 2, 4, 0, 0, kAny}, {5, 0, 2, 4, 0, 1, kAny}},
     {{3, {128, 32, 0}}, {4, {0, 2, 1, 5}}, {2, {0, 2}}, {4, {10, 20, 0, 1}}, kNone, kNone}},
    {0x5500, u"TolvanePx5500io", true, PlxWhenOpen::AnswerZero, PlxBeforeOpen::Nothing, PlxClose::WhenOpen,
     PlxBuild::Standard, false, 0, 2, true, 6,
     {PLX_FOUR_CHANNELS, {4, 1, 1, 5, -1, 1, kAny}, {5, 1, 0, 0, 0, 1, kNtscPal}},
     {{2, {128, 4}}, {1, {4}}, {1, {1}}, {1, {11}}, {2, {1, 17}}, {2, {2, 18}}}},
    {0x5510, u"TolvanePx5500asiio", true, PlxWhenOpen::AnswerZero, PlxBeforeOpen::Nothing, PlxClose::WhenOpen,
     PlxBuild::Standard, false, 0, 0, true, 3,
     {{0, 0, 2, 4, -1, 0, kAny}, {1, 0, 2, 4, -1, 1, kAny}, {2, 1, 2, 4, -1, 0, kAny}},
     {kNone, {2, {5, 18}}, kNone, {1, {20}}, kNone, kNone}},
    {0x5610, u"TolvanePx5600asiio", true, PlxWhenOpen::OwnFlag, PlxBeforeOpen::Nothing, PlxClose::OwnFlag,
     PlxBuild::Standard, false, 0, 0, true, 4,
     {{0, 0, 2, 4, -1, 0, kAny}, {1, 0, 2, 4, -1, 1, kAny}, {2, 1, 2, 4, -1, 0, kAny}, {3, 1, 2, 4, -1, 1, kAny}},
     {kNone, {2, {5, 18}}, kNone, {2, {20, 21}}, kNone, kNone}},
};

#undef PLX_FOUR_CHANNELS

// Returns a pointer into the static table, which the caller must not free, or null for a type
// without a row.
const PlxCardRow* FindPlxCardRow(uint32_t type) {
  for (const PlxCardRow& row : kPlxCardRows)
    if (row.type == type) return &row;
  return nullptr;
}

void FillPlxCardDescription(const PlxCardRow& row, CardDescription* d) {
  // The count is taken as it stands while the copy stops at kChannelRecords, so a row's entries
  // have to fit that limit.
  d->channelCount = row.entryCount;
  for (uint32_t i = 0; i < row.entryCount && i < kChannelRecords; i++) {
    const PlxChannelEntry& e = row.entries[i];
    ShortChannelRecord& r = d->channels[i];
    r.channelId = e.id;
    r.channelNumber = e.facadeChannel;
    r.kind = static_cast<int32_t>(e.kind);
    r.attributeA = static_cast<int32_t>(e.second);
    r.attributeB = e.third;
    r.direction = e.direction;
    if (e.anyMode) {
      // The modes array is not written here; the reader has to test the count for this marker
      // before using it.
      r.modeCount = kModesNotRestricted;
    } else {
      r.modeCount = 2;
      r.modes[0] = 0;  // NTSC
      r.modes[1] = 1;  // PAL
    }
  }
  // The order of these targets ties row.lists[0] to the sync sources, [1] to video, [2] to audio
  // and the rest to the extra lists; changing it would swap lists for every card.
  ShortSourceList* lists[6] = {&d->syncSources,     &d->videoSources,    &d->audioSources,
                               &d->extraSources[0], &d->extraSources[1], &d->extraSources[2]};
  for (uint32_t l = 0; l < 6; l++) {
    lists[l]->count = static_cast<int32_t>(row.lists[l].count);
    // The absent marker is copied as the count but must not serve as a length. For 0x5510 the sync
    // list gets the marker and no ids, while the video list gets count 2 and ids 5 and 18.
    if (row.lists[l].count != kPlxNoList)
      for (uint32_t i = 0; i < row.lists[l].count && i < 8; i++) lists[l]->ids[i] = row.lists[l].ids[i];
  }
}

}  // namespace iosdk
