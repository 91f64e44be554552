// The playback-stream operations: frame types, buffer status and fill counts, frame and block
// writes, flushes, and the Px5000io's second video output channel.
#include <algorithm>
#include <iterator>

#include "IOApi/Card/BaseCard.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Card/CardFactory.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/CVirtualCard.h"
#include "IOApi/Facade/IoStreamFrame.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioCard.h"

namespace iosdk {

namespace {

// This bound is exclusive: channel 8 passes the first check in PlaybackFrame and channel 9 is
// refused. Older cards are then held to the tighter kChannelRecords limit.
constexpr uint32_t kMaxChannelArgument = 9;
constexpr uint32_t kDualChannelType = 0x5000;

// The A7 codes that play; no other A7 code takes the A7 route.
constexpr uint32_t kPlaybackA7[] = {0x7020, 0x7080, 0x7110, 0x7120, 0x7130, 0x7170};
// The older codes that play, each through its command facade.
constexpr uint32_t kPlaybackOlder[] = {0x2000, 0x5000, 0x5100, 0x5500, 0x6000, 0x6100,
                                       0x6110, 0x6200, 0x6400, 0x6500, 0x6600};
// Older codes whose fill counts are served (the Xilinx I/O boards), and those refused with 6.
constexpr uint32_t kCountOlder[] = {0x6000, 0x6100, 0x6110, 0x6200, 0x6400, 0x6500, 0x6600};
// PlaybackFrame looks here before kCountOlder. The first four types do play, yet a fill count on
// them is refused, so 0x5000 accepts a video frame but answers IOAPI_ERROR_NOT_SUPPORTED when
// asked for its count.
constexpr uint32_t kCountNotSupported[] = {0x2000, 0x5000, 0x5100, 0x5500, 0x5510, 0x5610};
// Used for the operations that go through the command facade; the counts use kCountNotSupported
// instead.
constexpr uint32_t kStreamNotSupported[] = {0x5510, 0x5610};
// Dual-channel operations: refused with 6 (the enable and disable also serve 0x6000 with 2).
constexpr uint32_t kIfSupportNotSupported[] = {0x2000, 0x5100, 0x5500, 0x5510, 0x5610, 0x6000, 0x6200};
// Differs from the list above only by leaving out 0x6000, which therefore falls through to
// IOAPI_ERROR_CARD_TYPE in DualChannelRoute.
constexpr uint32_t kSwitchNotSupported[] = {0x2000, 0x5100, 0x5500, 0x5510, 0x5610, 0x6200};

// Taking the array by reference lets the compiler deduce its length, so a code added to a list
// needs no count to be kept in step.
template <size_t N>
bool Listed(const uint32_t (&codes)[N], uint32_t type) {
  return std::find(std::begin(codes), std::end(codes), type) != std::end(codes);
}


}  // namespace

// The fixed part of one playback operation. PlaybackFrame reads it to choose the code lists, the
// object that must exist and the logging, while the lambdas passed beside it make the actual card
// call.
struct CIoAPI::PlaybackRoute {
  // kCommands needs the command facade and kBoardCount needs the board support. The choice also
  // decides which pair of older-type lists applies.
  enum Target { kCommands, kBoardCount };
  const char* name;
  IoStreamFrame::Log log;
  Target target;
  // When this is false, the virtual card type ends in IOAPI_ERROR_CARD_TYPE and the virtualCall
  // lambda is not run.
  bool virtualCall;  // the virtual card has the operation
  uint32_t uiType;   // logged by the frame-type lines
};

// Shared path of the playback operations. It checks the arguments, picks a route by card type,
// turns uiChannel into the hardware channel number for physical cards, runs the matching lambda
// and passes its return value through IoStreamFrame::Answer. The lambdas write to a local value,
// which is copied to the caller at the end, so a null output pointer is accepted and simply gets
// nothing.
template <typename Call, typename VirtualCall>
uint32_t CIoAPI::PlaybackFrame(const PlaybackRoute& route, uint32_t uiChannel, uint32_t* output, Call call,
                               VirtualCall virtualCall) {
  const IoStreamFrame frame(route.name, m_uiCardNum, route.log, route.uiType, uiChannel);

  // Both values are checked before any lookup, because the card number selects a slot and the
  // channel later indexes a table.
  if (m_uiCardNum >= kCardSlots || uiChannel >= kMaxChannelArgument) return frame.ParamError(__LINE__);

  const bool count = route.target == PlaybackRoute::kBoardCount;
  uint32_t result = IOAPI_OK;
  // Starting at 0 means that a refused or failed operation which reaches the end reports 0 to the
  // caller. For example, a buffer status query on 0x5510 gives IOAPI_ERROR_NOT_SUPPORTED and a
  // status of 0.
  uint32_t local = 0;
  if (Listed(kPlaybackA7, m_uiCardType)) {
    ChannelTable table(CurrentAioDescription());
    ChannelInfo record;
    if (!table.IsPresent()) {
      result = IOAPI_ERROR_CARD_TYPE;
    } else if (!table.Get(uiChannel, &record)) {
      // A channel without a record leaves at once, so *output keeps its old value and frame.Exit
      // is not called.
      return IOAPI_ERROR_PARAM;
    } else {
      CBoardSupport* board = GetBoardSupportObject();
      CCardCommands* commands = GetCardCommandsObject();
      // Only the object that the route's target names has to exist. The other may be null when it
      // is passed on, so a lambda must use just the one that belongs to its target.
      if (count ? board == nullptr : commands == nullptr)
        result = IOAPI_ERROR_CARD_TYPE;
      else
        result = IoStreamFrame::Answer(call(commands, board, record.hardwareChannel, &local));
    }
  } else if (count ? Listed(kCountNotSupported, m_uiCardType) : Listed(kStreamNotSupported, m_uiCardType)) {
    // The refusal comes before any card lookup, so the answer is the same whether or not a card
    // object exists.
    result = IOAPI_ERROR_NOT_SUPPORTED;
  } else if (count ? Listed(kCountOlder, m_uiCardType) : Listed(kPlaybackOlder, m_uiCardType)) {
    // The facade's description holds eight records.
    if (uiChannel >= kChannelRecords) return IOAPI_ERROR_PARAM;
    BaseCard* card = GetCardObject();
    // The caller's channel is an index into the description, and the card is addressed by the
    // channelNumber stored there. Without a description the number falls back to 0.
    const uint32_t hw = m_pCardDescription ? m_pCardDescription->channels[uiChannel].channelNumber : 0;
    if (card == nullptr) {
      result = IOAPI_ERROR_NO_CARD;
    } else if (count) {
      // The Xilinx I/O command facade's count is its board support's, without a lock.
      CBoardSupport* board = GetBoardSupportObject();
      // The count lambdas ignore the command facade argument, so only the board support is tested
      // for null here.
      result = board == nullptr ? IOAPI_ERROR_CARD_TYPE
                                : IoStreamFrame::Answer(call(OlderCardCommands(card), board, hw, &local));
    } else if (CCardCommands* commands = OlderCardCommands(card)) {
      result = IoStreamFrame::Answer(call(commands, GetBoardSupportObject(), hw, &local));
    } else {
      // The card object exists but gives no command facade, which is reported differently from the
      // missing card above.
      result = IOAPI_ERROR_CARD_TYPE;
    }
  } else if (m_uiCardType == kVirtualCardType && route.virtualCall) {
    // The virtual card has no description to translate through: its lambdas capture uiChannel and
    // pass it on unchanged. The kChannelRecords limit is not applied on this route either.
    CVirtualCard* card = GetVirtualCardObject();
    if (card == nullptr)
      result = IOAPI_ERROR_NO_CARD;
    else
      result = IoStreamFrame::Answer(virtualCall(card, &local));
  } else {
    // Reached by types in none of the lists, such as 0x6050, and by the virtual card when the
    // route has no virtual operation.
    result = IOAPI_ERROR_CARD_TYPE;
  }

  if (output) *output = local;
  return frame.Exit(result);
}

namespace {
// Fills the VirtualCall parameter for an operation that the virtual card lacks. It is not run,
// because such a route sets virtualCall to false.
auto NotServed = [](CVirtualCard*, uint32_t*) -> uint32_t { return 0; };
}

uint32_t CIoAPI::Io_SetVideoPlaybackFrameType(uint32_t uiChannel, uint32_t uiType) {
  // Not static, unlike the routes below: it carries uiType, which changes with each call, and a
  // static object would keep the first value for good.
  const PlaybackRoute route = {"CIoAPI::Io_SetVideoPlaybackFrameType", IoStreamFrame::kFrameTypeLog,
                               PlaybackRoute::kCommands, false, uiType};
  return PlaybackFrame(
      route, uiChannel, nullptr,
      [uiType](CCardCommands* c, CBoardSupport*, uint32_t hw, uint32_t*) {
        // The type comes first and the hardware channel second, the reverse of the other command
        // calls here, and both are uint32_t, so the compiler would not notice a swap.
        return c->SetVideoPlaybackFrameType(uiType, hw);
      },
      NotServed);
}

uint32_t CIoAPI::Io_GetAudioPlaybackBufferStatus(uint32_t uiChannel, uint32_t* status) {
  static const PlaybackRoute route = {"CIoAPI::Io_GetAudioPlaybackBufferStatus", IoStreamFrame::kNoLog,
                                      PlaybackRoute::kCommands, true, 0};
  return PlaybackFrame(
      route, uiChannel, status,
      [](CCardCommands* c, CBoardSupport*, uint32_t hw, uint32_t* local) {
        return c->GetAudioPlaybackBufferStatus(hw, local);
      },
      [uiChannel](CVirtualCard* v, uint32_t* local) { return v->GetAudioPlaybackBufferStatus(uiChannel, local); });
}

uint32_t CIoAPI::Io_GetVideoPlaybackBufferStatus(uint32_t uiChannel, uint32_t* status) {
  static const PlaybackRoute route = {"CIoAPI::Io_GetVideoPlaybackBufferStatus", IoStreamFrame::kNoLog,
                                      PlaybackRoute::kCommands, true, 0};
  return PlaybackFrame(
      route, uiChannel, status,
      [](CCardCommands* c, CBoardSupport*, uint32_t hw, uint32_t* local) {
        return c->GetVideoPlaybackBufferStatus(hw, local);
      },
      [uiChannel](CVirtualCard* v, uint32_t* local) { return v->GetVideoPlaybackBufferStatus(uiChannel, local); });
}

uint32_t CIoAPI::Io_WriteOneAudioFrame(uint32_t uiChannel, int64_t timeStamp, uint8_t* buffer) {
  static const PlaybackRoute route = {"CIoAPI::Io_WriteOneAudioFrame", IoStreamFrame::kNoLog,
                                      PlaybackRoute::kCommands, true, 0};
  return PlaybackFrame(
      route, uiChannel, nullptr,
      [timeStamp, buffer](CCardCommands* c, CBoardSupport*, uint32_t hw, uint32_t*) {
        // The command facade takes an unsigned time stamp and the virtual card gets the signed
        // one. The cast keeps the bit pattern, so -1 arrives as 0xFFFFFFFFFFFFFFFF. The buffer
        // pointer is only forwarded; the facade keeps no copy of it.
        return c->WriteOneAudioFrame(hw, static_cast<uint64_t>(timeStamp), buffer);
      },
      [uiChannel, timeStamp, buffer](CVirtualCard* v, uint32_t*) {
        return v->WriteOneAudioFrame(uiChannel, timeStamp, buffer);
      });
}

uint32_t CIoAPI::Io_WriteOneVideoFrame(uint32_t uiChannel, int64_t timeStamp, uint8_t* buffer) {
  static const PlaybackRoute route = {"CIoAPI::Io_WriteOneVideoFrame", IoStreamFrame::kNoLog,
                                      PlaybackRoute::kCommands, true, 0};
  return PlaybackFrame(
      route, uiChannel, nullptr,
      [timeStamp, buffer](CCardCommands* c, CBoardSupport*, uint32_t hw, uint32_t*) {
        return c->WriteOneVideoFrame(hw, static_cast<uint64_t>(timeStamp), buffer);
      },
      [uiChannel, timeStamp, buffer](CVirtualCard* v, uint32_t*) {
        return v->WriteOneVideoFrame(uiChannel, timeStamp, buffer);
      });
}

uint32_t CIoAPI::Io_FlushAudioPlaybackBuffer(uint32_t uiChannel) {
  // This flush asks for kChannelLog, while the video flush below uses kNoLog.
  static const PlaybackRoute route = {"CIoAPI::Io_FlushAudioPlaybackBuffer", IoStreamFrame::kChannelLog,
                                      PlaybackRoute::kCommands, true, 0};
  return PlaybackFrame(
      route, uiChannel, nullptr,
      [](CCardCommands* c, CBoardSupport*, uint32_t hw, uint32_t*) { return c->FlushAudioPlaybackBuffer(hw); },
      [uiChannel](CVirtualCard* v, uint32_t*) { return v->FlushAudioPlaybackBuffer(uiChannel); });
}

uint32_t CIoAPI::Io_FlushVideoPlaybackBuffer(uint32_t uiChannel) {
  static const PlaybackRoute route = {"CIoAPI::Io_FlushVideoPlaybackBuffer", IoStreamFrame::kNoLog,
                                      PlaybackRoute::kCommands, true, 0};
  return PlaybackFrame(
      route, uiChannel, nullptr,
      [](CCardCommands* c, CBoardSupport*, uint32_t hw, uint32_t*) { return c->FlushVideoPlaybackBuffer(hw); },
      [uiChannel](CVirtualCard* v, uint32_t*) { return v->FlushVideoPlaybackBuffer(uiChannel); });
}

uint32_t CIoAPI::Io_GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t uiChannel) {
  // kBoardCount sends the call to the board support and makes the count lists apply. On 0x6100 the
  // lambda runs with the board support; on 0x5100 the answer is IOAPI_ERROR_NOT_SUPPORTED and
  // *count becomes 0.
  static const PlaybackRoute route = {"CIoAPI::Io_GetVideoPlaybackBufferfullNumber", IoStreamFrame::kNoLog,
                                      PlaybackRoute::kBoardCount, true, 0};
  return PlaybackFrame(
      route, uiChannel, count,
      [](CCardCommands*, CBoardSupport* b, uint32_t hw, uint32_t* local) {
        return b->GetVideoPlaybackBufferfullNumber(local, hw);
      },
      [uiChannel](CVirtualCard* v, uint32_t* local) { return v->GetVideoPlaybackBufferfullNumber(local, uiChannel); });
}

