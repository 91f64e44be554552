// The seven bridge-card classes as rows of one table: card type, card name, what the class does
// with an open card, the steps before the base open, its close, its component set, the MainFunc
// fields it sets and its card description (channel entries and the six id lists).
#pragma once

#include <cstdint>

#include "IOApi/Core/CardDescription.h"

namespace iosdk {

// An OpenCard on an open card.
enum class PlxWhenOpen : uint8_t {
  OpenAgain,   // the base open runs again
  AnswerOne,   // 1 at once
  AnswerZero,  // 0 at once
  OwnFlag,     // the class's own flag: set, 1 at once
};

// What runs before the base open of a card not yet open.
enum class PlxBeforeOpen : uint8_t {
  Nothing,
  Reconfigure,            // board support ReconfigureFpga
  PauseReconfigurePause,  // 100 ms, ReconfigureFpga, 300 ms
};

// The close operation.
enum class PlxClose : uint8_t {
  Always,           // Close(): base close always
  WhenOpen,         // Close(): base close only while open
  WhenAsked,        // CloseCard(closeBase): base close only when asked
  OwnFlag,          // CloseCard(): base close when the own flag was set (cleared first)
  AskedUnchecked,   // CloseCard(closeBase): base close when asked, its result not looked at
};

// The component set and its build order.
enum class PlxBuild : uint8_t {
  Standard,  // lock set, device, FPGA, I2C, EEPROM, EPCS, JTAG, DMA queue, board support, MainFunc, commands
  Px2000io,  // with the shadow audio device and the three video chips
  Cg,        // no JTAG programmer
};

struct PlxChannelEntry {
  uint8_t id;
  uint8_t facadeChannel;
  uint32_t kind;    // 0 video, 1 audio, 2 transport stream, 4 CG playback
  uint32_t second;
  int32_t third;
  uint32_t direction;  // 0 capture, 1 playback
  bool anyMode;        // else NTSC and PAL
};

// An id list; count kPlxNoList: none.
struct PlxIdList {
  uint32_t count;
  uint8_t ids[8];
};
constexpr uint32_t kPlxNoList = 0xFFFFFFFFu;

struct PlxCardRow {
  uint32_t type;
  const char16_t* name;
  bool ioCardBase;  // CIoCardBase (else BaseCard)
  PlxWhenOpen whenOpen;
  PlxBeforeOpen beforeOpen;
  PlxClose close;
  PlxBuild build;
  bool closeComponentsClearsFlag;
  // MainFunc fields set after construction (0: left at 1): video-playback count, all four counts.
  uint32_t videoPlaybackCount;
  uint32_t allCounts;
  bool resampleOff;  // the audio-rate conversion switch := 0
  uint32_t entryCount;
  PlxChannelEntry entries[6];
  PlxIdList lists[6];  // sync, video, audio sources, fourth, fifth, sixth
};

inline constexpr uint32_t kPlxCardRowCount = 7;
extern const PlxCardRow kPlxCardRows[kPlxCardRowCount];
// The row of a card type; null for another type.
const PlxCardRow* FindPlxCardRow(uint32_t type);
// Writes the row's channel count, entries and lists; leaves the rest as it is.
void FillPlxCardDescription(const PlxCardRow& row, CardDescription* description);

}  // namespace iosdk
