// Version, chip-register and relay operations of the facade.
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/IoCodeTables.h"
#include "IOApi/Facade/IoOperationFrame.h"
#include "IOApi/Card/BaseCard.h"

namespace iosdk {

namespace {

// Relay number -> relay index per card type; the A7 family is routed apart.
constexpr CodeRow kVideoRelaySet[] = {
    {.types = {0x2000}, .answer = IOAPI_OK, .pairs = {{10, 0}}, .pair_count = 1, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x5000, 0x5050}, .answer = IOAPI_OK, .pairs = {{10, 0}, {11, 1}}, .pair_count = 2,
     .unlisted = kNoCode, .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x5100}, .answer = IOAPI_OK, .pairs = {{10, 0}, {20, 1}}, .pair_count = 2, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
    // Relay 11 is index 2 when set but index 0 when read: the board support decides.
    {.types = {0x5500}, .answer = IOAPI_OK, .pairs = {{11, 2}}, .pair_count = 1, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x5510}, .answer = IOAPI_OK, .pairs = {{20, 0}}, .pair_count = 1, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x5610}, .answer = IOAPI_OK, .pairs = {{20, 0}, {21, 1}}, .pair_count = 2, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x6000, 0x6050, 0x6100, 0x6110, 0x6400, 0x6500}, .answer = IOAPI_OK, .pairs = {{11, 1}},
     .pair_count = 1, .unlisted = kNoCode, .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x6600, 0x6650}, .answer = IOAPI_OK, .pairs = {{10, 0}}, .pair_count = 1, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
};

// Differs from kVideoRelaySet only in the 0x5500 row: reading accepts relay 11 as index 0 and
// relay 12 as index 1, while setting accepts relay 11 alone, as index 2. Keep the two tables apart
// for that reason; one shared table would send a 0x5500 read to the wrong index.
constexpr CodeRow kVideoRelayGet[] = {
    {.types = {0x2000}, .answer = IOAPI_OK, .pairs = {{10, 0}}, .pair_count = 1, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x5000, 0x5050}, .answer = IOAPI_OK, .pairs = {{10, 0}, {11, 1}}, .pair_count = 2,
     .unlisted = kNoCode, .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x5100}, .answer = IOAPI_OK, .pairs = {{10, 0}, {20, 1}}, .pair_count = 2, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x5500}, .answer = IOAPI_OK, .pairs = {{11, 0}, {12, 1}}, .pair_count = 2, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x5510}, .answer = IOAPI_OK, .pairs = {{20, 0}}, .pair_count = 1, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x5610}, .answer = IOAPI_OK, .pairs = {{20, 0}, {21, 1}}, .pair_count = 2, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x6000, 0x6050, 0x6100, 0x6110, 0x6400, 0x6500}, .answer = IOAPI_OK, .pairs = {{11, 1}},
     .pair_count = 1, .unlisted = kNoCode, .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x6600, 0x6650}, .answer = IOAPI_OK, .pairs = {{10, 0}}, .pair_count = 1, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
};

// A7 reading: relays 10 and 11, any other number reads index 0.
constexpr CodeRow kA7VideoRelayGet = {.types = {}, .answer = IOAPI_OK, .pairs = {{10, 0}, {11, 1}}, .pair_count = 2,
                                      .unlisted = 0, .refusal = IOAPI_OK};

// Rows that hold only an error answer refuse the whole card type before the relay number is looked
// at: 0x5500 gives IOAPI_ERROR_NOT_SUPPORTED and 0x6000 gives IOAPI_ERROR_PARAM for relay 0 as for
// relay 7. Types with no row, such as 0x6100, end as IOAPI_ERROR_CARD_TYPE instead.
constexpr CodeRow kAudioRelaySet[] = {
    {.types = {0x2000, 0x6600, 0x6650}, .answer = IOAPI_OK, .pairs = {{0, 0}}, .pair_count = 1, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x5000, 0x5050, 0x5100}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}}, .pair_count = 2,
     .unlisted = kNoCode, .refusal = IOAPI_ERROR_PARAM},
    // Through the card object's board support.
    {.types = {0x7170}, .answer = IOAPI_OK, .pairs = {{0, 0}}, .pair_count = 1, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x5500, 0x5510, 0x5610}, .answer = IOAPI_ERROR_NOT_SUPPORTED},
    {.types = {0x6000}, .answer = IOAPI_ERROR_PARAM},
};

