// The card-parameter command block: its dispatcher, the settings-byte accessors built on it and
// the stored user-table readout of the input-status operations.
#include <cstring>

#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Card/BaseCard.h"

namespace iosdk {

namespace {

// Both bounds are inclusive. A command added at either end must move its bound, or the dispatcher
// refuses it with IOAPI_ERROR_PARAM.
constexpr uint32_t kFirstCommand = IOAPI_CMD_SET_MODE_REGISTER;
constexpr uint32_t kLastCommand = IOAPI_CMD_SET_CHANNEL_WORD;
// Source line the oversized-block assertion reports.
constexpr ULONG kSizeAssertionLine = 18276;
// Raw I2C read of the board's temperature sensor: {selector, register, value, result, device}.
constexpr uint32_t kRawI2cSelector = 128;
constexpr uint32_t kSensorDevice = 0x92;
// Must equal the number of fields in the sensor request, which is handed over as a run of words.
constexpr uint32_t kSensorRequestWords = 5;
// Largest run of settings bytes GetCardParam and SetCardParam move.
constexpr uint32_t kMaxSettingBytes = 4;

// The board and command calls return 0 for failure and anything else for success, the reverse of
// IoApiResult, where 0 is IOAPI_OK. Their answers must pass through here before they are returned.
uint32_t Mapped(uint32_t answer) { return answer == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK; }

}  // namespace

// Executes one command and leaves its results in the same block. The first switch checks size,
// channel and card type per command; the second does the work, so a new command needs a place in
// both. Some cases write results back even when the call failed, so the return code must be read
// first.
uint32_t CIoAPI::DispatchCardParam(IOAPI_CardParam* pCardParam) {
  if (pCardParam == nullptr) return IOAPI_ERROR_PARAM;
  IOAPI_CardParam& p = *pCardParam;
  // A local copy, so limiting an oversized value below does not change the sender's header.
  uint32_t size = p.Header.ulSize;
  if (size < IOAPI_CardParam::kHeaderSize) return IOAPI_ERROR_SIZE;
  if (size > sizeof(IOAPI_CardParam)) {
    // A sender's programming error: reported, then the block is read as a full one.
    RtlAssert(const_cast<char*>("pCardParam->Header.ulSize <= sizeof(IOAPI_CardParam)"), const_cast<char*>("IoAPI"),
              kSizeAssertionLine, nullptr);
    size = sizeof(IOAPI_CardParam);
  }

  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
  const ChannelTable channels = GetChannelTable();
  const uint32_t channel = p.W[0];

  const uint32_t cmd = p.Header.ulCmd;
  if (cmd < kFirstCommand || cmd > kLastCommand) return IOAPI_ERROR_PARAM;

  const CardTypeTraits& traits = Traits();
  const bool fullSize = size >= sizeof(IOAPI_CardParam);
  // Stays zero for commands that look up no channel. Only the four commands that fill it may use
  // its direction or the hardware channel taken from it.
  ChannelInfo record = {};
  // Row checks: the full block, the channel of W0, a card type from 0x7000 on.
  switch (cmd) {
    case IOAPI_CMD_REFRESH_SETTINGS:
    case IOAPI_CMD_RESET_CHANNEL_SETTINGS:
      break;
    case IOAPI_CMD_SET_MODE_REGISTER:
    case IOAPI_CMD_GET_MODE_REGISTER:
    case IOAPI_CMD_SET_CHANNEL_ENABLE:
    case IOAPI_CMD_SET_DMA_ENABLE:
      if (!fullSize) return IOAPI_ERROR_SIZE;
      // Get both validates the channel and fills the record, which the second switch relies on
      // without checking again.
      if (!channels.Get(channel, &record)) return IOAPI_ERROR_PARAM;
      break;
    case IOAPI_CMD_SET_OUTPUT_SYNC_TYPE:
    case IOAPI_CMD_GET_OUTPUT_SYNC_TYPE:
      if (!fullSize) return IOAPI_ERROR_SIZE;
      // A card type without this feature answers with the size code, not with
      // IOAPI_ERROR_NOT_SUPPORTED.
      if (!traits.m_output_sync_type) return IOAPI_ERROR_SIZE;
      break;
    default:
      // Commands 116 to 125 need a card type with channel operations, and this is tested before
      // the block size. Command 114, for example, skips the test and needs only a full block.
      if (cmd >= IOAPI_CMD_GET_WINDOW && !traits.m_aio_channel_ops) return IOAPI_ERROR_SIZE;
      if (!fullSize) return IOAPI_ERROR_SIZE;
      break;
  }

  uint32_t* w = p.W;
  const uint32_t hw = record.hardwareChannel;
  switch (cmd) {
    case IOAPI_CMD_SET_MODE_REGISTER:
      // One command serves both directions: the record's direction picks the capture or the
      // playback register, and W2 holds the value.
      return Mapped(record.direction == kChannelCapture ? board->SetCaptureModeRegister(hw, w[2])
                                                        : board->SetPlaybackModeRegister(hw, w[2]));
    case IOAPI_CMD_GET_MODE_REGISTER:
      return Mapped(record.direction == kChannelCapture ? board->GetCaptureModeRegister(hw, &w[2])
                                                        : board->GetPlaybackModeRegister(hw, &w[2]));
    case IOAPI_CMD_GET_SYNC_LOCK: {
      CBoardSupport* reference = nullptr;
      if (traits.m_sync_lock == kSyncLockOwn) {
        reference = board;
      } else if (traits.m_sync_lock == kSyncLockPaired) {
        // The primary card of the pair carries the shared reference input.
        BaseCard* primary = FindPairedCard(GetCardObjectByType(kPairedCardType, m_uiCardNum));
        const CardClass* cls = FindCardClass(kPairedCardType);
        // The primary card may be absent, its class unregistered or the class without a board
        // accessor. Each case leaves the reference null, which the next line turns into an error.
        if (primary != nullptr && cls != nullptr && cls->GetBoardSupport != nullptr)
          reference = cls->GetBoardSupport(primary);
        if (reference == nullptr) return IOAPI_ERROR_CARD_TYPE;
      } else {
        // No reference input on this card type.
        return IOAPI_ERROR_NOT_SUPPORTED;
      }
      // The lock state is the call's own return value, so it goes to W2 unmapped; a 0 here is a
      // result, not a failure.
      w[2] = reference->ForwardChip55();
      return IOAPI_OK;
    }
    case IOAPI_CMD_READ_SENSOR: {
      ChipRegisterRequest request = {kRawI2cSelector, 0, 0, 0, kSensorDevice};
      // A failed read reports no temperature.
      if (Io_ChipRegisterAccess(&request, kSensorRequestWords) != IOAPI_OK) return IOAPI_ERROR_FAILED;
      // The raw value counts 1/128 degree steps: 3200 gives 25.0.
      const float celsius = static_cast<float>(request.uiResult) / 128.0f;
      // Copies the bit pattern of the float into W0, so the sender must read that word back as a
      // float, not as an integer.
      memcpy(&w[0], &celsius, sizeof(celsius));
      return IOAPI_OK;
    }
    case IOAPI_CMD_REFRESH_SETTINGS:
      board->FlushSettingsCache();
      return IOAPI_OK;
    case IOAPI_CMD_WRITE_SETTINGS:
      // W0 is the settings address and W4 the byte count. The buffer of W2-W3 must hold at least
      // that many bytes, since nothing here can check it.
      return Mapped(board->WriteSettingByte(w[0], static_cast<uint8_t*>(p.Buffer()), w[4]));
    case IOAPI_CMD_READ_SETTINGS:
      return Mapped(board->ReadSettingByte(w[0], static_cast<uint8_t*>(p.Buffer()), w[4]));
    case IOAPI_CMD_RESET_CHANNEL_SETTINGS:
      return Mapped(board->ResetChannelSettings());
    case IOAPI_CMD_EXECUTE: {
      CCardCommands* commands = GetCardCommandsObject();
      if (commands == nullptr) return IOAPI_ERROR_CARD_TYPE;
      return Mapped(commands->ExecuteCardParam(&w[0]));
    }
    case IOAPI_CMD_SET_CHANNEL_ENABLE:
      // W1 selects which of two enable calls is made; W2 is the enable value for both.
      return Mapped(w[1] != 0 ? board->SetChannelEnableA(hw, w[2]) : board->SetOutputChannelEnable(hw, w[2]));
    case IOAPI_CMD_PIN_PREFERENCE: {
      // Words: kind, set flag, channel, pin, value (its low byte).
      PinSettingRequest request = {w[0], w[1], w[2], w[3], static_cast<uint8_t>(w[4])};
      const uint32_t result = board->AccessPinSetting(&request);
      // Replaces only the low byte of W4: 0x300 with a returned value of 5 becomes 0x305. This
      // happens whether or not the call succeeded.
      w[4] = (w[4] & ~0xFFu) | request.value;
      return Mapped(result);
    }
    case IOAPI_CMD_GET_PCIE_LINK:
      return Mapped(board->ReservedFunction157(&w[0]));
    case IOAPI_CMD_SET_OUTPUT_SYNC_TYPE:
      return Mapped(board->SetOutputSyncType(w[2], 0));
    case IOAPI_CMD_GET_OUTPUT_SYNC_TYPE:
      return Mapped(board->GetOutputSyncType(&w[2], &w[1], 0));
    case IOAPI_CMD_SET_CONTROL_BIT31:
      return Mapped(board->ReservedFunction190(w[2]));
    case IOAPI_CMD_SET_DMA_ENABLE:
      return Mapped(board->ReservedFunction191(w[2], hw));
    case IOAPI_CMD_GET_WINDOW:
      return Mapped(board->ReservedFunction199(&w[0]));
    case IOAPI_CMD_SET_WINDOW:
      return Mapped(board->ReservedFunction200(&w[0]));
    case IOAPI_CMD_GET_COLOR_SPACE_SUPPORT:
      return Mapped(board->ForwardDecoder56(&w[1], 0));
    case IOAPI_CMD_SET_COLOR_GAMUT: {
      // Copies the words into the record the board call expects. This local hides the channel
      // record declared above, which this command does not use.
      ColorGamutRecord record = {w[0], w[1], w[2], w[3]};
      return Mapped(board->SetColorGamut(&record, 0, 1));
    }
    case IOAPI_CMD_GET_COLOR_GAMUT: {
      ColorGamutRecord record = {w[0], w[1], w[2], w[3]};
      // The result is kept aside so that all four words can be copied back before it is mapped.
      const uint32_t result = board->GetColorGamut(&record);
      w[0] = record.uiDecoder;
      w[1] = record.uiSupported;
      w[2] = record.uiValue;
      w[3] = record.uiRangeMode;
      return Mapped(result);
    }
    case IOAPI_CMD_ADJUST_WINDOW:
      // Divider of decoder W0, then the channel's window read back, its first value narrowed and
      // written again.
      board->ForwardDecoder59(w[0], w[1]);
      // Overwrites the block with the channel's current window, so W1 must have been used for the
      // divider before this call. The results of both calls are ignored; only the final write
      // decides the answer.
      board->ReservedFunction199(&w[0]);
      w[1] = 1;
      w[4] = 2;
      // Small values lose 2 and values from 11 on lose 10: 10 becomes 8, 11 becomes 1 and 1920
      // becomes 1910.
      w[3] = w[3] < 11 ? w[3] - 2 : w[3] - 10;
      return Mapped(board->ReservedFunction200(&w[0]));
    case IOAPI_CMD_GET_PLL_DIVIDER:
      return Mapped(board->ForwardDecoder60(w[0], &w[1]));
    case IOAPI_CMD_SET_EQ: {
      // A local copy in the board's own layout. The set command leaves the block as it was, while
      // the matching get copies all five words back.
      EqSettings eq = {w[0], w[1], w[2], w[3], w[4]};
      return Mapped(board->SetDecoderOption(&eq));
    }
    case IOAPI_CMD_GET_EQ: {
      EqSettings eq = {w[0], w[1], w[2], w[3], w[4]};
      const uint32_t result = board->GetDecoderOption(&eq);
      w[0] = eq.enable;
      w[1] = eq.kind;
      w[2] = eq.channel;
      w[3] = eq.value;
      w[4] = eq.value2;
      return Mapped(result);
    }
    case IOAPI_CMD_SET_CHANNEL_WORD:
      return Mapped(board->BoardFunction224(&w[0]));
    // Every command from 100 to 125 has a case above, so this is reached only if the range grows
    // without one.
    default:
      return IOAPI_ERROR_PARAM;
  }
}

// Reads one byte of the stored user table for an extension id. A missing board or a table without
// the marker still answers IOAPI_OK with 0, so a result of 0 does not prove that a 0 is stored.
uint32_t CIoAPI::ReadStoredExtension(CBoardSupport* board, uint32_t id, uint32_t* out) {
  // Also protects the subtraction below, which is unsigned and would wrap to a huge index for a
  // smaller id. On this path the output is not written.
  if (id < kFirstStoredExtensionId) return IOAPI_ERROR_FAILED;
  uint32_t unused = 0;
  // Gives the rest of the function a valid target when the caller passes no output pointer.
  uint32_t* value = out ? out : &unused;
  *value = 0;
  const uint32_t index = id - kFirstStoredExtensionId;
  if (board != nullptr) {
    uint32_t marker = 0;
    board->GetSignatureWord(&marker);
    // The marker word shows that the table has been written; without it the bytes are not taken as
    // entries.
    if (marker == kUserTableMarker) {
      uint8_t byte = 0;
      board->GetTableByte(index, &byte);
      *value = byte;
    }
  }
  return IOAPI_OK;
}

// Reads one to four settings bytes. The address combines channel and setting code, so code 0x10 of
// channel 2 is 0x210.
bool GetCardParam(CIoAPI* facade, uint8_t* value, uint32_t address, uint32_t length) {
  if (facade == nullptr || value == nullptr || length == 0 || length > kMaxSettingBytes) return false;
  // The block carries the address of this local buffer, never the caller's pointer. The caller's
  // memory is written only after success, so a failed read leaves it unchanged.
  uint8_t buffer[kMaxSettingBytes] = {};
  IOAPI_CardParam block;
  block.Header.ulCmd = IOAPI_CMD_READ_SETTINGS;
  block.ulChannel = address;
  block.SetBuffer(buffer);
  block.ulLength = length;
  if (facade->DispatchCardParam(&block) != IOAPI_OK) return false;
  memcpy(value, buffer, length);
  return true;
}

bool SetCardParam(CIoAPI* facade, uint32_t value, uint32_t address, uint32_t length) {
  if (facade == nullptr || length == 0 || length > kMaxSettingBytes) return false;
  uint8_t buffer[kMaxSettingBytes] = {};
  // Splits the value lowest byte first, independent of the machine's byte order: 0x1234 with
  // length 2 is stored as 0x34, 0x12. Bytes beyond the length are dropped, so length 1 stores only
  // 0x34.
  for (uint32_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(value >> (8 * i));
  IOAPI_CardParam block;
  block.Header.ulCmd = IOAPI_CMD_WRITE_SETTINGS;
  block.ulChannel = address;
  block.SetBuffer(buffer);
  block.ulLength = length;
  // The buffer lives on this stack frame, so the command must finish with it before returning.
  return facade->DispatchCardParam(&block) == IOAPI_OK;
}

}  // namespace iosdk
