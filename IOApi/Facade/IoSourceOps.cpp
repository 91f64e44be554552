// Video and audio source operations of the facade.
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/IoCodeTables.h"
#include "IOApi/Facade/IoOperationFrame.h"
#include "IOApi/Card/BaseCard.h"

namespace iosdk {

namespace {

// Reads and sets the video and audio source of a channel by translating between the facade's
// source identifiers and the source codes of the board. Tables keyed by card type hold both
// directions, because the same code or identifier can mean something else on another type. Each
// operation checks card number and channel, picks a route by card type, finds the hardware
// channel, and translates before a write or after a read. The A7 route goes through the board
// support with the channel's AIO record; the table route goes through the command facade of the
// older cards. Output is written only on success.
constexpr uint32_t kSourceCardNumbers = 16;
// An inclusive limit: channel 8 passes this first check. On the table route it is then stopped by
// the kChannelRecords test, which returns IOAPI_ERROR_PARAM without calling ParamError; on the A7
// route AioRecord decides.
constexpr uint32_t kMaxChannel = 8;
// The four check lines are fixed numbers, unlike the __LINE__ used by the transport-stream
// operations, so adding or removing lines here does not change what ParamError is given.
constexpr int kGetVideoSourceCheckLine = 7247;
constexpr int kSetVideoSourceCheckLine = 7610;
constexpr int kGetAudioSourceCheckLine = 8075;
constexpr int kSetAudioSourceCheckLine = 8324;

// Reading operations start their local code here, a value no table lists: a card call that
// succeeds without writing reads as no source.
constexpr uint32_t kUnwrittenCode = kNoCode;

// ---- table route: board source code <-> identifier

constexpr CodeRow kVideoSourceRead[] = {
    {.types = {0x2000}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {7, 16}}, .pair_count = 3, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x5000, 0x5050}, .answer = IOAPI_OK,
     .pairs = {{0, 0}, {1, 1}, {2, 2}, {35, 4}, {8, 7}, {9, 8}, {10, 9}}, .pair_count = 7, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x5100}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {36, 5}, {8, 7}, {9, 8}, {10, 9}},
     .pair_count = 7, .unlisted = kNoCode, .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x5500, 0x6400, 0x6500}, .answer = IOAPI_OK, .pairs = {{35, 4}}, .pair_count = 1, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x5510, 0x5610}, .answer = IOAPI_OK, .pairs = {{36, 5}, {52, 18}}, .pair_count = 2,
     .unlisted = kNoCode, .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x6000, 0x6050}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {35, 4}}, .pair_count = 4,
     .unlisted = kNoCode, .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x6100, 0x6110}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {35, 4}, {53, 32}},
     .pair_count = 5, .unlisted = kNoCode, .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x6300}, .answer = IOAPI_OK, .pairs = {{35, 4}, {53, 32}}, .pair_count = 2, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x6600, 0x6650}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {53, 32}}, .pair_count = 4,
     .unlisted = kNoCode, .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x6200}, .answer = IOAPI_ERROR_CARD_TYPE},
};

// Pairs run from identifier to board code, the reverse of kVideoSourceRead. The unlisted field
// decides what an unknown identifier does: a code there is sent instead, while kNoCode makes the
// call return the row's refusal. Identifier 5 on 0x6000 therefore selects code 35, but on 0x6050,
// which has the same pairs, it is refused. The two tables are not exact mirrors, so a change in
// one has to be checked against the other.
constexpr CodeRow kVideoSourceSelect[] = {
    // Only CVBS, Y/C and CVBS2 have a code; like 0x6300, any other identifier is refused.
    {.types = {0x2000}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {16, 7}}, .pair_count = 3, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x5000, 0x5050}, .answer = IOAPI_OK,
     .pairs = {{0, 0}, {1, 1}, {2, 2}, {4, 35}, {7, 8}, {8, 9}, {9, 10}}, .pair_count = 7, .unlisted = 35},
    {.types = {0x5100}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {5, 36}}, .pair_count = 4,
     .unlisted = 0},
    {.types = {0x5500, 0x6400, 0x6500}, .answer = IOAPI_OK, .pair_count = 0, .unlisted = 35},
    {.types = {0x5510, 0x5610}, .answer = IOAPI_OK, .pairs = {{5, 36}, {18, 52}}, .pair_count = 2, .unlisted = 36},
    {.types = {0x6000}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {4, 35}}, .pair_count = 4,
     .unlisted = 35},
    {.types = {0x6100, 0x6110}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {4, 35}, {32, 53}},
     .pair_count = 5, .unlisted = 35},
    {.types = {0x6300}, .answer = IOAPI_OK, .pairs = {{4, 35}, {32, 53}}, .pair_count = 2, .unlisted = kNoCode,
     .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x6600, 0x6650}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {32, 53}}, .pair_count = 4,
     .unlisted = kNoCode, .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x6050}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 1}, {2, 2}, {4, 35}}, .pair_count = 4,
     .unlisted = kNoCode, .refusal = IOAPI_ERROR_CARD_TYPE},
    {.types = {0x6200}, .answer = IOAPI_ERROR_CARD_TYPE},
};