// 0x7170 needs no row because A7 reads go through kA7AudioRelayGet. 0x6650 has a row for setting
// but none here, so reading its audio relay takes the no-row answer, IOAPI_ERROR_CARD_TYPE.
constexpr CodeRow kAudioRelayGet[] = {
    {.types = {0x2000, 0x6600}, .answer = IOAPI_OK, .pairs = {{0, 0}}, .pair_count = 1, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x5000, 0x5050, 0x5100}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}}, .pair_count = 2,
     .unlisted = kNoCode, .refusal = IOAPI_ERROR_PARAM},
    {.types = {0x5500, 0x5510, 0x5610}, .answer = IOAPI_ERROR_NOT_SUPPORTED},
    {.types = {0x6000}, .answer = IOAPI_ERROR_PARAM},
};

// A7 reading: relays 0 and 1, any other number reads index 0.
constexpr CodeRow kA7AudioRelayGet = {.types = {}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}}, .pair_count = 2,
                                      .unlisted = 0, .refusal = IOAPI_OK};

}  // namespace

// ---------------------------------------------------------------- versions

namespace {

// Board, FPGA and driver version: a local word the card writes, copied to the caller on every path.
template <typename Board, typename Commands>
uint32_t VersionRoute(CIoAPI& api, CCardCommands* olderCommands, uint32_t* version, Board board, Commands command) {
  // Starts at zero so that a route which never reaches the card still hands the caller a defined
  // value, 0, together with the error code.
  uint32_t local = 0;
  uint32_t result = IOAPI_OK;
  const CardFamily family = CardTypeTraitsOf(api.m_uiCardType).m_family;
  // A7 cards ignore olderCommands and fetch their board support here. The callers work out
  // olderCommands before the family is known, so it may be null on this path without harm to the
  // result.
  if (family == kFamilyA7) {
    CBoardSupport* support = api.GetBoardSupportObject();
    if (support == nullptr)
      result = IOAPI_ERROR_CARD_TYPE;
    else if (board(support, &local) == 0)
      result = IOAPI_ERROR_FAILED;
  } else if (family == kFamilyXilinx || family == kFamilyPlx) {
    // A missing command facade counts as a missing card, whereas missing board support on the A7
    // path counts as a wrong card type. Callers that tell the two codes apart depend on this
    // difference.
    if (olderCommands == nullptr)
      result = IOAPI_ERROR_NO_CARD;
    else if (command(olderCommands, &local) == 0)
      result = IOAPI_ERROR_FAILED;
  } else {
    // The virtual family lands here too, so a virtual card reports no board, FPGA or driver
    // version.
    result = IOAPI_ERROR_CARD_TYPE;
  }
  *version = local;
  return result;
}

}  // namespace

