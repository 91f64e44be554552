// The transport-stream operations of the ASI cards (0x5100 with one TS channel, 0x5510 and 0x5610
// with two) through their command facades' hooks, and the virtual card's two answers.
#include "IOApi/Card/BaseCard.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Card/TsCommandHooks.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/IoOperationFrame.h"

namespace iosdk {

namespace {

// Channels an operation accepts before it looks at the card.
constexpr uint32_t kMaxChannelArgument = 9;
// Hardware channels of a transport-stream record.
constexpr uint32_t kTsHardwareChannels = 5;
// The virtual card's empty playback count.
constexpr uint32_t kVirtualEmptyCount = 10000;

// The log formats print with %d, so unsigned arguments are converted to int before they pass
// through the variable argument list.
int I(uint32_t v) { return static_cast<int>(v); }

// A hook's answer as a result; a card without the hook does not serve the operation.
template <typename Hook, typename... Args>
uint32_t Invoke(Hook hook, CCardCommands* commands, Args... args) {
  if (hook == nullptr) return IOAPI_ERROR_CARD_TYPE;
  return hook(commands, args...) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

}  // namespace

// The per-operation policy that TsFrame interprets. It keeps the differences between the
// operations in data, so that the checks, the routing and the card lookup exist once.
struct CIoAPI::TsOperation {
  // Checks on record uiChannel before the card type, in this order.
  enum Check { kNoCheck, kCaptureCheck, kPlaybackCheck, kHardwareCheck };
  // What a virtual card answers: a refusal is IOAPI_ERROR_CARD_TYPE, an empty count is IOAPI_OK
  // with a fixed number in the local value, and dropped is IOAPI_OK with nothing done.
  enum Virtual { kVirtualRefused, kVirtualEmptyCount, kVirtualDropped };
  Check check;
  // A one-channel card's hook gets the record's hardware channel (else 0).
  bool oneChannelHardware;
  // Set for an operation that two-channel cards refuse with IOAPI_ERROR_CARD_TYPE even when a card
  // is present.
  bool oneChannelOnly;
  Virtual virtualCard;
};

// The common path of the transport-stream operations: check the arguments and the channel record,
// route by the card's traits, then hand the hook table, the command facade and the chosen hardware
// channel to call. The early flag is true when a check failed before routing; callers then skip
// their exit line and leave the output alone. Errors found after routing come back with early
// false and are logged like any other result. The local value carries the virtual card's count to
// the caller.
template <typename Call>
uint32_t CIoAPI::TsFrame(const IoOperationFrame& frame, const TsOperation& op, uint32_t uiChannel, uint32_t* local,
                         bool* early, Call call) {
  *early = true;
  // The factory table holds card numbers 0 to 7; the facade's description eight records.
  if (m_uiCardNum >= kCardSlots || uiChannel >= kMaxChannelArgument) return frame.ParamError(__LINE__);
  // Channel 8 passes the test above and is stopped here. This test must come before the record is
  // read, since the index goes straight into channels.
  if (uiChannel >= kChannelRecords) return frame.ParamError(__LINE__);
  uint32_t direction = 0;
  uint32_t hw = 0;
  // Without a description both values stay 0, and the checks below run on those zeros.
  if (m_pCardDescription) {
    direction = m_pCardDescription->channels[uiChannel].direction;
    hw = m_pCardDescription->channels[uiChannel].channelNumber;
  }
  // A channel set up for the other direction counts as a wrong card type, not a wrong parameter.
  // ParamError is called for its report alone and its answer is dropped.
  if ((op.check == TsOperation::kCaptureCheck && direction != kChannelCapture) ||
      (op.check == TsOperation::kPlaybackCheck && direction != kChannelPlayback)) {
    frame.ParamError(__LINE__);
    return IOAPI_ERROR_CARD_TYPE;
  }
  // Hardware channels 0 to 4 pass. Operations with kNoCheck skip this test along with the
  // direction test.
  if (op.check != TsOperation::kNoCheck && hw >= kTsHardwareChannels) return frame.ParamError(__LINE__);
  *early = false;

  const iosdk::TsRoute route = Traits().m_ts;
  switch (route) {
    case kTsVirtual:
      // The unqualified kVirtualEmptyCount is the constant 10000 at the top of this source, while
      // the qualified one is the enumerator that selects this case. Only the local value is set;
      // the operation copies it to the caller's pointer.
      if (op.virtualCard == TsOperation::kVirtualEmptyCount) *local = kVirtualEmptyCount;
      return op.virtualCard == TsOperation::kVirtualRefused ? IOAPI_ERROR_CARD_TYPE : IOAPI_OK;
    case kTsOneChannel:
    case kTsTwoChannels: {
      // Tested before the card lookup, so a two-channel type is refused in the same way whether or
      // not its slot is empty.
      if (op.oneChannelOnly && route == kTsTwoChannels) return IOAPI_ERROR_CARD_TYPE;
      BaseCard* card = GetCardObject();
      if (card == nullptr) return IOAPI_ERROR_NO_CARD;
      CCardCommands* commands = OlderCardCommands(card);
      const CardClass* cls = CardClassOf();
      // Both the command facade and the class's hook table are needed, since call dereferences the
      // table. Having a card object but lacking either one is reported as a card type that does
      // not serve the operation, not as a missing card.
      if (commands == nullptr || cls == nullptr || cls->TsCommands == nullptr) return IOAPI_ERROR_CARD_TYPE;
      // A record with hardware channel 3 gives 3 on a two-channel card. On a one-channel card it
      // gives 0, unless the operation sets oneChannelHardware.
      const uint32_t channel = (route == kTsTwoChannels || op.oneChannelHardware) ? hw : 0;
      return call(*cls->TsCommands, commands, channel);
    }
    default:
      return IOAPI_ERROR_CARD_TYPE;
  }
}

namespace {
using Ts = CIoAPI::TsOperation;
using Hooks = TsCommandHooks;
// The operations' rows: check, one-channel card gets the hardware channel, one-channel only, virtual card.
constexpr Ts kNoCheckOp = {Ts::kNoCheck, false, false, Ts::kVirtualRefused};
constexpr Ts kCaptureOp = {Ts::kCaptureCheck, false, false, Ts::kVirtualRefused};
constexpr Ts kPlaybackOp = {Ts::kPlaybackCheck, false, false, Ts::kVirtualRefused};
// The one row that sets oneChannelHardware: disabling playback hands a one-channel card the
// record's hardware channel, where enabling it hands over 0.
constexpr Ts kPlaybackDisableOp = {Ts::kPlaybackCheck, true, false, Ts::kVirtualRefused};
constexpr Ts kEmptyCountOp = {Ts::kPlaybackCheck, false, false, Ts::kVirtualEmptyCount};
constexpr Ts kActualEmptyOp = {Ts::kPlaybackCheck, false, true, Ts::kVirtualRefused};
constexpr Ts kWriteOp = {Ts::kPlaybackCheck, false, false, Ts::kVirtualDropped};
// Checks the hardware channel range but not the direction, so rate tracking may start on a capture
// or a playback channel.
constexpr Ts kTrackingOp = {Ts::kHardwareCheck, false, false, Ts::kVirtualRefused};
}  // namespace

uint32_t CIoAPI::Io_TsSetAsiOutputMode(uint32_t uiMode, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_TsSetAsiOutputMode", m_uiCardNum);
  // Written before the checks, so a rejected call still leaves its entry line, without a matching
  // exit line.
  frame.Entry(" Entry %s  uiMode=%d uiChannel=%d", I(uiMode), I(uiChannel));
  uint32_t local = 0;
  bool early = false;
  const uint32_t result = TsFrame(frame, kNoCheckOp, uiChannel, &local, &early,
                                  [&](const Hooks& h, CCardCommands* c, uint32_t ch) {
                                    return Invoke(h.TsSetAsiOutputMode, c, uiMode, ch);
                                  });
  if (early) return result;
  // The format has one more number than the arguments given here: Exit supplies the name first and
  // the result last. Keep bResult at the end when changing a format.
  return frame.Exit(result, " Exit %s  uiMode=%d uiChannel=%d bResult =%d", I(uiMode), I(uiChannel));
}

uint32_t CIoAPI::Io_TsGetAsiOutputMode(uint32_t* uiMode, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_TsGetAsiOutputMode", m_uiCardNum);
  frame.Entry(" Entry %s  uiChannel=%d ", I(uiChannel));
  uint32_t local = 0;
  bool early = false;
  const uint32_t result = TsFrame(frame, kNoCheckOp, uiChannel, &local, &early,
                                  [&](const Hooks& h, CCardCommands* c, uint32_t ch) {
                                    // The hook writes into local, not into the caller's pointer,
                                    // so a null uiMode is accepted and the exit line can still
                                    // print the value.
                                    return Invoke(h.TsGetAsiOutputMode, c, &local, ch);
                                  });
  if (early) return result;
  // Written for any result that got past the checks, failures included; the value is then 0 unless
  // the hook stored something before it failed.
  if (uiMode) *uiMode = local;
  return frame.Exit(result, " Exit %s  uiMode=%d uiChannel=%d bResult =%d", I(local), I(uiChannel));
}

uint32_t CIoAPI::Io_TsSetAsiPacketLength(uint32_t uiLen, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_TsSetAsiPacketLength", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiLen =%d uiChannel =%d", frame.CardNum(), I(uiLen), I(uiChannel));
  uint32_t local = 0;
  bool early = false;
  const uint32_t result = TsFrame(frame, kNoCheckOp, uiChannel, &local, &early,
                                  [&](const Hooks& h, CCardCommands* c, uint32_t ch) {
                                    return Invoke(h.TsSetAsiPacketLength, c, uiLen, ch);
                                  });
  if (early) return result;
  return frame.Exit(result, " Exit %s m_uiCardNum=%d uiLen =%d bResult =%d", frame.CardNum(), I(uiLen));
}

uint32_t CIoAPI::Io_TsGetAsiPacketLength(uint32_t* uiLenMode, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_TsGetAsiPacketLength", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d  uiChannel =%d", frame.CardNum(), I(uiChannel));
  uint32_t local = 0;
  bool early = false;
  const uint32_t result = TsFrame(frame, kNoCheckOp, uiChannel, &local, &early,
                                  [&](const Hooks& h, CCardCommands* c, uint32_t ch) {
                                    return Invoke(h.TsGetAsiPacketLength, c, &local, ch);
                                  });
  if (early) return result;
  if (uiLenMode) *uiLenMode = local;
  return frame.Exit(result, " Exit %s m_uiCardNum=%d uiLenMode =%d bResult =%d", frame.CardNum(), I(local));
}

