// The facade's operation frame and the capture-stream operations.
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/CVirtualCard.h"
#include "IOApi/Facade/IoStreamFrame.h"
#include "IOApi/Card/BaseCard.h"
#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

namespace {

// Channels an operation accepts before it looks at the card.
constexpr uint32_t kMaxChannelArgument = 9;

}  // namespace

// Describes one operation to CaptureFrame: how it is logged, which column of the card-type traits
// routes it and which conditions apply. The fields are filled by position, so their order must
// match the initializers below.
struct CIoAPI::CaptureRoute {
  const char* name;
  IoStreamFrame::Log log;
  bool frameType;     // routed by the card type's frame-type column instead of its capture column
  bool virtualCall;   // the virtual card has the operation
  bool needsInputStatus;  // outside the A7 route only while the last input status is 1
  uint32_t uiType;        // logged by the frame-type lines
};

// Shared path of the capture operations. It checks the arguments, takes the route from the
// card-type traits, translates the channel and then runs one of two callables: `call` for cards
// with a command object, `virtualCall` for the simulated card. Both write their output to a local
// word, which is copied to the caller at the end.
template <typename A7Call, typename VirtualCall>
uint32_t CIoAPI::CaptureFrame(const CaptureRoute& route, uint32_t uiChannel, uint32_t* output, A7Call call,
                              VirtualCall virtualCall) {
  const IoStreamFrame frame(route.name, m_uiCardNum, route.log, route.uiType, uiChannel);

  // The factory table holds card numbers 0 to 7 only.
  if (m_uiCardNum >= kCardSlots || uiChannel >= kMaxChannelArgument) return frame.ParamError(__LINE__);

  const CardTypeTraits& traits = Traits();
  const IoRoute served = route.frameType ? traits.m_frame_type : traits.m_capture;
  // kRouteCommands serves both A7 and older cards, so the family decides where the channel record
  // and the command object come from.
  const bool a7Route = served == kRouteCommands && traits.m_family == kFamilyA7;
  // Leaves before the frame's Exit and before the output is written, as do the parameter errors;
  // on these paths the caller's variable keeps its old value.
  if (route.needsInputStatus && !a7Route && m_uiLastInputStatus != 1) return IOAPI_ERROR_FAILED;

  uint32_t result = IOAPI_OK;
  // Lets the callables write without a null check, since the caller's pointer may be null. It
  // starts at 0, so a route that makes no call hands back 0.
  uint32_t local = 0;
  if (a7Route) {
    ChannelTable table(CurrentAioDescription());
    ChannelInfo record;
    // Presence is tested before the lookup so that a missing description answers
    // IOAPI_ERROR_CARD_TYPE, and only a channel outside an existing table answers
    // IOAPI_ERROR_PARAM.
    if (!table.IsPresent()) {
      result = IOAPI_ERROR_CARD_TYPE;
    } else if (!table.Get(uiChannel, &record)) {
      return IOAPI_ERROR_PARAM;
    } else if (CCardCommands* commands = GetCardCommandsObject()) {
      // The card works on its own channel number from the record, not on the caller's uiChannel.
      result = IoStreamFrame::Answer(call(commands, record.hardwareChannel, &local));
    } else {
      result = IOAPI_ERROR_CARD_TYPE;
    }
  } else if (served == kRouteCommands) {
    // The facade's description holds eight records.
    if (uiChannel >= kChannelRecords) return IOAPI_ERROR_PARAM;
    // The card object comes first because OlderCardCommands derives the command object from it.
    // The two failures stay distinct: no card in the slot, or a card without commands.
    BaseCard* card = GetCardObject();
    if (card == nullptr) {
      result = IOAPI_ERROR_NO_CARD;
    } else if (CCardCommands* commands = OlderCardCommands(card)) {
      // Without a description the hardware channel falls back to 0, whatever channel was asked
      // for.
      const uint32_t hw = m_pCardDescription ? m_pCardDescription->channels[uiChannel].channelNumber : 0;
      result = IoStreamFrame::Answer(call(commands, hw, &local));
    } else {
      result = IOAPI_ERROR_CARD_TYPE;
    }
  } else if (served == kRouteVirtual && route.virtualCall) {
    // The virtual callables bring their own uiChannel in their captures, so no channel translation
    // happens here.
    CVirtualCard* card = GetVirtualCardObject();
    if (card == nullptr)
      result = IOAPI_ERROR_NO_CARD;
    else
      result = IoStreamFrame::Answer(virtualCall(card, &local));
  } else if (served == kRouteNothing) {
    // On this route the operation succeeds without touching a card, and an output, if there is
    // one, receives 0.
    result = IOAPI_OK;
  } else if (served == kRouteNotSupported) {
    result = IOAPI_ERROR_NOT_SUPPORTED;
  } else {
    // Also the answer of a virtual card for an operation whose virtualCall flag is false.
    result = IOAPI_ERROR_CARD_TYPE;
  }

  // Written on failure too: after a missing card, for example, the caller reads 0 and not an old
  // value.
  if (output) *output = local;
  return frame.Exit(result);
}

namespace {
// Fills the template's second callable for operations the virtual card lacks. Their routes have
// virtualCall false, so CaptureFrame never runs it; setting that flag also requires a real
// callable.
auto NotServed = [](CVirtualCard*, uint32_t*) -> uint32_t { return 0; };
}

// Start and stop operations have constant routes, so one static object serves every call. They
// pass no output pointer, and their callables ignore the local word.
uint32_t CIoAPI::Io_VideoCaptureStart(uint32_t uiChannel) {
  static const CaptureRoute route = {"CIoAPI::Io_VideoCaptureStart", IoStreamFrame::kChannelLog, false,
                                     false, false, 0};
  return CaptureFrame(
      route, uiChannel, nullptr,
      [](CCardCommands* c, uint32_t hw, uint32_t*) { return c->VideoCaptureStart(hw); }, NotServed);
}

