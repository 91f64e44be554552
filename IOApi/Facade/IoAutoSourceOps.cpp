// Automatic source selection, video loopback and card time operations of the facade.
#include "Runtime/runtime.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Facade/AutoSource.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/CVirtualCard.h"
#include "IOApi/Facade/IoOperationFrame.h"
#include "IOApi/Card/BaseCard.h"

namespace iosdk {

namespace {

// Card numbers 0 to 15 pass the loopback check, a wider range than the eight slots of the factory
// table.
constexpr uint32_t kLoopbackCardNumbers = 16;
// Inclusive bound, so channel 8 passes the first check of LoopbackRoute. The board and card-class
// routes then refuse it, because they look the channel up in the facade's eight records.
constexpr uint32_t kMaxChannel = 8;
// These two numbers go to ParamError in place of `__LINE__`, so the value it receives stays the
// same when code above the check moves.
constexpr int kEnableLoopbackCheckLine = 14270;
constexpr int kDisableLoopbackCheckLine = 14360;

// Channels of the first-version selection: video channel 1, audio channel 0.
constexpr uint32_t kAutoVideoChannel = 1;
constexpr uint32_t kAutoAudioChannel = 0;
// Time a selected source gets to lock.
constexpr uint32_t kAutoSourceSettleMs = 500;

// The audio source that goes with a video source in the first-version selection, and the debug
// text that reports it; sources without a match leave the audio alone.
struct AudioMatch {
  // Compared with the candidate that has just locked. Each code appears in one row only, and the
  // search stops at the first match.
  uint32_t video;
  uint32_t audio;
  // A format with two arguments in fixed order: the operation's name for %s, then the video source
  // for %x. A new row must take the same two.
  const char* text;
};
// Unlike AudioSourceForVideoSource, which falls back to 1, this table has no default. Source 17
// selects audio 18, while source 3 has no row and the current audio source stays.
constexpr AudioMatch kAutoAudioMatch[] = {
    {0, 0, "%s :板卡自动锁定视频源 0x%x,音频源 RCA \n"},
    {1, 0, "%s :板卡自动锁定视频源 0x%x,音频源 RCA \n"},
    {2, 0, "%s :板卡自动锁定视频源 0x%x,音频源 RCA \n"},
    {4, 1, "%s :板卡自动锁定视频源SDI 0x%x，音频源 SDI \n"},
    {17, 18, "%s :板卡自动锁定视频源SDI2 0x%x,音频源 SDI2 \n"},
    {32, 32, "%s :板卡自动锁定视频源HDMI 0x%x,音频源 HDMI \n"},
    {33, 0, "%s :板卡自动锁定视频源VGA 0x%x,音频源 RCA \n"},
};

}  // namespace

// ---------------------------------------------------------------- flags

uint32_t CIoAPI::Io_SetAutoChangeSource(uint8_t bEnable) {
  // The board object is looked up before the open state, so a card without one answers
  // IOAPI_ERROR_CARD_TYPE even when it is closed.
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
  // Starts at 0 because the result of Io_CardIsOpened is ignored: if that call leaves the variable
  // alone, the card counts as not opened and nothing is stored.
  uint32_t opened = 0;
  Io_CardIsOpened(&opened);
  if (opened == 0) {
    OutputDebugStringW(u"card is opening !");
    return IOAPI_ERROR_FAILED;
  }
  return board->SetStoredByte64(bEnable) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

// Reads the flag through the board object without asking whether the card is opened; only the two
// setters make that check. Io_AutoChangeSource calls this first.
uint32_t CIoAPI::Io_GetAutoChangeSource(uint8_t* bEnable) {
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
  return board->GetStoredByte66(bEnable) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

// The per-channel form of the flag. uiChannel reaches the board object as given, without
// translation to a hardware channel. Io_AutoChangeSource does not consult this flag; it reads the
// card-wide one.
uint32_t CIoAPI::Io_SetChannelAutoChangeSource(uint32_t uiChannel, uint8_t bEnable) {
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
  uint32_t opened = 0;
  Io_CardIsOpened(&opened);
  if (opened == 0) {
    OutputDebugStringW(u"card is opening !");
    return IOAPI_ERROR_FAILED;
  }
  return board->SetStoredByte63(uiChannel, bEnable) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

uint32_t CIoAPI::Io_GetChannelAutoChangeSource(uint32_t uiChannel, uint8_t* bEnable) {
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
  return board->GetStoredByte65(uiChannel, bEnable) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

// ---------------------------------------------------------------- selections

uint32_t CIoAPI::AutoSourceList(uint8_t* ids, uint32_t room, int32_t* count) {
  // From 0x7000 on the card object's description, below it the facade's own.
  const ChannelTable table = m_uiCardType >= 0x7000 ? ChannelTable(CurrentAioDescription())
                                                    : ChannelTable(m_pCardDescription);
  *count = table.VideoSourceCount();
  // The stored count may exceed the list's room: the walk stays inside the list.
  const uint32_t capacity = table.VideoSourceCapacity() < room ? table.VideoSourceCapacity() : room;
  // Keeps the count usable as a loop bound over ids: a stored count of 20 with a capacity of 16
  // becomes 16. The cast keeps the comparison signed, so a count of zero or less passes through
  // for the caller to reject.
  if (*count > static_cast<int32_t>(capacity)) *count = static_cast<int32_t>(capacity);
  // Copies every entry up to the capacity, including those past the count. Callers must therefore
  // take the number of valid entries from count, not from the return value.
  for (uint32_t k = 0; k < capacity; ++k) ids[k] = table.VideoSource(k);
  return capacity;
}

// Keeps the current video source if it is locked, otherwise tries the listed sources one by one
// until one locks. It blocks the calling thread during the search: with 16 candidates the waits
// alone can add up to 8 seconds.
uint32_t CIoAPI::Io_AutoChangeSource() {
  uint8_t enabled = 0;
  if (Io_GetAutoChangeSource(&enabled) != IOAPI_OK || enabled == 0) return IOAPI_ERROR_FAILED;

  uint8_t ids[16] = {};
  int32_t count = 0;
  AutoSourceList(ids, sizeof(ids), &count);
  // Without candidates there is nothing to try, so the call ends before the current source is read
  // or set.
  if (count <= 0) return IOAPI_ERROR_FAILED;

  uint32_t current = 0;
  if (Io_GetVideoSource(kAutoVideoChannel, &current) != IOAPI_OK) return IOAPI_ERROR_FAILED;
  uint32_t status = 0;
  if (Io_GetVideoInputStatus(current, &status) != IOAPI_OK) return IOAPI_ERROR_FAILED;

  // Status 1 is the only value taken as locked. The current video and audio sources are then
  // written again as they were read, and no other source is tried.
  if (status == 1) {
    Io_SetVideoSource(kAutoVideoChannel, current, 0);
    uint32_t audio = 0;
    Io_GetAudioSource(kAutoAudioChannel, &audio);
    Io_SetAudioSource(kAutoAudioChannel, audio);
    return IOAPI_OK;
  }

  status = 0;
  // Walks the list from its end, so later entries take priority: with ids 0, 4, 32 the order is
  // 32, 4, 0.
  for (int32_t k = count - 1; k >= 0; --k) {
    const uint32_t candidate = ids[k];
    Io_SetVideoSource(kAutoVideoChannel, candidate, 0);
    // The status is read only after this wait; without it a good source could be judged before it
    // had time to lock.
    Sleep(kAutoSourceSettleMs);
    if (Io_GetVideoInputStatus(candidate, &status) != IOAPI_OK || status != 1) continue;

    // Audio follows only if this second selection succeeds. The function answers IOAPI_OK in
    // either case, since the candidate has already reported lock.
    if (Io_SetVideoSource(kAutoVideoChannel, candidate, 0) == IOAPI_OK) {
      for (const AudioMatch& match : kAutoAudioMatch) {
        if (match.video != candidate) continue;
        Io_SetAudioSource(kAutoAudioChannel, match.audio);
        CString line;
        line.Format(match.text, "CIoAPI::Io_AutoChangeSource", candidate);
        OutputDebugStringW(line);
        break;
      }
    }
    return IOAPI_OK;
  }
  // No candidate locked. The last selection requested was ids[0], and the source that was current
  // at the start is not selected again.
  return IOAPI_ERROR_FAILED;
}

uint32_t CIoAPI::Io_AutoChangeSourceV2(uint32_t uiChannel) { return AutoChangeSourceV2(*this, uiChannel); }

// ---------------------------------------------------------------- loopback

uint32_t CIoAPI::LoopbackRoute(bool enable, uint32_t uiChannel, const char* name, int checkLine) {
  // Built before the checks so that the entry line, a parameter error and the exit line all go
  // through the same frame.
  const IoOperationFrame frame(name, m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiChannel =%d", frame.CardNum(), static_cast<int>(uiChannel));
  if (m_uiCardNum >= kLoopbackCardNumbers || uiChannel > kMaxChannel) return frame.ParamError(checkLine);

  const IoRoute route = Traits().m_loopback;
  // The hardware channel comes from the facade's own eight records, on every route that reads it.
  if ((route == kRouteBoard || route == kRouteCardClass) && uiChannel >= kChannelRecords) return IOAPI_ERROR_PARAM;
  // Used by the board and card-class routes only; the virtual card below receives uiChannel
  // itself.
  const uint32_t hw = OwnHardwareChannel(uiChannel);
  uint32_t result = IOAPI_OK;
  switch (route) {
    case kRouteBoard: {
      // The A7 route writes no Exit line.
      CBoardSupport* board = GetBoardSupportObject();
      if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
      const uint32_t done = enable ? board->EnableVideoLoopback(hw) : board->DisableVideoLoopback(hw);
      return done == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
    }
    case kRouteCardClass: {
      BaseCard* card = GetCardObject();
      const CardClass* cls = CardClassOf();
      if (card == nullptr) {
        result = IOAPI_ERROR_NO_CARD;
      } else {
        // The class table is read only once the card object is known to exist. An empty entry
        // counts as a failed call, not as an unsupported feature.
        uint32_t (*call)(BaseCard*, uint32_t) = enable ? cls->EnableVideoLoopback : cls->DisableVideoLoopback;
        // A class without the operation cannot switch the loopback.
        if (call == nullptr || call(card, hw) == 0) result = IOAPI_ERROR_FAILED;
      }
      break;
    }
    case kRouteVirtual:
      if (CVirtualCard* card = GetVirtualCardObject()) {
        const uint32_t done = enable ? card->EnableVideoLoopback(uiChannel) : card->DisableVideoLoopback(uiChannel);
        if (done == 0) result = IOAPI_ERROR_FAILED;
      } else {
        result = IOAPI_ERROR_NO_CARD;
      }
      break;
    case kRouteNotSupported:
      result = IOAPI_ERROR_NOT_SUPPORTED;
      break;
    default:
      result = IOAPI_ERROR_CARD_TYPE;
      break;
  }
  // Reached by every route except the board one, which has already returned, and the early refusal
  // of channels without a record.
  return frame.Exit(result, " Exit %s m_uiCardNum=%d bResult =%d", frame.CardNum());
}

uint32_t CIoAPI::Io_EnableVideoLoopback(uint32_t uiChannel) {
  return LoopbackRoute(true, uiChannel, "CIoAPI::Io_EnableVideoLoopback", kEnableLoopbackCheckLine);
}

uint32_t CIoAPI::Io_DisableVideoLoopback(uint32_t uiChannel) {
  return LoopbackRoute(false, uiChannel, "CIoAPI::Io_DisableVideoLoopback", kDisableLoopbackCheckLine);
}

// ---------------------------------------------------------------- card time

uint32_t CIoAPI::Io_GetCardTime(uint64_t* time) {
  // Only the board and card-class routes can deliver a time. The default also takes in the virtual
  // route, which therefore answers IOAPI_ERROR_CARD_TYPE.
  switch (Traits().m_card_time) {
    case kRouteBoard: {
      CBoardSupport* board = GetBoardSupportObject();
      if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
      return board->GetCardTime(time) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
    }
    case kRouteCardClass: {
      BaseCard* card = GetCardObject();
      if (card == nullptr) return IOAPI_ERROR_NO_CARD;
      const CardClass* cls = CardClassOf();
      // An operation missing from the card class and a call that returns 0 give the same answer,
      // so a caller cannot tell them apart.
      return (cls->GetCardTime == nullptr || cls->GetCardTime(card, time) == 0) ? IOAPI_ERROR_FAILED : IOAPI_OK;
    }
    default:
      return IOAPI_ERROR_CARD_TYPE;
  }
}

}  // namespace iosdk
