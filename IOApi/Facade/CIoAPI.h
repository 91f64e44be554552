// The card SDK's entry object for one card.
//
// The constructor normalises the card-type code and builds (or shares) the card object of
// (card type, card number) in the factory table; every Io_ operation then routes by card type to
// that card object, its command facade, its board support or the virtual card, and answers with an
// IoApiResult. The facade takes no lock: its callers hold the card's API mutex.
#pragma once

#include <cstdint>

#include "IOApi/Facade/CA7FpgaProxy.h"
#include "IOApi/Card/CardFactory.h"
#include "IOApi/Facade/CardParamInterface.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "IOApi/Facade/IOAPI_CardParam.h"
#include "IOApi/Core/IoApiTypes.h"
#include "IOApi/Core/VideoModeInfo.h"
#include "IOApi/Core/CardDescription.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CVirtualCard;
class IoOperationFrame;
struct ChipRegisterRequest;
struct TsCommandHooks;

// One row of a name table.
struct IdNameEntry {
  uint32_t id;
  const char* name;
};
// The name of `id` among `count` rows from `table`; "Unknow" when no row holds it.
const char* LookupIdName(uint32_t id, const IdNameEntry* table, uint64_t count);

// Settings-EEPROM bytes at (channel << 8) | offset through a card-parameter block: 1 to 4 bytes,
// lowest first. True when the dispatcher answered IOAPI_OK; any other length is refused.
bool GetCardParam(CIoAPI* facade, uint8_t* value, uint32_t address, uint32_t length);
bool SetCardParam(CIoAPI* facade, uint32_t value, uint32_t address, uint32_t length);

// Marker a filled user table carries in settings bytes 136-139 ("UTAB" in memory order).
constexpr uint32_t kUserTableMarker = 0x42415455;
// The user table's bytes (settings bytes 140-171).
constexpr uint32_t kUserTableBytes = 32;
// Input-source ids from this one on name entries of the stored user table.
constexpr uint32_t kFirstStoredExtensionId = 65535;

// A channel record as the facade reads it.
struct ChannelInfo {
  uint8_t channelId;
  uint8_t hardwareChannel;  // the number board supports, command facades and engines take
  int32_t kind;             // 0 video, 1 audio, 4 output record
  uint32_t direction;       // 0 capture, 1 playback
};

// Read-only view of the channel records and the video-source list of one description. Counts are
// bounded by what the description can hold.
class ChannelTable {
 public:
  ChannelTable() {}
  explicit ChannelTable(const CardDescription* description) : m_pShort(description) {}
  explicit ChannelTable(const AioCardDescription* description) : m_pAio(description) {}

  bool IsPresent() const { return m_pShort != nullptr || m_pAio != nullptr; }
  // Records in use.
  uint32_t Count() const;
  // Record `index`, when below Count().
  bool Get(uint32_t index, ChannelInfo* out) const;
  // Record `index` of the description's record array (zero records included), when the array has it.
  bool GetAny(uint32_t index, ChannelInfo* out) const;
  // The video-source list: its count as stored (signed) and its ids.
  int32_t VideoSourceCount() const;
  uint32_t VideoSourceCapacity() const;
  uint8_t VideoSource(uint32_t index) const;

 private:
  const CardDescription* m_pShort = nullptr;
  const AioCardDescription* m_pAio = nullptr;
};

// The own input sources of a channel, stored after its record in a channel descriptor.
struct ChannelSources {
  uint32_t count;
  uint8_t ids[8];
};
ChannelSources GetChannelSources(const ChannelDescriptor& descriptor);

class CIoAPI : public CardParamInterface {
 public:
  // Builds the facade for a card-type code read from the card and a card number 0 to 7. A card
  // number of 8 or more is logged and leaves a facade without card type, card object or
  // description.
  CIoAPI(uint32_t cardType, uint32_t cardNum);
  // Deletes the card object of the facade's slot (also when another facade shares it) and empties
  // the slot, and frees the description.
  ~CIoAPI();

  // The forwarding object bound to an A7 card's FPGA register map, or null.
  CA7FpgaProxy* GetFpgaProxy();
  CIoAPI* AttachParamInterface();

