// Signal status and sync source operations of the facade.
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/CVirtualCard.h"
#include "IOApi/Facade/IoCodeTables.h"
#include "IOApi/Facade/IoOperationFrame.h"
#include "IOApi/Card/BaseCard.h"

namespace iosdk {

namespace {

// Identifier -> board source code of the table route's status query. Rows without a code for an
// identifier answer at once and write nothing.
constexpr CodeRow kInputStatusCodes[] = {
    {.types = {0x2000}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {16, 16}}, .pair_count = 3, .unlisted = 0},
    {.types = {0x5000, 0x5050}, .answer = IOAPI_OK,
     .pairs = {{0, 0}, {1, 1}, {2, 2}, {16, 16}, {7, 8}, {8, 9}, {9, 10}}, .pair_count = 7, .unlisted = 35},
    {.types = {0x5100}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {16, 16}, {5, 36}}, .pair_count = 5,
     .unlisted = 0},
    {.types = {0x5500, 0x6400, 0x6500}, .answer = IOAPI_OK, .pair_count = 0, .unlisted = 35},
    {.types = {0x6000, 0x6050}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {16, 16}}, .pair_count = 4,
     .unlisted = 35},
    {.types = {0x6100, 0x6110}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {16, 16}, {32, 53}},
     .pair_count = 5, .unlisted = 35},
    {.types = {0x6650}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {16, 16}}, .pair_count = 4,
     .unlisted = 53},
    {.types = {0x6300}, .answer = IOAPI_OK, .pairs = {{4, 35}, {32, 53}}, .pair_count = 2, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x6600}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {32, 53}}, .pair_count = 4,
     .unlisted = kNoCode, .refusal = IOAPI_ERROR_CARD_TYPE},
    // No status query: like its neighbour 0x5610, 0x5510 answers 6 whether its card object exists.
    {.types = {0x5510, 0x5610}, .answer = IOAPI_ERROR_NOT_SUPPORTED},
};

// A7 channel status by identifier.
constexpr CodeRow kChannelStatusCodes[] = {
    {.types = {0x7000, 0x7010, 0x7060, 0x7070, 0x7080, 0x7090, 0x70A0, 0x70B0, 0x7110, 0x7230}, .answer = IOAPI_OK,
     .pairs = {{0, 16}, {1, 17}, {2, 2}, {4, 35}, {32, 5}, {33, 11}}, .pair_count = 6, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x7120, 0x7170}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {4, 35}, {32, 53}},
     .pair_count = 5, .unlisted = kNoCode, .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x7130}, .answer = IOAPI_OK, .pairs = {{4, 35}}, .pair_count = 1, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_CARD_TYPE},
};

// A7 channel status of the types that serve one input per hardware channel: the identifier they
// accept, and hardware channel -> board source code.
struct HardwareChannelStatusRow {
  // Unused places stay 0, as in the 0x7030 row. FindCodeRow is called on arrays of this struct, of
  // CodeRow and of SyncRow, which all hold their card types in a member of this name.
  uint32_t types[2] = {};
  // Another identifier is refused with IOAPI_ERROR_PARAM before the codes are consulted.
  uint32_t source = 0;
  // Keyed by hardware channel instead of identifier. Its own types list stays unset, since the row
  // is found through the outer one.
  CodeRow codes = {};
};
// Within a row the code rises by 16 per hardware channel. On 0x7050, identifier 32 and hardware
// channel 2 give 5 + 2 * 16 = 37. 0x7030 has codes for channels 0 and 1 only, so channel 2 there
// ends in IOAPI_ERROR_PARAM.
constexpr HardwareChannelStatusRow kChannelStatusByHardware[] = {
    {.types = {0x7030}, .source = 32,
     .codes = {.pairs = {{0, 5}, {1, 21}}, .pair_count = 2, .unlisted = kNoCode, .refusal = IOAPI_ERROR_PARAM}},
    {.types = {0x7050}, .source = 32,
     .codes = {.pairs = {{0, 5}, {1, 21}, {2, 37}, {3, 53}}, .pair_count = 4, .unlisted = kNoCode,
               .refusal = IOAPI_ERROR_PARAM}},
    {.types = {0x7040, 0x7220}, .source = 4,
     .codes = {.pairs = {{0, 3}, {1, 19}, {2, 35}, {3, 51}}, .pair_count = 4, .unlisted = kNoCode,
               .refusal = IOAPI_ERROR_PARAM}},
};

