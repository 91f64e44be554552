// Picture controls of a video input (contrast, brightness, hue, saturation with and without sub id)
// and the black level of an output encoder. A7 cards answer through their board support with the
// channel's hardware channel; the older types through their command facade, which takes a decoder
// number derived from the video source by the card type's rule.
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/IoOperationFrame.h"

namespace iosdk {

namespace {

constexpr uint32_t kSourceCvbs = 0;
constexpr uint32_t kSourceYc = 1;
constexpr uint32_t kSourceYuv = 2;
constexpr uint32_t kSourceSdi = 4;
constexpr uint32_t kSourceCvbs2 = 16;
constexpr uint32_t kSourceHdmi = 32;

uint32_t DecoderOf(DecoderRule rule, uint32_t source) {
  switch (rule) {
    case kDecoderA7:
      if (source == kSourceCvbs || source == kSourceYc) return 1;
      return source == kSourceSdi ? 2 : 0;
    case kDecoderCvbs2:
      return source == kSourceCvbs2 ? 1 : 0;
    case kDecoderSdi:
      return source == kSourceSdi ? 1 : 0;
    case kDecoderSource:
      return source;
    case kDecoderZero:
      break;
  }
  return 0;
}

uint32_t HdmiFlag(uint32_t source) { return source == kSourceHdmi ? 1 : 0; }

// Result of a route; `early` answers leave the caller's value untouched and write no Exit line.
struct Outcome {
  uint32_t result;
  bool early;
};

uint32_t Mapped(uint32_t answer) { return answer == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK; }

// The hardware channel of record `channel` of the A7 card's description; false when the card has
// no such record.
bool A7HardwareChannel(CIoAPI* api, uint32_t channel, uint32_t* hw) {
  ChannelInfo record;
  if (!api->GetChannelTable().Get(channel, &record)) return false;
  *hw = record.hardwareChannel;
  return true;
}

// Contrast, brightness, hue and saturation without sub id. `board` is called as
// (board support, decoder, HDMI flag, hardware channel), `commands` as (command facade, decoder,
// card-type row); `gate` is the control's SourceGate bit, `channelled` whether it takes a channel.
template <typename BoardCall, typename CommandsCall>
Outcome PictureRoute(CIoAPI* api, uint32_t source, uint32_t channel, bool channelled, uint8_t gate, BoardCall board,
                     CommandsCall commands) {
  const CardTypeTraits& traits = CardTypeTraitsOf(api->m_uiCardType);
  switch (traits.m_picture) {
    case kRouteNothing:
      return {IOAPI_OK, false};
    case kRouteNotSupported:
      return {IOAPI_ERROR_NOT_SUPPORTED, false};
    case kRouteBoard: {
      const uint32_t decoder = DecoderOf(kDecoderA7, source);
      CBoardSupport* b = api->GetBoardSupportObject();
      if (b == nullptr) return {IOAPI_ERROR_CARD_TYPE, false};
      uint32_t hw = 0;
      if (channelled && !A7HardwareChannel(api, channel, &hw)) return {IOAPI_ERROR_PARAM, true};
      return {Mapped(board(b, decoder, HdmiFlag(source), hw)), false};
    }
    case kRouteCommands: {
      if (api->GetCardObject() == nullptr) return {IOAPI_ERROR_NO_CARD, false};
      if ((traits.m_source_gate & gate) != 0 && source != kSourceCvbs && source != kSourceYc && source != kSourceYuv)
        return {IOAPI_ERROR_FAILED, true};
      CCardCommands* c = api->GetCardCommandsObject();
      if (c == nullptr) return {IOAPI_ERROR_CARD_TYPE, false};
      return {Mapped(commands(c, DecoderOf(traits.m_decoder_rule, source), traits)), false};
    }
    default:
      return {IOAPI_ERROR_CARD_TYPE, false};
  }
}

// Saturation with sub id. `board` is called as (board support, decoder, sub id, HDMI flag,
// hardware channel), `commands` as (command facade, decoder, sub id).
template <typename BoardCall, typename CommandsCall>
Outcome SubIdRoute(CIoAPI* api, const IoOperationFrame& frame, uint32_t source, uint32_t subId, uint32_t channel,
                   bool isSet, BoardCall board, CommandsCall commands) {
  const CardTypeTraits& traits = CardTypeTraitsOf(api->m_uiCardType);
  switch (traits.m_sub_id) {
    case kRouteNotSupported:
      return {IOAPI_ERROR_NOT_SUPPORTED, false};
    case kRouteBoard: {
      const uint32_t decoder = DecoderOf(kDecoderA7, source);
      CBoardSupport* b = api->GetBoardSupportObject();
      if (b == nullptr) return {IOAPI_ERROR_CARD_TYPE, false};
      uint32_t hw = 0;
      if (!A7HardwareChannel(api, channel, &hw)) return {IOAPI_ERROR_PARAM, true};
      return {Mapped(board(b, decoder, subId == 1 ? 1u : 0u, HdmiFlag(source), hw)), false};
    }
    case kRouteCommands: {
      if (api->GetCardObject() == nullptr) return {IOAPI_ERROR_NO_CARD, false};
      uint32_t sub = subId;
      switch (isSet ? traits.m_sub_id_set : traits.m_sub_id_get) {
        case kSubIdAsOne:
          sub = subId == 1 ? 1 : 0;
          break;
        case kSubIdParam:
          if (subId > 1) return {frame.ParamError(__LINE__), true};
          break;
        case kSubIdNotSupported:
          if (subId > 1) return {IOAPI_ERROR_NOT_SUPPORTED, true};
          break;
      }
      CCardCommands* c = api->GetCardCommandsObject();
      if (c == nullptr) return {IOAPI_ERROR_CARD_TYPE, false};
      // The store and the chips are indexed by decoder, found from the source as for the other
      // controls; the source itself indexes nothing.
      return {Mapped(commands(c, DecoderOf(traits.m_decoder_rule, source), sub)), false};
    }
    default:
      return {IOAPI_ERROR_CARD_TYPE, false};
  }
}

// Black level: 0x7170 through the A7 card's command facade, the older types through their card
// object's.
template <typename Call>
uint32_t BlackLevelRoute(CIoAPI* api, Call call) {
  const CardTypeTraits& traits = CardTypeTraitsOf(api->m_uiCardType);
  switch (traits.m_black_level) {
    case kRouteNothing:
      return IOAPI_OK;
    case kRouteNotSupported:
      return IOAPI_ERROR_NOT_SUPPORTED;
    case kRouteCommands: {
      if (traits.m_family != kFamilyA7 && api->GetCardObject() == nullptr) return IOAPI_ERROR_NO_CARD;
      CCardCommands* c = api->GetCardCommandsObject();
      if (c == nullptr) return IOAPI_ERROR_CARD_TYPE;
      return Mapped(call(c));
    }
    default:
      return IOAPI_ERROR_CARD_TYPE;
  }
}

int I(uint32_t v) { return static_cast<int>(v); }

}  // namespace

// ---------------------------------------------------------------- contrast, brightness, hue

uint32_t CIoAPI::Io_GetVideoInputContrast(uint32_t source, uint32_t* value, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_GetVideoInputContrast", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiVideoSource=%d", frame.CardNum(), I(source));
  uint32_t local = 0;
  const Outcome o = PictureRoute(
      this, source, uiChannel, true, kGateContrastHue,
      [&](CBoardSupport* b, uint32_t d, uint32_t, uint32_t hw) { return b->GetVideoInputContrast(d, &local, hw); },
      [&](CCardCommands* c, uint32_t d, const CardTypeTraits&) { return c->GetVideoInputContrast(d, &local); });
  if (o.early) return o.result;
  if (value) *value = local;
  return frame.Exit(o.result, " Exit %s m_uiCardNum=%d uiVideoSource=%d uiContrast=%d bResult =%d", frame.CardNum(),
                    I(source), I(local));
}

