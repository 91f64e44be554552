#include "IOApi/Families/Xilinx/XilinxCardDescriptions.h"

#include <cstring>

namespace iosdk {

namespace {

// Byte offsets in the record.
constexpr uint32_t kTypeAt = 4;
constexpr uint32_t kCountAt = 8;
constexpr uint32_t kSyncAt = 596;
constexpr uint32_t kVideoAt = 608;
constexpr uint32_t kAudioAt = 620;
constexpr uint32_t kList4At = 632;
constexpr uint32_t kList5At = 644;
constexpr uint32_t kLastWordAt = 656;
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct ModeList {
  const uint8_t* ids;
  uint8_t count;
};

constexpr uint8_t kS17[] = {0, 1, 31, 32, 33, 30, 36, 37, 34, 35, 10, 11, 12, 13, 14, 16, 15};
constexpr uint8_t kS12[] = {0, 1, 31, 32, 33, 30, 36, 37, 34, 35, 14, 15};
constexpr uint8_t kE38[] = {0,   1,   2,   31,  32,  33,  30,  36,  37,  34,  35,  10,  11,
                            12,  13,  14,  16,  15,  100, 101, 102, 109, 104, 103, 105, 106,
                            108, 110, 114, 116, 107, 112, 111, 115, 44,  43,  42,  120};
constexpr uint8_t kR39[] = {44, 43,  42,  34,  35,  30,  36,  37,  32,  33,  31,  15,  16,
                            14, 12,  13,  11,  10,  2,   3,   1,   0,   115, 111, 112, 107,
                            116, 114, 110, 108, 106, 105, 103, 104, 109, 102, 101, 100, 120};
constexpr uint8_t kE38Short = 18;

// Which list an entry accepts.
enum class Modes : uint8_t { kAny, kS17, kS12, kE38, kR39 };

// One channel record in the common layout: kind (audio, video or the CG output), its two attribute
// words, direction (capture or playback), accepted modes.
struct Entry {
  int32_t kind;
  int32_t attributeA;
  int32_t attributeB;
  uint32_t direction;
  Modes modes;
};

struct List {
  uint32_t count;  // kNone: no list
  uint8_t ids[5];
  uint8_t stored;  // ids written (may exceed the count)
};

struct Description {
  uint32_t type;
  uint8_t entries;
  Entry entry[4];
  List sync, video, audio, list4, list5;
};

constexpr Entry Audio(uint32_t direction) { return {kChannelKindAudio, 5, -1, direction, Modes::kAny}; }
constexpr Entry Video(uint32_t direction, Modes m) { return {kChannelKindVideo, 0, 1, direction, m}; }
constexpr Entry kCgOutput = {kChannelKindOutput, 2, 1, kChannelPlayback, Modes::kS17};
constexpr List kNoList = {kNone, {}, 0};
constexpr List L(uint32_t count) { return {count, {}, 0}; }
constexpr List L(uint32_t count, uint8_t a) { return {count, {a}, 1}; }
constexpr List L(uint32_t count, uint8_t a, uint8_t b) { return {count, {a, b}, 2}; }
constexpr List L(uint32_t count, uint8_t a, uint8_t b, uint8_t c) { return {count, {a, b, c}, 3}; }
constexpr List L(uint32_t count, uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return {count, {a, b, c, d}, 4}; }
constexpr List L(uint32_t count, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e) {
  return {count, {a, b, c, d, e}, 5};
}

// Audio and video of the capture channel, then of the playback channel.
constexpr Entry kFourIo[4] = {Audio(kChannelCapture), Video(kChannelCapture, Modes::kS17), Audio(kChannelPlayback),
                              Video(kChannelPlayback, Modes::kS17)};
constexpr Entry kFourExtended[4] = {Audio(kChannelCapture), Video(kChannelCapture, Modes::kE38),
                                    Audio(kChannelPlayback), Video(kChannelPlayback, Modes::kS17)};

// clang-format off
constexpr Description kDescriptions[] = {
    {0x6000, 4, {kFourIo[0], kFourIo[1], kFourIo[2], kFourIo[3]},
     L(2, 128, 32), L(4, 0, 2, 1, 4), L(2, 0, 1), L(1, 11), kNoList},
    {0x6050, 1, {kCgOutput},
     L(2, 128, 32), L(4, 0, 2, 1, 4), L(0), L(1, 11), kNoList},
    {0x6100, 4, {kFourExtended[0], kFourExtended[1], kFourExtended[2], kFourExtended[3]},
     L(2, 128, 32), L(5, 0, 2, 1, 32, 4), L(3, 0, 1, 32), L(1, 11), L(3, 0, 3, 4)},
    {0x6200, 2, {Audio(kChannelPlayback), Video(kChannelPlayback, Modes::kS12)},
     L(1, 128), L(0), L(0), L(0), kNoList},
    // The sync list's bytes are written with a count of 0.
    {0x6300, 2, {Audio(kChannelCapture), Video(kChannelCapture, Modes::kR39)},
     L(0, 128, 32), L(2, 4, 32), L(2, 1, 32), L(0), kNoList},
    {0x6400, 4, {kFourIo[0], kFourIo[1], kFourIo[2], kFourIo[3]},
     L(2, 128, 32), L(1, 4), L(1, 1), L(1, 11), kNoList},
    {0x6500, 4, {kFourIo[0], kFourIo[1], kFourIo[2], kFourIo[3]},
     L(2, 128, 32), L(1, 4), L(1, 1), L(1, 11), kNoList},
    {0x6600, 4, {kFourExtended[0], kFourExtended[1], kFourExtended[2], kFourExtended[3]},
     L(1, 128), L(4, 0, 2, 1, 32), L(2, 0, 32), L(2, 10, 0), L(3, 0, 3, 4)},
    {0x6650, 1, {kCgOutput},
     L(1, 128), L(4, 0, 2, 1, 32), L(2, 0, 32), L(2, 10, 0), kNoList},
};
// clang-format on

void put32(uint8_t* bytes, uint32_t at, uint32_t value) { std::memcpy(bytes + at, &value, sizeof value); }

void put_list(uint8_t* bytes, uint32_t at, const List& list) {
  put32(bytes, at, list.count);
  std::memcpy(bytes + at + 4, list.ids, list.stored);
}

ModeList modes_of(Modes m) {
  switch (m) {
    case Modes::kS17:
      return {kS17, sizeof kS17};
    case Modes::kS12:
      return {kS12, sizeof kS12};
    case Modes::kE38:
      return {kE38, sizeof kE38};
    case Modes::kR39:
      return {kR39, sizeof kR39};
    case Modes::kAny:
      break;
  }
  return {nullptr, 0};
}

}  // namespace

uint32_t FillXilinxCardDescription(uint32_t modelType, uint32_t cardType, uint32_t extendedModes,
                                   CardDescription* record) {
  if (record == nullptr) return 1;
  if (modelType == 0x6110) modelType = 0x6100;
  const Description* d = nullptr;
  for (const Description& candidate : kDescriptions)
    if (candidate.type == modelType) d = &candidate;
  if (d == nullptr) return 1;

  uint8_t* bytes = reinterpret_cast<uint8_t*>(record);
  put32(bytes, kTypeAt, cardType);
  put32(bytes, kCountAt, d->entries);
  for (uint32_t n = 0; n < d->entries; ++n) {
    const Entry& e = d->entry[n];
    ShortChannelRecord& r = record->channels[n];
    r.channelId = static_cast<uint8_t>(n);
    r.channelNumber = 0;
    r.kind = e.kind;
    r.attributeA = e.attributeA;
    r.attributeB = e.attributeB;
    r.direction = e.direction;
    const ModeList list = modes_of(e.modes);
    if (list.ids == nullptr) {
      r.modeCount = kModesNotRestricted;
      continue;
    }
    std::memcpy(r.modes, list.ids, list.count);
    r.modeCount = (e.modes == Modes::kE38 && !extendedModes) ? kE38Short : list.count;
  }
  put_list(bytes, kSyncAt, d->sync);
  put_list(bytes, kVideoAt, d->video);
  put_list(bytes, kAudioAt, d->audio);
  put_list(bytes, kList4At, d->list4);
  put32(bytes, kList5At, d->list5.count);
  std::memcpy(bytes + kList5At + 4, d->list5.ids, d->list5.stored);
  put32(bytes, kLastWordAt, kNone);
  return 1;
}

}  // namespace iosdk