uint32_t CIoAPI::Io_TsGetAsiStatus(uint32_t* status, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_TsGetAsiStatus", m_uiCardNum);
  uint32_t local = 0;
  bool early = false;
  const uint32_t result = TsFrame(frame, kNoCheckOp, uiChannel, &local, &early,
                                  [&](const Hooks& h, CCardCommands* c, uint32_t ch) {
                                    return Invoke(h.TsGetAsiStatus, c, &local, ch);
                                  });
  // This operation writes no entry or exit line, so early only guards the output: a call rejected
  // by the checks leaves *status as it was.
  if (!early && status) *status = local;
  return result;
}

// The shared body of the enable and disable operations, which take nothing but a channel. The hook
// arrives as a pointer to a member of TsCommandHooks, because the table it is read from is known
// only after TsFrame has found the card's class.
uint32_t CIoAPI::TsSwitch(const char* name, const TsOperation& op,
                          uint32_t (*TsCommandHooks::*hook)(CCardCommands*, uint32_t), uint32_t uiChannel) {
  const IoOperationFrame frame(name, m_uiCardNum);
  frame.Entry(" Entry %s uiChannel=%d", I(uiChannel));
  uint32_t local = 0;
  bool early = false;
  const uint32_t result = TsFrame(frame, op, uiChannel, &local, &early,
                                  [&](const Hooks& h, CCardCommands* c, uint32_t ch) { return Invoke(h.*hook, c, ch); });
  if (early) return result;
  return frame.Exit(result, " Exit %s uiChannel=%d bResult =%d", I(uiChannel));
}

