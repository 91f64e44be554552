// The facade's operation frame and the capture-stream operations.
#include "IOApi/BoardSupport/CBoardSupport.h"
#include "IOApi/Engines/CCardCommands.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/CVirtualCard.h"
#include "IOApi/Foundation/BaseCard.h"
#include "IOApi/Foundation/SdkLogger.h"

namespace iosdk {

namespace {

// Channels an operation accepts before it looks at the card.
constexpr uint32_t kMaxChannelArgument = 9;

// Older types served by the capture start, stop, status and read operations.
constexpr uint32_t kCaptureTypes[] = {0x2000, 0x5000, 0x5100, 0x5500, 0x6000, 0x6100,
                                      0x6110, 0x6300, 0x6400, 0x6500, 0x6600};
// Older types served by the capture frame type.
constexpr uint32_t kFrameTypeTypes[] = {0x2000, 0x5000, 0x5100, 0x5500, 0x6000, 0x6100, 0x6110, 0x6400, 0x6500};

// A7 code without a capture channel.
constexpr uint32_t kPlaybackOnlyCardType = 0x7020;

template <size_t N>
bool Contains(const uint32_t (&types)[N], uint32_t type) {
  for (uint32_t t : types)
    if (t == type) return true;
  return false;
}

}  // namespace

struct CIoAPI::CaptureRoute {
  enum Log { kNoLog, kChannelLog, kFrameTypeLog };
  enum Virtual { kVirtualNotServed, kVirtualCall, kVirtualAnswersZero };
  const char* name;
  Log log;
  bool frameTypeTypes;  // served older types: kFrameTypeTypes instead of kCaptureTypes
  Virtual virtualCard;
  bool needsInputStatus;  // outside the A7 route only while the last input status is 1
  uint32_t uiType;        // logged by the frame-type lines
};

template <typename A7Call, typename VirtualCall>
uint32_t CIoAPI::CaptureFrame(const CaptureRoute& route, uint32_t uiChannel, uint32_t* output, A7Call call,
                              VirtualCall virtualCall) {
  const int num = static_cast<int>(m_uiCardNum);
  const int type = static_cast<int>(route.uiType);
  if (route.log == CaptureRoute::kChannelLog)
    g_SdkLogger.WriteFormat(" Entry %s m_uiCardNum=%d uiChannel =%d", route.name, num, static_cast<int>(uiChannel));
  else if (route.log == CaptureRoute::kFrameTypeLog)
    g_SdkLogger.WriteFormat(" Entry %s m_uiCardNum=%d uiType=%d uiChannel =%d", route.name, num, type,
                            static_cast<int>(uiChannel));

  // The factory table holds card numbers 0 to 7 only.
  if (m_uiCardNum >= kCardSlots || uiChannel >= kMaxChannelArgument) {
    LogParamError(route.name, __LINE__);
    return IOAPI_ERROR_PARAM;
  }

  const bool a7Route = IsAioCardType(m_uiCardType) && m_uiCardType != kPlaybackOnlyCardType;
  if (route.needsInputStatus && !a7Route && m_uiLastInputStatus != 1) return IOAPI_ERROR_FAILED;

  uint32_t result = IOAPI_OK;
  uint32_t local = 0;
  if (a7Route) {
    ChannelTable table(CurrentAioDescription());
    ChannelInfo record;
    if (!table.IsPresent()) {
      result = IOAPI_ERROR_CARD_TYPE;
    } else if (!table.Get(uiChannel, &record)) {
      return IOAPI_ERROR_PARAM;
    } else if (CCardCommands* commands = GetCardCommandsObject()) {
      result = call(commands, record.hardwareChannel, &local) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
    } else {
      result = IOAPI_ERROR_CARD_TYPE;
    }
  } else if (route.frameTypeTypes ? Contains(kFrameTypeTypes, m_uiCardType) : Contains(kCaptureTypes, m_uiCardType)) {
    // The facade's description holds eight records.
    if (uiChannel >= kChannelRecords) return IOAPI_ERROR_PARAM;
    BaseCard* card = GetCardObject();
    if (card == nullptr) {
      result = IOAPI_ERROR_NO_CARD;
    } else if (CCardCommands* commands = OlderCardCommands(card)) {
      const uint32_t hw = m_pCardDescription ? m_pCardDescription->channels[uiChannel].channelNumber : 0;
      result = call(commands, hw, &local) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
    } else {
      result = IOAPI_ERROR_CARD_TYPE;
    }
  } else if (m_uiCardType == kVirtualCardType && route.virtualCard == CaptureRoute::kVirtualCall) {
    CVirtualCard* card = GetVirtualCardObject();
    if (card == nullptr)
      result = IOAPI_ERROR_NO_CARD;
    else
      result = virtualCall(card, &local) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
  } else if (m_uiCardType == kVirtualCardType && route.virtualCard == CaptureRoute::kVirtualAnswersZero) {
    result = IOAPI_OK;
  } else if (m_uiCardType == 0x5510 || m_uiCardType == 0x5610) {
    result = IOAPI_ERROR_NOT_SUPPORTED;
  } else {
    result = IOAPI_ERROR_CARD_TYPE;
  }

  if (output) *output = local;
  if (route.log == CaptureRoute::kChannelLog)
    g_SdkLogger.WriteFormat(" Exit %s m_uiCardNum=%d bResult =%d", route.name, num, static_cast<int>(result));
  else if (route.log == CaptureRoute::kFrameTypeLog)
    g_SdkLogger.WriteFormat(" Exit %s m_uiCardNum=%d uiType=%d bResult =%d", route.name, num, type,
                            static_cast<int>(result));
  return result;
}

namespace {
auto NotServed = [](CVirtualCard*, uint32_t*) -> uint32_t { return 0; };
}

uint32_t CIoAPI::Io_VideoCaptureStart(uint32_t uiChannel) {
  static const CaptureRoute route = {"CIoAPI::Io_VideoCaptureStart", CaptureRoute::kChannelLog, false,
                                     CaptureRoute::kVirtualNotServed, false, 0};
  return CaptureFrame(
      route, uiChannel, nullptr,
      [](CCardCommands* c, uint32_t hw, uint32_t*) { return c->VideoCaptureStart(hw); }, NotServed);
}

uint32_t CIoAPI::Io_VideoCaptureStop(uint32_t uiChannel) {
  static const CaptureRoute route = {"CIoAPI::Io_VideoCaptureStop", CaptureRoute::kChannelLog, false,
                                     CaptureRoute::kVirtualNotServed, false, 0};
  return CaptureFrame(
      route, uiChannel, nullptr,
      [](CCardCommands* c, uint32_t hw, uint32_t*) { return c->VideoCaptureStop(hw); }, NotServed);
}

uint32_t CIoAPI::Io_AudioCaptureStart(uint32_t uiChannel) {
  static const CaptureRoute route = {"CIoAPI::Io_AudioCaptureStart", CaptureRoute::kChannelLog, false,
                                     CaptureRoute::kVirtualNotServed, false, 0};
  return CaptureFrame(
      route, uiChannel, nullptr,
      [](CCardCommands* c, uint32_t hw, uint32_t*) { return c->AudioCaptureStart(hw); }, NotServed);
}

uint32_t CIoAPI::Io_AudioCaptureStop(uint32_t uiChannel) {
  static const CaptureRoute route = {"CIoAPI::Io_AudioCaptureStop", CaptureRoute::kChannelLog, false,
                                     CaptureRoute::kVirtualNotServed, false, 0};
  return CaptureFrame(
      route, uiChannel, nullptr,
      [](CCardCommands* c, uint32_t hw, uint32_t*) { return c->AudioCaptureStop(hw); }, NotServed);
}

uint32_t CIoAPI::Io_SetVideoCaptureFrameType(uint32_t uiChannel, uint32_t uiType) {
  const CaptureRoute route = {"CIoAPI::Io_SetVideoCaptureFrameType", CaptureRoute::kFrameTypeLog, true,
                              CaptureRoute::kVirtualAnswersZero, false, uiType};
  return CaptureFrame(
      route, uiChannel, nullptr,
      [uiType](CCardCommands* c, uint32_t hw, uint32_t*) { return c->SetVideoCaptureFrameType(hw, uiType); },
      NotServed);
}

uint32_t CIoAPI::Io_GetAudioCaptureBufferStatus(uint32_t uiChannel, uint32_t* status) {
  static const CaptureRoute route = {"CIoAPI::Io_GetAudioCaptureBufferStatus", CaptureRoute::kNoLog, false,
                                     CaptureRoute::kVirtualCall, false, 0};
  return CaptureFrame(
      route, uiChannel, status,
      [](CCardCommands* c, uint32_t hw, uint32_t* local) { return c->GetAudioCaptureBufferStatus(hw, local); },
      [uiChannel](CVirtualCard* v, uint32_t* local) { return v->GetAudioCaptureBufferStatus(uiChannel, local); });
}

uint32_t CIoAPI::Io_GetVideoCaptureBufferStatus(uint32_t uiChannel, uint32_t* status) {
  static const CaptureRoute route = {"CIoAPI::Io_GetVideoCaptureBufferStatus", CaptureRoute::kNoLog, false,
                                     CaptureRoute::kVirtualCall, false, 0};
  return CaptureFrame(
      route, uiChannel, status,
      [](CCardCommands* c, uint32_t hw, uint32_t* local) { return c->GetVideoCaptureBufferStatus(hw, local); },
      [uiChannel](CVirtualCard* v, uint32_t* local) { return v->GetVideoCaptureBufferStatus(uiChannel, local); });
}

uint32_t CIoAPI::Io_ReadOneAudioFrame(uint32_t uiChannel, uint64_t* timeStamp, uint8_t* buffer) {
  static const CaptureRoute route = {"CIoAPI::Io_ReadOneAudioFrame", CaptureRoute::kNoLog, false,
                                     CaptureRoute::kVirtualCall, false, 0};
  return CaptureFrame(
      route, uiChannel, nullptr,
      [timeStamp, buffer](CCardCommands* c, uint32_t hw, uint32_t*) {
        return c->ReadOneAudioFrame(hw, timeStamp, buffer);
      },
      [uiChannel, timeStamp, buffer](CVirtualCard* v, uint32_t*) {
        return v->ReadOneAudioFrame(uiChannel, timeStamp, buffer);
      });
}

uint32_t CIoAPI::Io_ReadOneVideoFrame(uint32_t uiChannel, uint64_t* timeStamp, uint8_t* buffer) {
  static const CaptureRoute route = {"CIoAPI::Io_ReadOneVideoFrame", CaptureRoute::kNoLog, false,
                                     CaptureRoute::kVirtualCall, true, 0};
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
