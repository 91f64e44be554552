// The card-type codes the facade knows and how each behaves, as one table.
//
// `kCardTypeTraits` holds one row per normalised card-type code: the 35 codes with a card class
// (A7 family, then Xilinx I/O, then PLX, in the factory's row order), the virtual card and 0xFFFF,
// the code every unlisted type is kept as, like a driver's table of chip variants, and two codes
// only the board support reads (0x1000, 0x1100). The facade's
// operations, the family tests below and the factory's rows read their per-type decisions from it
// instead of comparing codes. A route column names where an operation goes (IoRoute); the
// operation itself keeps what it calls there.
//
// Each family has a base row of what most of its types share; a type's row starts from its family's
// base and states only what differs (TraitsRow). Rows without a family list their fields.
//
// Columns (a field left out of a base row keeps the default written here, which is "not served"):
//   m_type                   the normalised code
//   m_family                 routing family (A7, Xilinx I/O, PLX, virtual card; none for 0xFFFF)
//   m_aliases                further codes read from the card that are kept as m_type
//   m_open                   older types: the card class's own open with the card type (OpenEx)
//   m_description            older types: the class's own description fill with the FPGA version
//   m_close                  the class's own close with a flag (CloseEx) instead of BaseCard::Close
//   m_is_opened_without_card Io_CardIsOpened's answer when the factory slot is empty
//   m_field_interrupt_event  route of Io_GetFieldInterruptEvent
//   m_field_event            route of Io_InitialFieldEvent and Io_CloseFieldEvent
//   m_card_number_note       the command-facade route first notes a card number not below the
//                            channel count as IOAPI_ERROR_PARAM and calls all the same
//   m_wait_field             route of Io_WaitField
//   m_time_stamp             route of Io_GetVideoPlaybackFrameBeginTimeStamp
//   m_mode_query             how Io_GetVideoModeEx asks the board support
//   m_capture                route of the capture start, stop, buffer-status and frame reads (the
//                            virtual card serves those of them it has)
//   m_frame_type             route of Io_SetVideoCaptureFrameType
//   m_channel_records        which description holds the channel records
//   m_aio_channel_ops        served by the per-channel operations for types from 0x7000 (automatic
//                            source, capture ready, gamut, video-input queries)
//   m_channel_descriptors    the card object keeps per-channel source lists (GetChannelRecord)
//   m_auto_flag_first        automatic input selection checks the channel's flag before it marks
//                            the search state
//   m_video_mode_get         how Io_GetVideoMode reads the mode
//   m_video_mode_set         how Io_SetVideoMode sets it
//   m_video_mode_no_card     Io_SetVideoMode's answer for an empty factory slot
//   m_loopback               route of the video loopback switch (the card class's: its command
//                            facade's own operation)
//   m_card_time              route of Io_GetCardTime (the card class's: its command facade's own)
//   m_picture                route of the contrast, brightness, hue and saturation operations
//   m_decoder_rule           the decoder number those operations derive from the video source
//   m_source_gate            controls that accept only CVBS, YC and YUV sources (SourceGate bits)
//   m_saturation_ex          saturation without sub id goes to the command facade's sub-id form,
//                            the set with m_saturation_ex_rule and sub id 0, the get with (0, 0)
//   m_sub_id                 route of the saturation operations with sub id
//   m_sub_id_get, _set       how those take a sub id other than 0 or 1 (SubIdCheck)
//   m_black_level            route of the black-level operations
//   m_watchdog               route of the watchdog operations (kRouteCardClass: the class's hooks)
//   m_ts                     route of the transport-stream operations (TsRoute)
//   m_cg                     route of the CG control pulse and state
//   m_cg_frame               route of the card-memory frame read
//   m_phase                  route of the genlock line and field phase operations (kRouteNothing:
//                            IOAPI_OK with nothing called, a getter reporting 0)
//   m_chroma_offset          route of the chroma phase and CG horizontal offset operations
//   m_lock_bit               route of the decoder lock mode and CG control bit operations
//   m_cg_mode_a, _b          route of the CG mode A and B operations (kRouteCardClass: the card
//                            class's CG hooks, the command facade's forwarders)
//   m_cg_write               route of the CG frame write and playback status (kRouteCardClass: the
//                            card class's CG hooks; kRouteCommands: the frame write of the command
//                            facade with the size as time stamp and the engine's playback status)
//   m_output_loop            loop-back runs on hardware channel 0 with the output sync type and
//                            loop mode instead of the FPGA's loop-back bit
//   m_capability1, _2        answer of the capability queries (CapabilityAnswer), with the FPGA
//                            version thresholds m_capability1_version, m_capability1_exact and
//                            m_capability2_version
//   m_sync_lock              whose board support answers the reference lock state
//   m_output_sync_type       serves the output sync type card-parameter commands
//   m_sync_lock_wait         the board support's sync selection waits for an analog reference to
//                            lock and falls back to internal sync without one
//   m_gamut_range_version    the board support's colour gamut takes the record's range mode (3
//                            and the pixel-format rule included) from this FPGA version on; 0: the
//                            range mode 3 is refused and 0 means 1
//   m_a7_lock_report         the A7 board support passes an input's lock status on to the decoder
//   m_a7_color_select        the A7 capture colour space is selectable per channel
//   m_a7_color_list          the A7 capability list offers the selectable colour spaces
//   m_a7_full_formats        that list holds all four pixel formats
//   m_a7_restore_hook        the A7 replay of stored settings runs the model's source-2 set-up
//   m_a7_output_sync_phase   the A7 output sync runs on the genlock phase register
//   m_a7_split_transfers     A7 transfers to card memory go in two halves over engines 0 and 1
//   m_a7_rgb_frames          the A7 playback frame buffers hold 32-bit pixels from card address 0
//   m_a7_picture_by_flag     the A7 picture controls take the decoder path when the caller's flag
//                            is set, whatever the FPGA version
//   m_a7_large_memory        the A7 card-memory test covers 256 MB instead of 128 MB
//
// Adding a column: add the field with its "not served" default and a line above, then set it in
// the base rows and the type rows that differ; the card-type test states the expected codes of every column.
#pragma once