uint32_t CIoAPI::Io_GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t uiChannel) {
  static const PlaybackRoute route = {"CIoAPI::Io_GetAudioPlaybackBufferfullNumber", IoStreamFrame::kNoLog,
                                      PlaybackRoute::kBoardCount, true, 0};
  return PlaybackFrame(
      route, uiChannel, count,
      [](CCardCommands*, CBoardSupport* b, uint32_t hw, uint32_t* local) {
        // The output pointer comes before the channel in the count calls, the other way round from
        // the buffer status calls.
        return b->GetAudioPlaybackBufferfullNumber(local, hw);
      },
      [uiChannel](CVirtualCard* v, uint32_t* local) { return v->GetAudioPlaybackBufferfullNumber(local, uiChannel); });
}

// ---------------------------------------------------------------- the second video output channel
uint32_t CIoAPI::DualChannelRoute(uint32_t (*call)(BaseCard*), bool enableRefusals) {
  // Only 0x5000 reaches a card; other types are answered from the refusal lists. The call is a
  // plain function pointer, so the lambdas given to it cannot capture anything and get the card as
  // their argument.
  if (m_uiCardType == kDualChannelType) {
    BaseCard* card = GetCardObjectByType(kDualChannelType, m_uiCardNum);
    if (card == nullptr) return IOAPI_ERROR_NO_CARD;
    // Zero becomes IOAPI_ERROR_FAILED. For the support query this means that a "no" from the card
    // and a missing command facade look the same to the caller.
    return call(card) != 0 ? IOAPI_OK : IOAPI_ERROR_FAILED;
  }
  const bool refused = enableRefusals ? Listed(kSwitchNotSupported, m_uiCardType)
                                      : Listed(kIfSupportNotSupported, m_uiCardType);
  return refused ? IOAPI_ERROR_NOT_SUPPORTED : IOAPI_ERROR_CARD_TYPE;
}