  // ---------------------------------------------------------- card open, close and defaults
  uint32_t Io_SetHardwareAccess(void* hardwareAccess, void* context);
  uint32_t Io_OpenCard(uint32_t uiMode);
  uint32_t Io_CardIsOpened(uint32_t* bIsOpened);
  uint32_t Io_CloseCard();
  uint32_t Io_RestoreDefault();
  // The card is gone (pulled, or let go by the driver's removal): from now on no operation reaches
  // it and none waits on it; the close still releases what the open took.
  void mark_card_gone();

  // ---------------------------------------------------------- field events, timing, mode query
  uint32_t Io_GetFieldInterruptEvent(HANDLE* hEvent, LPCWSTR strEventName);
  uint32_t Io_InitialFieldEvent(LPCWSTR szEvent, HANDLE* hEvent);
  uint32_t Io_CloseFieldEvent(HANDLE hEvent);
  uint32_t Io_WaitField(uint32_t* value);
  // The card time at which the current playback frame began, 100-ns units.
  uint32_t Io_GetVideoPlaybackFrameBeginTimeStamp(uint64_t* timeStamp);
  uint32_t Io_GetVideoModeEx(uint32_t* mode, uint32_t uiChannel, uint32_t* second);

  // ---------------------------------------------------------- capture streams
  uint32_t Io_VideoCaptureStart(uint32_t uiChannel);
  uint32_t Io_VideoCaptureStop(uint32_t uiChannel);
  uint32_t Io_AudioCaptureStart(uint32_t uiChannel);
  uint32_t Io_AudioCaptureStop(uint32_t uiChannel);
  uint32_t Io_SetVideoCaptureFrameType(uint32_t uiChannel, uint32_t uiType);
  uint32_t Io_GetAudioCaptureBufferStatus(uint32_t uiChannel, uint32_t* status);
  uint32_t Io_GetVideoCaptureBufferStatus(uint32_t uiChannel, uint32_t* status);
  uint32_t Io_ReadOneAudioFrame(uint32_t uiChannel, uint64_t* timeStamp, uint8_t* buffer);
  uint32_t Io_ReadOneVideoFrame(uint32_t uiChannel, uint64_t* timeStamp, uint8_t* buffer);

