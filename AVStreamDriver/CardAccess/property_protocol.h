// The filters' configuration property sets as a client sees them: set GUIDs, property
// ids, command words and the records carried in the data buffer. Shared by the driver and the
// property-page plug-in; header-only, fixed-width types, no kernel or KS header.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef GUID_DEFINED
#define GUID_DEFINED
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
#endif
static_assert(sizeof(GUID) == 16);

// ---------------------------------------------------------------- property sets
// {05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B}
inline constexpr GUID KSPROP_CARD_CONFIG = {0x05DACA9E, 0xB0D2, 0x4324,
                                            {0x9C, 0xF6, 0xE3, 0xB1, 0xA0, 0xB5, 0xC9, 0x0B}};
// {03B2FAE8-D8D4-4366-A526-2D62D4793934}
inline constexpr GUID KSPROP_USER_CONFIG = {0x03B2FAE8, 0xD8D4, 0x4366,
                                            {0xA5, 0x26, 0x2D, 0x62, 0xD4, 0x79, 0x39, 0x34}};

// ---------------------------------------------------------------- KSPROP_CARD_CONFIG
// Property ids. A SET goes to KSPROPERTY_CARD_CONFIG_COMMAND with the command word in word 0 of
// the ConfigCommand; a GET goes to the id itself. The ids of settable values are also their
// command words.
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_VALUE = 0;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_COMMAND = 1;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_SERIAL_NUMBER = 2;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_BOARD_VERSION = 3;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_FPGA_VERSION = 4;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION = 5;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_SYNC_SOURCE = 6;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_VIDEO_SOURCE = 7;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_AUDIO_SOURCE = 8;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE = 9;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_SYNC_LOCK = 10;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_VIDEO_LOCK = 11;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE = 12;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_AUTO_MODE = 13;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_CHANNEL_INDEX = 14;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_SET_VIDEO_MODE = 1106;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_SET_SYNC_SOURCE = 1113;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE = 1115;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_SET_AUDIO_SOURCE = 1117;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_DEINTERLACE = 1126;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_FLIP = 1127;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X = 1128;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_Y = 1129;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_X = 1130;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_Y = 1131;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE = 1180;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_PIN_RESOLUTION = 1181;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_PIN_FRAME_RATE = 1182;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_PREVIEW_COLOR_SPACE = 1183;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_PREVIEW_RESOLUTION = 1184;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_PREVIEW_FRAME_RATE = 1185;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_TEMPERATURE = 1190;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_PCIE_LINK = 1193;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_CARD_INFO = 1196;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_COLOR_FORMAT = 1197;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_AUDIO_DELAY = 1199;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_CAPTURE_FORMAT = 1200;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_GET_PREVIEW_FORMAT = 1201;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_DDC_STILL_FRAME = 1202;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_AUTO_DROP = 1203;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_CHIP_REGISTER = 1206;
inline constexpr uint32_t KSPROPERTY_CARD_CONFIG_SET_AUTO_MODE = 1513;

// The answer of KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION.
inline constexpr uint32_t kCardConfigDriverVersion = 0x20B01;

// The record of ids 1 to 1206: nine little-endian words. SET (id 1): [0] command word, [1] value,
// [2] pin index (1 preview, any other value capture) or second value, [1]..[5] the chip-register
// request of word 1206. GET: [0] as sent (ids 2 to 14 put their id there), results from [1] on.
struct ConfigCommand {
  uint32_t words[9];
};
static_assert(sizeof(ConfigCommand) == 36);
inline constexpr uint32_t kConfigCommandSize = 36;

// Chip-register request of word 1206 in words [1] to [5].
struct ChipRegisterWords {
  uint32_t selector;
  uint32_t reg;
  uint32_t value;
  uint32_t result;
  uint32_t device;
};
static_assert(sizeof(ChipRegisterWords) == 20);