uint32_t CIoAPI::Io_TsCaptureEnable(uint32_t uiChannel) {
  // Enabling does not check the channel's direction, while disabling below requires a capture
  // record.
  return TsSwitch("CIoAPI::Io_TsCaptureEnable", kNoCheckOp, &Hooks::TsCaptureEnable, uiChannel);
}

uint32_t CIoAPI::Io_TsCaptureDisable(uint32_t uiChannel) {
  return TsSwitch("CIoAPI::Io_TsCaptureDisable", kCaptureOp, &Hooks::TsCaptureDisable, uiChannel);
}

uint32_t CIoAPI::Io_TsCaptureGetFillBufferNum(uint32_t* count, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_TsCaptureGetFillBufferNum", m_uiCardNum);
  uint32_t local = 0;
  bool early = false;
  const uint32_t result = TsFrame(frame, kCaptureOp, uiChannel, &local, &early,
                                  [&](const Hooks& h, CCardCommands* c, uint32_t ch) {
                                    return Invoke(h.TsCaptureGetFillBufferNum, c, &local, ch);
                                  });
  if (!early && count) *count = local;
  return result;
}

uint32_t CIoAPI::Io_TsCaptureReadPacketsFromBuffer(uint8_t* buffer, uint32_t count, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_TsCaptureReadPacketsFromBuffer", m_uiCardNum);
  uint32_t local = 0;
  bool early = false;
  // The early flag is required by TsFrame but not needed here: there is no exit line to skip and
  // no local value to copy. The buffer and count go to the hook unchanged, and no packet count is
  // returned.
  return TsFrame(frame, kCaptureOp, uiChannel, &local, &early, [&](const Hooks& h, CCardCommands* c, uint32_t ch) {
    return Invoke(h.TsCaptureReadPacketsFromBuffer, c, buffer, count, ch);
  });
}

