// Video-mode, user-data and serial-number operations of the facade.
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/CVirtualCard.h"
#include "IOApi/Facade/IoOperationFrame.h"
#include "IOApi/Card/BaseCard.h"

namespace iosdk {

namespace {

// Card numbers and channels the video-mode pair accepts before it looks at the card.
constexpr uint32_t kModeCardNumbers = 16;
// Inclusive limit: channel 8 passes the first check. Code that indexes the eight channel records
// must still test against kChannelRecords itself.
constexpr uint32_t kMaxChannel = 8;
// Modes the PLX family knows: 0 NTSC, 1 PAL.
constexpr uint32_t kMaxPlxMode = 1;
// The user-data area: 48 bytes.
constexpr uint32_t kUserDataBytes = 48;

constexpr int kGetModeCheckLine = 2893;
constexpr int kSetModeCheckLine = 3086;
constexpr int kSetModePlxCheckLine = 3092;
constexpr int kVerifyUserDataCheckLine = 3303;
constexpr int kSetUserDataCheckLine = 3464;

// Folds a card call into the running result: zero turns it into IOAPI_ERROR_FAILED, any other
// return keeps what was there. In a chain of calls a later success therefore does not clear an
// earlier failure.
uint32_t Tested(uint32_t call, uint32_t result) { return call == 0 ? IOAPI_ERROR_FAILED : result; }

}  // namespace

// Returns true with *record filled and *result untouched, or false with *result set. The two
// errors matter to the video-mode pair: IOAPI_ERROR_PARAM for an unknown channel makes them return
// at once, while IOAPI_ERROR_CARD_TYPE for an absent description goes on to their common ending.
bool CIoAPI::AioRecord(uint32_t uiChannel, ChannelInfo* record, uint32_t* result) {
  ChannelTable table(CurrentAioDescription());
  if (!table.IsPresent()) {
    *result = IOAPI_ERROR_CARD_TYPE;
    return false;
  }
  if (!table.Get(uiChannel, record)) {
    *result = IOAPI_ERROR_PARAM;
    return false;
  }
  return true;
}

// Answers 0 both for a missing card description and for a channel past the records, so the return
// value cannot be used to detect either case.
uint32_t CIoAPI::OwnHardwareChannel(uint32_t uiChannel) const {
  return (m_pCardDescription != nullptr && uiChannel < kChannelRecords)
             ? m_pCardDescription->channels[uiChannel].channelNumber
             : 0;
}

uint32_t CIoAPI::Io_GetVideoMode(uint32_t* puiMode, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_GetVideoMode", m_uiCardNum);
  uint32_t mode = 0;
  uint32_t result = IOAPI_OK;
  // Checked before anything is read from the card. This exit, like the later direct returns,
  // leaves *puiMode untouched; paths that break out of the switch store the mode, 0 if none was
  // read.
  if (m_uiCardNum >= kModeCardNumbers || uiChannel > kMaxChannel) return frame.ParamError(kGetModeCheckLine);

  const CardTypeTraits& traits = Traits();
  switch (traits.m_video_mode_get) {
    case kVideoModeBoard: {
      ChannelInfo record;
      if (!AioRecord(uiChannel, &record, &result)) {
        if (result == IOAPI_ERROR_PARAM) return result;
        break;
      }
      // An output record is queried as side 0 whatever its direction word says. Io_SetVideoMode
      // goes by the direction alone, so the two must not be merged into one helper without keeping
      // this difference.
      const uint32_t side = record.kind == kChannelKindOutput ? 0 : record.direction;
      CBoardSupport* board = GetBoardSupportObject();
      if (board == nullptr) {
        result = IOAPI_ERROR_CARD_TYPE;
      } else if (traits.m_mode_query == kModePerSide) {
        // Types with kModePerSide keep one mode for a side, so the hardware channel is not passed.
        // The other types are asked by hardware channel, through separate capture and playback
        // calls; a side that is neither makes no call and leaves mode 0 with IOAPI_OK.
        result = Tested(board->GetVideoMode(&mode, side), result);
      } else if (side == kChannelCapture) {
        result = Tested(board->GetCapVideoMode(&mode, record.hardwareChannel), result);
      } else if (side == kChannelPlayback) {
        result = Tested(board->GetPlayVideoMode(&mode, record.hardwareChannel), result);
      }
      break;
    }
    case kVideoModeVirtual:
      if (CVirtualCard* card = GetVirtualCardObject())
        result = Tested(card->GetVideoMode(&mode), result);
      else
        result = IOAPI_ERROR_NO_CARD;
      break;
    case kVideoModeStandard:
    case kVideoModeSide:
    case kVideoModeCaptureSide:
    case kVideoModeCg: {
      const VideoModeCall call = traits.m_video_mode_get;
      // The record side is read from the facade's eight records.
      if (call == kVideoModeSide && uiChannel >= kChannelRecords) return IOAPI_ERROR_PARAM;
      BaseCard* card = GetCardObject();
      CCardCommands* commands = OlderCardCommands(card);
      if (commands == nullptr) {
        result = IOAPI_ERROR_NO_CARD;
      } else if (call == kVideoModeStandard) {
        result = Tested(commands->GetVideoStandard(&mode), result);
      } else if (call == kVideoModeSide) {
        result = Tested(commands->GetVideoMode(&mode, m_pCardDescription->channels[uiChannel].direction), result);
      } else {
        // Always the capture side, whatever channel the caller named. kVideoModeCaptureSide stops
        // after this read; kVideoModeCg goes on to the engine.
        result = Tested(commands->GetVideoMode(&mode, kChannelCapture), result);
        if (call == kVideoModeCg) {
          const CardClass* cls = CardClassOf();
          // The CG engine takes the mode just read, whatever the read returned.
          const uint32_t handed = cls->SetCgVideoMode != nullptr ? cls->SetCgVideoMode(card, mode) : 0;
          // A card class without a SetCgVideoMode entry counts as a failed call, yet the mode read
          // above is still stored for the caller.
          result = Tested(handed, result);
        }
      }
      break;
    }
    case kVideoModeNotSupported:
      result = IOAPI_ERROR_NOT_SUPPORTED;
      break;
    default:
      result = IOAPI_ERROR_CARD_TYPE;
      break;
  }

  *puiMode = mode;
  return result;
}

uint32_t CIoAPI::Io_SetVideoMode(uint32_t uiMode, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_SetVideoMode", m_uiCardNum);
  frame.Entry(" Entry %s uiMode=%d uiChannel=%d", static_cast<int>(uiMode), static_cast<int>(uiChannel));
  if (m_uiCardNum >= kModeCardNumbers || uiChannel > kMaxChannel) return frame.ParamError(kSetModeCheckLine);
  const CardTypeTraits& traits = Traits();
  // Runs before the card is looked up, so mode 2 on a PLX card is a parameter error even when no
  // card object exists. Other families get no mode check here.
  if (traits.m_family == kFamilyPlx && uiMode > kMaxPlxMode) return frame.ParamError(kSetModePlxCheckLine);

  uint32_t result = IOAPI_OK;
  switch (traits.m_video_mode_set) {
    case kVideoModeBoard: {
      ChannelInfo record;
      if (!AioRecord(uiChannel, &record, &result)) {
        if (result == IOAPI_ERROR_PARAM) return result;
        break;
      }
      // The side is the direction word alone: an output record of direction 1 takes the playback mode.
      CBoardSupport* board = GetBoardSupportObject();
      if (board == nullptr)
        result = IOAPI_ERROR_CARD_TYPE;
      else if (record.direction == kChannelCapture)
        result = Tested(board->SetCapVideoMode(uiMode, record.hardwareChannel, 0), result);
      else if (record.direction == kChannelPlayback)
        result = Tested(board->SetPlayVideoMode(uiMode, record.hardwareChannel), result);
      break;
    }
    case kVideoModeVirtual:
      if (CVirtualCard* card = GetVirtualCardObject())
        result = Tested(card->SetVideoMode(uiMode), result);
      else
        result = IOAPI_ERROR_NO_CARD;
      break;
    case kVideoModeStandard:
    case kVideoModeSide:
    case kVideoModeCg:
    case kVideoModeCgBothSides: {
      const VideoModeCall call = traits.m_video_mode_set;
      // These two calls take the side from channels[uiChannel], so channel 8, which passed the
      // first check, has to stop here. kVideoModeCgBothSides uses a fixed side and needs no such
      // test.
      if ((call == kVideoModeSide || call == kVideoModeCg) && uiChannel >= kChannelRecords) return IOAPI_ERROR_PARAM;
      BaseCard* card = GetCardObject();
      CCardCommands* commands = OlderCardCommands(card);
      if (commands == nullptr) {
        // Two cases are told apart: with no card object the type's own traits choose the answer,
        // while a card that has no command facade is always IOAPI_ERROR_NO_CARD.
        result = card == nullptr ? traits.m_video_mode_no_card : IOAPI_ERROR_NO_CARD;
      } else if (call == kVideoModeStandard) {
        result = Tested(commands->SetVideoStandard(uiMode), result);
      } else {
        const uint32_t side =
            call == kVideoModeCgBothSides ? kChannelPlayback : m_pCardDescription->channels[uiChannel].direction;
        result = Tested(commands->SetVideoMode(uiMode, side), result);
        // kVideoModeSide ends with the one side set above. For the CG types the result reflects
        // that first call and the engine call; the return of the extra capture-side call does not
        // enter it.
        if (call != kVideoModeSide) {
          // The CG types always set the capture side too, then hand the mode to the CG engine.
          commands->SetVideoMode(uiMode, kChannelCapture);
          const CardClass* cls = CardClassOf();
          result = Tested(cls->SetCgVideoMode != nullptr ? cls->SetCgVideoMode(card, uiMode) : 0, result);
        }
      }
      break;
    }
    case kVideoModeNotSupported:
      result = IOAPI_ERROR_NOT_SUPPORTED;
      break;
    default:
      result = IOAPI_ERROR_CARD_TYPE;
      break;
  }

  return frame.Exit(result, " Exit %s uiMode=%d uiChannel=%d bResult =%d", static_cast<int>(uiMode),
                    static_cast<int>(uiChannel));
}

namespace {

// Routes of the user-data and serial-number operations: A7 board support, older types' command
// facade, the virtual card's answer.
template <typename Board, typename Commands>
uint32_t UserDataRoute(CIoAPI& api, CCardCommands* commands, uint32_t virtualAnswer, Board board, Commands command) {
  // The virtual card never reaches either callable: its answer is fixed by the caller. Verifying
  // and setting user data pass IOAPI_OK, so they succeed without touching any data, while the
  // serial number passes IOAPI_ERROR_CARD_TYPE.
  switch (CardTypeTraitsOf(api.m_uiCardType).m_family) {
    case kFamilyA7: {
      CBoardSupport* support = api.GetBoardSupportObject();
      if (support == nullptr) return IOAPI_ERROR_CARD_TYPE;
      return board(support) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
    }
    case kFamilyXilinx:
    case kFamilyPlx:
      if (commands == nullptr) return IOAPI_ERROR_NO_CARD;
      return command(commands) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
    case kFamilyVirtual:
      return virtualAnswer;
    default:
      return IOAPI_ERROR_CARD_TYPE;
  }
}

}  // namespace

uint32_t CIoAPI::Io_VerifyUserData(uint32_t uiOffset, uint32_t uiLength, uint8_t* pData) {
  const IoOperationFrame frame("CIoAPI::Io_VerifyUserData", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d", frame.CardNum());
  if (uiOffset >= kUserDataBytes || uiLength > kUserDataBytes) return frame.ParamError(kVerifyUserDataCheckLine);
  const uint32_t result = UserDataRoute(
      *this, OlderCardCommands(GetCardObject()), IOAPI_OK,
      [&](CBoardSupport* b) { return b->VerifyUserData(uiOffset, uiLength, pData); },
      [&](CCardCommands* c) { return c->VerifyUserData(uiOffset, uiLength, pData); });
  return frame.Exit(result, " Exit %s m_uiCardNum=%d bResult =%d", frame.CardNum());
}

uint32_t CIoAPI::Io_SetUserData(uint32_t uiOffset, uint8_t ucValue) {
  const IoOperationFrame frame("CIoAPI::Io_SetUserData", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d", frame.CardNum());
  // Writes one byte per call, so the offset is the only thing to check: 47 is the last one
  // accepted and 48 is refused.
  if (uiOffset >= kUserDataBytes) return frame.ParamError(kSetUserDataCheckLine);
  const uint32_t result = UserDataRoute(
      *this, OlderCardCommands(GetCardObject()), IOAPI_OK,
      [&](CBoardSupport* b) { return b->SetUserData(uiOffset, ucValue); },
      [&](CCardCommands* c) { return c->SetUserData(uiOffset, ucValue); });
  return frame.Exit(result, " Exit %s m_uiCardNum=%d bResult =%d", frame.CardNum());
}

// Only a board or command call can write *puiSerialNumber. On a route error the caller's word
// stays as it was, and the trace shows the result but not the number.
uint32_t CIoAPI::Io_GetSerialNumber(uint32_t* puiSerialNumber) {
  const IoOperationFrame frame("CIoAPI::Io_GetSerialNumber", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d ", frame.CardNum());
  const uint32_t result = UserDataRoute(
      *this, OlderCardCommands(GetCardObject()), IOAPI_ERROR_CARD_TYPE,
      [&](CBoardSupport* b) { return b->GetSerialNumber(puiSerialNumber); },
      [&](CCardCommands* c) { return c->GetSerialNumber(puiSerialNumber); });
  return frame.Exit(result, " Exit %s m_uiCardNum=%d  bResult =%d", frame.CardNum());
}

}  // namespace iosdk
