// Genlock line and field phase, chroma phase, decoder lock mode and the graphics-overlay (CG)
// settings, frame write and playback status, each routed by its card-type column.
#include "IOApi/Card/BaseCard.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Card/CgCommandHooks.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Facade/CIoAPI.h"

namespace iosdk {

namespace {

// The board and facade calls wrapped here answer zero for failure, the reverse of the IOAPI codes.
// An answer of 0 becomes IOAPI_ERROR_FAILED, while 1 or 7 alike become IOAPI_OK, so the particular
// non-zero value is lost.
uint32_t Mapped(uint32_t answer) { return answer == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK; }

// A target of one setting: the board support's or the command facade's operation of one name.
template <typename Value>
struct Setting {
  uint32_t (CBoardSupport::*board)(Value);
  uint32_t (CCardCommands::*commands)(Value);
};

}  // namespace

// Turns a route into the object that will carry the call. On true one target is filled in: the
// board, the commands, or the card together with its class. Callers tell the targets apart by
// testing for null, so all four pointers must be null on entry. On false `*result` is already the
// final answer and no target may be used.
bool CIoAPI::SettingRoute(IoRoute route, CBoardSupport** board, CCardCommands** commands, BaseCard** card,
                          const CardClass** cls, uint32_t* result) {
  *result = IOAPI_OK;
  switch (route) {
    // False with `*result` still IOAPI_OK: the operation reports success although nothing was
    // called.
    case kRouteNothing:
      return false;
    case kRouteNotSupported:
      *result = IOAPI_ERROR_NOT_SUPPORTED;
      return false;
    case kRouteBoard:
      // The A7 family needs only the board support, and lacking it is a card type error. The other
      // families need a card object first, and lacking either one gives IOAPI_ERROR_NO_CARD.
      if (Traits().m_family == kFamilyA7) {
        *board = GetBoardSupportObject();
        if (*board == nullptr) *result = IOAPI_ERROR_CARD_TYPE;
        return *board != nullptr;
      }
      // The card is tested first, so without one the board support getter is not called at all.
      if (GetCardObject() == nullptr || (*board = GetBoardSupportObject()) == nullptr) {
        *result = IOAPI_ERROR_NO_CARD;
        return false;
      }
      return true;
    case kRouteCommands:
      // The A7 facade through its getter (none: 2), the older types' from their slot (none: 8).
      if ((*commands = OlderCardCommands(GetCardObject())) == nullptr) {
        *result = Traits().m_family == kFamilyA7 ? IOAPI_ERROR_CARD_TYPE : IOAPI_ERROR_NO_CARD;
        return false;
      }
      return true;
    case kRouteCardClass:
      *card = GetCardObject();
      *cls = CardClassOf();
      // Only the hook table itself is checked here, not its entries. Each caller therefore has to
      // test the hook it wants before calling it.
      if (*card == nullptr || *cls == nullptr || (*cls)->CgCommands == nullptr) {
        *result = IOAPI_ERROR_NO_CARD;
        return false;
      }
      return true;
    // A column value outside the cases above is refused rather than sent to a default target.
    default:
      *result = IOAPI_ERROR_CARD_TYPE;
      return false;
  }
}

// ---------------------------------------------------------------- settings through board or facade

#define PV_SETTING_ROUTE(route)                                                 \
  CBoardSupport* board = nullptr;                                               \
  CCardCommands* commands = nullptr;                                            \
  BaseCard* card = nullptr;                                                     \
  const CardClass* cls = nullptr;                                               \
  uint32_t result = IOAPI_OK;                                                   \
  const bool routed = SettingRoute(route, &board, &commands, &card, &cls, &result)

// The macro declares the targets, `result` and `routed` in the function's own scope. The
// conditional takes `commands` whenever `board` is null, so the phase column must not hold
// kRouteCardClass, which sets neither of them.
uint32_t CIoAPI::Io_GetLinePhase(uint32_t* phase) {
  uint32_t local = 0;
  PV_SETTING_ROUTE(Traits().m_phase);
  if (routed) result = Mapped(board ? board->GetLinePhase(&local) : commands->GetLinePhase(&local));
  // The output is written on every path, so a refused route or one that does nothing leaves 0
  // there instead of the caller's old value.
  if (phase) *phase = local;
  return result;
}

uint32_t CIoAPI::Io_SetLinePhase(uint32_t phase) {
  g_SdkLogger.WriteFormat("%s", "CIoAPI::Io_SetLinePhase");
  // Line and field phase, reading and writing, share this one column. Changing it for a card type
  // moves all four operations to the new target together.
  PV_SETTING_ROUTE(Traits().m_phase);
  if (routed) result = Mapped(board ? board->SetLinePhase(phase) : commands->SetLinePhase(phase));
  return result;
}

uint32_t CIoAPI::Io_GetFieldPhase(uint32_t* phase) {
  uint32_t local = 0;
  PV_SETTING_ROUTE(Traits().m_phase);
  if (routed) result = Mapped(board ? board->GetFieldPhase(&local) : commands->GetFieldPhase(&local));
  if (phase) *phase = local;
  return result;
}

uint32_t CIoAPI::Io_SetFieldPhase(uint32_t phase) {
  g_SdkLogger.WriteFormat("%s", "CIoAPI::Io_SetFieldPhase");
  PV_SETTING_ROUTE(Traits().m_phase);
  if (routed) result = Mapped(board ? board->SetFieldPhase(phase) : commands->SetFieldPhase(phase));
  return result;
}

uint32_t CIoAPI::Io_GetChromaPhase(uint32_t /*uiChannel*/, uint32_t* phase) {
  uint32_t local = 0;
  // The channel takes no part, so channels 0 and 3 read the same setting. The column also routes
  // the CG horizontal offset, which moves with the chroma phase when a card type's route changes.
  PV_SETTING_ROUTE(Traits().m_chroma_offset);
  if (routed) result = Mapped(board ? board->GetChromaPhase(&local) : commands->GetChromaPhase(&local));
  if (phase) *phase = local;
  return result;
}

uint32_t CIoAPI::Io_SetChromaPhase(uint32_t /*uiChannel*/, uint32_t phase) {
  PV_SETTING_ROUTE(Traits().m_chroma_offset);
  // The board takes the phase as 8 bits and the command facade takes it whole: 0x1FF reaches the
  // board as 0xFF but the facade as 0x1FF.
  if (routed)
    result = Mapped(board ? board->SetChromaPhase(static_cast<uint8_t>(phase)) : commands->SetChromaPhase(phase));
  return result;
}

uint32_t CIoAPI::Io_GetCgHorizontalOffset(uint32_t* offset) {
  uint32_t local = 0;
  PV_SETTING_ROUTE(Traits().m_chroma_offset);
  if (routed) result = Mapped(board ? board->GetCgOption84(&local) : commands->GetCgOption84(&local));
  if (offset) *offset = local;
  return result;
}

uint32_t CIoAPI::Io_SetCgHorizontalOffset(uint32_t offset) {
  PV_SETTING_ROUTE(Traits().m_chroma_offset);
  // Reading and writing go through differently numbered operations, 84 to read and 85 to write.
  // The control bit below follows the same pattern with 86 and 87.
  if (routed) result = Mapped(board ? board->SetCgOption85(offset) : commands->SetCgOption85(offset));
  return result;
}

// The lock mode, control bit and mode getters copy their local only after a call.
uint32_t CIoAPI::Io_GetDecoderLockMode(uint32_t* mode) {
  uint32_t local = 0;
  PV_SETTING_ROUTE(Traits().m_lock_bit);
  // With kRouteNothing this returns IOAPI_OK and leaves `*mode` unwritten, so a caller should set
  // its variable before the call.
  if (!routed) return result;
  result = Mapped(board ? board->GetLockMode(0, &local) : commands->GetLockMode(0, &local));
  if (mode) *mode = local;
  return result;
}

uint32_t CIoAPI::Io_SetDecoderLockMode(uint32_t mode) {
  PV_SETTING_ROUTE(Traits().m_lock_bit);
  // The getter passes the same first argument, 0. The two must stay equal for a written mode to be
  // read back from the same place.
  if (routed) result = Mapped(board ? board->SetLockMode(0, mode) : commands->SetLockMode(0, mode));
  return result;
}

uint32_t CIoAPI::Io_GetCgControlBit(uint32_t* value) {
  uint32_t local = 0;
  PV_SETTING_ROUTE(Traits().m_lock_bit);
  if (!routed) return result;
  result = Mapped(board ? board->GetCgOption86(&local) : commands->GetCgOption86(&local));
  if (value) *value = local;
  return result;
}

uint32_t CIoAPI::Io_SetCgControlBit(uint32_t value) {
  PV_SETTING_ROUTE(Traits().m_lock_bit);
  if (routed) result = Mapped(board ? board->SetCgOption87(value) : commands->SetCgOption87(value));
  return result;
}

// ---------------------------------------------------------------- CG modes

uint32_t CIoAPI::Io_GetCgModeA(uint32_t* mode) {
  uint32_t local = 0;
  // Here the alternative to the board is the card class's hook table, not the command facade. A
  // kRouteCommands value in this column would leave `cls` null at the hook test below.
  PV_SETTING_ROUTE(Traits().m_cg_mode_a);
  if (!routed) return result;
  if (board) {
    result = Mapped(board->CgFunction177(&local));
  } else {
    // A card class without this hook is answered before the copy, so `*mode` keeps its old value.
    // A hook that runs and answers 0 still has its local copied out.
    if (cls->CgCommands->GetCgModeA == nullptr) return IOAPI_ERROR_NO_CARD;
    result = Mapped(cls->CgCommands->GetCgModeA(card, &local));
  }
  if (mode) *mode = local;
  return result;
}

uint32_t CIoAPI::Io_SetCgModeA(uint32_t mode) {
  PV_SETTING_ROUTE(Traits().m_cg_mode_a);
  if (!routed) return result;
  if (board) return Mapped(board->CgFunction176(mode));
  if (cls->CgCommands->SetCgModeA == nullptr) return IOAPI_ERROR_NO_CARD;
  return Mapped(cls->CgCommands->SetCgModeA(card, mode));
}

uint32_t CIoAPI::Io_GetCgModeB(uint32_t* mode) {
  uint32_t local = 0;
  PV_SETTING_ROUTE(Traits().m_cg_mode_b);
  if (!routed) return result;
  if (board) {
    // The numbering does not run parallel to mode A: there 176 sets and 177 gets, while here 178
    // gets and 179 sets.
    result = Mapped(board->CgFunction178(&local));
  } else {
    if (cls->CgCommands->GetCgModeB == nullptr) return IOAPI_ERROR_NO_CARD;
    result = Mapped(cls->CgCommands->GetCgModeB(card, &local));
  }
  if (mode) *mode = local;
  return result;
}

uint32_t CIoAPI::Io_SetCgModeB(uint32_t mode) {
  PV_SETTING_ROUTE(Traits().m_cg_mode_b);
  if (!routed) return result;
  if (board) return Mapped(board->CgFunction179(mode));
  if (cls->CgCommands->SetCgModeB == nullptr) return IOAPI_ERROR_NO_CARD;
  return Mapped(cls->CgCommands->SetCgModeB(card, mode));
}

// ---------------------------------------------------------------- CG frames

uint32_t CIoAPI::Io_WriteCgVideoFrame(const void* pFrame, uint32_t uiSize, uint32_t uiChannel) {
  // Frames go either to the command facade or to a card class hook. This column must not name the
  // board route, because no branch below uses `board`.
  PV_SETTING_ROUTE(Traits().m_cg_write);
  if (!routed) return result;
  if (commands) {
    // A channel past the card's count is refused before anything is written.
    const ChannelTable table = GetChannelTable();
    // A missing table is answered like a bad channel. With a count of 4, channel 3 goes on and
    // channel 4 gets IOAPI_ERROR_PARAM.
    if (!table.IsPresent() || uiChannel >= table.Count()) return IOAPI_ERROR_PARAM;
    // The channel comes first and the size second, while the hook below takes frame, size,
    // channel. Both numbers are passed as uint32_t, so exchanging them would still compile.
    return Mapped(commands->WriteOneVideoFrame(uiChannel, uiSize, static_cast<uint8_t*>(const_cast<void*>(pFrame))));
  }
  if (cls->CgCommands->WriteCgVideoFrame == nullptr) return IOAPI_ERROR_NO_CARD;
  return Mapped(cls->CgCommands->WriteCgVideoFrame(card, pFrame, uiSize, uiChannel));
}

uint32_t CIoAPI::Io_GetCgPlaybackStatus(uint32_t* full, uint32_t uiChannel) {
  PV_SETTING_ROUTE(Traits().m_cg_write);
  if (!routed) return result;
  uint32_t local = 0;
  if (commands) {
    uint32_t status = 0;
    commands->GetVideoPlaybackBufferStatus(uiChannel, &status);
    // Only status 2 counts as full; 0, 1 and 3 all give 0. The hook's answer is reduced to 0 or 1
    // as well, so callers see the same two values on either path.
    local = status == 2 ? 1 : 0;
  } else {
    if (cls->CgCommands->IsCgPlaybackFull == nullptr) return IOAPI_ERROR_NO_CARD;
    local = cls->CgCommands->IsCgPlaybackFull(card, uiChannel) != 0 ? 1 : 0;
  }
  if (full) *full = local;
  return IOAPI_OK;
}

#undef PV_SETTING_ROUTE

}  // namespace iosdk