uint32_t CIoAPI::Io_TsPlaybackEnable(uint32_t uiChannel) {
  return TsSwitch("CIoAPI::Io_TsPlaybackEnable", kPlaybackOp, &Hooks::TsPlaybackEnable, uiChannel);
}

uint32_t CIoAPI::Io_TsPlaybackDisable(uint32_t uiChannel) {
  return TsSwitch("CIoAPI::Io_TsPlaybackDisable", kPlaybackDisableOp, &Hooks::TsPlaybackDisable, uiChannel);
}

uint32_t CIoAPI::Io_TsPlaybackSetBitRate(uint32_t uiTsMuxRate, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_TsPlaybackSetBitRate", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiTsMuxRate=%d uiChannel =%d", frame.CardNum(), I(uiTsMuxRate),
              I(uiChannel));
  uint32_t local = 0;
  bool early = false;
  const uint32_t result = TsFrame(frame, kPlaybackOp, uiChannel, &local, &early,
                                  [&](const Hooks& h, CCardCommands* c, uint32_t ch) {
                                    return Invoke(h.TsPlaybackSetBitRate, c, uiTsMuxRate, ch);
                                  });
  if (early) return result;
  return frame.Exit(result, " Exit %s m_uiCardNum=%d uiTsMuxRate=%d bResult =%d", frame.CardNum(),
                    I(uiTsMuxRate));
}

uint32_t CIoAPI::Io_TsPlaybackGetEmptyBufferNum(uint32_t* count, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_TsPlaybackGetEmptyBufferNum", m_uiCardNum);
  uint32_t local = 0;
  bool early = false;
  // On a virtual card the hook is not called: local becomes 10000 and the call succeeds, so a
  // caller waiting for free buffers can go on writing.
  const uint32_t result = TsFrame(frame, kEmptyCountOp, uiChannel, &local, &early,
                                  [&](const Hooks& h, CCardCommands* c, uint32_t ch) {
                                    return Invoke(h.TsPlaybackGetEmptyBufferNum, c, &local, ch);
                                  });
  if (!early && count) *count = local;
  return result;
}

uint32_t CIoAPI::Io_TsPlaybackGetActualEmptyBufferNum(uint32_t* count, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_TsPlaybackGetActualEmptyBufferNum", m_uiCardNum);
  uint32_t local = 0;
  bool early = false;
  // Served by one-channel cards alone. Two-channel and virtual cards both answer
  // IOAPI_ERROR_CARD_TYPE, and *count is then set to 0.
  const uint32_t result = TsFrame(frame, kActualEmptyOp, uiChannel, &local, &early,
                                  [&](const Hooks& h, CCardCommands* c, uint32_t ch) {
                                    return Invoke(h.TsPlaybackGetActualEmptyBufferNum, c, &local, ch);
                                  });
  if (!early && count) *count = local;
  return result;
}

uint32_t CIoAPI::Io_TsPlaybackWritePacketsToBuffer(const uint8_t* buffer, uint32_t count, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_TsPlaybackWritePacketsToBuffer", m_uiCardNum);
  uint32_t local = 0;
  bool early = false;
  // A virtual card returns IOAPI_OK without reading the buffer, so the packets are dropped and the
  // caller sees a successful write.
  return TsFrame(frame, kWriteOp, uiChannel, &local, &early, [&](const Hooks& h, CCardCommands* c, uint32_t ch) {
    return Invoke(h.TsPlaybackWritePacketsToBuffer, c, buffer, count, ch);
  });
}

uint32_t CIoAPI::Io_TsSetAsiCodeRateTrackStart(uint32_t uiMode, uint32_t uiChannel) {
  const IoOperationFrame frame("CIoAPI::Io_TsSetAsiCodeRateTrackStart", m_uiCardNum);
  frame.Entry(" Entry %s  uiMode =%d uiChannel=%d", I(uiMode), I(uiChannel));
  uint32_t local = 0;
  bool early = false;
  // Unlike the bit rate operation, this one uses kTrackingOp, so a wrong direction does not stop
  // it; a hardware channel of 5 or more does.
  const uint32_t result = TsFrame(frame, kTrackingOp, uiChannel, &local, &early,
                                  [&](const Hooks& h, CCardCommands* c, uint32_t ch) {
                                    return Invoke(h.TsSetAsiCodeRateTrackStart, c, uiMode, ch);
                                  });
  if (early) return result;
  return frame.Exit(result, " Exit %s  uiMode =%d uiChannel=%d bResult =%d", I(uiMode), I(uiChannel));
}

}  // namespace iosdk