// Identifiers from this value on name stored bytes, not inputs.
constexpr uint32_t kFirstStoredId = 65535;

// Names the object and method that serve a row. Io_GetSyncSource handles each value, but
// Io_SetSyncSource knows only the first three: it sends anything except kSyncCommands to the board
// support, so a row with one of the last two values must not be added to kSyncSet.
enum SyncCall : uint8_t {
  kSyncCommands,       // the command facade's sync source
  kSyncBoardMode,      // the board support's sync mode
  kSyncOutputType,     // the board support's output sync type
  kSyncVirtual,        // the virtual card's, copied unchanged
  // The card object is still looked up, so that a missing card is reported.
  kSyncAlwaysInternal, // no call: internal
};

struct SyncRow {
  // The kSyncSet row that starts with 0x7000 fills all eight places. A ninth type with the same
  // codes needs a row of its own, as the row after it shows.
  uint32_t types[8] = {};
  SyncCall call = kSyncCommands;
  // The direction depends on the table that holds the row, so a pair has to be written reversed
  // when it is carried from one table to the other.
  CodeRow codes = {};  // board code -> identifier (reading) or identifier -> board code (setting)
};

// Board code 16 reads as identifier 32 and board code 35 as identifier 4, where a row lists them.
// With kNoCode, a code outside the row makes the read fail: 0x6200 can report only 128. The output
// sync rows instead have a fallback, so on 0x7170 code 0 gives 128, code 3 gives 32 and other
// codes give 5.
constexpr SyncRow kSyncGet[] = {
    {.types = {0x2000}, .call = kSyncCommands,
     .codes = {.pairs = {{128, 128}, {0, 0}}, .pair_count = 2, .unlisted = kNoCode}},
    {.types = {0x5000, 0x5050, 0x6000, 0x6050, 0x6100, 0x6110}, .call = kSyncCommands,
     .codes = {.pairs = {{128, 128}, {0, 0}, {16, 32}, {35, 4}}, .pair_count = 4, .unlisted = kNoCode}},
    {.types = {0x5100}, .call = kSyncCommands,
     .codes = {.pairs = {{128, 128}, {0, 0}, {16, 32}}, .pair_count = 3, .unlisted = kNoCode}},
    {.types = {0x5500}, .call = kSyncCommands,
     .codes = {.pairs = {{128, 128}, {35, 4}}, .pair_count = 2, .unlisted = kNoCode}},
    {.types = {0x6400, 0x6500}, .call = kSyncCommands,
     .codes = {.pairs = {{128, 128}, {16, 32}, {35, 4}}, .pair_count = 3, .unlisted = kNoCode}},
    {.types = {0x6200, 0x6300, 0x6600}, .call = kSyncCommands,
     .codes = {.pairs = {{128, 128}}, .pair_count = 1, .unlisted = kNoCode}},
    {.types = {0x6650}, .call = kSyncAlwaysInternal, .codes = {}},
    {.types = {0x5510, 0x5610}, .call = kSyncCommands, .codes = {.answer = IOAPI_ERROR_NOT_SUPPORTED}},
    {.types = {kVirtualCardType}, .call = kSyncVirtual, .codes = {}},
    {.types = {0x7020, 0x7080, 0x7110}, .call = kSyncBoardMode,
     .codes = {.pairs = {{128, 128}, {0, 0}, {16, 32}, {35, 4}}, .pair_count = 4, .unlisted = kNoCode}},
    {.types = {0x7120, 0x7130}, .call = kSyncOutputType,
     .codes = {.pairs = {{0, 128}}, .pair_count = 1, .unlisted = 32}},
    {.types = {0x7170}, .call = kSyncOutputType,
     .codes = {.pairs = {{0, 128}, {3, 32}}, .pair_count = 2, .unlisted = 5}},
};

