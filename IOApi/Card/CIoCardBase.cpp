/*
 * Builds the channel records that describe a card and keeps them in step across up to three
 * places: the caller's description, the descriptor table and the object's own description. Channel
 * number n owns two neighbouring records, 2n for audio and 2n + 1 for video or output. Capture
 * fills reach the table, while playback and output fills leave it as it was. GetChannelDescriptor
 * reads the table and GetCardDescription hands out the object's own description, so the fills must
 * run before either can report the channels.
 */
#include "IOApi/Card/CIoCardBase.h"

#include <cstring>

#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

namespace {

ChannelRecord MakeRecord(uint32_t id, uint32_t channelNumber, int32_t kind, uint32_t direction,
                         uint8_t modeCount, const uint8_t* modes) {
  ChannelRecord r;
  // Clears the whole record so that mode entries beyond modeCount read as zero.
  std::memset(&r, 0, sizeof(r));
  r.channelId = static_cast<uint8_t>(id);
  r.channelNumber = static_cast<uint8_t>(channelNumber);
  r.kind = kind;
  switch (kind) {
    case kChannelKindAudio:
      r.attributeA = 5;
      r.attributeB = -1;
      break;
    case kChannelKindOutput:
      r.attributeA = 2;
      r.attributeB = 1;
      break;
    // Video takes this branch, as would any kind not listed above.
    default:
      r.attributeA = 0;
      r.attributeB = 1;
      break;
  }
  r.direction = direction;
  r.modeCount = modeCount;
  // Audio records pass kModesNotRestricted as the count with no list, so the null check keeps that
  // marker from being used as a copy length. With a list, modeCount must fit in r.modes.
  if (modes) std::memcpy(r.modes, modes, modeCount);
  return r;
}

ChannelRecord AudioRecord(uint32_t id, uint32_t channelNumber, uint32_t direction) {
  return MakeRecord(id, channelNumber, kChannelKindAudio, direction, kModesNotRestricted, nullptr);
}

// Any direction other than capture gets the playback mode list.
ChannelRecord VideoRecord(uint32_t id, uint32_t channelNumber, uint32_t direction) {
  return direction == kChannelCapture
             ? MakeRecord(id, channelNumber, kChannelKindVideo, direction, kCaptureModeCount,
                          kCaptureModeList)
             : MakeRecord(id, channelNumber, kChannelKindVideo, direction, kPlaybackModeCount,
                          kPlaybackModeList);
}

// Channel numbers whose record pair lies inside the 40 records.
constexpr uint32_t kMaxChannelNumber = kAioChannelRecords / 2;

}  // namespace

CIoCardBase::CIoCardBase(uint32_t cardNumber) : BaseCard(cardNumber) {
  g_SdkLogger.InitForModule();
  // Entries that no fill touches are handed out as zeros.
  std::memset(m_ChannelTable, 0, sizeof(m_ChannelTable));
  std::memset(&m_Description, 0, sizeof(m_Description));
}

CIoCardBase::~CIoCardBase() = default;

// The id is not checked here. The fill loops keep n below 20, so the highest id is 2 * 19 + 1 =
// 39.
void CIoCardBase::StoreRecord(AioCardDescription* description, uint32_t id,
                              const ChannelRecord& record, bool toTable) {
  if (description) description->channels[id] = record;
  if (toTable) m_ChannelTable[id].record = record;
  m_Description.channels[id] = record;
}

void CIoCardBase::FillChannelPairs(AioCardDescription* description, uint32_t first,
                                   uint32_t last) {
  // Channel numbers in the records restart at 0 for each range: first 2 and last 4 fill records 4
  // to 7 with channel numbers 0 and 1. A larger last is cut off at 20.
  for (uint32_t n = first; n < last && n < kMaxChannelNumber; ++n) {
    StoreRecord(description, 2 * n, AudioRecord(2 * n, n - first, kChannelCapture), true);
    StoreRecord(description, 2 * n + 1, VideoRecord(2 * n + 1, n - first, kChannelCapture), true);
  }
}

void CIoCardBase::FillChannelPairsEx(AioCardDescription* description, uint32_t first,
                                     uint32_t count) {
  // Takes a count, not an end: first 4 and count 2 fill records 8 to 11.
  for (uint32_t m = 0; m < count && first + m >= first && first + m < kMaxChannelNumber; ++m) {
    const uint32_t n = first + m;
    StoreRecord(description, 2 * n, AudioRecord(2 * n, m, kChannelPlayback), false);
    StoreRecord(description, 2 * n + 1, VideoRecord(2 * n + 1, m, kChannelPlayback), false);
  }
}

void CIoCardBase::FillOutputChannels(AioCardDescription* description, uint32_t first,
                                     uint32_t count) {
  for (uint32_t m = 0; m < count && first + m >= first && first + m < kMaxChannelNumber; ++m) {
    const uint32_t n = first + m;
    const ChannelRecord output = MakeRecord(2 * n + 1, m, kChannelKindOutput, kChannelPlayback,
                                            kPlaybackModeCount, kPlaybackModeList);
    if (description) {
      description->channels[2 * n + 1] = output;
      // Only the odd record becomes an output. Its even neighbour is copied from the caller's
      // description, so that entry must be filled beforehand; with a null description the object's
      // own even entry stays unchanged.
      m_Description.channels[2 * n] = description->channels[2 * n];
    }
    m_Description.channels[2 * n + 1] = output;
  }
}

uint32_t CIoCardBase::GetChannelDescriptor(uint32_t index, ChannelDescriptor* output) {
  // A null output also returns 0.
  if (index >= kAioChannelRecords || !output) return 0;
  *output = m_ChannelTable[index];
  return 1;
}

void CIoCardBase::SetCardDescription(const AioCardDescription* description) {
  if (!description) return;
  // Copies field by field so that the channel records and card types already held here survive.
  m_Description.channelCount = description->channelCount;
  m_Description.reserved = description->reserved;
  m_Description.cardNumber = description->cardNumber;
  m_Description.syncSources = description->syncSources;
  m_Description.videoSources = description->videoSources;
  m_Description.audioSources = description->audioSources;
  for (int i = 0; i < 3; ++i) m_Description.extraSources[i] = description->extraSources[i];
}

uint32_t CIoCardBase::GetCardDescription(uint32_t value, AioCardDescription* output) {
  // The value is kept even when output is null, so later calls start from it, and the result is
  // still 1.
  m_Description.cardType = value;
  m_Description.reportedCardType = value;
  if (output) *output = m_Description;
  return 1;
}

}  // namespace iosdk
