/*
 * Holds one constant row per card type and turns a row into the capability description handed to a
 * card object. FindA7Model picks the row by type; NewA7Description allocates a zeroed description
 * and passes it to FillA7Description, which can also be called directly on a zeroed record. The
 * fill works in a fixed order: record count and source lists, the hand-over through
 * SetCardDescription, the channel fills of the row, then the row's extra step. The card is changed
 * as well as the description, through its fill methods, its own description and its channel table.
 */
#include "IOApi/Families/A7/A7ModelTable.h"

#include <cstring>

#include "Runtime/pool_object.h"
#include "IOApi/Card/CIoCardBase.h"
#include "IOApi/Core/CardDescription.h"
#include "IOApi/Core/IoApiTypes.h"

namespace iosdk {

namespace {

using F = A7ChannelFill;
using X = A7DescriptionExtra;
using T = A7RegisterTest;
// Unqualified kNone is the after-open value only; the other enumerations are reached through F::,
// T:: and X::, so a row can name several kNone values without a clash.
constexpr A7AfterOpen kNone = A7AfterOpen::kNone;
constexpr A7AfterOpen kBoard = A7AfterOpen::kBoardSupport;
// A list that is present but holds no ids: its count of 0 reaches the description as it is, which
// keeps it distinct from the -1 of kAbsent.
constexpr A7SourceIds kEmpty = {0, {}};
// The negative count is copied into the description like any other, so code that loops over a list
// has to test the sign before using the count as a length.
constexpr A7SourceIds kAbsent = {-1, {}};
// Takes up an unused slot of fills; the switch in FillA7Description passes over it, so its two
// zeros are not read as a channel range.
constexpr A7ChannelFill kNoFill = {F::kNone, 0, 0};

}  // namespace

// clang-format off
const A7ModelRow kA7Models[kA7ModelCount] = {
  {.type = 0x7000, .model = "GrabixAIO", .cardName = u"TolvaneGrabixAIO",
   .deviceName = u"\\\\.\\GrabixAIO_v%d%d%d-%d",
   .captureChannels = 1, .playbackChannels = 0, .afterOpen = kBoard, .registerTest = T::kA,
   .sourcePathOps = true, .records = 2,
   .syncSources = kEmpty,
   .videoSources = Ids(kVideoCvbs, kVideoYuv, kVideoYc, kVideoSdi, kVideoHdmi, kVideoVga),
   .audioSources = Ids(kAudioRca, kAudioSdi, kAudioHdmi),
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 1}, kNoFill}, .extra = X::kNone},
  {.type = 0x7010, .model = "RT100", .cardName = u"TolvaneRT100",
   .deviceName = u"\\\\.\\RT100_v%d%d%d-%d",
   .captureChannels = 1, .playbackChannels = 0, .afterOpen = kNone, .registerTest = T::kBase,
   .sourcePathOps = false, .records = 2,
   .syncSources = kEmpty,
   .videoSources = Ids(kVideoSdi, kVideoHdmi),
   .audioSources = Ids(kAudioSdi, kAudioHdmi),
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 1}, kNoFill}, .extra = X::kNone},
  {.type = 0x7020, .model = "RT200", .cardName = u"TolvaneRT200",
   .deviceName = u"\\\\.\\RT200_v%d%d%d-%d",
   .captureChannels = 0, .playbackChannels = 1, .afterOpen = kNone, .registerTest = T::kBase,
   .sourcePathOps = false, .records = 2,
   .syncSources = kEmpty,
   .videoSources = kEmpty,
   .audioSources = kEmpty,
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {kNoFill, kNoFill}, .extra = X::kRt200Records},
  {.type = 0x7030, .model = "GrabixHdmiM2", .cardName = u"TolvaneGrabixHdmiM2",
   .deviceName = u"\\\\.\\NarvoM2HdmiDuo_v%d%d%d-%d",
   .captureChannels = 2, .playbackChannels = 0, .afterOpen = kNone, .registerTest = T::kB,
   .sourcePathOps = false, .records = 4,
   .syncSources = kEmpty,
   .videoSources = Ids(kVideoHdmi),
   .audioSources = Ids(kAudioHdmi),
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 2}, kNoFill}, .extra = X::kNone},
  {.type = 0x7040, .model = "GrabixQuadSDI", .cardName = u"TolvaneGrabixQuadSDI",
   .deviceName = u"\\\\.\\GrabixSdiQuad_v%d%d%d-%d",
   .captureChannels = 4, .playbackChannels = 1, .afterOpen = kNone, .registerTest = T::kC,
   .sourcePathOps = false, .records = 10,
   .syncSources = kEmpty,
   .videoSources = Ids(kVideoSdi),
   .audioSources = Ids(kAudioSdi),
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 4}, {F::kPairsEx, 4, 1}}, .extra = X::kNone},
  {.type = 0x7050, .model = "GrabixHdmiQuad", .cardName = u"TolvaneGrabixHdmiQuad",
   .deviceName = u"\\\\.\\GrabixHDMIQuad_v%d%d%d-%d",
   .captureChannels = 4, .playbackChannels = 0, .afterOpen = kNone, .registerTest = T::kCPrime,
   .sourcePathOps = false, .records = 8,
   .syncSources = kEmpty,
   .videoSources = Ids(kVideoHdmi),
   .audioSources = Ids(kAudioHdmi),
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 4}, kNoFill}, .extra = X::kNone},
  {.type = 0x7060, .model = "GrabixMini", .cardName = u"TolvaneGrabixMini",
   .deviceName = u"\\\\.\\GrabixMini_v%d%d%d-%d",
   .captureChannels = 1, .playbackChannels = 0, .afterOpen = kBoard, .registerTest = T::kAPrime,
   .sourcePathOps = true, .records = 2,
   .syncSources = kEmpty,
   .videoSources = Ids(kVideoSdi, kVideoHdmi),
   .audioSources = Ids(kAudioRca, kAudioSdi, kAudioHdmi),
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 1}, kNoFill}, .extra = X::kNone},
  {.type = 0x7070, .model = "GrabixSDI", .cardName = u"TolvaneGrabixSDI",
   .deviceName = u"\\\\.\\GrabixSDI_v%d%d%d-%d",
   .captureChannels = 1, .playbackChannels = 1, .afterOpen = kBoard, .registerTest = T::kAPrime,
   .sourcePathOps = true, .records = 2,
   .syncSources = kEmpty,
   .videoSources = Ids(kVideoSdi),
   .audioSources = Ids(kAudioRca, kAudioSdi),
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 1}, kNoFill}, .extra = X::kSdiPlaybackAudio},
  {.type = 0x7080, .model = "GrabixHDMI", .cardName = u"TolvaneGrabixHDMI",
   .deviceName = u"\\\\.\\GrabixHDMI_v%d%d%d-%d",
   .captureChannels = 1, .playbackChannels = 0, .afterOpen = kBoard, .registerTest = T::kAPrime,
   .sourcePathOps = true, .records = 2,
   .syncSources = kEmpty,
   .videoSources = Ids(kVideoHdmi),
   .audioSources = Ids(kAudioRca, kAudioHdmi),
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 1}, {F::kPairsEx, 1, 0}}, .extra = X::kNone},
  {.type = 0x7090, .model = "GrabixHDMIVGA", .cardName = u"TolvaneGrabixHDMIVGA",
   .deviceName = u"\\\\.\\GrabixHDMIVGA_v%d%d%d-%d",
   .captureChannels = 1, .playbackChannels = 0, .afterOpen = kBoard, .registerTest = T::kA,
   .sourcePathOps = true, .records = 2,
   .syncSources = kEmpty,
   .videoSources = Ids(kVideoHdmi, kVideoVga),
   .audioSources = Ids(kAudioRca, kAudioHdmi),
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 1}, kNoFill}, .extra = X::kNone},
  {.type = 0x70A0, .model = "GrabixHDMIAnalog", .cardName = u"TolvaneGrabixHDMIAnalog",
   .deviceName = u"\\\\.\\GrabixHDMIAnalog_v%d%d%d-%d",
   .captureChannels = 1, .playbackChannels = 0, .afterOpen = kNone, .registerTest = T::kA,
   .sourcePathOps = true, .records = 2,
   .syncSources = kEmpty,
   .videoSources = Ids(kVideoCvbs, kVideoYuv, kVideoYc, kVideoHdmi),
   .audioSources = Ids(kAudioRca, kAudioRca2, kAudioHdmi),
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 1}, kNoFill}, .extra = X::kNone},
  {.type = 0x70B0, .model = "GrabixMiniII", .cardName = u"TolvaneGrabixMiniII",
   .deviceName = u"\\\\.\\GrabixMiniII_v%d%d%d-%d",
   .captureChannels = 2, .playbackChannels = 0, .afterOpen = kNone, .registerTest = T::kD,
   .sourcePathOps = false, .records = 4,
   .syncSources = kEmpty,
   .videoSources = Ids(kVideoHdmi, kVideoSdi),
   .audioSources = Ids(kAudioRca, kAudioSdi, kAudioHdmi),
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 2}, kNoFill}, .extra = X::kPerChannelSources},
  {.type = 0x7110, .model = "DedazurUV", .cardName = u"TolvaneDedazurUV",
   .deviceName = u"\\\\.\\PlivexMiniDedazurUV_v%d%d%d-%d",
   .captureChannels = 0, .playbackChannels = 1, .afterOpen = kNone, .registerTest = T::kBase,
   .sourcePathOps = false, .records = 2,
   .syncSources = Ids(kSyncInternal),
   .videoSources = kEmpty,
   .audioSources = kEmpty,
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairsEx, 0, 1}, kNoFill}, .extra = X::kNone},
  {.type = 0x7120, .model = "PlivexDevadeRO", .cardName = u"TolvanePlivexDevadeRO",
   .deviceName = u"\\\\.\\PlivexDevadeRO_v%d%d%d-%d",
   .captureChannels = 1, .playbackChannels = 1, .afterOpen = kBoard, .registerTest = T::kBase,
   .sourcePathOps = false, .records = 4,
   .syncSources = Ids(kSyncInternal, kSyncGenlock),
   .videoSources = Ids(kVideoCvbs, kVideoYuv, kVideoYc, kVideoHdmi, kVideoSdi),
   .audioSources = Ids(kAudioRca, kAudioSdi, kAudioHdmi),
   .extraSources = {Ids(11), Ids(0, 3, 4), kAbsent},
   .fills = {{F::kPairs, 0, 1}, {F::kPairsEx, 1, 1}}, .extra = X::kNone},
  {.type = 0x7130, .model = "PlivexSDIII", .cardName = u"TolvanePlivexSDIII",
   .deviceName = u"\\\\.\\PlivexSDIII_v%d%d%d-%d",
   .captureChannels = 1, .playbackChannels = 1, .afterOpen = kNone, .registerTest = T::kBase,
   .sourcePathOps = false, .records = 4,
   .syncSources = Ids(kSyncInternal, kSyncGenlock),
   .videoSources = Ids(kVideoSdi),
   .audioSources = Ids(kAudioSdi),
   .extraSources = {Ids(11), kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 1}, {F::kPairsEx, 1, 1}}, .extra = X::kNone},
  {.type = 0x7170, .model = "PlivexRARevevoZO", .cardName = u"TolvanePlivexRARevevoZO",
   .deviceName = u"\\\\.\\PlivexRARevevoZO_v%d%d%d-%d",
   .captureChannels = 0, .playbackChannels = 1, .afterOpen = A7AfterOpen::kCgOpen, .registerTest = T::kOwnClass,
   .sourcePathOps = false, .records = 4,
   .syncSources = Ids(kSyncInternal, kSyncGenlock),
   .videoSources = Ids(kVideoCvbs, kVideoYuv, kVideoYc, kVideoHdmi, kVideoSdi),
   .audioSources = Ids(kAudioRca, kAudioSdi, kAudioHdmi),
   .extraSources = {Ids(11), Ids(0, 3, 4), kAbsent},
   .fills = {{F::kOutputs, 0, 1}, kNoFill}, .extra = X::kNone},
  {.type = 0x7220, .model = "NarvoM2SDIDuo", .cardName = u"TolvaneNarvoM2SDIDuo",
   .deviceName = u"\\\\.\\NarvoM2SDIDuo_v%d%d%d-%d",
   .captureChannels = 2, .playbackChannels = 0, .afterOpen = kNone, .registerTest = T::kD,
   .sourcePathOps = false, .records = 4,
   .syncSources = kEmpty,
   .videoSources = Ids(kVideoSdi),
   .audioSources = Ids(kAudioSdi),
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 2}, kNoFill}, .extra = X::kNone},
  {.type = 0x7230, .model = "NarvoM2HDMISDI", .cardName = u"TolvaneNarvoM2HDMISDI",
   .deviceName = u"\\\\.\\NarvoM2HDMISDI_v%d%d%d-%d",
   .captureChannels = 2, .playbackChannels = 0, .afterOpen = kNone, .registerTest = T::kD,
   .sourcePathOps = false, .records = 4,
   .syncSources = kEmpty,
   .videoSources = Ids(kVideoHdmi, kVideoSdi),
   .audioSources = Ids(kAudioHdmi, kAudioSdi),
   .extraSources = {kEmpty, kAbsent, kAbsent},
   .fills = {{F::kPairs, 0, 2}, kNoFill}, .extra = X::kPerChannelSources},
};
// clang-format on