// In most rows an identifier that is not listed selects internal sync instead of an error: on
// 0x6400, identifier 32 sends 16 and identifier 0 sends 128. The output sync rows fall back to 0,
// which kSyncGet reads back as 128. Only 0x6050 and 0x6650 refuse an unlisted identifier. The
// virtual card has no row here, so setting its sync source gives IOAPI_ERROR_CARD_TYPE.
constexpr SyncRow kSyncSet[] = {
    {.types = {0x7120, 0x7130}, .call = kSyncOutputType,
     .codes = {.pairs = {{128, 0}, {32, 3}}, .pair_count = 2, .unlisted = 0}},
    {.types = {0x7170}, .call = kSyncOutputType,
     .codes = {.pairs = {{128, 0}, {32, 3}, {5, 1}}, .pair_count = 3, .unlisted = 0}},
    {.types = {0x7000, 0x7010, 0x7020, 0x7030, 0x7040, 0x7050, 0x7060, 0x7070}, .call = kSyncBoardMode,
     .codes = {.pairs = {{128, 128}, {0, 0}, {32, 16}, {4, 35}}, .pair_count = 4, .unlisted = 128}},
    {.types = {0x7080, 0x7090, 0x70A0, 0x70B0, 0x7110, 0x7220, 0x7230}, .call = kSyncBoardMode,
     .codes = {.pairs = {{128, 128}, {0, 0}, {32, 16}, {4, 35}}, .pair_count = 4, .unlisted = 128}},
    {.types = {0x2000}, .call = kSyncCommands,
     .codes = {.pairs = {{128, 128}, {0, 0}}, .pair_count = 2, .unlisted = 128}},
    {.types = {0x5000, 0x5050}, .call = kSyncCommands,
     .codes = {.pairs = {{128, 128}, {0, 0}, {32, 16}, {4, 35}}, .pair_count = 4, .unlisted = 128}},
    {.types = {0x5100}, .call = kSyncCommands,
     .codes = {.pairs = {{128, 128}, {0, 0}, {32, 16}}, .pair_count = 3, .unlisted = 128}},
    {.types = {0x5500}, .call = kSyncCommands, .codes = {.pairs = {{4, 35}}, .pair_count = 1, .unlisted = 128}},
    {.types = {0x6000, 0x6100, 0x6110, 0x6400, 0x6500}, .call = kSyncCommands,
     .codes = {.pairs = {{32, 16}}, .pair_count = 1, .unlisted = 128}},
    {.types = {0x6200, 0x6300, 0x6600}, .call = kSyncCommands, .codes = {.pair_count = 0, .unlisted = 128}},
    {.types = {0x6050}, .call = kSyncCommands,
     .codes = {.pairs = {{128, 128}, {32, 16}}, .pair_count = 2, .unlisted = kNoCode,
               .refusal = IOAPI_ERROR_CARD_TYPE}},
    {.types = {0x6650}, .call = kSyncCommands,
     .codes = {.pairs = {{128, 128}, {0, 0}}, .pair_count = 2, .unlisted = kNoCode,
               .refusal = IOAPI_ERROR_CARD_TYPE}},
    {.types = {0x5510, 0x5610}, .call = kSyncCommands, .codes = {.answer = IOAPI_ERROR_NOT_SUPPORTED}},
};

// Board sync code and identifier of internal sync.
constexpr uint32_t kInternalSync = 128;

// Reading operations start their local code here, a value no table lists, so a card call that
// succeeds without writing is reported as an untranslatable code, not as a made-up source.
constexpr uint32_t kUnwrittenCode = kNoCode;

}  // namespace