#include <cstdint>

#include "IOApi/Core/IoApiTypes.h"

namespace iosdk {

enum CardFamily : uint8_t { kFamilyNone, kFamilyA7, kFamilyXilinx, kFamilyPlx, kFamilyVirtual };

// Where an operation goes for a card type. kRouteBoard and kRouteCommands reach the card object's
// board support or command facade: for the A7 family a missing one answers IOAPI_ERROR_CARD_TYPE,
// for the older types an empty slot or a missing command facade IOAPI_ERROR_NO_CARD.
enum IoRoute : uint8_t {
  kRouteRefused,       // not handled: IOAPI_ERROR_CARD_TYPE
  kRouteNotSupported,  // handled without the feature: IOAPI_ERROR_NOT_SUPPORTED
  kRouteNoCard,        // IOAPI_ERROR_NO_CARD, card object or not
  kRouteNothing,       // IOAPI_OK, nothing called
  kRouteBoard,         // the board support
  kRouteCommands,      // the command facade
  kRouteCardClass,     // the card class's own operation (CardClass)
  kRouteVirtual,       // the virtual card object
};

enum OpenCall : uint8_t { kOpenCard, kOpenEx };
enum DescriptionFill : uint8_t { kFillCardDescription, kFillWithFpgaVersion };
enum CloseCall : uint8_t { kCloseBase, kCloseEx };
// The facade's own CardDescription, or the card object's AioCardDescription.
enum ChannelRecords : uint8_t { kRecordsInFacade, kRecordsInCardObject };
// Decoder number a picture control derives from the video source.
enum DecoderRule : uint8_t {
  kDecoderZero,    // 0 whatever the source
  kDecoderA7,      // CVBS and YC 1, YUV 0, SDI 2, others 0 (sets also pass an HDMI flag)
  kDecoderCvbs2,   // CVBS2 1, others 0
  kDecoderSdi,     // SDI 1, others 0
  kDecoderSource,  // the source itself
};
// Picture controls that accept only CVBS, YC and YUV sources (others: IOAPI_ERROR_FAILED at once).
enum SourceGate : uint8_t { kGateNone = 0, kGateContrastHue = 1, kGateBrightness = 2 };
// How a saturation operation with sub id takes a sub id other than 0 or 1.
enum SubIdCheck : uint8_t {
  kSubIdAsOne,         // 1 when the sub id is 1, else 0
  kSubIdParam,         // error line and IOAPI_ERROR_PARAM
  kSubIdNotSupported,  // IOAPI_ERROR_NOT_SUPPORTED at once
};
// Answer of a capability query.
enum CapabilityAnswer : uint8_t {
  kCapNotHandled,     // IOAPI_ERROR_CARD_TYPE, no card object looked up
  kCapNo,             // flag 0
  kCapYes,            // flag 1
  kCapFromVersion,    // flag 1 from the version threshold on (or at the exact version), else 0
  kCapBelowVersion,   // flag 1 below the version threshold, else 0
};
enum SyncLockSource : uint8_t { kSyncLockNone, kSyncLockOwn, kSyncLockPaired };
enum ModeQuery : uint8_t {
  kModeNone,        // IOAPI_ERROR_CARD_TYPE
  kModePerChannel,  // capture or playback mode of the record's hardware channel, by the record's side
  kModePerSide,     // the mode of the record's side
  kModeSideEx,      // the mode of the record's side, with the board's second value
};

// How the video-mode pair reaches the card.
enum VideoModeCall : uint8_t {
  kVideoModeNone,          // IOAPI_ERROR_CARD_TYPE
  kVideoModeNotSupported,  // IOAPI_ERROR_NOT_SUPPORTED, the slot not looked at
  kVideoModeVirtual,       // the virtual card's mode
  kVideoModeBoard,         // the board support, by the channel record's side and hardware channel
  kVideoModeStandard,      // the command facade's NTSC/PAL standard
  kVideoModeSide,          // the command facade's mode of the record's side
  kVideoModeCaptureSide,   // the command facade's mode of side 0 (reading)
  kVideoModeCg,            // as kVideoModeSide (reading: side 0), then side 0 and the CG engine
  kVideoModeCgBothSides,   // setting: side 1, side 0, then the CG engine
};

// Where the transport-stream operations go: the card class's hooks of a card with one TS channel
// (its facade takes no channel in most of them) or two, or the virtual card's own answers.
enum TsRoute : uint8_t { kTsRefused, kTsOneChannel, kTsTwoChannels, kTsVirtual };

struct CardTypeTraits {
  uint32_t m_type = 0;
  CardFamily m_family = kFamilyNone;
  uint32_t m_aliases[4] = {};
  OpenCall m_open = kOpenCard;
  DescriptionFill m_description = kFillCardDescription;
  CloseCall m_close = kCloseBase;
  uint32_t m_is_opened_without_card = IOAPI_ERROR_CARD_TYPE;
  IoRoute m_field_interrupt_event = kRouteRefused;
  IoRoute m_field_event = kRouteRefused;
  bool m_card_number_note = false;
  IoRoute m_wait_field = kRouteRefused;
  IoRoute m_time_stamp = kRouteRefused;
  ModeQuery m_mode_query = kModeNone;
  IoRoute m_capture = kRouteRefused;
  IoRoute m_frame_type = kRouteRefused;
  ChannelRecords m_channel_records = kRecordsInFacade;
  bool m_aio_channel_ops = false;
  bool m_channel_descriptors = false;
  bool m_auto_flag_first = false;
  VideoModeCall m_video_mode_get = kVideoModeNone;
  VideoModeCall m_video_mode_set = kVideoModeNone;
  uint32_t m_video_mode_no_card = IOAPI_ERROR_NO_CARD;
  IoRoute m_loopback = kRouteRefused;
  IoRoute m_card_time = kRouteRefused;
  IoRoute m_picture = kRouteRefused;
  DecoderRule m_decoder_rule = kDecoderZero;
  uint8_t m_source_gate = kGateNone;
  bool m_saturation_ex = false;
  DecoderRule m_saturation_ex_rule = kDecoderZero;
  IoRoute m_sub_id = kRouteRefused;
  SubIdCheck m_sub_id_get = kSubIdAsOne;
  SubIdCheck m_sub_id_set = kSubIdAsOne;
  IoRoute m_black_level = kRouteRefused;
  IoRoute m_watchdog = kRouteRefused;
  TsRoute m_ts = kTsRefused;
  IoRoute m_cg = kRouteRefused;
  IoRoute m_cg_frame = kRouteRefused;
  IoRoute m_phase = kRouteRefused;
  IoRoute m_chroma_offset = kRouteRefused;
  IoRoute m_lock_bit = kRouteRefused;
  IoRoute m_cg_mode_a = kRouteRefused;
  IoRoute m_cg_mode_b = kRouteRefused;
  IoRoute m_cg_write = kRouteRefused;
  bool m_output_loop = false;
  CapabilityAnswer m_capability1 = kCapNotHandled;
  uint32_t m_capability1_version = 0;
  uint32_t m_capability1_exact = 0;
  CapabilityAnswer m_capability2 = kCapNotHandled;
  uint32_t m_capability2_version = 0;
  SyncLockSource m_sync_lock = kSyncLockNone;
  bool m_output_sync_type = false;
  bool m_sync_lock_wait = false;
  uint32_t m_gamut_range_version = 0;
  bool m_a7_lock_report = false;
  bool m_a7_color_select = false;
  bool m_a7_color_list = false;
  bool m_a7_full_formats = false;
  bool m_a7_restore_hook = false;
  bool m_a7_output_sync_phase = false;
  bool m_a7_split_transfers = false;
  bool m_a7_rgb_frames = false;
  bool m_a7_picture_by_flag = false;
  bool m_a7_large_memory = false;
};

// A card type's row: its family's base row with the type's code and the fields that differ.
constexpr CardTypeTraits TraitsRow(CardTypeTraits base, uint32_t type) {
  base.m_type = type;
  return base;
}
template <typename Differ>
constexpr CardTypeTraits TraitsRow(CardTypeTraits base, uint32_t type, Differ differ) {
  base.m_type = type;
  differ(base);
  return base;
}

// clang-format off
// Family base rows: what most types of a family share.
inline constexpr CardTypeTraits kA7Row = {.m_family = kFamilyA7, .m_field_interrupt_event = kRouteBoard,
    .m_wait_field = kRouteBoard, .m_time_stamp = kRouteCommands, .m_mode_query = kModePerChannel,
    .m_capture = kRouteCommands, .m_frame_type = kRouteCommands, .m_channel_records = kRecordsInCardObject,
    .m_aio_channel_ops = true, .m_video_mode_get = kVideoModeBoard, .m_video_mode_set = kVideoModeBoard,
    .m_loopback = kRouteBoard, .m_card_time = kRouteBoard, .m_picture = kRouteBoard, .m_decoder_rule = kDecoderA7,
    .m_sub_id = kRouteBoard, .m_phase = kRouteBoard, .m_capability1 = kCapYes, .m_capability2 = kCapNo};

inline constexpr CardTypeTraits kXilinxRow = {.m_family = kFamilyXilinx, .m_close = kCloseEx,
    .m_is_opened_without_card = IOAPI_OK, .m_field_interrupt_event = kRouteCardClass, .m_field_event = kRouteCommands,
    .m_wait_field = kRouteCommands, .m_time_stamp = kRouteCommands, .m_mode_query = kModeSideEx,
    .m_capture = kRouteCommands, .m_frame_type = kRouteCommands, .m_video_mode_get = kVideoModeSide,
    .m_video_mode_set = kVideoModeSide, .m_card_time = kRouteCardClass, .m_phase = kRouteBoard};

inline constexpr CardTypeTraits kPlxRow = {.m_family = kFamilyPlx, .m_is_opened_without_card = IOAPI_OK,
    .m_field_interrupt_event = kRouteNothing, .m_field_event = kRouteCommands, .m_wait_field = kRouteCommands,
    .m_time_stamp = kRouteCommands, .m_capture = kRouteCommands, .m_frame_type = kRouteCommands,
    .m_video_mode_get = kVideoModeStandard, .m_video_mode_set = kVideoModeStandard, .m_loopback = kRouteCardClass,
    .m_card_time = kRouteCardClass, .m_picture = kRouteCommands, .m_sub_id = kRouteCommands,
    .m_sub_id_get = kSubIdParam, .m_sub_id_set = kSubIdParam, .m_black_level = kRouteCommands};

inline constexpr CardTypeTraits kCardTypeTraits[] = {
    // ---- A7 family
    TraitsRow(kA7Row, 0x7000, [](CardTypeTraits& t) {
      t.m_auto_flag_first = true; t.m_a7_color_select = true; t.m_a7_picture_by_flag = true;
    }),
    TraitsRow(kA7Row, 0x7010),
    // playback only: no capture channel
    TraitsRow(kA7Row, 0x7020, [](CardTypeTraits& t) {
      t.m_capture = kRouteRefused; t.m_frame_type = kRouteRefused; t.m_picture = kRouteRefused;
      t.m_sub_id = kRouteRefused;
    }),
    TraitsRow(kA7Row, 0x7030, [](CardTypeTraits& t) { t.m_a7_lock_report = true; }),
    TraitsRow(kA7Row, 0x7040, [](CardTypeTraits& t) {
      t.m_a7_color_select = true; t.m_a7_color_list = true; t.m_a7_large_memory = true;
    }),
    TraitsRow(kA7Row, 0x7050, [](CardTypeTraits& t) {
      t.m_a7_lock_report = true; t.m_a7_large_memory = true;
    }),
    TraitsRow(kA7Row, 0x7060, [](CardTypeTraits& t) {
      t.m_gamut_range_version = 0x7043E; t.m_a7_color_select = true; t.m_a7_color_list = true;
      t.m_a7_full_formats = true; t.m_a7_picture_by_flag = true;
    }),
    TraitsRow(kA7Row, 0x7070),
    TraitsRow(kA7Row, 0x7080),
    TraitsRow(kA7Row, 0x7090),
    TraitsRow(kA7Row, 0x70A0),
    TraitsRow(kA7Row, 0x70B0, [](CardTypeTraits& t) { t.m_channel_descriptors = true; }),
    TraitsRow(kA7Row, 0x7110),
    TraitsRow(kA7Row, 0x7120, [](CardTypeTraits& t) {
      t.m_output_loop = true; t.m_sync_lock = kSyncLockOwn; t.m_output_sync_type = true; t.m_a7_restore_hook = true;
    }),
    TraitsRow(kA7Row, 0x7130, [](CardTypeTraits& t) {
      t.m_output_loop = true; t.m_sync_lock = kSyncLockOwn; t.m_output_sync_type = true;
    }),
    // output records of kind 4
    TraitsRow(kA7Row, 0x7170, [](CardTypeTraits& t) {
      t.m_field_event = kRouteCommands; t.m_card_number_note = true; t.m_mode_query = kModePerSide;
      t.m_black_level = kRouteCommands; t.m_cg = kRouteBoard; t.m_cg_frame = kRouteCommands;
      t.m_chroma_offset = kRouteBoard; t.m_lock_bit = kRouteBoard; t.m_cg_mode_a = kRouteBoard;
      t.m_cg_mode_b = kRouteBoard; t.m_cg_write = kRouteCommands; t.m_sync_lock = kSyncLockOwn; t.m_output_sync_type = true; t.m_a7_output_sync_phase = true;
      t.m_a7_split_transfers = true; t.m_a7_rgb_frames = true;
    }),
    TraitsRow(kA7Row, 0x7220),
    TraitsRow(kA7Row, 0x7230, [](CardTypeTraits& t) {
      t.m_channel_descriptors = true; t.m_a7_lock_report = true;
    }),
    // ---- Xilinx I/O family
    TraitsRow(kXilinxRow, 0x6000, [](CardTypeTraits& t) {
      t.m_loopback = kRouteNotSupported; t.m_picture = kRouteCommands; t.m_saturation_ex = true;
      t.m_saturation_ex_rule = kDecoderSdi; t.m_sub_id = kRouteCommands; t.m_sub_id_set = kSubIdParam;
      t.m_black_level = kRouteCommands; t.m_capability1 = kCapNo; t.m_capability2 = kCapNo;
      t.m_cg_write = kRouteNotSupported;
    }),
    TraitsRow(kXilinxRow, 0x6100, [](CardTypeTraits& t) {
      t.m_open = kOpenEx; t.m_description = kFillWithFpgaVersion; t.m_picture = kRouteCommands;
      t.m_saturation_ex = true; t.m_saturation_ex_rule = kDecoderSdi; t.m_sub_id = kRouteCommands;
      t.m_sub_id_set = kSubIdParam; t.m_black_level = kRouteCommands; t.m_capability1 = kCapFromVersion;
      t.m_capability1_version = 0x60101; t.m_capability2 = kCapBelowVersion; t.m_capability2_version = 0x60003;
    }),
    TraitsRow(kXilinxRow, 0x6110, [](CardTypeTraits& t) {
      t.m_open = kOpenEx; t.m_description = kFillWithFpgaVersion; t.m_picture = kRouteCommands;
      t.m_saturation_ex = true; t.m_saturation_ex_rule = kDecoderSdi; t.m_sub_id = kRouteCommands;
      t.m_sub_id_set = kSubIdParam; t.m_black_level = kRouteCommands; t.m_capability1 = kCapFromVersion;
      t.m_capability1_version = 0x60101; t.m_capability2 = kCapBelowVersion; t.m_capability2_version = 0x60003;
    }),
    TraitsRow(kXilinxRow, 0x6200, [](CardTypeTraits& t) {
      t.m_capture = kRouteRefused; t.m_frame_type = kRouteRefused; t.m_loopback = kRouteNotSupported;
      t.m_sub_id = kRouteNotSupported; t.m_capability1 = kCapNo; t.m_chroma_offset = kRouteNotSupported;
    }),
    TraitsRow(kXilinxRow, 0x6300, [](CardTypeTraits& t) {
      t.m_description = kFillWithFpgaVersion; t.m_is_opened_without_card = IOAPI_ERROR_NO_CARD;
      t.m_field_interrupt_event = kRouteRefused; t.m_field_event = kRouteRefused; t.m_wait_field = kRouteRefused;
      t.m_frame_type = kRouteRefused; t.m_video_mode_get = kVideoModeCaptureSide; t.m_capability1 = kCapFromVersion;
      t.m_capability1_version = 0x60101; t.m_capability1_exact = 0x60003; t.m_capability2 = kCapBelowVersion;
      t.m_capability2_version = 0x60102; t.m_phase = kRouteNothing;
    }),
    TraitsRow(kXilinxRow, 0x6400, [](CardTypeTraits& t) {
      t.m_loopback = kRouteNotSupported; t.m_capability1 = kCapNo; t.m_capability2 = kCapNo;
    }),
    TraitsRow(kXilinxRow, 0x6500, [](CardTypeTraits& t) {
      t.m_capability1 = kCapNo; t.m_capability2 = kCapNo; t.m_sync_lock = kSyncLockPaired;
    }),
    TraitsRow(kXilinxRow, 0x6600, [](CardTypeTraits& t) {
      t.m_description = kFillWithFpgaVersion; t.m_is_opened_without_card = IOAPI_ERROR_NO_CARD;
      t.m_field_interrupt_event = kRouteRefused; t.m_field_event = kRouteRefused; t.m_wait_field = kRouteRefused;
      t.m_frame_type = kRouteRefused; t.m_picture = kRouteCommands; t.m_source_gate = kGateContrastHue;
      t.m_saturation_ex = true; t.m_saturation_ex_rule = kDecoderSdi; t.m_sub_id = kRouteCommands;
      t.m_sub_id_get = kSubIdNotSupported; t.m_sub_id_set = kSubIdNotSupported; t.m_capability1 = kCapFromVersion;
      t.m_capability1_version = 0x60101; t.m_capability2 = kCapBelowVersion; t.m_capability2_version = 0x60102;
    }),
    // graphics overlay (CG)
    TraitsRow(kXilinxRow, 0x6050, [](CardTypeTraits& t) {
      t.m_time_stamp = kRouteRefused; t.m_capture = kRouteRefused; t.m_frame_type = kRouteRefused;
      t.m_video_mode_get = kVideoModeCg; t.m_video_mode_set = kVideoModeCg; t.m_card_time = kRouteRefused;
      t.m_picture = kRouteCommands; t.m_source_gate = kGateContrastHue | kGateBrightness; t.m_saturation_ex = true;
      t.m_saturation_ex_rule = kDecoderSdi; t.m_sub_id = kRouteCommands; t.m_sub_id_get = kSubIdNotSupported;
      t.m_sub_id_set = kSubIdNotSupported; t.m_black_level = kRouteCommands; t.m_cg = kRouteCommands;
      t.m_cg_frame = kRouteCommands; t.m_capability2 = kCapNo; t.m_chroma_offset = kRouteBoard;
      t.m_lock_bit = kRouteCommands; t.m_cg_mode_a = kRouteCardClass; t.m_cg_mode_b = kRouteCardClass;
      t.m_cg_write = kRouteCardClass;
    }),
    // graphics overlay (CG)
    TraitsRow(kXilinxRow, 0x6650, [](CardTypeTraits& t) {
      t.m_time_stamp = kRouteRefused; t.m_capture = kRouteRefused; t.m_frame_type = kRouteRefused;
      t.m_video_mode_get = kVideoModeCg; t.m_video_mode_set = kVideoModeCgBothSides; t.m_card_time = kRouteRefused;
      t.m_picture = kRouteCommands; t.m_source_gate = kGateContrastHue | kGateBrightness; t.m_saturation_ex = true;
      t.m_sub_id = kRouteCommands; t.m_sub_id_get = kSubIdNotSupported; t.m_sub_id_set = kSubIdNotSupported;
      t.m_black_level = kRouteCommands; t.m_cg = kRouteCommands; t.m_cg_frame = kRouteCommands;
      t.m_capability2 = kCapNo; t.m_chroma_offset = kRouteBoard; t.m_lock_bit = kRouteCommands;
      t.m_cg_mode_a = kRouteCardClass; t.m_cg_write = kRouteCardClass;
    }),
    // ---- PLX-bridge family
    TraitsRow(kPlxRow, 0x2000, [](CardTypeTraits& t) {
      t.m_field_interrupt_event = kRouteNoCard; t.m_decoder_rule = kDecoderCvbs2; t.m_sub_id = kRouteNotSupported;
      t.m_sub_id_get = kSubIdAsOne; t.m_sub_id_set = kSubIdAsOne; t.m_phase = kRouteNotSupported;
      t.m_chroma_offset = kRouteNotSupported; t.m_cg_write = kRouteNotSupported;
    }),
    TraitsRow(kPlxRow, 0x5000, [](CardTypeTraits& t) {
      t.m_aliases[0] = 0x5010; t.m_aliases[1] = 0x5020; t.m_aliases[2] = 0x5030; t.m_aliases[3] = 0x5040;
      t.m_close = kCloseEx; t.m_phase = kRouteCommands; t.m_chroma_offset = kRouteCommands;
      t.m_cg_write = kRouteNotSupported;
    }),
    TraitsRow(kPlxRow, 0x5100, [](CardTypeTraits& t) {
      t.m_aliases[0] = 0x5110; t.m_close = kCloseEx; t.m_watchdog = kRouteNotSupported; t.m_ts = kTsOneChannel;
      t.m_phase = kRouteNotSupported; t.m_chroma_offset = kRouteNotSupported; t.m_cg_write = kRouteNotSupported;
    }),
    TraitsRow(kPlxRow, 0x5500, [](CardTypeTraits& t) {
      t.m_video_mode_no_card = IOAPI_ERROR_NOT_SUPPORTED; t.m_loopback = kRouteNotSupported;
      t.m_picture = kRouteNotSupported; t.m_sub_id = kRouteNotSupported; t.m_sub_id_get = kSubIdAsOne;
      t.m_sub_id_set = kSubIdAsOne; t.m_phase = kRouteNotSupported; t.m_chroma_offset = kRouteNotSupported;
      t.m_cg_write = kRouteNotSupported;
    }),
    TraitsRow(kPlxRow, 0x5510, [](CardTypeTraits& t) {
      t.m_field_event = kRouteNotSupported; t.m_wait_field = kRouteNotSupported; t.m_time_stamp = kRouteNotSupported;
      t.m_capture = kRouteNotSupported; t.m_frame_type = kRouteNotSupported;
      t.m_video_mode_get = kVideoModeNotSupported; t.m_loopback = kRouteNotSupported;
      t.m_picture = kRouteNotSupported; t.m_sub_id = kRouteNotSupported; t.m_sub_id_get = kSubIdAsOne;
      t.m_sub_id_set = kSubIdAsOne; t.m_black_level = kRouteNotSupported; t.m_watchdog = kRouteCardClass;
      t.m_ts = kTsTwoChannels; t.m_phase = kRouteNotSupported; t.m_chroma_offset = kRouteNotSupported;
      t.m_cg_write = kRouteNotSupported;
    }),
    TraitsRow(kPlxRow, 0x5610, [](CardTypeTraits& t) {
      t.m_close = kCloseEx; t.m_field_event = kRouteNotSupported; t.m_wait_field = kRouteNotSupported;
      t.m_time_stamp = kRouteNotSupported; t.m_capture = kRouteNotSupported; t.m_frame_type = kRouteNotSupported;
      t.m_video_mode_get = kVideoModeNotSupported; t.m_video_mode_set = kVideoModeNotSupported;
      t.m_loopback = kRouteNotSupported; t.m_picture = kRouteNotSupported; t.m_sub_id = kRouteNotSupported;
      t.m_sub_id_get = kSubIdAsOne; t.m_sub_id_set = kSubIdAsOne; t.m_black_level = kRouteNotSupported;
      t.m_watchdog = kRouteCardClass; t.m_ts = kTsTwoChannels; t.m_phase = kRouteNotSupported;
      t.m_chroma_offset = kRouteNotSupported;
    }),
    // graphics overlay (CG)
    TraitsRow(kPlxRow, 0x5050, [](CardTypeTraits& t) {
      t.m_aliases[0] = 0x5060; t.m_close = kCloseEx; t.m_field_interrupt_event = kRouteCardClass;
      t.m_time_stamp = kRouteRefused; t.m_capture = kRouteRefused; t.m_frame_type = kRouteRefused;
      t.m_loopback = kRouteRefused; t.m_card_time = kRouteRefused; t.m_sync_lock_wait = true;
      t.m_phase = kRouteCommands; t.m_chroma_offset = kRouteCommands; t.m_lock_bit = kRouteCommands;
      t.m_cg_mode_a = kRouteCardClass; t.m_cg_mode_b = kRouteCardClass; t.m_cg_write = kRouteCardClass;
    }),
    // ---- Virtual card
    {.m_type = kVirtualCardType, .m_family = kFamilyVirtual, .m_is_opened_without_card = IOAPI_ERROR_NO_CARD,
     .m_time_stamp = kRouteVirtual, .m_capture = kRouteVirtual, .m_frame_type = kRouteNothing,
     .m_video_mode_get = kVideoModeVirtual, .m_video_mode_set = kVideoModeVirtual, .m_loopback = kRouteVirtual,
     .m_picture = kRouteNothing, .m_black_level = kRouteNothing, .m_ts = kTsVirtual},
    // ---- Every code the facade does not list: nothing handles it; it counts as from 0x7000 on,
    // so its channel records are sought in a card-object description it does not have
    {.m_type = kUnknownCardType, .m_channel_records = kRecordsInCardObject, .m_aio_channel_ops = true},
    // ---- Codes only the board support reads: its type before the open stores the card's, and its
    // twin. No card class; the facade keeps both as 0xFFFF.
    {.m_type = 0x1000, .m_sync_lock_wait = true},
    {.m_type = 0x1100, .m_sync_lock_wait = true},
};
// clang-format on

// What a code without a row reads as (only the zero type of a facade refused at construction): a
// type nothing handles, with its channel records below 0x7000.
inline constexpr CardTypeTraits kNoCardTypeTraits = {};

// The row of a normalised card-type code.
constexpr const CardTypeTraits& CardTypeTraitsOf(uint32_t type) {
  for (const CardTypeTraits& t : kCardTypeTraits)
    if (t.m_type == type) return t;
  return kNoCardTypeTraits;
}

// Accepts no code; asked last by IsAioCardType.
constexpr bool IsExtraAioCardType(uint32_t /*type*/) { return false; }

// The 18 codes of the A7-FPGA family.
constexpr bool IsAioCardType(uint32_t type) {
  return CardTypeTraitsOf(type).m_family == kFamilyA7 || IsExtraAioCardType(type);
}

constexpr bool IsXilinxCardType(uint32_t type) { return CardTypeTraitsOf(type).m_family == kFamilyXilinx; }
constexpr bool IsPlxCardType(uint32_t type) { return CardTypeTraitsOf(type).m_family == kFamilyPlx; }

// Xilinx I/O or PLX-bridge code.
constexpr bool IsOlderCardType(uint32_t type) { return IsXilinxCardType(type) || IsPlxCardType(type); }

// The 35 codes whose card class the factory builds from a registered class (the virtual card is
// built by the facade itself).
constexpr bool HasRegisteredCardClass(uint32_t type) { return IsAioCardType(type) || IsOlderCardType(type); }

// The card-type code the facade keeps for a code read from the card: the row's code for the code
// itself or one of its aliases, 0xFFFF for every other code.
constexpr uint32_t NormalizeCardType(uint32_t type) {
  for (const CardTypeTraits& t : kCardTypeTraits) {
    if (t.m_family == kFamilyNone) continue;
    if (t.m_type == type) return type;
    for (uint32_t alias : t.m_aliases)
      if (alias != 0 && alias == type) return t.m_type;
  }
  return kUnknownCardType;
}

// The Xilinx I/O type whose cards form primary/secondary pairs sharing one reference input.
constexpr uint32_t kPairedCardType = 0x6500;

}  // namespace iosdk