const A7ModelRow* FindA7Model(uint32_t type) {
  // A linear search, because the types have gaps and cannot be turned into an index: 0x70B0 is
  // followed by 0x7110. The types are unique, so row order does not affect the result. If
  // kA7ModelCount is raised without adding a row, the array ends in a zeroed row that a search for
  // type 0 would find.
  for (const A7ModelRow& row : kA7Models)
    if (row.type == type) return &row;
  // Types that fall in a gap, such as 0x7100, end here. A row that is found has static storage, so
  // its pointer stays valid and must not be freed.
  return nullptr;
}

namespace {

// Copies one list from a row into the description without clearing the target first, so ids beyond
// the count keep whatever the target held. That is why the description has to be zeroed
// beforehand.
void CopyList(SourceList* to, const A7SourceIds& from) {
  // Copied even when it is 0 or -1, since the count alone tells an empty list from an absent one.
  to->count = from.count;
  // The test keeps -1 away from the cast, where it would become a huge size_t. Ids are one byte
  // each, so the count is also the byte length: Ids(0, 3, 4) copies 3 bytes.
  if (from.count > 0) std::memcpy(to->ids, from.ids, static_cast<size_t>(from.count));
}

// Builds a playback audio record by value, so one result can be stored in several places. The id
// is cut to 8 bits and therefore has to be below 256.
ChannelRecord PlaybackAudioRecord(uint32_t id) {
  ChannelRecord r;
  // Clears the whole record first, so that the mode list and every field not assigned below read
  // as zero.
  std::memset(&r, 0, sizeof r);
  r.channelId = static_cast<uint8_t>(id);
  r.kind = kChannelKindAudio;
  r.attributeA = 5;
  r.attributeB = -1;
  r.direction = kChannelPlayback;
  // Takes the place of a mode list: modes stays zeroed, and the count must not be read as a number
  // of entries here.
  r.modeCount = kModesNotRestricted;
  return r;
}

// The video counterpart of PlaybackAudioRecord. It differs in kind and attributes, and in carrying
// an explicit list of modes.
ChannelRecord PlaybackVideoRecord(uint32_t id) {
  ChannelRecord r;
  std::memset(&r, 0, sizeof r);
  r.channelId = static_cast<uint8_t>(id);
  r.kind = kChannelKindVideo;
  r.attributeA = 0;
  r.attributeB = 1;
  r.direction = kChannelPlayback;
  // The count and the copy below use the same constant and must stay in step. It serves as a byte
  // length too, which holds only while a mode takes one byte and modes has room for that many.
  r.modeCount = kPlaybackModeCount;
  std::memcpy(r.modes, kPlaybackModeList, kPlaybackModeCount);
  return r;
}

// Per-channel source lists of the two-input models: count at +96, ids from +100.
void WriteChannelSource(ChannelDescriptor* entry, uint8_t id) {
  // Held in a 32-bit variable because the list count takes four bytes, which puts the first id at
  // 96 + 4 = 100. For id 32 the bytes from +96 on a little-endian machine are 1, 0, 0, 0, 32.
  const uint32_t count = 1;
  std::memcpy(entry->reserved, &count, sizeof count);
  entry->reserved[sizeof count] = id;
}

}  // namespace