// Types without audio selection: IOAPI_ERROR_NO_CARD for an empty slot, else this answer.
constexpr uint32_t kNoAudioSelection = IOAPI_ERROR_NOT_SUPPORTED;

// Each row answered with IOAPI_OK has a real fallback identifier, so an audio read on this route
// is not refused for an unknown code. On 0x5000 code 16 reads as 1, code 1 as 2, and code 7 falls
// back to 0. The 0x6400 and 0x6500 row has no pairs and reads as 1 whatever the code.
constexpr CodeRow kAudioSourceRead[] = {
    {.types = {0x5000, 0x5050}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 2}, {16, 1}}, .pair_count = 3,
     .unlisted = 0},
    {.types = {0x5100}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 2}}, .pair_count = 2, .unlisted = 0},
    {.types = {0x5500}, .answer = IOAPI_OK, .pairs = {{34, 1}, {50, 18}}, .pair_count = 2, .unlisted = 1},
    {.types = {0x6000}, .answer = IOAPI_OK, .pairs = {{0, 0}, {16, 1}}, .pair_count = 2, .unlisted = 1},
    {.types = {0x6100, 0x6110}, .answer = IOAPI_OK, .pairs = {{0, 0}, {16, 1}, {35, 32}}, .pair_count = 3,
     .unlisted = 1},
    {.types = {0x6300}, .answer = IOAPI_OK, .pairs = {{16, 1}, {35, 32}}, .pair_count = 2, .unlisted = 1},
    {.types = {0x6400, 0x6500}, .answer = IOAPI_OK, .pair_count = 0, .unlisted = 1},
    {.types = {0x6600, 0x6650}, .answer = IOAPI_OK, .pairs = {{0, 0}, {35, 32}}, .pair_count = 2, .unlisted = 32},
    {.types = {0x2000, 0x5510, 0x5610}, .answer = kNoAudioSelection},
    {.types = {0x6200}, .answer = IOAPI_ERROR_CARD_TYPE},
};

// The listed pairs invert those of kAudioSourceRead: on 0x5500 identifier 18 selects code 50, and
// code 50 reads back as 18. Unknown identifiers are replaced by the fallback code, so 18 on 0x6100
// selects 16, the same code as identifier 1.
constexpr CodeRow kAudioSourceSelect[] = {
    {.types = {0x5000, 0x5050}, .answer = IOAPI_OK, .pairs = {{0, 0}, {2, 1}, {1, 16}}, .pair_count = 3,
     .unlisted = 0},
    {.types = {0x5100}, .answer = IOAPI_OK, .pairs = {{0, 0}, {2, 1}}, .pair_count = 2, .unlisted = 0},
    {.types = {0x5500}, .answer = IOAPI_OK, .pairs = {{1, 34}, {18, 50}}, .pair_count = 2, .unlisted = 34},
    {.types = {0x6000}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 16}}, .pair_count = 2, .unlisted = 16},
    {.types = {0x6100, 0x6110}, .answer = IOAPI_OK, .pairs = {{0, 0}, {1, 16}, {32, 35}}, .pair_count = 3,
     .unlisted = 16},
    {.types = {0x6300}, .answer = IOAPI_OK, .pairs = {{1, 16}, {32, 35}}, .pair_count = 2, .unlisted = 16},
    {.types = {0x6400, 0x6500}, .answer = IOAPI_OK, .pair_count = 0, .unlisted = 16},
    {.types = {0x6600, 0x6650}, .answer = IOAPI_OK, .pairs = {{0, 0}, {32, 35}}, .pair_count = 2, .unlisted = 35},
    {.types = {0x2000, 0x5510, 0x5610}, .answer = kNoAudioSelection},
    {.types = {0x6200}, .answer = IOAPI_ERROR_CARD_TYPE},
};