// Colour words of 1197: range in [1], space in [2].
inline constexpr uint32_t kColorRangeAuto = 0, kColorRangeFull = 1, kColorRangeLimited = 2;
inline constexpr uint32_t kColorSpaceAuto = 0, kColorSpaceBt601 = 1, kColorSpaceBt709 = 2, kColorSpaceRgb = 3;

// Card description answered by KSPROPERTY_CARD_CONFIG_GET_CARD_INFO (A7-FPGA cards).
inline constexpr uint32_t kAioCardDescriptionSize = 3980;
inline constexpr size_t kAioDescSyncCountOffset = 20;   // u32 count
inline constexpr size_t kAioDescSyncIdsOffset = 24;     // one byte per id
inline constexpr size_t kAioDescVideoCountOffset = 40;  // u32 count
inline constexpr size_t kAioDescVideoIdsOffset = 44;
inline constexpr size_t kAioDescAudioCountOffset = 60;  // u32 count
inline constexpr size_t kAioDescAudioIdsOffset = 64;
inline constexpr size_t kAioDescMaxIds = 16;            // ids of one list before the next count

// ---------------------------------------------------------------- KSPROP_USER_CONFIG
inline constexpr uint32_t KS_ID_CARD_SERIAL_NUMBER = 0;
inline constexpr uint32_t KS_ID_CARD_BOARD_VERSION = 1;
inline constexpr uint32_t KS_ID_CARD_FPGA_VERSION = 2;
inline constexpr uint32_t KS_ID_CARD_INTERFACE_VERSION = 3;
inline constexpr uint32_t KS_ID_CARD_SYNC_SOURCE = 4;
inline constexpr uint32_t KS_ID_CARD_SYNC_LOCK = 5;
inline constexpr uint32_t KS_ID_CARD_VIDEO_LOCK = 6;
inline constexpr uint32_t KS_ID_CARD_VIDEO_SOURCE = 7;
inline constexpr uint32_t KS_ID_CARD_AUDIO_SOURCE = 8;
inline constexpr uint32_t KS_ID_CARD_VIDEO_MODE = 9;
inline constexpr uint32_t KS_ID_CARD_PLAYBACK_VIDEO_MODE = 10;
inline constexpr uint32_t KS_ID_CARD_TYPE = 11;
inline constexpr uint32_t KS_ID_CARD_AUTO_MODE = 12;
inline constexpr uint32_t KS_ID_CARD_CHANNEL_INDEX = 13;
inline constexpr uint32_t KS_ID_CARD_VIDEO_RELAY_0 = 20;
inline constexpr uint32_t KS_ID_CARD_VIDEO_RELAY_1 = 21;
inline constexpr uint32_t KS_ID_CARD_AUDIO_RELAY_0 = 30;
inline constexpr uint32_t KS_ID_CARD_VIDEO_OUTPUT = 40;
inline constexpr uint32_t KS_ID_CARD_AUDIO_OUTPUT = 41;
inline constexpr uint32_t KS_ID_CARD_EE_BYTE = 50;
inline constexpr uint32_t KS_ID_CARD_EE_SELECT = 51;
inline constexpr uint32_t KS_ID_CARD_SYNC_LOCK_2 = 70;
inline constexpr uint32_t KS_ID_CARD_USER_BYTE = 80;
inline constexpr uint32_t KS_ID_CARD_AUDIO_DELAY = 84;
inline constexpr uint32_t KS_ID_CARD_NAME = 86;
inline constexpr uint32_t KS_ID_CARD_EQ = 87;
inline constexpr uint32_t KS_ID_CARD_VIDEO_RELAY = 2000;
inline constexpr uint32_t KS_ID_CARD_AUDIO_RELAY = 2001;

// The answer of KS_ID_CARD_INTERFACE_VERSION.
inline constexpr uint32_t kUserConfigInterfaceVersion = 0x10001;

// HDMI equaliser setting of KS_ID_CARD_EQ.
struct EqSetting {
  uint32_t enable;
  uint32_t type;   // 0 Auto, 1 "0 - 15", 2 "15 - 25"
  uint32_t value;  // 0 to 39
  uint32_t reserved[2];
};
static_assert(sizeof(EqSetting) == 20);
static_assert(offsetof(EqSetting, value) == 8);