uint32_t CIoAPI::Io_SetVideoInputContrast(uint32_t source, uint32_t value, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_SetVideoInputContrast", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiVideoSource=%d uiContrast=%d", frame.CardNum(), I(source), I(value));
  const Outcome o = PictureRoute(
      this, source, uiChannel, true, kGateContrastHue,
      [&](CBoardSupport* b, uint32_t d, uint32_t hdmi, uint32_t hw) {
        return b->SetVideoInputContrast(d, value, hw, hdmi);
      },
      [&](CCardCommands* c, uint32_t d, const CardTypeTraits&) { return c->SetVideoInputContrast(d, value); });
  if (o.early) return o.result;
  return frame.Exit(o.result, " Exit %s m_uiCardNum=%d uiVideoSource=%d uiContrast=%d bResult =%d", frame.CardNum(),
                    I(source), I(value));
}

uint32_t CIoAPI::Io_GetVideoInputBrightness(uint32_t source, uint32_t* value, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_GetVideoInputBrightness", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiVideoSource=%d ", frame.CardNum(), I(source));
  uint32_t local = 0;
  const Outcome o = PictureRoute(
      this, source, uiChannel, true, kGateBrightness,
      [&](CBoardSupport* b, uint32_t d, uint32_t, uint32_t hw) { return b->GetVideoInputBrightness(d, &local, hw); },
      [&](CCardCommands* c, uint32_t d, const CardTypeTraits&) { return c->GetVideoInputBrightness(d, &local); });
  if (o.early) return o.result;
  if (value) *value = local;
  return frame.Exit(o.result, " Exit %s m_uiCardNum=%d uiVideoSource=%d uiBrightness=%d bResult =%d", frame.CardNum(),
                    I(source), I(local));
}