// ---- A7 route

// Input nibble of a board video code (decoders 0 to 3) -> identifier.
constexpr CodeRow kA7VideoInputRead = {.answer = IOAPI_OK,
                                       .pairs = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 32}, {0xB, 33}},
                                       .pair_count = 6,
                                       .unlisted = kNoCode,
                                       .refusal = IOAPI_ERROR_CARD_TYPE};
// Input nibble of a board audio code -> identifier; every other code reads as SDI.
constexpr CodeRow kA7AudioInputRead = {
    .answer = IOAPI_OK, .pairs = {{0, 2}, {1, 0}, {2, 1}, {3, 32}}, .pair_count = 4, .unlisted = 1};
// One table serves the whole A7 audio route. The codes carry a decoder number in the high nibble
// and an input in the low one: identifier 2 selects 16 (0x10), whose input 0 reads back as 2.
// Identifier 48 selects 33 (0x21), whose input 1 reads back as 0, so not every selection survives
// a round trip.
constexpr CodeRow kA7AudioSelect = {
    .answer = IOAPI_OK, .pairs = {{2, 16}, {0, 17}, {48, 33}, {1, 34}, {32, 3}}, .pair_count = 5, .unlisted = 34};
// Highest decoder number of a board code the A7 reads translate.
constexpr uint32_t kA7LastDecoder = 3;

// Tells which value is looked up in a row's codes: the caller's source identifier, or the hardware
// channel of the channel's record.
enum A7SelectKey : uint8_t { kByIdentifier, kByHardwareChannel };
struct A7VideoSelectRow {
  uint32_t types[11] = {};
  A7SelectKey key = kByIdentifier;
  bool manual = true;  // the three-argument selection, passing the manual flag
  // Only the pairs and the fallback are used from here; answer and refusal are not consulted. Each
  // row must keep a real unlisted code, because Io_SetVideoSource does not test whether the
  // translation succeeded.
  CodeRow codes = {};
};
// In the rows keyed by hardware channel the code follows from the channel alone and the requested
// source has no influence. Channel 2 of 0x7050 sends 37 (0x25), decoder 2 with input 5, which
// kA7VideoInputRead turns into identifier 32. Channel 3 of 0x7040 sends 51 (0x33), decoder 3 with
// input 3, which reads as 4.
constexpr A7VideoSelectRow kA7VideoSelect[] = {
    {.types = {0x7000, 0x7010, 0x7060, 0x7070, 0x7080, 0x7090, 0x70A0, 0x70B0, 0x7110, 0x7130, 0x7230},
     .key = kByIdentifier, .manual = true,
     .codes = {.pairs = {{0, 16}, {1, 17}, {2, 2}, {4, 35}, {32, 5}, {33, 11}}, .pair_count = 6, .unlisted = 35}},
    {.types = {0x7120, 0x7170}, .key = kByIdentifier, .manual = true,
     .codes = {.pairs = {{0, 0}, {1, 1}, {2, 2}, {4, 35}, {32, 53}}, .pair_count = 5, .unlisted = 35}},
    {.types = {0x7030}, .key = kByHardwareChannel, .manual = true,
     .codes = {.pairs = {{0, 5}, {1, 21}}, .pair_count = 2, .unlisted = 5}},
    {.types = {0x7050}, .key = kByHardwareChannel, .manual = true,
     .codes = {.pairs = {{0, 5}, {1, 21}, {2, 37}, {3, 53}}, .pair_count = 4, .unlisted = 5}},
    {.types = {0x7040, 0x7220}, .key = kByHardwareChannel, .manual = false,
     .codes = {.pairs = {{0, 3}, {1, 19}, {2, 35}, {3, 51}}, .pair_count = 4, .unlisted = 3}},
};

// Types the A7 source operations serve: the family without 0x7020.
bool A7SourceRoute(uint32_t type) { return IsAioCardType(type) && type != 0x7020; }

}  // namespace

