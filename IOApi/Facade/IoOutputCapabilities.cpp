// Watchdog of the ASI cards, the CG control line and card-memory frame, loop-back, video-output
// monitoring and the two capability queries by card type and FPGA version.
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/IoOperationFrame.h"
#include "IOApi/Card/BaseCard.h"

namespace iosdk {

namespace {

// The hardware channel loop-back runs on where the output loop mode serves it.
constexpr uint32_t kLoopBackChannel = 0;

uint32_t Mapped(uint32_t answer) { return answer == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK; }
int I(uint32_t v) { return static_cast<int>(v); }

}  // namespace

// ---------------------------------------------------------------- watchdog

template <typename Call>
uint32_t CIoAPI::WatchdogRoute(Call call) {
  switch (Traits().m_watchdog) {
    case kRouteNotSupported:
      return IOAPI_ERROR_NOT_SUPPORTED;
    case kRouteCardClass: {
      BaseCard* card = GetCardObject();
      const CardClass* cls = CardClassOf();
      if (card == nullptr || cls == nullptr) return IOAPI_ERROR_NO_CARD;
      return call(cls, card);
    }
    default:
      return IOAPI_ERROR_CARD_TYPE;
  }
}

uint32_t CIoAPI::Io_SetCardWatchDogDuration(uint32_t uiTime) {
  const IoOperationFrame frame("CIoAPI::Io_SetCardWatchDogDuration", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiTime=%d", frame.CardNum(), I(uiTime));
  const uint32_t result = WatchdogRoute([&](const CardClass* cls, BaseCard* card) {
    if (cls->SetCardWatchDogDuration == nullptr) return static_cast<uint32_t>(IOAPI_ERROR_NO_CARD);
    return Mapped(cls->SetCardWatchDogDuration(card, uiTime));
  });
  return frame.Exit(result, " Exit %s m_uiCardNum=%d uiTime=%d bResult =%d", frame.CardNum(), I(uiTime));
}

uint32_t CIoAPI::Io_GetCardWatchDogDuration(uint32_t* uiTime) {
  const IoOperationFrame frame("CIoAPI::Io_GetCardWatchDogDuration", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d ", frame.CardNum());
  uint32_t local = 0;
  const uint32_t result = WatchdogRoute([&](const CardClass* cls, BaseCard* card) {
    if (cls->GetCardWatchDogDuration == nullptr) return static_cast<uint32_t>(IOAPI_ERROR_NO_CARD);
    return Mapped(cls->GetCardWatchDogDuration(card, &local));
  });
  if (uiTime) *uiTime = local;
  return frame.Exit(result, " Exit %s m_uiCardNum=%d uiTime=%d bResult =%d", frame.CardNum(), I(local));
}

uint32_t CIoAPI::Io_CardWatchDogEnable(uint32_t uiData) {
  const IoOperationFrame frame("CIoAPI::Io_CardWatchDogEnable", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiData=%d", frame.CardNum(), I(uiData));
  const uint32_t result = WatchdogRoute([&](const CardClass* cls, BaseCard* card) {
    if (cls->CardWatchDogEnable == nullptr) return static_cast<uint32_t>(IOAPI_ERROR_NO_CARD);
    return Mapped(cls->CardWatchDogEnable(card, uiData));
  });
  return frame.Exit(result, " Exit %s m_uiCardNum=%d uiData=%d bResult =%d", frame.CardNum(), I(uiData));
}

// ---------------------------------------------------------------- graphics overlay

uint32_t CIoAPI::Io_PulseCgControl() {
  switch (Traits().m_cg) {
    case kRouteCommands: {
      CCardCommands* commands = OlderCardCommands(GetCardObject());
      if (commands == nullptr) return IOAPI_ERROR_NO_CARD;
      return Mapped(commands->PulseCgControl());
    }
    case kRouteBoard: {
      if (GetCardObject() == nullptr) return IOAPI_ERROR_NO_CARD;
      CBoardSupport* board = GetBoardSupportObject();
      if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
      return Mapped(board->PulseCgControl());
    }
    default:
      return IOAPI_ERROR_CARD_TYPE;
  }
}

uint32_t CIoAPI::Io_GetCgControlState(uint32_t* state) {
  uint32_t local = 0;
  uint32_t answer = 0;
  switch (Traits().m_cg) {
    case kRouteCommands: {
      CCardCommands* commands = OlderCardCommands(GetCardObject());
      if (commands == nullptr) return IOAPI_ERROR_NO_CARD;
      answer = commands->GetCgControlState(&local);
      break;
    }
    case kRouteBoard: {
      if (GetCardObject() == nullptr) return IOAPI_ERROR_NO_CARD;
      CBoardSupport* board = GetBoardSupportObject();
      if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
      answer = board->GetCgControlState(&local);
      break;
    }
    default:
      return IOAPI_ERROR_CARD_TYPE;
  }
  if (state) *state = local;
  return Mapped(answer);
}

uint32_t CIoAPI::Io_ReadCardFrame(uint8_t* buffer) {
  if (Traits().m_cg_frame != kRouteCommands) return IOAPI_ERROR_CARD_TYPE;
  uint32_t result = IOAPI_OK;
  if (CCardCommands* commands = RouteCommands(&result)) result = Mapped(commands->ReadCardFrame(buffer));
  return result;
}

// ---------------------------------------------------------------- loop-back

uint32_t CIoAPI::Io_SetLoopBackMode(uint8_t bEnable) {
  const IoOperationFrame frame("CIoAPI::Io_SetLoopBackMode", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d bEnable=%d  m_uiCardType=%x", frame.CardNum(), static_cast<int>(bEnable),
              m_uiCardType);
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;

  uint32_t result = IOAPI_OK;
  if (Traits().m_output_loop) {
    if (bEnable != 0) {
      board->EnableVideoLoopback(kLoopBackChannel);
      board->SetOutputSyncType(1, 0);
    } else {
      board->DisableVideoLoopback(kLoopBackChannel);
      board->SetOutputSyncType(0, 0);
    }
    result = board->SetOutputLoopMode(kLoopBackChannel, bEnable);
  } else {
    result = Mapped(board->SetLoopBackMode(bEnable));
  }
  return frame.Exit(result, " Exit %s m_uiCardNum=%d bResult =%d", frame.CardNum());
}

uint32_t CIoAPI::Io_GetLoopBackMode(uint8_t* bEnable) {
  uint8_t unused = 0;
  uint8_t* enable = bEnable ? bEnable : &unused;
  const IoOperationFrame frame("CIoAPI::Io_GetLoopBackMode", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d bEnable=%d  m_uiCardType=%x", frame.CardNum(), static_cast<int>(*enable),
              m_uiCardType);
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;

  uint32_t result = IOAPI_OK;
  if (Traits().m_output_loop) {
    uint32_t stored = 0;
    result = Mapped(board->GetStoredByte104(kLoopBackChannel, &stored));
    *enable = stored == 1 ? 1 : 0;
  } else {
    result = Mapped(board->GetLoopBackMode(enable));
  }
  return frame.Exit(result, " Exit %s m_uiCardNum=%d bEnable =%d bResult =%d", frame.CardNum(),
                    static_cast<int>(*enable));
}

// ---------------------------------------------------------------- video output

uint32_t CIoAPI::Io_CheckVideoOutput() {
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
  return Mapped(board->BoardFunction141());
}

BOOL CIoAPI::Io_IsVideoOutputChanged() {
  CBoardSupport* board = GetBoardSupportObject();
  return (board != nullptr && board->BoardFunction142() != 0) ? 1 : 0;
}

BOOL CIoAPI::Io_ResetVideoOutput() {
  CBoardSupport* board = GetBoardSupportObject();
  return (board != nullptr && board->BoardFunction143() != 0) ? 1 : 0;
}

uint32_t CIoAPI::Io_GetVideoOutputStatus(uint32_t* status) {
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
  return Mapped(board->BoardFunction144(status));
}

// ---------------------------------------------------------------- capabilities

uint32_t CIoAPI::CapabilityRoute(CapabilityAnswer answer, uint32_t version, uint32_t exact, uint32_t* flag) {
  if (answer == kCapNotHandled) return IOAPI_ERROR_CARD_TYPE;
  // The A7 answers need no card object; the others read the FPGA version their board support
  // stored when the card was opened.
  uint32_t fpga = 0;
  if (Traits().m_family != kFamilyA7) {
    if (GetCardObject() == nullptr) return IOAPI_ERROR_NO_CARD;
    if (CBoardSupport* board = GetBoardSupportObject()) fpga = board->m_uiFpgaVersion;
  }
  switch (answer) {
    case kCapNo:
      *flag = 0;
      break;
    case kCapYes:
      *flag = 1;
      break;
    case kCapFromVersion:
      *flag = (fpga >= version || (exact != 0 && fpga == exact)) ? 1 : 0;
      break;
    case kCapBelowVersion:
      *flag = fpga < version ? 1 : 0;
      break;
    case kCapNotHandled:
      break;
  }
  return IOAPI_OK;
}

uint32_t CIoAPI::Io_IfSupportCapability1(uint32_t* flag) {
  const CardTypeTraits& traits = Traits();
  uint32_t local = 0;
  const uint32_t result =
      CapabilityRoute(traits.m_capability1, traits.m_capability1_version, traits.m_capability1_exact, &local);
  // An empty card-object slot leaves the caller's flag as it was.
  if (result != IOAPI_ERROR_NO_CARD && flag) *flag = local;
  return result;
}

uint32_t CIoAPI::Io_IfSupportCapability2(uint32_t* flag) {
  if (flag) *flag = 1;
  const CardTypeTraits& traits = Traits();
  uint32_t local = 1;
  const uint32_t result = CapabilityRoute(traits.m_capability2, traits.m_capability2_version, 0, &local);
  if (flag) *flag = local;
  return result;
}

}  // namespace iosdk
