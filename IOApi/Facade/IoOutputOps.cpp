// Video and audio output operations of the facade.
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/IoCodeTables.h"
#include "IOApi/Facade/IoOperationFrame.h"
#include "IOApi/Card/BaseCard.h"

namespace iosdk {

namespace {

constexpr uint32_t kOutputCardNumbers = 16;
constexpr uint32_t kMaxChannel = 8;
constexpr int kGetVideoOutputCheckLine = 8566;
constexpr int kSetVideoOutputCheckLine = 8832;
constexpr int kGetAudioOutputCheckLine = 9010;
constexpr int kSetAudioOutputCheckLine = 9084;

// Output slots a card reports, and the slot the single-output types report.
constexpr uint32_t kOutputSlots = 4;
constexpr uint32_t kSingleOutputSlot = 1;

enum OutputRoute : uint8_t {
  kOutputRefused,       // IOAPI_ERROR_CARD_TYPE
  kOutputNotSupported,  // IOAPI_ERROR_NOT_SUPPORTED
  kOutputAllSlots,      // command facade, every slot (0x5500)
  kOutputOneSlot,       // command facade, slot 1
  kOutputBoardOneSlot,  // the card object's board support, slot 1 (0x7170)
  kOutputBoard,         // the board support (A7 setting)
  kOutputByIdentifier,  // command facade, code by identifier
  kOutputByHardware,    // command facade, code by hardware channel
};

struct OutputRow {
  uint32_t types[8] = {};
  OutputRoute route = kOutputRefused;
  CodeRow codes = {};  // reading: board code -> identifier; setting: identifier or hardware channel -> code
};

constexpr CodeRow kVideoOutputCodes = {.pairs = {{0, 16}, {3, 17}, {4, 18}}, .pair_count = 3, .unlisted = 16};
constexpr CodeRow kVideoOutputIds = {.pairs = {{16, 0}, {17, 3}, {18, 4}}, .pair_count = 3, .unlisted = 0};

constexpr OutputRow kVideoOutputRead[] = {
    {.types = {0x5500}, .route = kOutputAllSlots,
     .codes = {.pairs = {{35, 1}, {51, 17}}, .pair_count = 2, .unlisted = kNoCode}},
    {.types = {0x6100, 0x6110, 0x6600, 0x6650}, .route = kOutputOneSlot, .codes = kVideoOutputIds},
    {.types = {0x7170}, .route = kOutputBoardOneSlot, .codes = kVideoOutputIds},
    {.types = {0x2000, 0x5000, 0x5100, 0x5510, 0x5610, 0x6000, 0x6400}, .route = kOutputNotSupported},
};

constexpr OutputRow kVideoOutputSelect[] = {
    {.types = {0x6100, 0x6110}, .route = kOutputByIdentifier, .codes = kVideoOutputCodes},
    {.types = {0x6600, 0x6650}, .route = kOutputByIdentifier,
     .codes = {.pairs = {{0, 16}, {3, 17}, {4, 18}}, .pair_count = 3, .unlisted = kNoCode,
               .refusal = IOAPI_ERROR_NOT_SUPPORTED}},
    {.types = {0x5500}, .route = kOutputByHardware,
     .codes = {.pairs = {{0, 35}, {1, 51}}, .pair_count = 2, .unlisted = kNoCode,
               .refusal = IOAPI_ERROR_NOT_SUPPORTED}},
    {.types = {0x2000, 0x5000, 0x5100, 0x5510, 0x5610, 0x6000, 0x6400}, .route = kOutputNotSupported},
};

constexpr OutputRow kAudioOutputRead[] = {
    {.types = {0x5500}, .route = kOutputAllSlots,
     .codes = {.pairs = {{34, 2}, {50, 18}}, .pair_count = 2, .unlisted = kNoCode}},
    {.types = {0x2000, 0x5000, 0x5100, 0x5510, 0x5610, 0x6000, 0x6400}, .route = kOutputNotSupported},
};

constexpr OutputRow kAudioOutputSelect[] = {
    {.types = {0x5500}, .route = kOutputByHardware,
     .codes = {.pairs = {{0, 34}, {1, 50}}, .pair_count = 2, .unlisted = kNoCode,
               .refusal = IOAPI_ERROR_NOT_SUPPORTED}},
    {.types = {0x2000, 0x5000, 0x5100, 0x5510, 0x5610, 0x6000, 0x6400}, .route = kOutputNotSupported},
};

OutputRoute RouteOf(const OutputRow* row) { return row == nullptr ? kOutputRefused : row->route; }

}  // namespace

namespace {

// The reading routes; `read` takes (command facade or null, board or null, slot, code out).
template <typename Read>
uint32_t ReadOutputs(const OutputRow* row, CCardCommands* commands, CBoardSupport* board, bool cardPresent,
                     OutputList* list, Read read) {
  switch (RouteOf(row)) {
    case kOutputAllSlots: {
      if (!cardPresent || commands == nullptr) return IOAPI_ERROR_NO_CARD;
      uint32_t count = 0;
      for (uint32_t slot = 0; slot < kOutputSlots; ++slot) {
        uint32_t code = 0;
        uint32_t id = 0;
        if (read(commands, nullptr, slot, &code) != 0 && TranslateCode(row->codes, code, &id)) list->ids[count++] = id;
      }
      list->count = count;
      return IOAPI_OK;
    }
    case kOutputOneSlot:
    case kOutputBoardOneSlot: {
      if (!cardPresent) return IOAPI_ERROR_NO_CARD;
      const bool viaBoard = row->route == kOutputBoardOneSlot;
      if (viaBoard ? board == nullptr : commands == nullptr)
        return viaBoard ? IOAPI_ERROR_CARD_TYPE : IOAPI_ERROR_NO_CARD;
      uint32_t code = 0;
      // A failed read reports no output rather than the caller's stale identifier.
      if (read(viaBoard ? nullptr : commands, viaBoard ? board : nullptr, kSingleOutputSlot, &code) == 0) {
        list->count = 0;
        return IOAPI_ERROR_FAILED;
      }
      TranslateCode(row->codes, code, &list->ids[0]);
      list->count = 1;
      return IOAPI_OK;
    }
    case kOutputNotSupported:
      return IOAPI_ERROR_NOT_SUPPORTED;
    default:
      return IOAPI_ERROR_CARD_TYPE;
  }
}

// The setting routes of the table types; `select` takes the command facade and the code.
template <typename Select>
uint32_t SelectOutput(const OutputRow* row, CCardCommands* commands, bool cardPresent, uint32_t id, uint32_t hw,
                      Select select) {
  switch (RouteOf(row)) {
    case kOutputByIdentifier:
    case kOutputByHardware: {
      uint32_t code = 0;
      const bool known = TranslateCode(row->codes, row->route == kOutputByHardware ? hw : id, &code);
      if (!cardPresent || commands == nullptr) return IOAPI_ERROR_NO_CARD;
      if (!known) return row->codes.refusal;
      return select(commands, code) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
    }
    case kOutputNotSupported:
      return IOAPI_ERROR_NOT_SUPPORTED;
    default:
      return IOAPI_ERROR_CARD_TYPE;
  }
}

}  // namespace

uint32_t CIoAPI::Io_GetVideoOutput(uint32_t uiChannel, OutputList* uiOutput) {
  const IoOperationFrame frame("CIoAPI::Io_GetVideoOutput", m_uiCardNum);
  frame.Entry(" Entry %s uiChannel=%d  m_uiCardNum=%d", static_cast<int>(uiChannel), frame.CardNum());
  if (m_uiCardNum >= kOutputCardNumbers || uiChannel > kMaxChannel) return frame.ParamError(kGetVideoOutputCheckLine);
  const OutputRow* row = FindCodeRow(kVideoOutputRead, m_uiCardType);
  uint32_t result = IOAPI_OK;
  // The hardware channel comes from the facade's own eight records.
  if (RouteOf(row) != kOutputNotSupported && RouteOf(row) != kOutputRefused && uiChannel >= kChannelRecords) {
    result = IOAPI_ERROR_PARAM;
  } else {
    BaseCard* card = GetCardObject();
    const CardClass* cls = CardClassOf();
    CBoardSupport* board =
        (card != nullptr && cls != nullptr && cls->GetBoardSupport != nullptr) ? cls->GetBoardSupport(card) : nullptr;
    const uint32_t hw = OwnHardwareChannel(uiChannel);
    result = ReadOutputs(row, OlderCardCommands(card), board, card != nullptr, uiOutput,
                         [hw](CCardCommands* c, CBoardSupport* b, uint32_t slot, uint32_t* code) {
                           if (c != nullptr) return c->GetVideoOutput(hw, slot, code);
                           return b != nullptr ? b->GetVideoOutput(hw, slot, code) : 0u;
                         });
  }
  return frame.Exit(result, " Exit %s uiChannel=%d  m_uiCardNum=%d bResult =%d", static_cast<int>(uiChannel),
                    frame.CardNum());
}

uint32_t CIoAPI::Io_SetVideoOutput(uint32_t uiChannel, uint32_t uiOutput) {
  const IoOperationFrame frame("CIoAPI::Io_SetVideoOutput", m_uiCardNum);
  frame.Entry(" Entry %s uiChannel=%d uiOutput=%d m_uiCardNum=%d", static_cast<int>(uiChannel),
              static_cast<int>(uiOutput), frame.CardNum());
  if (m_uiCardNum >= kOutputCardNumbers || uiChannel > kMaxChannel) return frame.ParamError(kSetVideoOutputCheckLine);
  const OutputRow* row = FindCodeRow(kVideoOutputSelect, m_uiCardType);
  const bool a7 = IsAioCardType(m_uiCardType);
  const bool readsRecord = a7 || RouteOf(row) == kOutputByIdentifier || RouteOf(row) == kOutputByHardware;
  uint32_t result = IOAPI_OK;
  if (readsRecord && uiChannel >= kChannelRecords) {
    result = IOAPI_ERROR_PARAM;
  } else if (a7) {
    const uint32_t hw = OwnHardwareChannel(uiChannel);
    CBoardSupport* board = GetBoardSupportObject();
    uint32_t code = 0;
    TranslateCode(kVideoOutputCodes, uiOutput, &code);
    if (board == nullptr)
      result = IOAPI_ERROR_CARD_TYPE;
    else if (board->SetVideoOutput(hw, code) == 0)
      result = IOAPI_ERROR_FAILED;
  } else {
    BaseCard* card = GetCardObject();
    const uint32_t hw = OwnHardwareChannel(uiChannel);
    result = SelectOutput(row, OlderCardCommands(card), card != nullptr, uiOutput, hw,
                          [hw](CCardCommands* c, uint32_t code) { return c->SetVideoOutput(hw, code); });
  }
  return frame.Exit(result, " Exit %s uiChannel=%d uiOutput=%d m_uiCardNum=%d bResult =%d",
                    static_cast<int>(uiChannel), static_cast<int>(uiOutput), frame.CardNum());
}

uint32_t CIoAPI::Io_GetAudioOutput(uint32_t uiChannel, OutputList* uiOutput) {
  const IoOperationFrame frame("CIoAPI::Io_GetAudioOutput", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d uiChannel=%d", frame.CardNum(), static_cast<int>(uiChannel));
  if (m_uiCardNum >= kOutputCardNumbers || uiChannel > kMaxChannel) return frame.ParamError(kGetAudioOutputCheckLine);
  const OutputRow* row = FindCodeRow(kAudioOutputRead, m_uiCardType);
  uint32_t result = IOAPI_OK;
  if (RouteOf(row) == kOutputAllSlots && uiChannel >= kChannelRecords) {
    result = IOAPI_ERROR_PARAM;
  } else {
    BaseCard* card = GetCardObject();
    const uint32_t hw = OwnHardwareChannel(uiChannel);
    result = ReadOutputs(row, OlderCardCommands(card), nullptr, card != nullptr, uiOutput,
                         [hw](CCardCommands* c, CBoardSupport* /*board*/, uint32_t slot, uint32_t* code) {
                           return c->GetAudioOutput(hw, slot, code);
                         });
  }
  return frame.Exit(result, " Exit %s m_uiCardNum=%d bResult =%d", frame.CardNum());
}

uint32_t CIoAPI::Io_SetAudioOutput(uint32_t uiChannel, uint32_t uiOutput) {
  const IoOperationFrame frame("CIoAPI::Io_SetAudioOutput", m_uiCardNum);
  frame.Entry(" Entry %s uiChannel=%d uiOutput=%d m_uiCardNum=%d", static_cast<int>(uiChannel),
              static_cast<int>(uiOutput), frame.CardNum());
  if (m_uiCardNum >= kOutputCardNumbers || uiChannel > kMaxChannel) return frame.ParamError(kSetAudioOutputCheckLine);
  const OutputRow* row = FindCodeRow(kAudioOutputSelect, m_uiCardType);
  uint32_t result = IOAPI_OK;
  if (RouteOf(row) == kOutputByHardware && uiChannel >= kChannelRecords) {
    result = IOAPI_ERROR_PARAM;
  } else {
    BaseCard* card = GetCardObject();
    const uint32_t hw = OwnHardwareChannel(uiChannel);
    result = SelectOutput(row, OlderCardCommands(card), card != nullptr, uiOutput, hw,
                          [hw](CCardCommands* c, uint32_t code) { return c->SetAudioOutput(hw, code); });
  }
  return frame.Exit(result, " Exit %s uiChannel=%d uiOutput=%d m_uiCardNum=%d bResult =%d",
                    static_cast<int>(uiChannel), static_cast<int>(uiOutput), frame.CardNum());
}

}  // namespace iosdk