uint32_t CIoAPI::Io_GetVideoInputStatus(uint32_t uiVideoSource, uint32_t* status) {
  if (ReadStoredExtension(GetBoardSupportObject(), uiVideoSource, status) == IOAPI_OK) return IOAPI_ERROR_NO_CARD;
  // A7 cards: as the first video capture channel sees the input.
  if (IsAioCardType(m_uiCardType)) return Io_GetChannelInputStatus(uiVideoSource, 1, status);

  // Paths that reach the end store this value, so a type without a row or one that answers "not
  // supported" leaves 0 in both *status and m_uiLastInputStatus.
  uint32_t local = 0;
  uint32_t result = IOAPI_OK;
  const CodeRow* row = FindCodeRow(kInputStatusCodes, m_uiCardType);
  if (row == nullptr) {
    result = IOAPI_ERROR_CARD_TYPE;
  } else if (row->answer != IOAPI_OK) {
    result = row->answer;
  } else if (CCardCommands* commands = OlderCardCommands(GetCardObject())) {
    uint32_t code = 0;
    // On 0x5000 identifier 7 becomes board code 8, and an unlisted one such as 12 becomes 35. On
    // 0x6600 identifier 16 has no code, so the call returns IOAPI_ERROR_CARD_TYPE here and leaves
    // *status and m_uiLastInputStatus as they were.
    if (!TranslateCode(*row, uiVideoSource, &code)) return row->refusal;
    // The card call signals failure with 0. The value in local is stored below even then.
    if (commands->GetVideoInputStatus(code, &local) == 0) result = IOAPI_ERROR_FAILED;
  } else {
    result = IOAPI_ERROR_NO_CARD;
  }
  *status = local;
  // Remembers the result of the table route only; the A7 route has returned before this point and
  // does not change it.
  m_uiLastInputStatus = local;
  return result;
}