  // ---------------------------------------------------------- playback streams
  uint32_t Io_SetVideoPlaybackFrameType(uint32_t uiChannel, uint32_t uiType);
  uint32_t Io_GetAudioPlaybackBufferStatus(uint32_t uiChannel, uint32_t* status);
  uint32_t Io_GetVideoPlaybackBufferStatus(uint32_t uiChannel, uint32_t* status);
  uint32_t Io_WriteOneAudioFrame(uint32_t uiChannel, int64_t timeStamp, uint8_t* buffer);
  uint32_t Io_WriteOneVideoFrame(uint32_t uiChannel, int64_t timeStamp, uint8_t* buffer);
  uint32_t Io_FlushAudioPlaybackBuffer(uint32_t uiChannel);
  uint32_t Io_FlushVideoPlaybackBuffer(uint32_t uiChannel);
  uint32_t Io_GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t uiChannel);
  uint32_t Io_GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t uiChannel);
  // The Px5000io's second video output channel: 0 served, 4 refused by the card.
  uint32_t Io_IfSupportVideoDualChannelOutput();
  uint32_t Io_EnableVideoDualChannelOutput();
  uint32_t Io_DisableVideoDualChannelOutput();

  // ---------------------------------------------------------- object getters
  BaseCard* GetCardObject();
  BaseCard* GetCardObjectByType(uint32_t cardType, uint32_t cardNum);
  CBoardSupport* GetBoardSupportObject();
  CCardCommands* GetCardCommandsObject();
  // The virtual card of the facade's card number (type 0x0010 only), or null.
  CVirtualCard* GetVirtualCardObject();
  // The primary card of a 0x6500 pair (same serial number, pair position 0), else `card`.
  BaseCard* FindPairedCard(BaseCard* card);
  // The description this facade routes channels by: its own below 0x7000, the card object's from
  // 0x7000 on.
  ChannelTable GetChannelTable();

  // ---------------------------------------------------------- per-channel and board pass-throughs
  uint32_t Io_GetSupportedPixelFormats(uint32_t* list, uint32_t maxCount, uint32_t* count);
  uint32_t Io_GetPixelFormat(uint32_t uiChannel, uint32_t* format);
  uint32_t Io_SetPixelFormat(uint32_t uiChannel, uint32_t format);
  uint32_t Io_StepAutoSource(uint32_t uiChannel, uint32_t source);
  uint32_t Io_ResetAutoSource(uint32_t uiChannel);
  uint32_t Io_SetAutoSourceFlag(uint32_t uiChannel, uint32_t flag);
  uint32_t Io_IsVideoCaptureReady(uint32_t uiChannel, uint32_t* ready);
  uint32_t Io_UpdateVideoGamut(uint32_t uiChannel, uint32_t* gamut);
  uint32_t Io_GetVideoCaptureFilledCount(uint32_t uiChannel, uint32_t* count);
  uint32_t Io_GetAudioCaptureFilledCount(uint32_t uiChannel, uint32_t* count);
  uint32_t Io_GetVideoPlaybackFilledCount(uint32_t uiChannel, uint32_t* count);
  uint32_t Io_GetAudioPlaybackFilledCount(uint32_t uiChannel, uint32_t* count);
  uint32_t Io_SetAutoSourceState(uint32_t hardwareChannel);
  BOOL Io_IsGlobalControlBit19Set();
  BOOL Io_DoResetOutPutSynType();
  BOOL Io_GetOutputSyncFlags(uint32_t* first, uint32_t* second);
  uint32_t Io_CleanSdram();
  uint32_t GetChannelRecord(uint32_t uiChannel, ChannelDescriptor* out);
  uint32_t GetCardDescription(uint32_t cardType, AioCardDescription* out);

  // ---------------------------------------------------------- video modes, user data, serial number
  uint32_t Io_GetVideoMode(uint32_t* puiMode, uint32_t uiChannel);
  uint32_t Io_SetVideoMode(uint32_t uiMode, uint32_t uiChannel);
  // Compares `uiLength` bytes with the board's 48-byte user-data area from `uiOffset`.
  uint32_t Io_VerifyUserData(uint32_t uiOffset, uint32_t uiLength, uint8_t* pData);
  uint32_t Io_SetUserData(uint32_t uiOffset, uint8_t ucValue);
  uint32_t Io_GetSerialNumber(uint32_t* puiSerialNumber);

  // ---------------------------------------------------------- versions, chip registers, relays
  uint32_t Io_GetBoardVersion(uint32_t* BoardVersion);
  uint32_t Io_GetFpgaVersion(uint32_t* FpgaVersion);
  uint32_t Io_GetDriverVersion(uint32_t* DriverVersion);
  uint32_t Io_GetSdkVersion(uint32_t* SdkVersion);
  uint32_t Io_ChipRegisterAccess(ChipRegisterRequest* pRequest, uint32_t uiCount);
  uint32_t Io_SetVideoRelayMode(uint32_t uiNumber, uint32_t uiMode);
  uint32_t Io_GetVideoRelayMode(uint32_t uiNumber, uint32_t* puiMode);
  uint32_t Io_SetAudioRelayMode(uint32_t uiNumber, uint32_t uiMode);
  uint32_t Io_GetAudioRelayMode(uint32_t uiNumber, uint32_t* puiMode);

  // ---------------------------------------------------------- signal status and sync source
  uint32_t Io_GetVideoInputStatus(uint32_t uiVideoSource, uint32_t* status);
  uint32_t Io_GetChannelInputStatus(uint32_t uiVideoSource, uint32_t uiChannel, uint32_t* status);
  uint32_t Io_GetSyncSource(uint32_t* uiMode);
  uint32_t Io_SetSyncSource(uint32_t uiMode);

  // ---------------------------------------------------------- automatic source selection, loopback, card time
  uint32_t Io_SetAutoChangeSource(uint8_t bEnable);
  uint32_t Io_GetAutoChangeSource(uint8_t* bEnable);
  uint32_t Io_SetChannelAutoChangeSource(uint32_t uiChannel, uint8_t bEnable);
  uint32_t Io_GetChannelAutoChangeSource(uint32_t uiChannel, uint8_t* bEnable);
  // Tries the card's video sources until one locks (500 ms each); IOAPI_OK when one was kept or found.
  uint32_t Io_AutoChangeSource();
  uint32_t Io_AutoChangeSourceV2(uint32_t uiChannel);
  uint32_t Io_EnableVideoLoopback(uint32_t uiChannel);
  uint32_t Io_DisableVideoLoopback(uint32_t uiChannel);
  uint32_t Io_GetCardTime(uint64_t* time);

  // ---------------------------------------------------------- video and audio sources
  uint32_t Io_GetVideoSource(uint32_t uiChannel, uint32_t* source);
  uint32_t Io_SetVideoSource(uint32_t uiChannel, uint32_t source, uint32_t bManual);
  uint32_t Io_GetAudioSource(uint32_t uiChannel, uint32_t* source);
  uint32_t Io_SetAudioSource(uint32_t uiChannel, uint32_t source);

  // ---------------------------------------------------------- video and audio outputs
  uint32_t Io_GetVideoOutput(uint32_t uiChannel, OutputList* uiOutput);
  uint32_t Io_SetVideoOutput(uint32_t uiChannel, uint32_t uiOutput);
  uint32_t Io_GetAudioOutput(uint32_t uiChannel, OutputList* uiOutput);
  uint32_t Io_SetAudioOutput(uint32_t uiChannel, uint32_t uiOutput);

  // ---------------------------------------------------------- video input queries (capture filters)
  // Geometry and frame period of an SDK video mode; an unlisted mode reads as 1920 x 1080 at 25
  // frames, interlaced, with IOAPI_ERROR_PARAM.
  uint32_t GetVideoModeInfo(uint32_t mode, uint32_t uiChannel, VideoModeInfo* info);
  uint32_t Io_GetVideoInputBrightness(uint32_t source, uint32_t* value, uint32_t uiChannel);
  uint32_t Io_GetVideoInputContrast(uint32_t source, uint32_t* value, uint32_t uiChannel);
  uint32_t Io_GetVideoInputHue(uint32_t source, uint32_t* value, uint32_t uiChannel);
  uint32_t Io_GetVideoInputSaturation(uint32_t source, uint32_t* value, uint32_t subId, uint32_t uiChannel);
  uint32_t Io_SetVideoInputBrightness(uint32_t source, uint32_t value, uint32_t uiChannel);
  uint32_t Io_SetVideoInputContrast(uint32_t source, uint32_t value, uint32_t uiChannel);
  uint32_t Io_SetVideoInputHue(uint32_t source, uint32_t value, uint32_t uiChannel);
  uint32_t Io_SetVideoInputSaturation(uint32_t source, uint32_t value, uint32_t subId, uint32_t uiChannel);

  // ---------------------------------------------------------- picture controls (no sub id) and black level
  uint32_t Io_GetVideoInputSaturation(uint32_t source, uint32_t* value);
  uint32_t Io_SetVideoInputSaturation(uint32_t source, uint32_t value);
  uint32_t Io_SetVideoBlackLevel(uint32_t uiEncoderNumber, uint32_t uiBlackLevel);
  uint32_t Io_GetVideoBlackLevel(uint32_t uiEncoderNumber, uint32_t* uiBlackLevel);

  // ---------------------------------------------------------- watchdog, CG, loop-back, output, capabilities
  uint32_t Io_SetCardWatchDogDuration(uint32_t uiTime);
  uint32_t Io_GetCardWatchDogDuration(uint32_t* uiTime);
  uint32_t Io_CardWatchDogEnable(uint32_t uiData);
  uint32_t Io_PulseCgControl();
  uint32_t Io_GetCgControlState(uint32_t* state);
  uint32_t Io_ReadCardFrame(uint8_t* buffer);
  uint32_t Io_SetLoopBackMode(uint8_t bEnable);
  uint32_t Io_GetLoopBackMode(uint8_t* bEnable);
  uint32_t Io_CheckVideoOutput();
  BOOL Io_IsVideoOutputChanged();
  BOOL Io_ResetVideoOutput();
  uint32_t Io_GetVideoOutputStatus(uint32_t* status);
  uint32_t Io_IfSupportCapability1(uint32_t* flag);
  uint32_t Io_IfSupportCapability2(uint32_t* flag);

  // ---------------------------------------------------------- genlock phases and graphics overlay
  // No argument check; only the two phase setters log a line. Getters report through a local that
  // starts at 0.
  uint32_t Io_GetLinePhase(uint32_t* phase);
  uint32_t Io_SetLinePhase(uint32_t phase);
  uint32_t Io_GetFieldPhase(uint32_t* phase);
  uint32_t Io_SetFieldPhase(uint32_t phase);
  uint32_t Io_GetChromaPhase(uint32_t uiChannel, uint32_t* phase);
  uint32_t Io_SetChromaPhase(uint32_t uiChannel, uint32_t phase);
  uint32_t Io_GetDecoderLockMode(uint32_t* mode);
  uint32_t Io_SetDecoderLockMode(uint32_t mode);
  uint32_t Io_GetCgHorizontalOffset(uint32_t* offset);
  uint32_t Io_SetCgHorizontalOffset(uint32_t offset);
  uint32_t Io_GetCgControlBit(uint32_t* value);
  uint32_t Io_SetCgControlBit(uint32_t value);
  uint32_t Io_GetCgModeA(uint32_t* mode);
  uint32_t Io_SetCgModeA(uint32_t mode);
  uint32_t Io_GetCgModeB(uint32_t* mode);
  uint32_t Io_SetCgModeB(uint32_t mode);
  // One CG frame into the card; 0x7170 takes uiSize as the frame's time stamp.
  uint32_t Io_WriteCgVideoFrame(const void* pFrame, uint32_t uiSize, uint32_t uiChannel);
  // *full := 1 when no further CG frame fits, else 0.
  uint32_t Io_GetCgPlaybackStatus(uint32_t* full, uint32_t uiChannel);

  // ---------------------------------------------------------- transport streams (ASI cards)
  uint32_t Io_TsSetAsiOutputMode(uint32_t uiMode, uint32_t uiChannel);
  uint32_t Io_TsGetAsiOutputMode(uint32_t* uiMode, uint32_t uiChannel);
  uint32_t Io_TsSetAsiPacketLength(uint32_t uiLen, uint32_t uiChannel);
  uint32_t Io_TsGetAsiPacketLength(uint32_t* uiLenMode, uint32_t uiChannel);
  uint32_t Io_TsGetAsiStatus(uint32_t* status, uint32_t uiChannel);
  uint32_t Io_TsCaptureEnable(uint32_t uiChannel);
  uint32_t Io_TsCaptureDisable(uint32_t uiChannel);
  uint32_t Io_TsCaptureGetFillBufferNum(uint32_t* count, uint32_t uiChannel);
  uint32_t Io_TsCaptureReadPacketsFromBuffer(uint8_t* buffer, uint32_t count, uint32_t uiChannel);
  uint32_t Io_TsPlaybackEnable(uint32_t uiChannel);
  uint32_t Io_TsPlaybackDisable(uint32_t uiChannel);
  uint32_t Io_TsPlaybackSetBitRate(uint32_t uiTsMuxRate, uint32_t uiChannel);
  uint32_t Io_TsPlaybackGetEmptyBufferNum(uint32_t* count, uint32_t uiChannel);
  uint32_t Io_TsPlaybackGetActualEmptyBufferNum(uint32_t* count, uint32_t uiChannel);
  uint32_t Io_TsPlaybackWritePacketsToBuffer(const uint8_t* buffer, uint32_t count, uint32_t uiChannel);
  uint32_t Io_TsSetAsiCodeRateTrackStart(uint32_t uiMode, uint32_t uiChannel);

  // The checks and routing of one transport-stream operation.
  struct TsOperation;

  // ---------------------------------------------------------- card-parameter block
  uint32_t DispatchCardParam(IOAPI_CardParam* pCardParam);
  // The stored user table's byte for an extension id (65535 and above), or IOAPI_ERROR_FAILED.
  uint32_t ReadStoredExtension(CBoardSupport* board, uint32_t id, uint32_t* out);

  // ---------------------------------------------------------- names
  static const char* GetCardTypeName(uint32_t id);
  static const char* GetVideoSourceName(uint32_t id);
  static const char* GetAudioSourceName(uint32_t id);
  static const char* GetSyncSourceName(uint32_t id);
  static const char* GetVideoModeName(uint32_t id);
  static const char* GetEmptyName(uint32_t id);
  // The UTF-16 model name of the facade's card type; 0.
  uint32_t GetCardModelName(const WCHAR** name);

  // ---------------------------------------------------------- members
  CA7FpgaProxy m_FpgaProxy;
  // Normalised card-type code; 0xFFFF for a code the factory does not handle.
  uint32_t m_uiCardType;
  uint32_t m_uiCardNum;
  // Owned; filled when the card is opened.
  CardDescription* m_pCardDescription;
  // A7 family: the card object's description when the facade was built (not owned). The
  // operations read the description of the card object in the slot instead, so a slot emptied by
  // another facade is never read through this pointer.
  AioCardDescription* m_pAioCardDescription;
  // Last signal status Io_GetVideoInputStatus reported for a card outside the A7 family.
  uint32_t m_uiLastInputStatus;

 private:
  const CardClass* CardClassOf();
  // The card type's row of the card-type table.
  const CardTypeTraits& Traits() const { return CardTypeTraitsOf(m_uiCardType); }
  // The card object's current description (A7 family), or null.
  AioCardDescription* CurrentAioDescription();
  // The command facade of an older type's card object in the factory slot; null when none.
  CCardCommands* OlderCardCommands(BaseCard* card);
  // The command facade a route of kRouteCommands reaches: the A7 one, or an older type's from its
  // factory slot. Null sets `*result` to the family's answer for a missing object.
  CCardCommands* RouteCommands(uint32_t* result);
  // Io_InitialFieldEvent and Io_CloseFieldEvent after their Entry line.
  template <typename Call>
  uint32_t FieldEventRoute(Call call);
  // Per-channel pass-through steps 1 to 4: card-type gate, channel check, hardware channel, board
  // support. Returns IOAPI_OK with `*board` and `*hw` set, or the early answer.
  uint32_t ChannelBoardRoute(uint32_t uiChannel, bool fromA7Only, CBoardSupport** board, uint32_t* hw);
  // Watchdog operations after their Entry line.
  template <typename Call>
  uint32_t WatchdogRoute(Call call);
  // The settings route of the genlock-phase and CG operations: `board` on a board-support route,
  // `commands` on a command-facade route, `card`/`cls` on a card-class route; false with `*result`
  // set when no target is called.
  bool SettingRoute(IoRoute route, CBoardSupport** board, CCardCommands** commands, BaseCard** card,
                    const CardClass** cls, uint32_t* result);
  // Capability queries: the answer of `answer` for the FPGA version thresholds given.
  uint32_t CapabilityRoute(CapabilityAnswer answer, uint32_t version, uint32_t exact, uint32_t* flag);
  uint32_t MappedBoardCall(uint32_t (CBoardSupport::*call)(uint32_t, uint32_t*), uint32_t channel, uint32_t* out);

  // A7 route: the channel record of `uiChannel` in the card object's description. False with
  // `*result` IOAPI_ERROR_CARD_TYPE without a description, IOAPI_ERROR_PARAM for a channel at or
  // beyond its count.
  bool AioRecord(uint32_t uiChannel, ChannelInfo* record, uint32_t* result);
  // Table route: the hardware channel of record `uiChannel` of the facade's own description; the
  // channel is below its eight records.
  uint32_t OwnHardwareChannel(uint32_t uiChannel) const;
  // Io_EnableVideoLoopback and Io_DisableVideoLoopback after their Entry line.
  uint32_t LoopbackRoute(bool enable, uint32_t uiChannel, const char* name, int checkLine);
  // The card's source count and identifiers for Io_AutoChangeSource (bounded by the list's room).
  uint32_t AutoSourceList(uint8_t* ids, uint32_t room, int32_t* count);

  // Transport-stream operations after their Entry line: the checks, the type branch and the call.
  // `early`: a failed check answered (error line written, no Exit line, outputs untouched).
  template <typename Call>
  uint32_t TsFrame(const IoOperationFrame& frame, const TsOperation& op, uint32_t uiChannel, uint32_t* local,
                   bool* early, Call call);
  // A transport-stream channel switched on or off: Entry line, TsFrame with the hook, Exit line.
  uint32_t TsSwitch(const char* name, const TsOperation& op, uint32_t (*TsCommandHooks::*hook)(CCardCommands*, uint32_t),
                    uint32_t uiChannel);

  struct CaptureRoute;
  template <typename A7Call, typename VirtualCall>
  uint32_t CaptureFrame(const CaptureRoute& route, uint32_t uiChannel, uint32_t* output, A7Call call,
                        VirtualCall virtualCall);

  struct PlaybackRoute;
  template <typename Call, typename VirtualCall>
  uint32_t PlaybackFrame(const PlaybackRoute& route, uint32_t uiChannel, uint32_t* output, Call call,
                         VirtualCall virtualCall);
  // The dual-channel operations after their line: the Px5000io facade's answer, 6 or 2.
  uint32_t DualChannelRoute(uint32_t (*call)(BaseCard*), bool enableRefusals);
};

}  // namespace iosdk
