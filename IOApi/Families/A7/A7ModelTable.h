// The A7-FPGA card models (card types 0x7000 to 0x7230): one row per model with everything the
// per-model classes differ in: card name, device name, channel counts, the after-open step, the
// register self-test, and the capability description the card object fills.
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CIoCardBase;
struct AioCardDescription;

// The step a card object runs after a successful BaseCard::Open.
enum class A7AfterOpen : uint8_t {
  kNone,              // open flag only
  kBoardSupport,      // open flag, then the board support's AfterCardOpen
  kCgOpen,            // BaseCard::OpenCG (result ignored), then the open flag
};

// Register self-test of the model's FPGA class.
enum class A7RegisterTest : uint8_t { kBase, kA, kAPrime, kB, kC, kCPrime, kD, kOwnClass };

// Channel-fill call of a description: FillChannelPairs (first, end), FillChannelPairsEx (first,
// count) or FillOutputChannels (first, count).
struct A7ChannelFill {
  enum Kind : uint8_t { kNone, kPairs, kPairsEx, kOutputs } kind;
  uint8_t first;
  uint8_t second;
};

// What a model writes into its description beyond the general fill.
enum class A7DescriptionExtra : uint8_t {
  kNone,
  kRt200Records,        // records 0 and 1: one playback pair, written directly
  kSdiPlaybackAudio,    // record 2: a playback audio record of pair index 0, description only
  kPerChannelSources,   // channel table entries 0-3: one source each (HDMI, HDMI, SDI, SDI)
};

// A source list of the description: count -1 marks it absent.
struct A7SourceIds {
  int32_t count;
  uint8_t ids[6];
};

// A present list of these ids.
template <typename... Id>
constexpr A7SourceIds Ids(Id... ids) {
  static_assert(sizeof...(Id) <= 6);
  return {static_cast<int32_t>(sizeof...(Id)), {static_cast<uint8_t>(ids)...}};
}

struct A7ModelRow {
  uint32_t type;
  const char* model;            // model word of the class names
  const WCHAR* cardName;        // BaseCard's card name
  const WCHAR* deviceName;      // SDK device-name format, filled with 1, 0, 0 and the index
  uint32_t captureChannels;
  uint32_t playbackChannels;
  A7AfterOpen afterOpen;
  A7RegisterTest registerTest;
  bool sourcePathOps;           // the FPGA class has the four source-path operations
  uint32_t records;             // record count of the description
  A7SourceIds syncSources;      // IoSyncSource ids
  A7SourceIds videoSources;     // IoVideoSource ids
  A7SourceIds audioSources;     // IoAudioSource ids
  A7SourceIds extraSources[3];  // fourth, fifth and sixth lists
  A7ChannelFill fills[2];
  A7DescriptionExtra extra;
};

inline constexpr uint32_t kA7ModelCount = 18;
inline constexpr uint32_t kA7PciVendor = 0x10EE;
inline constexpr uint32_t kA7PciThirdId = 0x7024;
inline constexpr uint32_t kA7FpgaVersionLimit = 0x70500;

extern const A7ModelRow kA7Models[kA7ModelCount];

// The row of `type`, or null.
const A7ModelRow* FindA7Model(uint32_t type);

// Allocates the 3980-byte description from the SDK's allocation, zero-filled, and fills it for
// `row`: header words, lists, the hand-over to the card's copy, channel records. Null when the
// allocation fails (the card's copy is then left as it was).
AioCardDescription* NewA7Description(const A7ModelRow& row, CIoCardBase* card);
// The fill alone, into a zeroed record.
void FillA7Description(const A7ModelRow& row, CIoCardBase* card, AioCardDescription* description);

}  // namespace iosdk