uint32_t CIoAPI::Io_GetChannelInputStatus(uint32_t uiVideoSource, uint32_t uiChannel, uint32_t* status) {
  CBoardSupport* board = GetBoardSupportObject();
  // This check also covers older cards that enter here, so without board support they get
  // IOAPI_ERROR_CARD_TYPE before being handed on.
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
  if (ReadStoredExtension(board, uiVideoSource, status) == IOAPI_OK) return IOAPI_ERROR_NO_CARD;
  // Older cards have no per-channel view, so uiChannel is dropped. The two status methods hand
  // over to each other, so IsAioCardType must stay false for types below 0x7000; otherwise the
  // calls would recurse without end.
  if (m_uiCardType < 0x7000) return Io_GetVideoInputStatus(uiVideoSource, status);

  // A type belongs in one of the two tables. If it stood in both, the identifier table would win
  // below.
  const CodeRow* byId = FindCodeRow(kChannelStatusCodes, m_uiCardType);
  const HardwareChannelStatusRow* byHw = FindCodeRow(kChannelStatusByHardware, m_uiCardType);
  if (byId == nullptr && byHw == nullptr) return IOAPI_ERROR_CARD_TYPE;
  ChannelInfo record;
  uint32_t result = IOAPI_OK;
  // The channel is resolved for both tables, so an invalid one is refused even where the code
  // depends on the identifier alone. AioRecord supplies the error in result.
  if (!AioRecord(uiChannel, &record, &result)) return result;

  uint32_t code = 0;
  if (byId != nullptr) {
    if (!TranslateCode(*byId, uiVideoSource, &code)) return byId->refusal;
  } else {
    // On 0x7040 only identifier 4 is accepted, and hardware channel 1 then gives code 19.
    // Identifier 32 on that type is a parameter error.
    if (uiVideoSource != byHw->source) return IOAPI_ERROR_PARAM;
    if (!TranslateCode(byHw->codes, record.hardwareChannel, &code)) return byHw->codes.refusal;
  }
  // The board writes straight into the caller's status; there is no local copy as in the table
  // route.
  return board->GetVideoInputStatus(code, status) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

uint32_t CIoAPI::Io_GetSyncSource(uint32_t* uiMode) {
  const IoOperationFrame frame("CIoAPI::Io_GetSyncSource", m_uiCardNum);
  frame.Entry(" Entry %s");
  uint32_t result = IOAPI_OK;
  uint32_t code = kUnwrittenCode;
  // Set when code holds a board value that still needs translating. The virtual and
  // always-internal cases write *uiMode themselves and leave this false.
  bool delivered = false;

  const SyncRow* row = FindCodeRow(kSyncGet, m_uiCardType);
  if (row == nullptr) {
    result = IOAPI_ERROR_CARD_TYPE;
  } else if (row->codes.answer != IOAPI_OK) {
    result = row->codes.answer;
  } else {
    switch (row->call) {
      case kSyncCommands:
        if (CCardCommands* commands = OlderCardCommands(GetCardObject())) {
          delivered = commands->GetSyncSource(&code) != 0;
          if (!delivered) result = IOAPI_ERROR_FAILED;
        } else {
          result = IOAPI_ERROR_NO_CARD;
        }
        break;
      case kSyncBoardMode:
      case kSyncOutputType:
        if (CBoardSupport* board = GetBoardSupportObject()) {
          uint32_t second = 0;
          // GetOutputSyncType also fills a second value, which is not used here.
          delivered = (row->call == kSyncBoardMode ? board->GetSyncMode(&code)
                                                   : board->GetOutputSyncType(&code, &second, 0)) != 0;
          if (!delivered) result = IOAPI_ERROR_FAILED;
        } else {
          // Missing board support gives IOAPI_ERROR_CARD_TYPE, whereas a missing card on the other
          // routes gives IOAPI_ERROR_NO_CARD.
          result = IOAPI_ERROR_CARD_TYPE;
        }
        break;
      case kSyncVirtual:
        if (CVirtualCard* card = GetVirtualCardObject()) {
          // Reading into a local first keeps the caller's *uiMode unchanged when the virtual card
          // fails.
          uint32_t source = 0;
          if (card->GetSyncSource(&source) != 0)
            *uiMode = source;
          else
            result = IOAPI_ERROR_FAILED;
        } else {
          result = IOAPI_ERROR_NO_CARD;
        }
        break;
      case kSyncAlwaysInternal:
        *uiMode = kInternalSync;
        // The identifier is already written at this point, so a missing card returns 128 together
        // with IOAPI_ERROR_NO_CARD.
        if (GetCardObject() == nullptr) result = IOAPI_ERROR_NO_CARD;
        break;
    }
  }

  // A successful card call can still end in failure here. On 0x5100, code 16 becomes identifier
  // 32, but code 35 is not in its row, so the result is IOAPI_ERROR_FAILED and *uiMode keeps its
  // old value.
  if (delivered) {
    uint32_t id = 0;
    if (TranslateCode(row->codes, code, &id))
      *uiMode = id;
    else
      result = IOAPI_ERROR_FAILED;
  }
  // The exit line reads *uiMode on failures as well, so the caller must pass a valid pointer to an
  // initialised value.
  return frame.Exit(result, " Exit %s uiMode=%d bResult =%d", static_cast<int>(*uiMode));
}

uint32_t CIoAPI::Io_SetSyncSource(uint32_t uiMode) {
  const IoOperationFrame frame("CIoAPI::Io_SetSyncSource", m_uiCardNum);
  frame.Entry(" Entry %s uiMode=%d", static_cast<int>(uiMode));
  uint32_t result = IOAPI_OK;
  const SyncRow* row = FindCodeRow(kSyncSet, m_uiCardType);
  uint32_t code = 0;

  if (row == nullptr) {
    result = IOAPI_ERROR_CARD_TYPE;
  } else if (row->codes.answer != IOAPI_OK) {
    result = row->codes.answer;
  } else if (row->call == kSyncCommands) {
    // The facade is tested before the identifier is translated, so a missing card is reported even
    // when the identifier would be refused. A refused identifier, such as 4 on 0x6050, returns
    // directly without calling frame.Exit.
    CCardCommands* commands = OlderCardCommands(GetCardObject());
    if (commands == nullptr)
      result = IOAPI_ERROR_NO_CARD;
    else if (!TranslateCode(row->codes, uiMode, &code))
      return row->codes.refusal;
    else if (commands->SetSyncSource(code) == 0)
      result = IOAPI_ERROR_FAILED;
  } else {
    CBoardSupport* board = GetBoardSupportObject();
    // The result can be ignored because each board support row in kSyncSet has a fallback code: on
    // 0x7170 identifier 5 gives 1 and identifier 7 gives 0. A new row with kNoCode would need its
    // refusal handled here, as in the branch above.
    TranslateCode(row->codes, uiMode, &code);
    if (board == nullptr)
      result = IOAPI_ERROR_CARD_TYPE;
    else if ((row->call == kSyncOutputType ? board->SetOutputSyncType(code, 0) : board->SetSyncMode(code)) == 0)
      result = IOAPI_ERROR_FAILED;
  }
  return frame.Exit(result, " Exit %s uiMode=%d bResult =%d", static_cast<int>(uiMode));
}

}  // namespace iosdk