uint32_t CIoAPI::Io_SetVideoInputBrightness(uint32_t source, uint32_t value, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_SetVideoInputBrightness", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiVideoSource=%d uiBrightness=%d", frame.CardNum(), I(source), I(value));
  const Outcome o = PictureRoute(
      this, source, uiChannel, true, kGateBrightness,
      [&](CBoardSupport* b, uint32_t d, uint32_t hdmi, uint32_t hw) {
        return b->SetVideoInputBrightness(d, value, hw, hdmi);
      },
      [&](CCardCommands* c, uint32_t d, const CardTypeTraits&) { return c->SetVideoInputBrightness(d, value); });
  if (o.early) return o.result;
  return frame.Exit(o.result, " Exit %s m_uiCardNum=%d uiVideoSource=%d uiBrightness=%d bResult =%d", frame.CardNum(),
                    I(source), I(value));
}

uint32_t CIoAPI::Io_GetVideoInputHue(uint32_t source, uint32_t* value, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_GetVideoInputHue", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiVideoSource=%d", frame.CardNum(), I(source));
  uint32_t local = 0;
  const Outcome o = PictureRoute(
      this, source, uiChannel, true, kGateContrastHue,
      [&](CBoardSupport* b, uint32_t d, uint32_t, uint32_t hw) { return b->GetVideoInputHue(d, &local, hw); },
      [&](CCardCommands* c, uint32_t d, const CardTypeTraits&) { return c->GetVideoInputHue(d, &local); });
  if (o.early) return o.result;
  if (value) *value = local;
  return frame.Exit(o.result, " Exit %s m_uiCardNum=%d uiVideoSource=%d uiHue=%d bResult =%d", frame.CardNum(),
                    I(source), I(local));
}

uint32_t CIoAPI::Io_SetVideoInputHue(uint32_t source, uint32_t value, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_SetVideoInputHue", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiVideoSource=%d uiHue=%d", frame.CardNum(), I(source), I(value));
  const Outcome o = PictureRoute(
      this, source, uiChannel, true, kGateContrastHue,
      [&](CBoardSupport* b, uint32_t d, uint32_t hdmi, uint32_t hw) { return b->SetVideoInputHue(d, value, hw, hdmi); },
      [&](CCardCommands* c, uint32_t d, const CardTypeTraits&) { return c->SetVideoInputHue(d, value); });
  if (o.early) return o.result;
  return frame.Exit(o.result, " Exit %s m_uiCardNum=%d uiVideoSource=%d uiHue=%d bResult =%d", frame.CardNum(),
                    I(source), I(value));
}

// ---------------------------------------------------------------- saturation

