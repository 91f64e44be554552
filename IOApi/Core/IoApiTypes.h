// Result codes, the special card-type codes and small helpers of the card SDK facade. The card-type
// codes and their behaviour are listed in CardTypeTraits.h.
#pragma once

#include <cstdint>

namespace iosdk {

// Result of every Io_ operation of the facade.
enum IoApiResult : uint32_t {
  IOAPI_OK = 0,
  IOAPI_ERROR_PARAM = 1,          // a parameter or channel out of range
  IOAPI_ERROR_CARD_TYPE = 2,      // card type not handled, or an A7 card lacks the object it needs
  IOAPI_ERROR_FAILED = 4,         // the card call returned 0
  IOAPI_ERROR_NOT_SUPPORTED = 6,  // the card type is handled but lacks the feature
  IOAPI_ERROR_SIZE = 7,           // a command block is too short or of the wrong kind
  IOAPI_ERROR_NO_CARD = 8,        // the factory slot of an older type or of the virtual card is empty
};

// Output identifiers of a channel as the reading output operations return them.
struct OutputList {
  uint32_t count;
  uint32_t ids[4];
};

// Card-type code of the simulated card, and the code of every type without a card class.
constexpr uint32_t kVirtualCardType = 0x0010;
constexpr uint32_t kUnknownCardType = 0xFFFF;

// Card objects per card type in the factory table (card numbers 0 to 7).
constexpr uint32_t kCardSlots = 8;

// The four bytes of a register value in reverse order.
constexpr uint32_t SwapBytes32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

// The SDK's source identifiers (IoVideoSource, IoAudioSource, IoSyncSource).
enum IoVideoSourceId : uint8_t {
  kVideoCvbs = 0, kVideoYc = 1, kVideoYuv = 2, kVideoSdi = 4, kVideoAsi = 5, kVideoYCvbs = 7, kVideoUCvbs = 8,
  kVideoVCvbs = 9, kVideoCvbs2 = 16, kVideoSdi2 = 17, kVideoAsi2 = 18, kVideoHdmi = 32, kVideoVga = 33,
};
enum IoAudioSourceId : uint8_t {
  kAudioRca = 0, kAudioSdi = 1, kAudioXlr = 2, kAudioSdi2 = 18, kAudioHdmi = 32, kAudioRca2 = 48,
};
enum IoSyncSourceId : uint8_t { kSyncCvbs = 0, kSyncSdi = 4, kSyncSdi2 = 5, kSyncGenlock = 32, kSyncInternal = 128 };

// Audio input that belongs to a video input (IoVideoSource -> IoAudioSource).
constexpr uint32_t AudioSourceForVideoSource(const uint32_t* videoSource) {
  switch (*videoSource) {
    case 0:   // CVBS
    case 1:   // YC
    case 2:   // YUV
    case 33:  // VGA
      return 0;  // RCA
    case 17:
      return 18;  // SDI2
    case 32:
      return 32;  // HDMI
    default:
      return 1;  // SDI
  }
}

}  // namespace iosdk
