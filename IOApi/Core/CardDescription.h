// Capability description of a card: header, channel records and source lists.
//
// AioCardDescription (3980 bytes) describes the A7-FPGA cards and is what the configuration
// property returns; CardDescription (668 bytes) describes the Xilinx I/O and bridge-chip cards.
// Both are byte images (32-bit words little-endian) whose offsets are fixed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace iosdk {

// Channel kinds and directions of a channel record.
constexpr int32_t kChannelKindVideo = 0;
constexpr int32_t kChannelKindAudio = 1;
constexpr int32_t kChannelKindOutput = 4;
constexpr uint32_t kChannelCapture = 0;
constexpr uint32_t kChannelPlayback = 1;
// Mode count of a record that accepts every video mode (audio records).
constexpr uint8_t kModesNotRestricted = 255;

// A source list: count (0 for none, -1 when the list is absent), then the source ids.
template <size_t N>
struct SourceListOf {
  int32_t count;
  uint8_t ids[N];
};
using SourceList = SourceListOf<16>;       // 20 bytes, in AioCardDescription
using ShortSourceList = SourceListOf<8>;   // 12 bytes, in CardDescription

template <size_t N>
struct ChannelRecordOf {
  uint8_t channelId;      // index of the record
  uint8_t channelNumber;  // card channel within its direction
  uint16_t reserved;
  int32_t kind;           // kChannelKind*
  int32_t attributeA;     // 5 audio, 0 video, 2 output record
  int32_t attributeB;     // -1 audio, 1 video and output record
  uint32_t direction;     // kChannelCapture or kChannelPlayback
  uint8_t reserved2;
  uint8_t modeCount;      // kModesNotRestricted for audio records
  uint8_t modes[N];       // accepted video-mode numbers
};
using ChannelRecord = ChannelRecordOf<74>;       // 96 bytes, in AioCardDescription
using ShortChannelRecord = ChannelRecordOf<50>;  // 72 bytes, in CardDescription

constexpr uint32_t kAioChannelRecords = 40;
constexpr uint32_t kChannelRecords = 8;

struct AioCardDescription {
  uint32_t cardType;
  uint32_t reportedCardType;  // replaced at open by the type the card reports
  uint32_t channelCount;      // records in use: ids 0 .. channelCount - 1
  uint32_t reserved;
  uint32_t cardNumber;
  SourceList syncSources;     // count 0: internal sync only
  SourceList videoSources;
  SourceList audioSources;
  SourceList extraSources[3];  // fourth (count 0 when empty), fifth and sixth (-1: absent)
  ChannelRecord channels[kAioChannelRecords];
};

struct CardDescription {
  uint32_t cardType;
  uint32_t reportedCardType;
  uint32_t channelCount;
  uint32_t reserved;
  uint32_t cardNumber;
  ShortChannelRecord channels[kChannelRecords];
  ShortSourceList syncSources;
  ShortSourceList videoSources;
  ShortSourceList audioSources;
  ShortSourceList extraSources[3];  // -1: absent
};

// Entry of a card's channel descriptor table: the record of one channel id and 12 zero bytes.
struct ChannelDescriptor {
  ChannelRecord record;
  uint8_t reserved[12];
};

static_assert(sizeof(SourceList) == 20 && sizeof(ShortSourceList) == 12);
static_assert(sizeof(ChannelRecord) == 96 && sizeof(ShortChannelRecord) == 72);
static_assert(offsetof(ChannelRecord, kind) == 4 && offsetof(ChannelRecord, attributeA) == 8 &&
              offsetof(ChannelRecord, attributeB) == 12 && offsetof(ChannelRecord, direction) == 16 &&
              offsetof(ChannelRecord, modeCount) == 21 && offsetof(ChannelRecord, modes) == 22);
static_assert(offsetof(ShortChannelRecord, modes) == 22);
static_assert(sizeof(AioCardDescription) == 3980);
static_assert(offsetof(AioCardDescription, cardNumber) == 16 &&
              offsetof(AioCardDescription, syncSources) == 20 &&
              offsetof(AioCardDescription, videoSources) == 40 &&
              offsetof(AioCardDescription, audioSources) == 60 &&
              offsetof(AioCardDescription, extraSources) == 80 &&
              offsetof(AioCardDescription, channels) == 140);
static_assert(sizeof(CardDescription) == 668);
static_assert(offsetof(CardDescription, cardNumber) == 16 && offsetof(CardDescription, channels) == 20 &&
              offsetof(CardDescription, syncSources) == 596 &&
              offsetof(CardDescription, videoSources) == 608 &&
              offsetof(CardDescription, audioSources) == 620 &&
              offsetof(CardDescription, extraSources) == 632);
static_assert(sizeof(ChannelDescriptor) == 108);

// Video modes accepted by capture channels, in the order the records list them.
inline constexpr uint8_t kCaptureModeList[48] = {
    45,  46,  44,  43,  42,  34,  35,  30,  36,  37,  32,  33,  31,  15,  16,  14,
    12,  13,  11,  10,  9,   2,   3,   1,   0,   115, 111, 112, 107, 116, 114, 110,
    108, 106, 105, 103, 104, 109, 102, 101, 100, 89,  117, 118, 119, 88,  47,  120};
// Video modes accepted by playback channels: the capture list from its third to its 25th entry.
inline constexpr const uint8_t* kPlaybackModeList = kCaptureModeList + 2;
constexpr uint8_t kCaptureModeCount = 48;
constexpr uint8_t kPlaybackModeCount = 23;

}  // namespace iosdk