// Expects a zeroed description, because only listed ids and chosen records are written. Calling it
// again on a used record would leave old ids behind shorter lists.
void FillA7Description(const A7ModelRow& row, CIoCardBase* card, AioCardDescription* d) {
  // With either pointer null nothing is written, and the caller gets no sign of it.
  if (d == nullptr || card == nullptr) return;
  // Comes from the row and is not counted from the fills, so the two must be kept in agreement.
  // For type 0x7040, four pairs plus one pair at two records each give 10.
  d->channelCount = row.records;
  CopyList(&d->syncSources, row.syncSources);
  CopyList(&d->videoSources, row.videoSources);
  CopyList(&d->audioSources, row.audioSources);
  for (int i = 0; i < 3; i++) CopyList(&d->extraSources[i], row.extraSources[i]);
  // The counts and lists must be complete at this point. Channel records follow later, so those
  // written directly into the description below do not pass through this call.
  card->SetCardDescription(d);
  // Slots run in row order, and the meaning of second depends on the kind. For type 0x7040, kPairs
  // with 0 and 4 covers pairs 0 to 3, then kPairsEx with 4 and 1 adds the single pair 4.
  for (const A7ChannelFill& f : row.fills) {
    switch (f.kind) {
      case A7ChannelFill::kPairs: card->FillChannelPairs(d, f.first, f.second); break;
      case A7ChannelFill::kPairsEx: card->FillChannelPairsEx(d, f.first, f.second); break;
      case A7ChannelFill::kOutputs: card->FillOutputChannels(d, f.first, f.second); break;
      case A7ChannelFill::kNone: break;
    }
  }
  switch (row.extra) {
    case A7DescriptionExtra::kRt200Records:
      // Each record is stored in the card's own description and in d, because the hand-over has
      // already happened. Both fill slots of this row are empty, so no fill call supplies these
      // records.
      d->channels[0] = card->m_Description.channels[0] = PlaybackAudioRecord(0);
      d->channels[1] = card->m_Description.channels[1] = PlaybackVideoRecord(1);
      break;
    case A7DescriptionExtra::kSdiPlaybackAudio:
      d->channels[2] = PlaybackAudioRecord(2);
      break;
    case A7DescriptionExtra::kPerChannelSources:
      // Writes to the card's channel table and not to d. It runs after the fill calls, so these
      // bytes are the last ones this function puts there. The rows using it have two capture
      // channels and 4 records, which matches the four entries.
      WriteChannelSource(&card->m_ChannelTable[0], 32);
      WriteChannelSource(&card->m_ChannelTable[1], 32);
      WriteChannelSource(&card->m_ChannelTable[2], 1);
      WriteChannelSource(&card->m_ChannelTable[3], 4);
      break;
    case A7DescriptionExtra::kNone: break;
  }
}

// Combines allocation and fill. Nothing here frees the block, so releasing it falls to whoever
// receives the pointer.
AioCardDescription* NewA7Description(const A7ModelRow& row, CIoCardBase* card) {
  auto* d = static_cast<AioCardDescription*>(sdk_pool_alloc(sizeof(AioCardDescription)));
  if (d == nullptr) return nullptr;
  // The pool block is raw memory, and the fill relies on zeros behind short lists and in records
  // it does not write.
  std::memset(d, 0, sizeof *d);
  // A null card makes the fill return at once, so the caller then receives an all-zero description
  // and not null. A non-null result alone does not prove that the card was filled.
  FillA7Description(row, card, d);
  return d;
}

}  // namespace iosdk
