// Per-channel and board pass-through operations of the facade.
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Card/BaseCard.h"

namespace iosdk {

namespace {
// Channel records a per-channel operation may address.
constexpr uint32_t kMaxChannelRecords = 40;
}  // namespace

// Common entry of the per-channel operations: the card type's gate, the channel and then the board
// are checked in that order, and the first failure decides the answer. The board is addressed by
// the record's hardware channel, not the caller's number, so channel 1 whose record holds 3
// becomes a call with 3. `*board` may be used only after IOAPI_OK.
uint32_t CIoAPI::ChannelBoardRoute(uint32_t uiChannel, bool fromA7Only, CBoardSupport** board, uint32_t* hw) {
  if (fromA7Only && !Traits().m_aio_channel_ops) return IOAPI_ERROR_FAILED;
  ChannelInfo record;
  // The limit is tested before the lookup, so 39 is the highest channel the table is asked for.
  if (uiChannel >= kMaxChannelRecords || !GetChannelTable().Get(uiChannel, &record)) return IOAPI_ERROR_PARAM;
  *hw = record.hardwareChannel;
  *board = GetBoardSupportObject();
  return *board == nullptr ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

uint32_t CIoAPI::Io_GetSupportedPixelFormats(uint32_t* list, uint32_t maxCount, uint32_t* count) {
  // A list without room is refused before the board is fetched, and `*count` is then left as it
  // was.
  if (maxCount == 0) return IOAPI_ERROR_FAILED;
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_FAILED;
  // The board's own value is returned unmapped, unlike the filled-count operations further down,
  // where zero means failure.
  return board->GetInputCapability(list, maxCount, count);
}

uint32_t CIoAPI::Io_GetPixelFormat(uint32_t uiChannel, uint32_t* format) {
  CBoardSupport* board = nullptr;
  uint32_t hw = 0;
  // The pixel format operations pass false and so skip the m_aio_channel_ops gate. The auto
  // source, capture ready and gamut operations pass true and fail on card types without it.
  const uint32_t early = ChannelBoardRoute(uiChannel, false, &board, &hw);
  if (early != IOAPI_OK) return early;
  return board->GetHwColorSpace(hw, format, 5, 1);
}

uint32_t CIoAPI::Io_SetPixelFormat(uint32_t uiChannel, uint32_t format) {
  CBoardSupport* board = nullptr;
  uint32_t hw = 0;
  const uint32_t early = ChannelBoardRoute(uiChannel, false, &board, &hw);
  if (early != IOAPI_OK) return early;
  return board->SetHwColorSpace(hw, format);
}

uint32_t CIoAPI::Io_StepAutoSource(uint32_t uiChannel, uint32_t source) {
  CBoardSupport* board = nullptr;
  uint32_t hw = 0;
  const uint32_t early = ChannelBoardRoute(uiChannel, true, &board, &hw);
  if (early != IOAPI_OK) return early;
  return board->StepAutoSource(hw, source);
}

uint32_t CIoAPI::Io_ResetAutoSource(uint32_t uiChannel) {
  CBoardSupport* board = nullptr;
  uint32_t hw = 0;
  const uint32_t early = ChannelBoardRoute(uiChannel, true, &board, &hw);
  if (early != IOAPI_OK) return early;
  return board->ResetAutoSource(hw);
}

uint32_t CIoAPI::Io_SetAutoSourceFlag(uint32_t uiChannel, uint32_t flag) {
  CBoardSupport* board = nullptr;
  uint32_t hw = 0;
  const uint32_t early = ChannelBoardRoute(uiChannel, true, &board, &hw);
  if (early != IOAPI_OK) return early;
  return board->SetAutoSourceFlag(hw, flag);
}

uint32_t CIoAPI::Io_IsVideoCaptureReady(uint32_t uiChannel, uint32_t* ready) {
  CBoardSupport* board = nullptr;
  uint32_t hw = 0;
  const uint32_t early = ChannelBoardRoute(uiChannel, true, &board, &hw);
  if (early != IOAPI_OK) return early;
  return board->IsVideoCaptureReady(hw, ready);
}

uint32_t CIoAPI::Io_UpdateVideoGamut(uint32_t uiChannel, uint32_t* gamut) {
  CBoardSupport* board = nullptr;
  uint32_t hw = 0;
  const uint32_t early = ChannelBoardRoute(uiChannel, true, &board, &hw);
  if (early != IOAPI_OK) return early;
  return board->UpdateVideoGamut(hw, gamut);
}

// The member pointer lets the four filled-count operations share one null check and one mapping.
// The channel reaches the board as given, with no record lookup or range check here, and a missing
// board gives IOAPI_ERROR_CARD_TYPE where ChannelBoardRoute gives IOAPI_ERROR_FAILED.
uint32_t CIoAPI::MappedBoardCall(uint32_t (CBoardSupport::*call)(uint32_t, uint32_t*), uint32_t channel,
                                 uint32_t* out) {
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
  // Zero from the board is failure here: 0 gives IOAPI_ERROR_FAILED and any other value IOAPI_OK.
  return (board->*call)(channel, out) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

uint32_t CIoAPI::Io_GetVideoCaptureFilledCount(uint32_t uiChannel, uint32_t* count) {
  return MappedBoardCall(&CBoardSupport::BoardFunction206, uiChannel, count);
}

uint32_t CIoAPI::Io_GetAudioCaptureFilledCount(uint32_t uiChannel, uint32_t* count) {
  return MappedBoardCall(&CBoardSupport::BoardFunction207, uiChannel, count);
}

uint32_t CIoAPI::Io_GetVideoPlaybackFilledCount(uint32_t uiChannel, uint32_t* count) {
  return MappedBoardCall(&CBoardSupport::BoardFunction208, uiChannel, count);
}

uint32_t CIoAPI::Io_GetAudioPlaybackFilledCount(uint32_t uiChannel, uint32_t* count) {
  return MappedBoardCall(&CBoardSupport::BoardFunction209, uiChannel, count);
}

// Takes the hardware channel directly, so a caller holding an API channel number has to translate
// it first. IOAPI_OK says only that a board was there and the call was made.
uint32_t CIoAPI::Io_SetAutoSourceState(uint32_t hardwareChannel) {
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
  board->SetAutoSourceState(hardwareChannel);
  return IOAPI_OK;
}

BOOL CIoAPI::Io_IsGlobalControlBit19Set() {
  CBoardSupport* board = GetBoardSupportObject();
  // The null test must stay on the left of the `&&`, since it guards the call. A result of 0 means
  // either no board or a zero answer, and the caller cannot tell which.
  return (board != nullptr && board->BoardFunction216() != 0) ? 1 : 0;
}

BOOL CIoAPI::Io_DoResetOutPutSynType() {
  CBoardSupport* board = GetBoardSupportObject();
  return (board != nullptr && board->DoResetOutPutSynType() != 0) ? 1 : 0;
}

BOOL CIoAPI::Io_GetOutputSyncFlags(uint32_t* first, uint32_t* second) {
  CBoardSupport* board = GetBoardSupportObject();
  // Without a board neither output is written, so both are meaningful only when the result is 1.
  return (board != nullptr && board->BoardFunction218(first, second) != 0) ? 1 : 0;
}

uint32_t CIoAPI::Io_CleanSdram() {
  BaseCard* card = GetCardObject();
  if (card == nullptr) return IOAPI_ERROR_FAILED;
  // This goes to the card object rather than the board support, and IOAPI_OK tells only that the
  // call was made.
  card->CleanSdram();
  return IOAPI_OK;
}

uint32_t CIoAPI::GetChannelRecord(uint32_t uiChannel, ChannelDescriptor* out) {
  // The card type's column and the channel limit are checked before any card is looked up. Every
  // refusal here gives the same code, so a caller cannot tell a bad channel from a card without
  // descriptors.
  if (!Traits().m_channel_descriptors || uiChannel >= kMaxChannelRecords) return IOAPI_ERROR_FAILED;
  BaseCard* card = GetCardObject();
  const CardClass* cls = FindCardClass(m_uiCardType);
  if (card == nullptr || cls == nullptr || cls->GetChannelDescriptor == nullptr) return IOAPI_ERROR_FAILED;
  return cls->GetChannelDescriptor(card, uiChannel, out) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

uint32_t CIoAPI::GetCardDescription(uint32_t cardType, AioCardDescription* out) {
  // The card is looked up by the requested type and this object's own card number, so the type
  // asked about may differ from m_uiCardType.
  BaseCard* card = GetCardObjectByType(cardType, m_uiCardNum);
  const CardClass* cls = FindCardClass(cardType);
  if (card == nullptr || cls == nullptr || cls->GetCardDescription == nullptr) return IOAPI_ERROR_FAILED;
  return cls->GetCardDescription(card, cardType, out) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

}  // namespace iosdk