uint32_t CIoAPI::Io_VideoCaptureStop(uint32_t uiChannel) {
  static const CaptureRoute route = {"CIoAPI::Io_VideoCaptureStop", IoStreamFrame::kChannelLog, false,
                                     false, false, 0};
  return CaptureFrame(
      route, uiChannel, nullptr,
      [](CCardCommands* c, uint32_t hw, uint32_t*) { return c->VideoCaptureStop(hw); }, NotServed);
}

uint32_t CIoAPI::Io_AudioCaptureStart(uint32_t uiChannel) {
  static const CaptureRoute route = {"CIoAPI::Io_AudioCaptureStart", IoStreamFrame::kChannelLog, false,
                                     false, false, 0};
  return CaptureFrame(
      route, uiChannel, nullptr,
      [](CCardCommands* c, uint32_t hw, uint32_t*) { return c->AudioCaptureStart(hw); }, NotServed);
}

uint32_t CIoAPI::Io_AudioCaptureStop(uint32_t uiChannel) {
  static const CaptureRoute route = {"CIoAPI::Io_AudioCaptureStop", IoStreamFrame::kChannelLog, false,
                                     false, false, 0};
  return CaptureFrame(
      route, uiChannel, nullptr,
      [](CCardCommands* c, uint32_t hw, uint32_t*) { return c->AudioCaptureStop(hw); }, NotServed);
}

uint32_t CIoAPI::Io_SetVideoCaptureFrameType(uint32_t uiChannel, uint32_t uiType) {
  // Not static like the other routes, because it carries uiType: a static object would keep the
  // type of the first call for all later log lines.
  const CaptureRoute route = {"CIoAPI::Io_SetVideoCaptureFrameType", IoStreamFrame::kFrameTypeLog, true,
                              false, false, uiType};
  // The card's command takes the type first and the hardware channel second, the reverse of this
  // function's own parameters.
  return CaptureFrame(
      route, uiChannel, nullptr,
      [uiType](CCardCommands* c, uint32_t hw, uint32_t*) { return c->SetVideoCaptureFrameType(uiType, hw); },
      NotServed);
}

// The virtual card serves this one, so the second callable is real. It gets the caller's channel,
// while the command object gets the hardware channel.
uint32_t CIoAPI::Io_GetAudioCaptureBufferStatus(uint32_t uiChannel, uint32_t* status) {
  static const CaptureRoute route = {"CIoAPI::Io_GetAudioCaptureBufferStatus", IoStreamFrame::kNoLog, false,
                                     true, false, 0};
  return CaptureFrame(
      route, uiChannel, status,
      [](CCardCommands* c, uint32_t hw, uint32_t* local) { return c->GetAudioCaptureBufferStatus(hw, local); },
      [uiChannel](CVirtualCard* v, uint32_t* local) { return v->GetAudioCaptureBufferStatus(uiChannel, local); });
}

uint32_t CIoAPI::Io_GetVideoCaptureBufferStatus(uint32_t uiChannel, uint32_t* status) {
  static const CaptureRoute route = {"CIoAPI::Io_GetVideoCaptureBufferStatus", IoStreamFrame::kNoLog, false,
                                     true, false, 0};
  return CaptureFrame(
      route, uiChannel, status,
      [](CCardCommands* c, uint32_t hw, uint32_t* local) { return c->GetVideoCaptureBufferStatus(hw, local); },
      [uiChannel](CVirtualCard* v, uint32_t* local) { return v->GetVideoCaptureBufferStatus(uiChannel, local); });
}

// The time stamp and buffer pointers travel in the captures straight to the card call, so the
// frame's output word is unused. No buffer length is passed along; the caller must provide room
// for a whole audio frame.
uint32_t CIoAPI::Io_ReadOneAudioFrame(uint32_t uiChannel, uint64_t* timeStamp, uint8_t* buffer) {
  static const CaptureRoute route = {"CIoAPI::Io_ReadOneAudioFrame", IoStreamFrame::kNoLog, false,
                                     true, false, 0};
  return CaptureFrame(
      route, uiChannel, nullptr,
      [timeStamp, buffer](CCardCommands* c, uint32_t hw, uint32_t*) {
        return c->ReadOneAudioFrame(hw, timeStamp, buffer);
      },
      [uiChannel, timeStamp, buffer](CVirtualCard* v, uint32_t*) {
        return v->ReadOneAudioFrame(uiChannel, timeStamp, buffer);
      });
}

// The only operation here with needsInputStatus set. Outside the A7 route it fails unless
// m_uiLastInputStatus is 1, so an older or virtual card needs that status recorded before frames
// can be read. As with audio, no buffer length is passed.
uint32_t CIoAPI::Io_ReadOneVideoFrame(uint32_t uiChannel, uint64_t* timeStamp, uint8_t* buffer) {
  static const CaptureRoute route = {"CIoAPI::Io_ReadOneVideoFrame", IoStreamFrame::kNoLog, false,
                                     true, true, 0};
  return CaptureFrame(
      route, uiChannel, nullptr,
      [timeStamp, buffer](CCardCommands* c, uint32_t hw, uint32_t*) {
        return c->ReadOneVideoFrame(hw, timeStamp, buffer);
      },
      [uiChannel, timeStamp, buffer](CVirtualCard* v, uint32_t*) {
        return v->ReadOneVideoFrame(uiChannel, timeStamp, buffer);
      });
}

}  // namespace iosdk