uint32_t CIoAPI::Io_GetVideoSource(uint32_t uiChannel, uint32_t* source) {
  const IoOperationFrame frame("CIoAPI::Io_GetVideoSource", m_uiCardNum);
  if (m_uiCardNum >= kSourceCardNumbers || uiChannel > kMaxChannel) return frame.ParamError(kGetVideoSourceCheckLine);
  uint32_t code = kUnwrittenCode;
  uint32_t result = IOAPI_OK;

  if (A7SourceRoute(m_uiCardType)) {
    ChannelInfo record;
    // AioRecord either fills the record or leaves the error to return in result, so the record may
    // be used only after it succeeds.
    if (!AioRecord(uiChannel, &record, &result)) return result;
    CBoardSupport* board = GetBoardSupportObject();
    if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
    if (board->GetVideoSource(record.hardwareChannel, &code) == 0) return IOAPI_ERROR_FAILED;
    uint32_t id = 0;
    // The code is split before lookup: 0x23 gives decoder 2, which is in range, and input 3, which
    // becomes identifier 4. Code 0x43 has the same input but decoder 4, so it is refused without a
    // lookup.
    if ((code >> 4) > kA7LastDecoder || !TranslateCode(kA7VideoInputRead, code & 0xF, &id))
      return IOAPI_ERROR_CARD_TYPE;
    *source = id;
    return IOAPI_OK;
  }

  const CodeRow* row = FindCodeRow(kVideoSourceRead, m_uiCardType);
  if (row == nullptr) return IOAPI_ERROR_CARD_TYPE;
  // A row can be a plain refusal, as for 0x6200. Returning its answer here keeps the card from
  // being touched, and the result does not depend on whether a card object exists.
  if (row->answer != IOAPI_OK) return row->answer;
  // The facade's description holds eight records.
  if (uiChannel >= kChannelRecords) return IOAPI_ERROR_PARAM;
  CCardCommands* commands = OlderCardCommands(GetCardObject());
  if (commands == nullptr) return IOAPI_ERROR_NO_CARD;
  if (commands->GetVideoSource(OwnHardwareChannel(uiChannel), &code) == 0) return IOAPI_ERROR_FAILED;
  uint32_t id = 0;
  if (!TranslateCode(*row, code, &id)) return row->refusal;
  *source = id;
  return IOAPI_OK;
}

