// Result codes, card-type codes and small helpers of the card SDK facade.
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

// Card-type code of the simulated card, and the code of every type without a card class.
constexpr uint32_t kVirtualCardType = 0x0010;
constexpr uint32_t kUnknownCardType = 0xFFFF;

// Card objects per card type in the factory table (card numbers 0 to 7).
constexpr uint32_t kCardSlots = 8;

// The A7-FPGA family.
inline constexpr uint32_t kAioCardTypes[18] = {0x7000, 0x7010, 0x7020, 0x7030, 0x7040, 0x7050,
                                               0x7060, 0x7070, 0x7080, 0x7090, 0x70A0, 0x70B0,
                                               0x7110, 0x7120, 0x7130, 0x7170, 0x7220, 0x7230};
// The older types: Xilinx I/O family, then the PLX-bridge family.
inline constexpr uint32_t kXilinxCardTypes[10] = {0x6000, 0x6100, 0x6110, 0x6200, 0x6300,
                                                  0x6400, 0x6500, 0x6600, 0x6050, 0x6650};
inline constexpr uint32_t kPlxCardTypes[7] = {0x2000, 0x5000, 0x5100, 0x5500, 0x5510, 0x5610, 0x5050};

// Accepts no code; asked last by IsAioCardType.
constexpr bool IsExtraAioCardType(uint32_t type) {
  (void)type;
  return false;
}

constexpr bool IsAioCardType(uint32_t type) {
  for (uint32_t t : kAioCardTypes)
    if (t == type) return true;
  return IsExtraAioCardType(type);
}

constexpr bool IsXilinxCardType(uint32_t type) {
  for (uint32_t t : kXilinxCardTypes)
    if (t == type) return true;
  return false;
}

constexpr bool IsPlxCardType(uint32_t type) {
  for (uint32_t t : kPlxCardTypes)
    if (t == type) return true;
  return false;
}

// Xilinx I/O or PLX-bridge code.
constexpr bool IsOlderCardType(uint32_t type) { return IsXilinxCardType(type) || IsPlxCardType(type); }

// The 35 codes whose card class the factory builds from a registered class (the virtual card is
// built by the facade itself).
constexpr bool HasRegisteredCardClass(uint32_t type) { return IsAioCardType(type) || IsOlderCardType(type); }

// The card-type code the facade keeps for a code read from the card.
constexpr uint32_t NormalizeCardType(uint32_t type) {
  switch (type) {
    case 0x2000:
      return 0x2000;
    case 0x5000:
    case 0x5010:
    case 0x5020:
    case 0x5030:
    case 0x5040:
      return 0x5000;
    case 0x5050:
    case 0x5060:
      return 0x5050;
    case 0x5100:
    case 0x5110:
      return 0x5100;
    case 0x5500:
    case 0x5510:
    case 0x5610:
    case 0x6000:
    case 0x6200:
    case 0x6400:
    case 0x6500:
    case 0x6300:
    case 0x6600:
    case 0x6100:
    case 0x6110:
    case 0x6050:
    case 0x6650:
    case kVirtualCardType:
      return type;
    default:
      return IsAioCardType(type) ? type : kUnknownCardType;
  }
}

// The four bytes of a register value in reverse order.
constexpr uint32_t SwapBytes32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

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