// BoardVersion must point to a writable word: VersionRoute stores to it on success and failure
// alike, and the exit trace reads it back. The two lambdas give VersionRoute the same query in its
// A7 and its older form; the FPGA and driver versions below follow the same pattern.
uint32_t CIoAPI::Io_GetBoardVersion(uint32_t* BoardVersion) {
  const IoOperationFrame frame("CIoAPI::Io_GetBoardVersion", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d", frame.CardNum());
  const uint32_t result = VersionRoute(
      *this, OlderCardCommands(GetCardObject()), BoardVersion,
      [](CBoardSupport* b, uint32_t* v) { return b->GetBoardVersion(v); },
      [](CCardCommands* c, uint32_t* v) { return c->GetBoardVersion(v); });
  // The arguments passed here fill only the middle conversions of the format, the card number and
  // the version. The leading %s and the closing bResult are left to the frame, so a changed format
  // must keep those two in first and last place.
  return frame.Exit(result, " Exit %s m_uiCardNum=%d BoardVersion=%x bResult=%d", frame.CardNum(), *BoardVersion);
}

uint32_t CIoAPI::Io_GetFpgaVersion(uint32_t* FpgaVersion) {
  const IoOperationFrame frame("CIoAPI::Io_GetFpgaVersion", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d", frame.CardNum());
  const uint32_t result = VersionRoute(
      *this, OlderCardCommands(GetCardObject()), FpgaVersion,
      [](CBoardSupport* b, uint32_t* v) { return b->GetFpgaVersion(v); },
      [](CCardCommands* c, uint32_t* v) { return c->GetFpgaVersion(v); });
  return frame.Exit(result, " Exit %s m_uiCardNum=%d FpgaVersion=%x bResult=%d", frame.CardNum(), *FpgaVersion);
}

uint32_t CIoAPI::Io_GetDriverVersion(uint32_t* DriverVersion) {
  const IoOperationFrame frame("CIoAPI::Io_GetDriverVersion", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d", frame.CardNum());
  const uint32_t result = VersionRoute(
      *this, OlderCardCommands(GetCardObject()), DriverVersion,
      [](CBoardSupport* b, uint32_t* v) { return b->GetDriverVersion(v); },
      [](CCardCommands* c, uint32_t* v) { return c->GetDriverVersion(v); });
  return frame.Exit(result, " Exit %s m_uiCardNum=%d DriverVersion=%x bResult=%d", frame.CardNum(),
                    *DriverVersion);
}

// Does not go through VersionRoute, because an A7 card answers this query from its command facade
// and not from its board support. Both routes therefore end in the same CCardCommands call, and
// the switch only picks the object and the error for a missing one.
uint32_t CIoAPI::Io_GetSdkVersion(uint32_t* SdkVersion) {
  const IoOperationFrame frame("CIoAPI::Io_GetSdkVersion", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d", frame.CardNum());
  uint32_t result = IOAPI_OK;
  CCardCommands* commands = nullptr;
  switch (Traits().m_family) {
    case kFamilyA7:
      commands = GetCardCommandsObject();
      if (commands == nullptr) result = IOAPI_ERROR_CARD_TYPE;
      break;
    case kFamilyXilinx:
    case kFamilyPlx:
      commands = OlderCardCommands(GetCardObject());
      if (commands == nullptr) result = IOAPI_ERROR_NO_CARD;
      break;
    default:
      result = IOAPI_ERROR_CARD_TYPE;
      break;
  }
  // A null commands means the switch has already set an error, so the call is skipped and that
  // error survives. The card writes straight into the caller's word: when the route fails first,
  // *SdkVersion keeps the value it had, where the other version queries would store 0. The exit
  // trace reads that word in either case.
  if (commands != nullptr && commands->GetSdkVersion(SdkVersion) == 0) result = IOAPI_ERROR_FAILED;
  return frame.Exit(result, " Exit %s m_uiCardNum=%d SdkVersion=%x bResult=%d", frame.CardNum(), *SdkVersion);
}

// Passes the request array and its count through unchanged and judges only the outcome: a zero
// return from the card layer becomes IOAPI_ERROR_FAILED, anything else IOAPI_OK. It makes no
// frame, so unlike the other operations here it writes no entry or exit trace.
uint32_t CIoAPI::Io_ChipRegisterAccess(ChipRegisterRequest* pRequest, uint32_t uiCount) {
  switch (Traits().m_family) {
    case kFamilyA7: {
      CBoardSupport* board = GetBoardSupportObject();
      if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
      return board->ChipRegisterAccess(pRequest, uiCount) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
    }
    case kFamilyXilinx:
    case kFamilyPlx: {
      CCardCommands* commands = OlderCardCommands(GetCardObject());
      if (commands == nullptr) return IOAPI_ERROR_NO_CARD;
      return commands->ChipRegisterAccess(pRequest, uiCount) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
    }
    default:
      return IOAPI_ERROR_CARD_TYPE;
  }
}

// ---------------------------------------------------------------- relays

namespace {

// Older types: the slot first, then the number; `call` takes the command facade and the index.
template <typename Call>
uint32_t OlderRelayRoute(const CodeRow* row, CCardCommands* commands, uint32_t number, Call call) {
  // The order of these tests decides which error wins when several apply: unknown type, then a
  // type refused as a whole, then a missing card, then a bad relay number. A 0x5500 audio request
  // thus answers IOAPI_ERROR_NOT_SUPPORTED even when no card object exists.
  if (row == nullptr) return IOAPI_ERROR_CARD_TYPE;
  if (row->answer != IOAPI_OK) return row->answer;
  if (commands == nullptr) return IOAPI_ERROR_NO_CARD;
  uint32_t index = 0;
  // For type 0x5100 the video table turns relay 20 into index 1, while relay 11 is not listed and
  // returns the row's refusal, IOAPI_ERROR_PARAM. The card is called only with a translated index,
  // never with the caller's number.
  if (!TranslateCode(*row, number, &index)) return row->refusal;
  return call(commands, index) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

}  // namespace

// There is no A7 branch here. A type without a row in kVideoRelaySet, 0x7170 for instance, ends as
// IOAPI_ERROR_CARD_TYPE in OlderRelayRoute. uiMode is handed on without a range check.
uint32_t CIoAPI::Io_SetVideoRelayMode(uint32_t uiNumber, uint32_t uiMode) {
  const IoOperationFrame frame("CIoAPI::Io_SetVideoRelayMode", m_uiCardNum);
  frame.Entry(" Entry %s uiNumber=%d uiMode=%d", static_cast<int>(uiNumber), static_cast<int>(uiMode));
  const uint32_t result =
      OlderRelayRoute(FindCodeRow(kVideoRelaySet, m_uiCardType), OlderCardCommands(GetCardObject()), uiNumber,
                      [uiMode](CCardCommands* c, uint32_t index) { return c->SetVideoRelayMode(index, uiMode); });
  return frame.Exit(result, " Exit %s uiNumber=%d uiMode=%d bResult =%d", static_cast<int>(uiNumber),
                    static_cast<int>(uiMode));
}

uint32_t CIoAPI::Io_GetVideoRelayMode(uint32_t uiNumber, uint32_t* puiMode) {
  const IoOperationFrame frame("CIoAPI::Io_GetVideoRelayMode", m_uiCardNum);
  frame.Entry(" Entry %s uiNumber =%d", static_cast<int>(uiNumber));
  // Stored to *puiMode on every path, so a refused or failed read gives 0 unless the card layer
  // wrote something before it failed. The result code, not the mode, tells whether the value
  // counts.
  uint32_t mode = 0;
  uint32_t result = IOAPI_OK;
  if (IsAioCardType(m_uiCardType)) {
    uint32_t index = 0;
    // The return value can be ignored because the row's unlisted index is 0: relay 11 gives index
    // 1, relay 10 gives 0, and relay 20 also gives 0 instead of an error. Older types refuse such
    // a number.
    TranslateCode(kA7VideoRelayGet, uiNumber, &index);
    CBoardSupport* board = GetBoardSupportObject();
    if (board == nullptr)
      result = IOAPI_ERROR_CARD_TYPE;
    else if (board->GetVideoRelay(index, &mode) == 0)
      result = IOAPI_ERROR_FAILED;
  } else {
    result = OlderRelayRoute(FindCodeRow(kVideoRelayGet, m_uiCardType), OlderCardCommands(GetCardObject()), uiNumber,
                             [&mode](CCardCommands* c, uint32_t index) { return c->GetVideoRelayMode(index, &mode); });
  }
  *puiMode = mode;
  return frame.Exit(result, " Exit %s uiNumber =%d uiMode=%d bResult=%d", static_cast<int>(uiNumber),
                    static_cast<int>(mode));
}

// A7 cards with a table row go through the board support and older types through OlderRelayRoute.
// Both branches share the row found first and test in the same order: row, card, number.
uint32_t CIoAPI::Io_SetAudioRelayMode(uint32_t uiNumber, uint32_t uiMode) {
  const IoOperationFrame frame("CIoAPI::Io_SetAudioRelayMode", m_uiCardNum);
  frame.Entry(" Entry %s uiNumber=%d uiMode=%d", static_cast<int>(uiNumber), static_cast<int>(uiMode));
  const CodeRow* row = FindCodeRow(kAudioRelaySet, m_uiCardType);
  uint32_t result = IOAPI_OK;
  if (IsAioCardType(m_uiCardType)) {
    // 0x7170 only: the card object's own board support, after the slot test.
    BaseCard* card = GetCardObject();
    // Fetched early but dereferenced only in the last branch, once the row and the card object are
    // known to exist. Keep that order if the tests are rearranged.
    const CardClass* cls = CardClassOf();
    uint32_t index = 0;
    if (row == nullptr) {
      result = IOAPI_ERROR_CARD_TYPE;
    } else if (card == nullptr) {
      result = IOAPI_ERROR_NO_CARD;
    } else if (!TranslateCode(*row, uiNumber, &index)) {
      result = row->refusal;
    } else {
      // A card class may leave its GetBoardSupport entry null; that and a null object from the
      // call both end as IOAPI_ERROR_CARD_TYPE.
      CBoardSupport* board = cls->GetBoardSupport != nullptr ? cls->GetBoardSupport(card) : nullptr;
      if (board == nullptr)
        result = IOAPI_ERROR_CARD_TYPE;
      else if (board->SetAudioRelay(index, uiMode) == 0)
        result = IOAPI_ERROR_FAILED;
    }
  } else {
    result =
        OlderRelayRoute(row, OlderCardCommands(GetCardObject()), uiNumber,
                        [uiMode](CCardCommands* c, uint32_t index) { return c->SetAudioRelayMode(index, uiMode); });
  }
  return frame.Exit(result, " Exit %s uiNumber=%d uiMode=%d bResult=%d", static_cast<int>(uiNumber),
                    static_cast<int>(uiMode));
}

// Mirrors Io_GetVideoRelayMode: A7 types translate with a row that accepts any number, older types
// with a table that may refuse, and *puiMode is stored in either case. A relay number that
// Io_SetAudioRelayMode rejects on 0x7170, such as 5, is therefore read here as index 0.
uint32_t CIoAPI::Io_GetAudioRelayMode(uint32_t uiNumber, uint32_t* puiMode) {
  const IoOperationFrame frame("CIoAPI::Io_GetAudioRelayMode", m_uiCardNum);
  frame.Entry(" Entry %s uiNumber=%d", static_cast<int>(uiNumber));
  uint32_t mode = 0;
  uint32_t result = IOAPI_OK;
  if (IsAioCardType(m_uiCardType)) {
    uint32_t index = 0;
    TranslateCode(kA7AudioRelayGet, uiNumber, &index);
    CBoardSupport* board = GetBoardSupportObject();
    if (board == nullptr)
      result = IOAPI_ERROR_CARD_TYPE;
    else if (board->GetAudioRelay(index, &mode) == 0)
      result = IOAPI_ERROR_FAILED;
  } else {
    result = OlderRelayRoute(FindCodeRow(kAudioRelayGet, m_uiCardType), OlderCardCommands(GetCardObject()), uiNumber,
                             [&mode](CCardCommands* c, uint32_t index) { return c->GetAudioRelayMode(index, &mode); });
  }
  *puiMode = mode;
  return frame.Exit(result, " Exit %s uiNumber=%d uiMode=%d bResult=%d", static_cast<int>(uiNumber),
                    static_cast<int>(mode));
}

}  // namespace iosdk
