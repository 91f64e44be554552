#include "IOApi/Families/A7/A7ModelTable.h"

#include <cstring>

#include "Runtime/pool_object.h"
#include "IOApi/Card/CIoCardBase.h"
#include "IOApi/Core/CardDescription.h"

namespace iosdk {

namespace {

using F = A7ChannelFill;
using X = A7DescriptionExtra;
using T = A7RegisterTest;
constexpr A7AfterOpen kNone = A7AfterOpen::kNone;
constexpr A7AfterOpen kBoard = A7AfterOpen::kBoardSupport;
constexpr A7SourceIds kEmpty = {0, {}};
constexpr A7SourceIds kAbsent = {-1, {}};
constexpr A7ChannelFill kNoFill = {F::kNone, 0, 0};

}  // namespace

// clang-format off
const A7ModelRow kA7Models[kA7ModelCount] = {
  {0x7000, "GrabixAIO", u"TolvaneGrabixAIO", u"\\\\.\\GrabixAIO_v%d%d%d-%d", 1, 0, kBoard, T::kA, true, 2,
   {kEmpty, {6, {0, 2, 1, 4, 32, 33}}, {3, {0, 1, 32}}, kEmpty, kAbsent, kAbsent}, {{F::kPairs, 0, 1}, kNoFill}, X::kNone},
  {0x7010, "RT100", u"TolvaneRT100", u"\\\\.\\RT100_v%d%d%d-%d", 1, 0, kNone, T::kBase, false, 2,
   {kEmpty, {2, {4, 32}}, {2, {1, 32}}, kEmpty, kAbsent, kAbsent}, {{F::kPairs, 0, 1}, kNoFill}, X::kNone},
  {0x7020, "RT200", u"TolvaneRT200", u"\\\\.\\RT200_v%d%d%d-%d", 0, 1, kNone, T::kBase, false, 2,
   {kEmpty, kEmpty, kEmpty, kEmpty, kAbsent, kAbsent}, {kNoFill, kNoFill}, X::kRt200Records},
  {0x7030, "GrabixHdmiM2", u"TolvaneGrabixHdmiM2", u"\\\\.\\NarvoM2HdmiDuo_v%d%d%d-%d", 2, 0, kNone, T::kB, false, 4,
   {kEmpty, {1, {32}}, {1, {32}}, kEmpty, kAbsent, kAbsent}, {{F::kPairs, 0, 2}, kNoFill}, X::kNone},
  {0x7040, "GrabixQuadSDI", u"TolvaneGrabixQuadSDI", u"\\\\.\\GrabixSdiQuad_v%d%d%d-%d", 4, 1, kNone, T::kC, false, 10,
   {kEmpty, {1, {4}}, {1, {1}}, kEmpty, kAbsent, kAbsent}, {{F::kPairs, 0, 4}, {F::kPairsEx, 4, 1}}, X::kNone},
  {0x7050, "GrabixHdmiQuad", u"TolvaneGrabixHdmiQuad", u"\\\\.\\GrabixHDMIQuad_v%d%d%d-%d", 4, 0, kNone, T::kCPrime, false, 8,
   {kEmpty, {1, {32}}, {1, {32}}, kEmpty, kAbsent, kAbsent}, {{F::kPairs, 0, 4}, kNoFill}, X::kNone},
  {0x7060, "GrabixMini", u"TolvaneGrabixMini", u"\\\\.\\GrabixMini_v%d%d%d-%d", 1, 0, kBoard, T::kAPrime, true, 2,
   {kEmpty, {2, {4, 32}}, {3, {0, 1, 32}}, kEmpty, kAbsent, kAbsent}, {{F::kPairs, 0, 1}, kNoFill}, X::kNone},
  {0x7070, "GrabixSDI", u"TolvaneGrabixSDI", u"\\\\.\\GrabixSDI_v%d%d%d-%d", 1, 1, kBoard, T::kAPrime, true, 2,
   {kEmpty, {1, {4}}, {2, {0, 1}}, kEmpty, kAbsent, kAbsent}, {{F::kPairs, 0, 1}, kNoFill}, X::kSdiPlaybackAudio},
  {0x7080, "GrabixHDMI", u"TolvaneGrabixHDMI", u"\\\\.\\GrabixHDMI_v%d%d%d-%d", 1, 0, kBoard, T::kAPrime, true, 2,
   {kEmpty, {1, {32}}, {2, {0, 32}}, kEmpty, kAbsent, kAbsent}, {{F::kPairs, 0, 1}, {F::kPairsEx, 1, 0}}, X::kNone},
  {0x7090, "GrabixHDMIVGA", u"TolvaneGrabixHDMIVGA", u"\\\\.\\GrabixHDMIVGA_v%d%d%d-%d", 1, 0, kBoard, T::kA, true, 2,
   {kEmpty, {2, {32, 33}}, {2, {0, 32}}, kEmpty, kAbsent, kAbsent}, {{F::kPairs, 0, 1}, kNoFill}, X::kNone},
  {0x70A0, "GrabixHDMIAnalog", u"TolvaneGrabixHDMIAnalog", u"\\\\.\\GrabixHDMIAnalog_v%d%d%d-%d", 1, 0, kNone, T::kA, true, 2,
   {kEmpty, {4, {0, 2, 1, 32}}, {3, {0, 48, 32}}, kEmpty, kAbsent, kAbsent}, {{F::kPairs, 0, 1}, kNoFill}, X::kNone},
  {0x70B0, "GrabixMiniII", u"TolvaneGrabixMiniII", u"\\\\.\\GrabixMiniII_v%d%d%d-%d", 2, 0, kNone, T::kD, false, 4,
   {kEmpty, {2, {32, 4}}, {3, {0, 1, 32}}, kEmpty, kAbsent, kAbsent}, {{F::kPairs, 0, 2}, kNoFill}, X::kPerChannelSources},
  {0x7110, "DedazurUV", u"TolvaneDedazurUV", u"\\\\.\\PlivexMiniDedazurUV_v%d%d%d-%d", 0, 1, kNone, T::kBase, false, 2,
   {{1, {128}}, kEmpty, kEmpty, kEmpty, kAbsent, kAbsent}, {{F::kPairsEx, 0, 1}, kNoFill}, X::kNone},
  {0x7120, "PlivexDevadeRO", u"TolvanePlivexDevadeRO", u"\\\\.\\PlivexDevadeRO_v%d%d%d-%d", 1, 1, kBoard, T::kBase, false, 4,
   {{2, {128, 32}}, {5, {0, 2, 1, 32, 4}}, {3, {0, 1, 32}}, {1, {11}}, {3, {0, 3, 4}}, kAbsent},
   {{F::kPairs, 0, 1}, {F::kPairsEx, 1, 1}}, X::kNone},
  {0x7130, "PlivexSDIII", u"TolvanePlivexSDIII", u"\\\\.\\PlivexSDIII_v%d%d%d-%d", 1, 1, kNone, T::kBase, false, 4,
   {{2, {128, 32}}, {1, {4}}, {1, {1}}, {1, {11}}, kAbsent, kAbsent}, {{F::kPairs, 0, 1}, {F::kPairsEx, 1, 1}}, X::kNone},
  {0x7170, "PlivexRARevevoZO", u"TolvanePlivexRARevevoZO", u"\\\\.\\PlivexRARevevoZO_v%d%d%d-%d", 0, 1, A7AfterOpen::kCgOpen,
   T::kOwnClass, false, 4,
   {{2, {128, 32}}, {5, {0, 2, 1, 32, 4}}, {3, {0, 1, 32}}, {1, {11}}, {3, {0, 3, 4}}, kAbsent},
   {{F::kOutputs, 0, 1}, kNoFill}, X::kNone},
  {0x7220, "NarvoM2SDIDuo", u"TolvaneNarvoM2SDIDuo", u"\\\\.\\NarvoM2SDIDuo_v%d%d%d-%d", 2, 0, kNone, T::kD, false, 4,
   {kEmpty, {1, {4}}, {1, {1}}, kEmpty, kAbsent, kAbsent}, {{F::kPairs, 0, 2}, kNoFill}, X::kNone},
  {0x7230, "NarvoM2HDMISDI", u"TolvaneNarvoM2HDMISDI", u"\\\\.\\NarvoM2HDMISDI_v%d%d%d-%d", 2, 0, kNone, T::kD, false, 4,
   {kEmpty, {2, {32, 4}}, {2, {32, 1}}, kEmpty, kAbsent, kAbsent}, {{F::kPairs, 0, 2}, kNoFill}, X::kPerChannelSources},
};
// clang-format on

const A7ModelRow* FindA7Model(uint32_t type) {
  for (const A7ModelRow& row : kA7Models)
    if (row.type == type) return &row;
  return nullptr;
}

namespace {

void CopyList(SourceList* to, const A7SourceIds& from) {
  to->count = from.count;
  if (from.count > 0) std::memcpy(to->ids, from.ids, static_cast<size_t>(from.count));
}

ChannelRecord PlaybackAudioRecord(uint32_t id) {
  ChannelRecord r;
  std::memset(&r, 0, sizeof r);
  r.channelId = static_cast<uint8_t>(id);
  r.kind = kChannelKindAudio;
  r.attributeA = 5;
  r.attributeB = -1;
  r.direction = kChannelPlayback;
  r.modeCount = kModesNotRestricted;
  return r;
}

ChannelRecord PlaybackVideoRecord(uint32_t id) {
  ChannelRecord r;
  std::memset(&r, 0, sizeof r);
  r.channelId = static_cast<uint8_t>(id);
  r.kind = kChannelKindVideo;
  r.attributeA = 0;
  r.attributeB = 1;
  r.direction = kChannelPlayback;
  r.modeCount = kPlaybackModeCount;
  std::memcpy(r.modes, kPlaybackModeList, kPlaybackModeCount);
  return r;
}

// Per-channel source lists of the two-input models: count at +96, ids from +100.
void WriteChannelSource(ChannelDescriptor* entry, uint8_t id) {
  const uint32_t count = 1;
  std::memcpy(entry->reserved, &count, sizeof count);
  entry->reserved[sizeof count] = id;
}

}  // namespace

void FillA7Description(const A7ModelRow& row, CIoCardBase* card, AioCardDescription* d) {
  if (d == nullptr || card == nullptr) return;
  d->channelCount = row.records;
  CopyList(&d->syncSources, row.lists[0]);
  CopyList(&d->videoSources, row.lists[1]);
  CopyList(&d->audioSources, row.lists[2]);
  for (int i = 0; i < 3; i++) CopyList(&d->extraSources[i], row.lists[3 + i]);
  card->SetCardDescription(d);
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
      d->channels[0] = card->m_Description.channels[0] = PlaybackAudioRecord(0);
      d->channels[1] = card->m_Description.channels[1] = PlaybackVideoRecord(1);
      break;
    case A7DescriptionExtra::kSdiPlaybackAudio:
      d->channels[2] = PlaybackAudioRecord(2);
      break;
    case A7DescriptionExtra::kPerChannelSources:
      WriteChannelSource(&card->m_ChannelTable[0], 32);
      WriteChannelSource(&card->m_ChannelTable[1], 32);
      WriteChannelSource(&card->m_ChannelTable[2], 1);
      WriteChannelSource(&card->m_ChannelTable[3], 4);
      break;
    case A7DescriptionExtra::kNone: break;
  }
}

AioCardDescription* NewA7Description(const A7ModelRow& row, CIoCardBase* card) {
  auto* d = static_cast<AioCardDescription*>(sdk_pool_alloc(sizeof(AioCardDescription)));
  if (d == nullptr) return nullptr;
  std::memset(d, 0, sizeof *d);
  FillA7Description(row, card, d);
  return d;
}

}  // namespace iosdk
