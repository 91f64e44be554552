// Facade object, card factory, object getters, card open/close and field timing.
#include "IOApi/Facade/CIoAPI.h"

#include <cstring>

#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Facade/CVirtualCard.h"
#include "IOApi/Facade/IoOperationFrame.h"
#include "IOApi/Card/BaseCard.h"
#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

namespace {

// Line number the constructor reports for a card number outside the factory table.
constexpr int kConstructorCheckLine = 108;

// A wide name as 8-bit text for a log line (characters outside ASCII become '?').
struct NarrowName {
  // Room for 127 characters and the terminating zero; a longer name is cut, which affects the log
  // line alone.
  char text[128];
  // A null name leaves i at 0, so the text becomes an empty string that the %s of a log format can
  // take. For a long name the loop ends at i = 127, and the zero goes into the last element.
  explicit NarrowName(LPCWSTR name) {
    size_t i = 0;
    if (name)
      for (; name[i] != 0 && i + 1 < sizeof(text); ++i) text[i] = (name[i] < 0x80) ? static_cast<char>(name[i]) : '?';
    text[i] = 0;
  }
};

// Narrows the handle to an int for the %d of the log formats. On a 64-bit system the upper half is
// lost, so the number serves for reading a log and not for getting the handle back.
int HandleValue(HANDLE handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

}  // namespace

// ---------------------------------------------------------------- ChannelTable

uint32_t ChannelTable::Count() const {
  // The stored count is cut to the room of the record array, so a loop up to Count() stays inside
  // the array even when the description carries a larger number.
  if (m_pAio) return m_pAio->channelCount < kAioChannelRecords ? m_pAio->channelCount : kAioChannelRecords;
  if (m_pShort) return m_pShort->channelCount < kChannelRecords ? m_pShort->channelCount : kChannelRecords;
  // With no description behind the table the count is 0, and Get then refuses every index.
  return 0;
}

// Tests the index against the array's room and not against the channel count, so it can also
// deliver a record past the last one in use. On false, *out is left as it was.
bool ChannelTable::GetAny(uint32_t index, ChannelInfo* out) const {
  if (m_pAio && index < kAioChannelRecords) {
    const ChannelRecord& r = m_pAio->channels[index];
    *out = {r.channelId, r.channelNumber, r.kind, r.direction};
    return true;
  }
  if (m_pShort && index < kChannelRecords) {
    const ShortChannelRecord& r = m_pShort->channels[index];
    *out = {r.channelId, r.channelNumber, r.kind, r.direction};
    return true;
  }
  return false;
}

// Adds the channel count to GetAny's test. With 3 channels in the description, index 2 is
// delivered and index 3 gives false, although GetAny would still copy record 3 if the array has
// one.
bool ChannelTable::Get(uint32_t index, ChannelInfo* out) const { return index < Count() && GetAny(index, out); }

// Returns the stored number as it stands, without the cut that Count() makes. A caller must limit
// it by VideoSourceCapacity() before indexing, as AutoChangeSourceV2 does.
int32_t ChannelTable::VideoSourceCount() const {
  if (m_pAio) return m_pAio->videoSources.count;
  if (m_pShort) return m_pShort->videoSources.count;
  return 0;
}

// sizeof yields bytes, which equals the number of entries as long as one id takes one byte.
// Widening the ids would require dividing by the element size.
uint32_t ChannelTable::VideoSourceCapacity() const {
  if (m_pAio) return sizeof(m_pAio->videoSources.ids);
  if (m_pShort) return sizeof(m_pShort->videoSources.ids);
  return 0;
}

uint8_t ChannelTable::VideoSource(uint32_t index) const {
  // Without a description the capacity is 0, so this test also keeps the m_pShort access below
  // from running on a null pointer. The 0 returned here looks the same as a stored id of 0.
  if (index >= VideoSourceCapacity()) return 0;
  return m_pAio ? m_pAio->videoSources.ids[index] : m_pShort->videoSources.ids[index];
}

// Unpacks the source list that a channel descriptor carries in its reserved bytes: the count
// first, the ids directly behind it. The count is not compared with the room for ids; that is left
// to the caller.
ChannelSources GetChannelSources(const ChannelDescriptor& descriptor) {
  ChannelSources sources;
  // Ties the packed layout to the structure: a change to the size of count, ids or the reserved
  // bytes stops the build instead of making the copies below read the wrong bytes.
  static_assert(sizeof(descriptor.reserved) == sizeof(sources.count) + sizeof(sources.ids));
  // Copied bytewise, because the reserved bytes need not be aligned for the type of the count.
  memcpy(&sources.count, descriptor.reserved, sizeof(sources.count));
  memcpy(sources.ids, descriptor.reserved + sizeof(sources.count), sizeof(sources.ids));
  return sources;
}

// ---------------------------------------------------------------- construction

CIoAPI::CIoAPI(uint32_t cardType, uint32_t cardNum)
    : m_uiCardType(0),
      m_uiCardNum(0),
      m_pCardDescription(nullptr),
      m_pAioCardDescription(nullptr),
      m_uiLastInputStatus(0xFFFFFFFFu) {
  // A number outside the slots ends construction early: type and number keep the 0 of the
  // initializer list, no card object is created and no description is allocated.
  if (cardNum >= kCardSlots) {
    IoOperationFrame("CIoAPI::CIoAPI", cardNum).ParamError(kConstructorCheckLine);
    return;
  }
  // Number and type are stored before anything else because the slot lookups below use them. The
  // normalized type selects slot and class, while the type as passed in survives in
  // reportedCardType until Io_OpenCard replaces it.
  m_uiCardNum = cardNum;
  m_uiCardType = NormalizeCardType(cardType);

  if (Traits().m_family == kFamilyVirtual) {
    // The card object lives in the table's slot, not in the facade. A second facade with the same
    // type and number finds the slot filled and shares the object.
    CVirtualCard** slot = CardObjectTable::VirtualSlot(m_uiCardNum);
    if (*slot == nullptr) *slot = new CVirtualCard(m_uiCardNum);
  } else if (BaseCard** slot = CardObjectTable::Slot(m_uiCardType, m_uiCardNum)) {
    const CardClass* cls = FindCardClass(m_uiCardType);
    // Without a registered class or its Create function the slot stays empty. Construction goes
    // on, and later calls find no card object and answer with an error or their no-card result.
    if (*slot == nullptr && cls != nullptr && cls->Create != nullptr) *slot = cls->Create(m_uiCardNum, m_uiCardType);
    if (IsAioCardType(m_uiCardType) && *slot != nullptr && cls != nullptr && cls->GetAioCardDescription != nullptr) {
      // This record comes from the card object and is not freed by the facade. It is stamped with
      // the normalized type, the type as passed in and the card number.
      m_pAioCardDescription = cls->GetAioCardDescription(*slot);
      if (m_pAioCardDescription) {
        m_pAioCardDescription->cardType = m_uiCardType;
        m_pAioCardDescription->reportedCardType = cardType;
        m_pAioCardDescription->cardNumber = m_uiCardNum;
      }
    }
  }

  // This record is the facade's own and is freed in the destructor. A failed allocation does not
  // stop construction; Io_OpenCard reports it later.
  m_pCardDescription = static_cast<CardDescription*>(sdk_pool_alloc(sizeof(CardDescription)));
  if (m_pCardDescription) {
    // The zeros matter for channelCount: until the open fills the record, a channel table built on
    // it shows no channels.
    memset(m_pCardDescription, 0, sizeof(CardDescription));
    m_pCardDescription->cardType = m_uiCardType;
    m_pCardDescription->reportedCardType = cardType;
    m_pCardDescription->cardNumber = m_uiCardNum;
  }
}

// Deletes the card object in the slot along with the facade's own record, without asking whether
// another facade shares that slot. The slot is then set to null, so other facades' getters find no
// card and a new facade creates a fresh object.
CIoAPI::~CIoAPI() {
  if (m_pCardDescription) {
    pool_free(m_pCardDescription);
    m_pCardDescription = nullptr;
  }
  if (Traits().m_family == kFamilyVirtual) {
    if (CVirtualCard** slot = CardObjectTable::VirtualSlot(m_uiCardNum)) {
      delete *slot;
      *slot = nullptr;
    }
  } else if (BaseCard** slot = CardObjectTable::Slot(m_uiCardType, m_uiCardNum)) {
    delete *slot;
    *slot = nullptr;
  }
  // The record came from the card object deleted above, so the pointer is dropped with it.
  m_pAioCardDescription = nullptr;
}

// The facade serves as its own parameter interface: nothing is allocated, and the returned pointer
// lives exactly as long as the facade.
CIoAPI* CIoAPI::AttachParamInterface() {
  m_pParamOwner = this;
  return this;
}

// ---------------------------------------------------------------- getters

const CardClass* CIoAPI::CardClassOf() { return FindCardClass(m_uiCardType); }

// Looks in the table on each call instead of keeping a pointer, because the destructor of another
// facade may have emptied the slot in between. Fetch it again rather than storing it.
BaseCard* CIoAPI::GetCardObject() { return CardObjectTable::Get(m_uiCardType, m_uiCardNum); }

// Passes the type on as given, without the NormalizeCardType step that the constructor applies to
// its own.
BaseCard* CIoAPI::GetCardObjectByType(uint32_t cardType, uint32_t cardNum) {
  return CardObjectTable::Get(cardType, cardNum);
}

CVirtualCard* CIoAPI::GetVirtualCardObject() {
  return Traits().m_family == kFamilyVirtual ? CardObjectTable::GetVirtual(m_uiCardNum) : nullptr;
}

// Null has three causes: no card object, an unknown card class, or a class that registers no board
// support. Callers turn it into an error code of their own.
CBoardSupport* CIoAPI::GetBoardSupportObject() {
  BaseCard* card = GetCardObject();
  const CardClass* cls = CardClassOf();
  if (card == nullptr || cls == nullptr || cls->GetBoardSupport == nullptr) return nullptr;
  return cls->GetBoardSupport(card);
}

CCardCommands* CIoAPI::GetCardCommandsObject() {
  BaseCard* card = GetCardObject();
  const CardClass* cls = CardClassOf();
  if (card == nullptr || cls == nullptr || cls->GetCardCommands == nullptr) return nullptr;
  return cls->GetCardCommands(card);
}

// Takes the card the caller has already looked up. The class comes from this facade's type, so the
// card must be of that type too.
CCardCommands* CIoAPI::OlderCardCommands(BaseCard* card) {
  const CardClass* cls = CardClassOf();
  if (card == nullptr || cls == nullptr || cls->GetCardCommands == nullptr) return nullptr;
  return cls->GetCardCommands(card);
}

// Asks the card object each time instead of returning m_pAioCardDescription, so after another
// facade has deleted the card the answer is null and not a stale pointer.
AioCardDescription* CIoAPI::CurrentAioDescription() {
  if (!IsAioCardType(m_uiCardType)) return nullptr;
  BaseCard* card = GetCardObject();
  const CardClass* cls = CardClassOf();
  if (card == nullptr || cls == nullptr || cls->GetAioCardDescription == nullptr) return nullptr;
  // The open already stored this card's description; threads reading the table write nothing.
  return cls->GetAioCardDescription(card);
}

// The channel records live in one of two places, chosen by the card type's traits: the facade's
// own description or the description held by the card object.
ChannelTable CIoAPI::GetChannelTable() {
  if (Traits().m_channel_records == kRecordsInFacade) return ChannelTable(m_pCardDescription);
  return ChannelTable(CurrentAioDescription());
}

// Writes *result solely when it returns null, so the caller must set it to IOAPI_OK beforehand.
// The missing object gives IOAPI_ERROR_CARD_TYPE on AIO types and IOAPI_ERROR_NO_CARD on the
// others.
CCardCommands* CIoAPI::RouteCommands(uint32_t* result) {
  if (IsAioCardType(m_uiCardType)) {
    CCardCommands* commands = GetCardCommandsObject();
    if (commands == nullptr) *result = IOAPI_ERROR_CARD_TYPE;
    return commands;
  }
  CCardCommands* commands = OlderCardCommands(GetCardObject());
  if (commands == nullptr) *result = IOAPI_ERROR_NO_CARD;
  return commands;
}

// Finds the card with the same serial number at position 0. For example, a card with serial 500 at
// position 1 leads to the one with serial 500 at position 0. Without a match, or when the identity
// cannot be read, the given card is returned. Its identity is read through the paired type's
// class, so it must be of that type.
BaseCard* CIoAPI::FindPairedCard(BaseCard* card) {
  const CardClass* cls = FindCardClass(kPairedCardType);
  if (card == nullptr || cls == nullptr || cls->GetPairIdentity == nullptr) return card;
  uint32_t serial = 0;
  uint32_t position = 0;
  if (cls->GetPairIdentity(card, &serial, &position) == 0) return card;
  for (uint32_t n = 0; n < kCardSlots; ++n) {
    BaseCard* candidate = CardObjectTable::Get(kPairedCardType, n);
    if (candidate == nullptr) continue;
    uint32_t candidateSerial = 0;
    uint32_t candidatePosition = 0;
    // A card that does not give its identity is passed over; its zeroed serial and position must
    // not count as a match.
    if (cls->GetPairIdentity(candidate, &candidateSerial, &candidatePosition) == 0) continue;
    if (candidateSerial == serial && candidatePosition == 0) return candidate;
  }
  return card;
}

CA7FpgaProxy* CIoAPI::GetFpgaProxy() {
  if (IsAioCardType(m_uiCardType)) {
    // Without a card object (also one another facade deleted) the map is gone with it.
    BaseCard* card = GetCardObject();
    const CardClass* cls = CardClassOf();
    // Bound again on each call, and set to null when any link is missing, so an earlier map is not
    // reused after its card has gone.
    m_FpgaProxy.m_pFpga = (card != nullptr && cls != nullptr && cls->GetFpga != nullptr) ? cls->GetFpga(card) : nullptr;
  } else {
    m_FpgaProxy.m_pFpga = nullptr;
  }
  return m_FpgaProxy.m_pFpga != nullptr ? &m_FpgaProxy : nullptr;
}

// ---------------------------------------------------------------- open, close and defaults

uint32_t CIoAPI::Io_SetHardwareAccess(void* hardwareAccess, void* context) {
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
  return board->SetHardwareContext(hardwareAccess, context) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

void CIoAPI::mark_card_gone() {
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return;
  // The board support and its register map each hold a device pointer, and both must learn that
  // the card is gone. If both name the same device, it is told twice.
  if (board->m_pDevice) board->m_pDevice->mark_card_gone();
  if (board->m_pFpga && board->m_pFpga->m_device) board->m_pFpga->m_device->mark_card_gone();
}

// Opens the card by the route of its family, refreshes the description and records the type the
// card reports. An open that fails does not end the routine: the later steps still run, and the
// error is kept in result.
uint32_t CIoAPI::Io_OpenCard(uint32_t uiMode) {
  const IoOperationFrame frame("CIoAPI::Io_OpenCard", m_uiCardNum);
  frame.Entry(" Entry %s uiMode=%d", static_cast<int>(uiMode));
  const CardTypeTraits& traits = Traits();
  uint32_t result = IOAPI_OK;
  uint32_t reportedType = 0;
  // Without its description record (its allocation failed) the facade cannot describe the card.
  if (traits.m_family != kFamilyNone && m_pCardDescription == nullptr)
    return frame.Exit(IOAPI_ERROR_FAILED, " Exit %s bResult =%d");

  switch (traits.m_family) {
    case kFamilyA7: {
      BaseCard* card = GetCardObject();
      if (card == nullptr)
        result = IOAPI_ERROR_CARD_TYPE;
      else if (card->OpenCard(uiMode) == 0)
        result = IOAPI_ERROR_FAILED;
      // Runs after a failed OpenCard as well. From here on result can change to another error but
      // is not set back to IOAPI_OK, so the failure stays visible.
      CBoardSupport* board = GetBoardSupportObject();
      if (board == nullptr) {
        result = IOAPI_ERROR_CARD_TYPE;
      } else if (board->GetCardType(&reportedType) != 0) {
        board->OpenCardFinish();
      } else {
        result = IOAPI_ERROR_FAILED;
      }
      // AIO cards carry a description of their own, so the reported type goes both there and into
      // the facade's record at the end.
      if (AioCardDescription* aio = CurrentAioDescription()) aio->reportedCardType = reportedType;
      break;
    }
    case kFamilyXilinx:
    case kFamilyPlx: {
      BaseCard* card = GetCardObject();
      const CardClass* cls = CardClassOf();
      if (card == nullptr || cls == nullptr) {
        result = IOAPI_ERROR_NO_CARD;
        break;
      }
      // Both the trait and a registered OpenEx are needed for the extended open; a class without
      // the function falls back to the plain one. OpenEx also receives the normalized type.
      const uint32_t opened = (traits.m_open == kOpenEx && cls->OpenEx) ? cls->OpenEx(card, uiMode, m_uiCardType)
                                                                        : card->OpenCard(uiMode);
      if (opened == 0) result = IOAPI_ERROR_FAILED;
      if (m_pCardDescription) {
        // Two ways to fill the record: the class function, which needs the FPGA version from the
        // board support (0 when there is none), or the card's own method. Either runs even when
        // the open failed.
        if (traits.m_description == kFillWithFpgaVersion && cls->FillCardDescription) {
          // The FPGA version the board support holds.
          CBoardSupport* board = GetBoardSupportObject();
          cls->FillCardDescription(card, m_uiCardType, board ? board->m_uiFpgaVersion : 0, m_pCardDescription);
        } else {
          card->GetCardDescription(m_uiCardType, m_pCardDescription);
        }
      }
      // The answer is not tested, because the command root reports success in any case. Without a
      // commands object reportedType stays 0.
      if (CCardCommands* commands = OlderCardCommands(card)) commands->GetCardType(&reportedType);
      break;
    }
    case kFamilyVirtual: {
      CVirtualCard* card = GetVirtualCardObject();
      if (card == nullptr) {
        result = IOAPI_ERROR_NO_CARD;
      } else {
        if (card->Open(uiMode) == 0) result = IOAPI_ERROR_FAILED;
        GetVirtualCardDescription(card, m_uiCardType, m_pCardDescription);
      }
      break;
    }
    case kFamilyNone:
      result = IOAPI_ERROR_CARD_TYPE;
      break;
  }

  // Stored last, after the fill calls above, so that their writes to the record cannot replace
  // this value.
  if (m_pCardDescription) m_pCardDescription->reportedCardType = reportedType;
  return frame.Exit(result, " Exit %s bResult =%d");
}

uint32_t CIoAPI::Io_CardIsOpened(uint32_t* bIsOpened) {
  const IoOperationFrame frame("CIoAPI::Io_CardIsOpened", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d ", frame.CardNum());
  const CardTypeTraits& traits = Traits();
  uint32_t result = IOAPI_OK;
  // Takes the place of a null bIsOpened, so that the queries have somewhere to write and the exit
  // line can read the flag without a test.
  uint32_t unused = 0;
  uint32_t* opened = bIsOpened ? bIsOpened : &unused;

  if (traits.m_family == kFamilyNone) {
    result = IOAPI_ERROR_CARD_TYPE;
  } else {
    uint32_t answered = 1;
    bool present = true;
    if (traits.m_family == kFamilyVirtual) {
      CVirtualCard* card = GetVirtualCardObject();
      present = card != nullptr;
      if (present) answered = card->IsOpen(opened);
    } else {
      BaseCard* card = GetCardObject();
      present = card != nullptr;
      if (present) answered = card->IsOpen(opened);
    }
    if (!present) {
      *opened = 0;
      // What a missing card means depends on the card type: the flag becomes 0, and the traits
      // supply the result code.
      result = traits.m_is_opened_without_card;
    } else if (answered == 0) {
      result = IOAPI_ERROR_FAILED;
    }
  }

  return frame.Exit(result, " Exit %s m_uiCardNum=%d bIsOpened=%d  bResult =%d", frame.CardNum(),
                    static_cast<int>(*opened));
}

uint32_t CIoAPI::Io_CloseCard() {
  const IoOperationFrame frame("CIoAPI::Io_CloseCard", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d ", frame.CardNum());
  const CardTypeTraits& traits = Traits();
  uint32_t result = IOAPI_OK;

  switch (traits.m_family) {
    case kFamilyA7:
      // Only the base close protocol; the class's own close is not called.
      if (BaseCard* card = GetCardObject()) {
        if (card->Close() == 0) result = IOAPI_ERROR_FAILED;
      } else {
        result = IOAPI_ERROR_CARD_TYPE;
      }
      break;
    case kFamilyXilinx:
    case kFamilyPlx:
      // A missing card is no error for these families: nothing is open, and the result stays
      // IOAPI_OK. The A7 branch answers IOAPI_ERROR_CARD_TYPE in the same case.
      if (BaseCard* card = GetCardObject()) {
        const CardClass* cls = CardClassOf();
        // Like the open, the extended close needs both the trait and a registered function;
        // otherwise the base close runs.
        const bool own = traits.m_close == kCloseEx && cls && cls->CloseEx;
        const uint32_t closed = own ? cls->CloseEx(card, 1) : card->Close();
        if (closed == 0) result = IOAPI_ERROR_FAILED;
      }
      break;
    case kFamilyVirtual:
      if (CVirtualCard* card = GetVirtualCardObject())
        if (card->Close(0) == 0) result = IOAPI_ERROR_FAILED;
      break;
    case kFamilyNone:
      result = IOAPI_ERROR_CARD_TYPE;
      break;
  }

  return frame.Exit(result, " Exit %s m_uiCardNum=%d bResult =%d", frame.CardNum());
}

uint32_t CIoAPI::Io_RestoreDefault() {
  const IoOperationFrame frame("CIoAPI::Io_RestoreDefault", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d", frame.CardNum());
  uint32_t result = IOAPI_OK;

  CBoardSupport* board = GetBoardSupportObject();
  // The channel settings are reset before the family's own restore. If that fails, the routine
  // returns at once, so the restore does not run and no exit line is written. A card without board
  // support skips this step.
  if (board != nullptr && board->ResetChannelSettings() == 0) return IOAPI_ERROR_FAILED;

  switch (Traits().m_family) {
    case kFamilyA7:
      if (board == nullptr)
        result = IOAPI_ERROR_CARD_TYPE;
      else if (board->RestoreDefault() == 0)
        result = IOAPI_ERROR_FAILED;
      break;
    case kFamilyXilinx:
    case kFamilyPlx: {
      // The older families restore through their command facade, whereas A7 goes straight to the
      // board support.
      CCardCommands* commands = OlderCardCommands(GetCardObject());
      if (commands == nullptr)
        result = IOAPI_ERROR_NO_CARD;
      else if (commands->RestoreDefault() == 0)
        result = IOAPI_ERROR_FAILED;
      break;
    }
    case kFamilyVirtual:
      if (CVirtualCard* card = GetVirtualCardObject())
        card->RestoreDefault();
      else
        result = IOAPI_ERROR_NO_CARD;
      break;
    case kFamilyNone:
      result = IOAPI_ERROR_CARD_TYPE;
      break;
  }

  return frame.Exit(result, " Exit %s m_uiCardNum=%d bResult =%d", frame.CardNum());
}

// ---------------------------------------------------------------- field events and timing

uint32_t CIoAPI::Io_GetFieldInterruptEvent(HANDLE* hEvent, LPCWSTR strEventName) {
  const IoOperationFrame frame("CIoAPI::Io_GetFieldInterruptEvent", m_uiCardNum);
  const NarrowName eventName(strEventName);
  frame.Entry(" Entry %s m_uiCardNum=%d strEventName=%s  CardType = 0x%x", frame.CardNum(), eventName.text,
              m_uiCardType);
  uint32_t result = IOAPI_OK;
  CBoardSupport* board = GetBoardSupportObject();

  switch (Traits().m_field_interrupt_event) {
    case kRouteCardClass: {
      // The Xilinx I/O and CG command facades have their own field-event operation; the Xilinx I/O
      // one (also on 0x6050 and 0x6650) is the card's board support's, which serves a class that
      // registers none.
      BaseCard* card = GetCardObject();
      const CardClass* cls = CardClassOf();
      CBoardSupport* own = (cls != nullptr && cls->GetBoardSupport != nullptr && card != nullptr)
                               ? cls->GetBoardSupport(card)
                               : nullptr;
      // A commands object exists only if both card and class were found, so this test also covers
      // the uses of cls in the branches below. The order is the class's own function first, then
      // the board support for Xilinx cards.
      if (OlderCardCommands(card) == nullptr) {
        result = IOAPI_ERROR_NO_CARD;
      } else if (cls->GetFieldInterruptEvent != nullptr) {
        if (cls->GetFieldInterruptEvent(card, hEvent, strEventName) == 0) result = IOAPI_ERROR_FAILED;
      } else if (Traits().m_family == kFamilyXilinx && own != nullptr) {
        if (own->GetFieldInterruptEvent(hEvent, strEventName) == 0) result = IOAPI_ERROR_FAILED;
      } else {
        result = IOAPI_ERROR_NO_CARD;
      }
      break;
    }
    case kRouteBoard:
      if (board == nullptr)
        result = IOAPI_ERROR_CARD_TYPE;
      else if (board->GetFieldInterruptEvent(hEvent, strEventName) == 0)
        result = IOAPI_ERROR_FAILED;
      break;
    case kRouteNoCard:
      result = IOAPI_ERROR_NO_CARD;
      break;
    // Success with nothing done: *hEvent keeps the value the caller gave it.
    case kRouteNothing:
      break;
    default:
      result = IOAPI_ERROR_CARD_TYPE;
      break;
  }

  return frame.Exit(result, " Exit %s m_uiCardNum=%d strEventName=%s hEvent=%d bResult=%d", frame.CardNum(),
                    eventName.text, HandleValue(hEvent ? *hEvent : nullptr));
}

// Shared route of the field-event operations. `call` receives the commands object and returns 0
// for failure; it runs at most once and before this routine returns, so it may hold the caller's
// arguments.
template <typename Call>
uint32_t CIoAPI::FieldEventRoute(Call call) {
  const CardTypeTraits& traits = Traits();
  uint32_t result = IOAPI_OK;
  if (traits.m_field_event == kRouteNotSupported) return IOAPI_ERROR_NOT_SUPPORTED;
  if (traits.m_field_event != kRouteCommands) return IOAPI_ERROR_CARD_TYPE;
  if (traits.m_card_number_note) {
    // Without a card object there is no description, and no note.
    AioCardDescription* aio = CurrentAioDescription();
    if (aio == nullptr) return IOAPI_ERROR_CARD_TYPE;
    // Marks the error but does not stop the call. With 4 channels and card number 4, a call that
    // succeeds still returns IOAPI_ERROR_PARAM, while one that fails changes it to
    // IOAPI_ERROR_FAILED.
    if (m_uiCardNum >= aio->channelCount) result = IOAPI_ERROR_PARAM;
  }
  if (CCardCommands* commands = RouteCommands(&result))
    if (call(commands) == 0) result = IOAPI_ERROR_FAILED;
  return result;
}

uint32_t CIoAPI::Io_InitialFieldEvent(LPCWSTR szEvent, HANDLE* hEvent) {
  const IoOperationFrame frame("CIoAPI::Io_InitialFieldEvent", m_uiCardNum);
  const NarrowName eventName(szEvent);
  frame.Entry(" Entry %s szEvent=%s m_uiCardNum=%d", eventName.text, frame.CardNum());
  const uint32_t result =
      FieldEventRoute([szEvent, hEvent](CCardCommands* c) { return c->InitialFieldEvent(szEvent, hEvent); });
  return frame.Exit(result, " Exit %s m_uiCardNum=%d hEvent=%d bResult =%d", frame.CardNum(),
                    HandleValue(hEvent ? *hEvent : nullptr));
}

uint32_t CIoAPI::Io_CloseFieldEvent(HANDLE hEvent) {
  const IoOperationFrame frame("CIoAPI::Io_CloseFieldEvent", m_uiCardNum);
  frame.Entry(" Entry %s m_uiCardNum=%d hEvent=%d", frame.CardNum(), HandleValue(hEvent));
  const uint32_t result = FieldEventRoute([hEvent](CCardCommands* c) { return c->CloseFieldEvent(hEvent); });
  return frame.Exit(result, " Exit %s m_uiCardNum=%d bResult =%d", frame.CardNum());
}

uint32_t CIoAPI::Io_WaitField(uint32_t* value) {
  uint32_t result = IOAPI_OK;
  // Starts at 0 and is handed out at the end on each route, so a route without support gives the
  // caller 0 instead of leaving *value unset.
  uint32_t v = 0;

  switch (Traits().m_wait_field) {
    case kRouteBoard:
      if (CBoardSupport* board = GetBoardSupportObject()) {
        // This route asks the board support for the FPGA status word; the commands route below
        // goes through the engine's WaitField.
        if (board->GetFpgaStatusWord(&v) == 0) result = IOAPI_ERROR_FAILED;
      } else {
        result = IOAPI_ERROR_CARD_TYPE;
      }
      break;
    case kRouteCommands:
      if (CCardCommands* commands = RouteCommands(&result))
        if (commands->WaitField(&v) == 0) result = IOAPI_ERROR_FAILED;
      break;
    case kRouteNotSupported:
      result = IOAPI_ERROR_NOT_SUPPORTED;
      break;
    default:
      result = IOAPI_ERROR_CARD_TYPE;
      break;
  }

  if (value) *value = v;
  return result;
}

uint32_t CIoAPI::Io_GetVideoPlaybackFrameBeginTimeStamp(uint64_t* timeStamp) {
  uint32_t result = IOAPI_OK;
  // The unsupported routes return without touching *timeStamp, so the caller must check the result
  // before reading the time.
  switch (Traits().m_time_stamp) {
    case kRouteCommands:
      // A card number of 8 or more finds no factory slot: IOAPI_ERROR_NO_CARD.
      if (CCardCommands* commands = RouteCommands(&result))
        if (commands->GetVideoPlaybackFrameBeginTimeStamp(0, timeStamp) == 0) result = IOAPI_ERROR_FAILED;
      break;
    case kRouteVirtual:
      if (CVirtualCard* card = GetVirtualCardObject()) {
        if (card->GetTime(0, timeStamp) == 0) result = IOAPI_ERROR_FAILED;
      } else {
        result = IOAPI_ERROR_NO_CARD;
      }
      break;
    case kRouteNotSupported:
      result = IOAPI_ERROR_NOT_SUPPORTED;
      break;
    default:
      result = IOAPI_ERROR_CARD_TYPE;
      break;
  }
  return result;
}

uint32_t CIoAPI::Io_GetVideoModeEx(uint32_t* mode, uint32_t uiChannel, uint32_t* second) {
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
  const ModeQuery query = Traits().m_mode_query;
  if (query == kModeNone) return IOAPI_ERROR_CARD_TYPE;

  ChannelInfo record;
  // uiChannel is an index into the channel table, not a channel id. An index at or past the
  // channel count gives IOAPI_ERROR_PARAM.
  if (!GetChannelTable().Get(uiChannel, &record)) return IOAPI_ERROR_PARAM;
  // An output channel is queried as side 0 whatever its direction says; other kinds use their
  // direction, where 0 leads to the capture query and 1 to the playback query below.
  const uint32_t side = (record.kind == kChannelKindOutput) ? 0 : record.direction;
  // Starts as success, so in the per-channel query a side other than 0 or 1 returns IOAPI_OK with
  // *mode unwritten.
  uint32_t ok = 1;
  switch (query) {
    case kModePerSide:
      ok = board->GetVideoMode(mode, side);
      break;
    case kModeSideEx:
      ok = board->GetVideoModeEx(mode, side, second);
      break;
    case kModePerChannel:
      if (side == 0) {
        ok = board->GetCapVideoMode(mode, record.hardwareChannel, second);
      } else if (side == 1) {
        // The playback query has no second value, so it is cleared here; the per-side query above
        // leaves *second alone.
        if (second) *second = 0;
        ok = board->GetPlayVideoMode(mode, record.hardwareChannel);
      }
      break;
    case kModeNone:
      break;
  }
  return ok == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

}  // namespace iosdk