uint32_t CIoAPI::Io_GetVideoInputSaturation(uint32_t source, uint32_t* value) {
  const IoOperationFrame frame("CIoAPI::Io_GetVideoInputSaturation", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiVideoSource=%d", frame.CardNum(), I(source));
  uint32_t local = 0;
  const Outcome o = PictureRoute(
      this, source, 0, false, kGateNone,
      [&](CBoardSupport* b, uint32_t d, uint32_t, uint32_t) { return b->GetVideoInputSaturation(d, &local); },
      [&](CCardCommands* c, uint32_t d, const CardTypeTraits& t) {
        return t.m_saturation_ex ? c->GetVideoInputSaturationEx(0, 0, &local) : c->GetVideoInputSaturation(d, &local);
      });
  if (o.early) return o.result;
  if (value) *value = local;
  return frame.Exit(o.result, " Exit %s m_uiCardNum=%d uiVideoSource=%d uiSaturation=%d bResult =%d", frame.CardNum(),
                    I(source), I(local));
}

uint32_t CIoAPI::Io_SetVideoInputSaturation(uint32_t source, uint32_t value) {
  const IoOperationFrame frame("CIoAPI::Io_SetVideoInputSaturation", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiVideoSource=%d uiSaturation=%d", frame.CardNum(), I(source), I(value));
  const Outcome o = PictureRoute(
      this, source, 0, false, kGateNone,
      [&](CBoardSupport* b, uint32_t d, uint32_t hdmi, uint32_t) { return b->SetVideoInputSaturation(d, value, hdmi); },
      [&](CCardCommands* c, uint32_t d, const CardTypeTraits& t) {
        return t.m_saturation_ex ? c->SetVideoInputSaturationEx(DecoderOf(t.m_saturation_ex_rule, source), 0, value)
                                 : c->SetVideoInputSaturation(d, value);
      });
  if (o.early) return o.result;
  return frame.Exit(o.result, " Exit %s m_uiCardNum=%d uiVideoSource=%d uiSaturation=%d bResult =%d", frame.CardNum(),
                    I(source), I(value));
}

uint32_t CIoAPI::Io_GetVideoInputSaturation(uint32_t source, uint32_t* value, uint32_t subId, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_GetVideoInputSaturation", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiVideoSource=%d  uiSubId=%d ", frame.CardNum(), I(source), I(subId));
  uint32_t local = 0;
  const Outcome o = SubIdRoute(
      this, frame, source, subId, uiChannel, false,
      [&](CBoardSupport* b, uint32_t d, uint32_t sub, uint32_t, uint32_t hw) {
        return b->GetVideoInputSaturationEx(d, sub, &local, hw);
      },
      [&](CCardCommands* c, uint32_t d, uint32_t sub) { return c->GetVideoInputSaturationEx(d, sub, &local); });
  if (o.early) return o.result;
  if (value) *value = local;
  return frame.Exit(o.result, " Exit %s m_uiCardNum=%d uiVideoSource=%d uiSaturation=%d uiSubId=%d bResult =%d",
                    frame.CardNum(), I(source), I(local), I(subId));
}

uint32_t CIoAPI::Io_SetVideoInputSaturation(uint32_t source, uint32_t value, uint32_t subId, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_SetVideoInputSaturation", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiVideoSource=%d uiSaturation=%d uiSubId=%d ", frame.CardNum(), I(source),
              I(value), I(subId));
  const Outcome o = SubIdRoute(
      this, frame, source, subId, uiChannel, true,
      [&](CBoardSupport* b, uint32_t d, uint32_t sub, uint32_t hdmi, uint32_t hw) {
        return b->SetVideoInputSaturationEx(d, sub, value, hw, hdmi);
      },
      [&](CCardCommands* c, uint32_t d, uint32_t sub) { return c->SetVideoInputSaturationEx(d, sub, value); });
  if (o.early) return o.result;
  return frame.Exit(o.result, " Exit %s m_uiCardNum=%d uiVideoSource=%d uiSaturation=%d uiSubId=%d bResult =%d",
                    frame.CardNum(), I(source), I(value), I(subId));
}

// ---------------------------------------------------------------- black level

uint32_t CIoAPI::Io_SetVideoBlackLevel(uint32_t uiEncoderNumber, uint32_t uiBlackLevel) {
  const IoOperationFrame frame("CIoAPI::Io_SetVideoBlackLevel", m_uiCardNum);
  frame.Entry(" Entry %s uiEncoderNumber=%d uiBlackLevel=%d m_uiCardNum=%d", I(uiEncoderNumber), I(uiBlackLevel),
              frame.CardNum());
  const uint32_t result =
      BlackLevelRoute(this, [&](CCardCommands* c) { return c->SetVideoBlackLevel(uiEncoderNumber, uiBlackLevel); });
  return frame.Exit(result, " Exit %s uiEncoderNumber=%d uiBlackLevel=%d m_uiCardNum=%d bResult =%d",
                    I(uiEncoderNumber), I(uiBlackLevel), frame.CardNum());
}

uint32_t CIoAPI::Io_GetVideoBlackLevel(uint32_t uiEncoderNumber, uint32_t* uiBlackLevel) {
  const IoOperationFrame frame("CIoAPI::Io_GetVideoBlackLevel", m_uiCardNum);
  frame.Entry(" Entry %s uiEncoderNumber=%d m_uiCardNum=%d", I(uiEncoderNumber), frame.CardNum());
  uint32_t local = 0;
  const uint32_t result =
      BlackLevelRoute(this, [&](CCardCommands* c) { return c->GetVideoBlackLevel(uiEncoderNumber, &local); });
  if (uiBlackLevel) *uiBlackLevel = local;
  return frame.Exit(result, " Exit %s uiEncoderNumber=%d uiBlackLevel=%d m_uiCardNum=%d bResult =%d",
                    I(uiEncoderNumber), I(local), frame.CardNum());
}

}  // namespace iosdk