namespace {
// The Px5000io command facade of a 0x5000 card object; null for another class registered there.
CPx5000ioCardCommands* DualChannelCommands(BaseCard* card) {
  // The static_cast below does no check at run time, so the registered class has to be compared
  // first. Casting an object of another class would read m_pCommands from unrelated memory.
  if (FindCardClass(kDualChannelType) != Px5000ioCardClass()) return nullptr;
  return static_cast<CPx5000ioCard*>(card)->m_pCommands;
}
}  // namespace

uint32_t CIoAPI::Io_IfSupportVideoDualChannelOutput() {
  // Logged before the route is chosen, so refused calls appear in the log too.
  g_SdkLogger.WriteFormat("%s", "CIoAPI::Io_IfSupportVideoDualChannelOutput");
  return DualChannelRoute(
      [](BaseCard* card) -> uint32_t {
        CPx5000ioCardCommands* c = DualChannelCommands(card);
        return c ? c->IfSupportVideoDualChannelOutput() : 0;
      },
      false);
}

uint32_t CIoAPI::Io_EnableVideoDualChannelOutput() {
  g_SdkLogger.WriteFormat("%s", "CIoAPI::Io_EnableVideoDualChannelOutput");
  return DualChannelRoute(
      [](BaseCard* card) -> uint32_t {
        CPx5000ioCardCommands* c = DualChannelCommands(card);
        // A null facade yields 0, which DualChannelRoute reports as IOAPI_ERROR_FAILED.
        return c ? c->EnableVideoDualChannelOutput() : 0;
      },
      true);
}

uint32_t CIoAPI::Io_DisableVideoDualChannelOutput() {
  g_SdkLogger.WriteFormat("%s", "CIoAPI::Io_DisableVideoDualChannelOutput");
  return DualChannelRoute(
      [](BaseCard* card) -> uint32_t {
        CPx5000ioCardCommands* c = DualChannelCommands(card);
        return c ? c->DisableVideoDualChannelOutput() : 0;
      },
      true);
}

}  // namespace iosdk