uint32_t CIoAPI::Io_SetVideoSource(uint32_t uiChannel, uint32_t source, uint32_t bManual) {
  const IoOperationFrame frame("CIoAPI::Io_SetVideoSource", m_uiCardNum);
  if (m_uiCardNum >= kSourceCardNumbers || uiChannel > kMaxChannel) return frame.ParamError(kSetVideoSourceCheckLine);

  // Presence in the select table chooses the route here, not A7SourceRoute. An A7 type without a
  // row falls through to kVideoSourceSelect, which lists none of that family, and ends in
  // IOAPI_ERROR_CARD_TYPE.
  if (const A7VideoSelectRow* row = FindCodeRow(kA7VideoSelect, m_uiCardType)) {
    ChannelInfo record;
    uint32_t result = IOAPI_OK;
    if (!AioRecord(uiChannel, &record, &result)) return result;
    uint32_t code = 0;
    TranslateCode(row->codes, row->key == kByIdentifier ? source : record.hardwareChannel, &code);
    CBoardSupport* board = GetBoardSupportObject();
    if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
    // The two overloads differ in the manual flag; for rows with manual false, bManual is ignored.
    // The table route below does not pass it on either.
    const uint32_t done = row->manual ? board->SetVideoSource(record.hardwareChannel, code, bManual)
                                      : board->SetVideoSource(record.hardwareChannel, code);
    return done == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
  }

  const CodeRow* row = FindCodeRow(kVideoSourceSelect, m_uiCardType);
  if (row == nullptr) return IOAPI_ERROR_CARD_TYPE;
  if (row->answer != IOAPI_OK) return row->answer;
  if (uiChannel >= kChannelRecords) return IOAPI_ERROR_PARAM;
  CCardCommands* commands = OlderCardCommands(GetCardObject());
  if (commands == nullptr) return IOAPI_ERROR_NO_CARD;
  uint32_t code = 0;
  // Translating after the card lookup means that a missing card is reported before an unlisted
  // identifier. A refused identifier returns here, so no code is sent to the card.
  if (!TranslateCode(*row, source, &code)) return row->refusal;
  return commands->SetVideoSource(OwnHardwareChannel(uiChannel), code) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

uint32_t CIoAPI::Io_GetAudioSource(uint32_t uiChannel, uint32_t* source) {
  const IoOperationFrame frame("CIoAPI::Io_GetAudioSource", m_uiCardNum);
  if (m_uiCardNum >= kSourceCardNumbers || uiChannel > kMaxChannel) return frame.ParamError(kGetAudioSourceCheckLine);
  uint32_t code = kUnwrittenCode;

  if (A7SourceRoute(m_uiCardType)) {
    ChannelInfo record;
    uint32_t result = IOAPI_OK;
    if (!AioRecord(uiChannel, &record, &result)) return result;
    CBoardSupport* board = GetBoardSupportObject();
    if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
    if (board->GetAudioSource(record.hardwareChannel, &code) == 0) return IOAPI_ERROR_FAILED;
    // A board support without a settings store succeeds without a code: nothing to report.
    if (code == kUnwrittenCode) return IOAPI_ERROR_FAILED;
    uint32_t id = 1;
    // Identifier 1 stays in place when the decoder number is above 3, so an odd audio code is
    // reported as SDI where the video read would refuse it. Code 0x10 is decoder 1 with input 0
    // and reads as 2; code 0x40 has the same input but keeps 1.
    if ((code >> 4) <= kA7LastDecoder) TranslateCode(kA7AudioInputRead, code & 0xF, &id);
    *source = id;
    return IOAPI_OK;
  }

  const CodeRow* row = FindCodeRow(kAudioSourceRead, m_uiCardType);
  if (row == nullptr) return IOAPI_ERROR_CARD_TYPE;
  // This answer is tested before the general one so that an empty slot reports
  // IOAPI_ERROR_NO_CARD. The order matters: the next test would return the row's answer without
  // looking for a card.
  if (row->answer == kNoAudioSelection) return GetCardObject() == nullptr ? IOAPI_ERROR_NO_CARD : row->answer;
  if (row->answer != IOAPI_OK) return row->answer;
  if (uiChannel >= kChannelRecords) return IOAPI_ERROR_PARAM;
  CCardCommands* commands = OlderCardCommands(GetCardObject());
  if (commands == nullptr) return IOAPI_ERROR_NO_CARD;
  if (commands->GetAudioSource(OwnHardwareChannel(uiChannel), &code) == 0) return IOAPI_ERROR_FAILED;
  uint32_t id = 0;
  TranslateCode(*row, code, &id);
  *source = id;
  return IOAPI_OK;
}

uint32_t CIoAPI::Io_SetAudioSource(uint32_t uiChannel, uint32_t source) {
  const IoOperationFrame frame("CIoAPI::Io_SetAudioSource", m_uiCardNum);
  if (m_uiCardNum >= kSourceCardNumbers || uiChannel > kMaxChannel) return frame.ParamError(kSetAudioSourceCheckLine);
  uint32_t code = 0;

  if (A7SourceRoute(m_uiCardType)) {
    ChannelInfo record;
    uint32_t result = IOAPI_OK;
    if (!AioRecord(uiChannel, &record, &result)) return result;
    // The flag returned by the translation can be ignored because the table has a fallback:
    // identifier 18 is not listed and selects 34, the code of identifier 1.
    TranslateCode(kA7AudioSelect, source, &code);
    CBoardSupport* board = GetBoardSupportObject();
    if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
    return board->SetAudioSource(record.hardwareChannel, code) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
  }

  const CodeRow* row = FindCodeRow(kAudioSourceSelect, m_uiCardType);
  if (row == nullptr) return IOAPI_ERROR_CARD_TYPE;
  if (row->answer == kNoAudioSelection) return GetCardObject() == nullptr ? IOAPI_ERROR_NO_CARD : row->answer;
  if (row->answer != IOAPI_OK) return row->answer;
  if (uiChannel >= kChannelRecords) return IOAPI_ERROR_PARAM;
  TranslateCode(*row, source, &code);
  CCardCommands* commands = OlderCardCommands(GetCardObject());
  if (commands == nullptr) return IOAPI_ERROR_NO_CARD;
  return commands->SetAudioSource(OwnHardwareChannel(uiChannel), code) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

}  // namespace iosdk