// Name lookup of KS_ID_CARD_NAME: SET kind and value, then GET the record with its name.
struct SourceNameRecord {
  uint32_t kind;
  uint32_t value;
  char name[64];
};
static_assert(sizeof(SourceNameRecord) == 72);
static_assert(offsetof(SourceNameRecord, name) == 8);

inline constexpr uint32_t kNameKindCardType = 11;
inline constexpr uint32_t kNameKindSyncSource = 12;
inline constexpr uint32_t kNameKindVideoMode = 13;
inline constexpr uint32_t kNameKindEmpty = 14;
inline constexpr uint32_t kNameKindVideoSource = 15;
inline constexpr uint32_t kNameKindAudioSource = 16;

// ---------------------------------------------------------------- playback filters
// The card configuration of the playback channel: ids 0 to 14 and 1206 as KSPROP_CARD_CONFIG, with
// its own driver-wide value at id 0 (initially 100).
// {CFEF757C-AAAD-4DE8-9A22-992DAC9B95E6}
inline constexpr GUID KSPROP_RENDER_CONFIG = {0xCFEF757C, 0xAAAD, 0x4DE8,
                                              {0x9A, 0x22, 0x99, 0x2D, 0xAC, 0x9B, 0x95, 0xE6}};
// Direct playback control: output mode and output, playback starts, frames from user buffers, card time.
// {0FFFCB9E-B0D2-4324-9CF6-E3B1A0B5C90B}
inline constexpr GUID KSPROPSETID_EXT_CONFIG = {0x0FFFCB9E, 0xB0D2, 0x4324,
                                                {0x9C, 0xF6, 0xE3, 0xB1, 0xA0, 0xB5, 0xC9, 0x0B}};
inline constexpr uint32_t kRenderConfigValueInitial = 100;

inline constexpr uint32_t KSPROPERTY_EXT_CONFIG_SET_VIDEO_MODE = 496;  // [0] mode
inline constexpr uint32_t KSPROPERTY_EXT_CONFIG_VIDEO_OUTPUT = 497;    // [0] output
inline constexpr uint32_t KSPROPERTY_EXT_CONFIG_TIMING = 498;          // 16 bytes kept for the client
inline constexpr uint32_t KSPROPERTY_EXT_CONFIG_AUDIO_FRAME = 499;     // PlaybackFrameDescriptor
inline constexpr uint32_t KSPROPERTY_EXT_CONFIG_VIDEO_FRAME = 500;     // PlaybackFrameDescriptor
inline constexpr uint32_t KSPROPERTY_EXT_CONFIG_START_AUDIO = 501;     // PlaybackFrameDescriptor
inline constexpr uint32_t KSPROPERTY_EXT_CONFIG_START_VIDEO = 502;     // PlaybackFrameDescriptor
inline constexpr uint32_t KSPROPERTY_EXT_CONFIG_GET_TIME = 504;        // card time, system time
inline constexpr uint32_t kExtConfigTimingSize = 16;

// One frame or audio block handed over from a user buffer (host byte order).
struct PlaybackFrameDescriptor {
  uint64_t address;     // user address of the data
  uint32_t length;      // bytes (audio: one 7680-byte block)
  uint32_t unused0;
  uint64_t time;        // presentation time, 100-ns units
  uint8_t format[88];   // video: the frame's VIDEOINFOHEADER
  uint32_t unused1;
  uint32_t card_type;   // answered by GET of id 500
  uint8_t unused2[16];
};
static_assert(sizeof(PlaybackFrameDescriptor) == 136);
static_assert(offsetof(PlaybackFrameDescriptor, time) == 16);
static_assert(offsetof(PlaybackFrameDescriptor, format) == 24);
static_assert(offsetof(PlaybackFrameDescriptor, card_type) == 116);
inline constexpr uint32_t kPlaybackDescriptorSize = 136;
