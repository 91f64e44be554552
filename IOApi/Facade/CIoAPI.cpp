// Facade object, card factory, object getters, card open/close and field timing.
#include "IOApi/Facade/CIoAPI.h"

#include <cstring>

#include "IOApi/BoardSupport/CBoardSupport.h"
#include "IOApi/Engines/CCardCommands.h"
#include "IOApi/Facade/CVirtualCard.h"
#include "IOApi/Foundation/BaseCard.h"
#include "IOApi/Foundation/SdkLogger.h"

namespace iosdk {

namespace {

// Line number the constructor reports for a card number outside the factory table.
constexpr int kConstructorCheckLine = 108;

constexpr const char kParamErrorLine[] = " Exit ****************  %s m_uiCardNum=%d Line =%d error param";

// A wide name as 8-bit text for a log line (characters outside ASCII become '?').
struct NarrowName {
  char text[128];
  explicit NarrowName(LPCWSTR name) {
    size_t i = 0;
    if (name)
      for (; name[i] != 0 && i + 1 < sizeof(text); ++i) text[i] = (name[i] < 0x80) ? static_cast<char>(name[i]) : '?';
    text[i] = 0;
  }
};

int HandleValue(HANDLE handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

}  // namespace

// ---------------------------------------------------------------- ChannelTable

uint32_t ChannelTable::Count() const {
  if (m_pAio) return m_pAio->channelCount < kAioChannelRecords ? m_pAio->channelCount : kAioChannelRecords;
  if (m_pShort) return m_pShort->channelCount < kChannelRecords ? m_pShort->channelCount : kChannelRecords;
  return 0;
}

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

bool ChannelTable::Get(uint32_t index, ChannelInfo* out) const { return index < Count() && GetAny(index, out); }

int32_t ChannelTable::VideoSourceCount() const {
  if (m_pAio) return m_pAio->videoSources.count;
  if (m_pShort) return m_pShort->videoSources.count;
  return 0;
}

uint32_t ChannelTable::VideoSourceCapacity() const {
  if (m_pAio) return sizeof(m_pAio->videoSources.ids);
  if (m_pShort) return sizeof(m_pShort->videoSources.ids);
  return 0;
}

uint8_t ChannelTable::VideoSource(uint32_t index) const {
  if (index >= VideoSourceCapacity()) return 0;
  return m_pAio ? m_pAio->videoSources.ids[index] : m_pShort->videoSources.ids[index];
}

ChannelSources GetChannelSources(const ChannelDescriptor& descriptor) {
  ChannelSources sources;
  static_assert(sizeof(descriptor.reserved) == sizeof(sources.count) + sizeof(sources.ids));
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
  if (cardNum >= kCardSlots) {
    g_SdkLogger.WriteFormat(kParamErrorLine, "CIoAPI::CIoAPI", static_cast<int>(cardNum), kConstructorCheckLine);
    return;
  }
  m_uiCardNum = cardNum;
  m_uiCardType = NormalizeCardType(cardType);

  if (m_uiCardType == kVirtualCardType) {
    CVirtualCard** slot = CardObjectTable::VirtualSlot(m_uiCardNum);
    if (*slot == nullptr) *slot = new CVirtualCard(m_uiCardNum);
  } else if (BaseCard** slot = CardObjectTable::Slot(m_uiCardType, m_uiCardNum)) {
    const CardClass* cls = FindCardClass(m_uiCardType);
    if (*slot == nullptr && cls != nullptr && cls->Create != nullptr) *slot = cls->Create(m_uiCardNum, m_uiCardType);
    if (IsAioCardType(m_uiCardType) && *slot != nullptr && cls != nullptr && cls->GetAioCardDescription != nullptr) {
      m_pAioCardDescription = cls->GetAioCardDescription(*slot);
      if (m_pAioCardDescription) {
        m_pAioCardDescription->cardType = m_uiCardType;
        m_pAioCardDescription->reportedCardType = cardType;
        m_pAioCardDescription->cardNumber = m_uiCardNum;
      }
    }
  }

  m_pCardDescription = static_cast<CardDescription*>(sdk_pool_alloc(sizeof(CardDescription)));
  if (m_pCardDescription) {
    memset(m_pCardDescription, 0, sizeof(CardDescription));
    m_pCardDescription->cardType = m_uiCardType;
    m_pCardDescription->reportedCardType = cardType;
    m_pCardDescription->cardNumber = m_uiCardNum;
  }
}

CIoAPI::~CIoAPI() {
  if (m_pCardDescription) {
    pool_free(m_pCardDescription);
    m_pCardDescription = nullptr;
  }
  if (m_uiCardType == kVirtualCardType) {
    if (CVirtualCard** slot = CardObjectTable::VirtualSlot(m_uiCardNum)) {
      delete *slot;
      *slot = nullptr;
    }
  } else if (BaseCard** slot = CardObjectTable::Slot(m_uiCardType, m_uiCardNum)) {
    delete *slot;
    *slot = nullptr;
  }
  m_pAioCardDescription = nullptr;
}

void CIoAPI::LogParamError(const char* name, int line) {
  g_SdkLogger.WriteFormat(kParamErrorLine, name, static_cast<int>(m_uiCardNum), line);
}

CIoAPI* CIoAPI::AttachParamInterface() {
  m_pParamOwner = this;
  return this;
}

// ---------------------------------------------------------------- getters

const CardClass* CIoAPI::CardClassOf() { return FindCardClass(m_uiCardType); }

BaseCard* CIoAPI::GetCardObject() { return CardObjectTable::Get(m_uiCardType, m_uiCardNum); }

BaseCard* CIoAPI::GetCardObjectByType(uint32_t cardType, uint32_t cardNum) {
  return CardObjectTable::Get(cardType, cardNum);
}

CVirtualCard* CIoAPI::GetVirtualCardObject() {
  return m_uiCardType == kVirtualCardType ? CardObjectTable::GetVirtual(m_uiCardNum) : nullptr;
}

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

CCardCommands* CIoAPI::OlderCardCommands(BaseCard* card) {
  const CardClass* cls = CardClassOf();
  if (card == nullptr || cls == nullptr || cls->GetCardCommands == nullptr) return nullptr;
  return cls->GetCardCommands(card);
}

AioCardDescription* CIoAPI::CurrentAioDescription() {
  if (!IsAioCardType(m_uiCardType)) return nullptr;
  BaseCard* card = GetCardObject();
  const CardClass* cls = CardClassOf();
  if (card == nullptr || cls == nullptr || cls->GetAioCardDescription == nullptr) return nullptr;
  m_pAioCardDescription = cls->GetAioCardDescription(card);
  return m_pAioCardDescription;
}

ChannelTable CIoAPI::GetChannelTable() {
  if (m_uiCardType < 0x7000) return ChannelTable(m_pCardDescription);
  return ChannelTable(CurrentAioDescription());
}

BaseCard* CIoAPI::FindPairedCard(BaseCard* card) {
  const CardClass* cls = FindCardClass(0x6500);
  if (card == nullptr || cls == nullptr || cls->GetPairIdentity == nullptr) return card;
  uint32_t serial = 0;
  uint32_t position = 0;
  if (cls->GetPairIdentity(card, &serial, &position) == 0) return card;
  for (uint32_t n = 0; n < kCardSlots; ++n) {
    BaseCard* candidate = CardObjectTable::Get(0x6500, n);
    if (candidate == nullptr) continue;
    uint32_t candidateSerial = 0;
    uint32_t candidatePosition = 0;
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

uint32_t CIoAPI::Io_OpenCard(uint32_t uiMode) {
  static const char kName[] = "CIoAPI::Io_OpenCard";
  g_SdkLogger.WriteFormat(" Entry %s uiMode=%d", kName, static_cast<int>(uiMode));
  uint32_t result = IOAPI_OK;
  uint32_t reportedType = 0;

  if (IsAioCardType(m_uiCardType)) {
    BaseCard* card = GetCardObject();
    if (card == nullptr)
      result = IOAPI_ERROR_CARD_TYPE;
    else if (card->OpenCard(uiMode) == 0)
      result = IOAPI_ERROR_FAILED;
    CBoardSupport* board = GetBoardSupportObject();
    if (board == nullptr) {
      result = IOAPI_ERROR_CARD_TYPE;
    } else if (board->GetCardType(&reportedType) != 0) {
      board->OpenCardFinish();
    } else {
      result = IOAPI_ERROR_FAILED;
    }
    if (AioCardDescription* aio = CurrentAioDescription()) aio->reportedCardType = reportedType;
  } else if (IsOlderCardType(m_uiCardType)) {
    BaseCard* card = GetCardObject();
    const CardClass* cls = CardClassOf();
    if (card == nullptr || cls == nullptr) {
      result = IOAPI_ERROR_NO_CARD;
    } else {
      const uint32_t opened = cls->OpenEx ? cls->OpenEx(card, uiMode, m_uiCardType) : card->OpenCard(uiMode);
      if (opened == 0) result = IOAPI_ERROR_FAILED;
      if (m_pCardDescription) {
        if (cls->FillCardDescription) {
          // The FPGA version the open read from the board.
          cls->FillCardDescription(card, m_uiCardType, card->m_uiFpgaVersion, m_pCardDescription);
        } else {
          card->GetCardDescription(m_uiCardType, m_pCardDescription);
        }
      }
      if (CCardCommands* commands = OlderCardCommands(card)) commands->GetCardType(&reportedType);
    }
  } else if (m_uiCardType == kVirtualCardType) {
    CVirtualCard* card = GetVirtualCardObject();
    if (card == nullptr) {
      result = IOAPI_ERROR_NO_CARD;
    } else {
      if (card->Open(uiMode) == 0) result = IOAPI_ERROR_FAILED;
      GetVirtualCardDescription(card, m_uiCardType, m_pCardDescription);
    }
  } else {
    result = IOAPI_ERROR_CARD_TYPE;
  }

  if (m_pCardDescription) m_pCardDescription->reportedCardType = reportedType;
  g_SdkLogger.WriteFormat(" Exit %s bResult =%d", kName, static_cast<int>(result));
  return result;
}

uint32_t CIoAPI::Io_CardIsOpened(uint32_t* bIsOpened) {
  static const char kName[] = "CIoAPI::Io_CardIsOpened";
  const int num = static_cast<int>(m_uiCardNum);
  g_SdkLogger.WriteFormat(" Entry %s m_uiCardNum=%d ", kName, num);
  uint32_t result = IOAPI_OK;
  uint32_t unused = 0;
  uint32_t* opened = bIsOpened ? bIsOpened : &unused;

  if (IsAioCardType(m_uiCardType) || IsOlderCardType(m_uiCardType)) {
    BaseCard* card = GetCardObject();
    if (card == nullptr) {
      *opened = 0;
      if (IsAioCardType(m_uiCardType))
        result = IOAPI_ERROR_CARD_TYPE;
      else if (m_uiCardType == 0x6300 || m_uiCardType == 0x6600)
        result = IOAPI_ERROR_NO_CARD;
    } else if (card->IsOpen(opened) == 0) {
      result = IOAPI_ERROR_FAILED;
    }
  } else if (m_uiCardType == kVirtualCardType) {
    CVirtualCard* card = GetVirtualCardObject();
    if (card == nullptr) {
      *opened = 0;
      result = IOAPI_ERROR_NO_CARD;
    } else if (card->IsOpen(opened) == 0) {
      result = IOAPI_ERROR_FAILED;
    }
  } else {
    result = IOAPI_ERROR_CARD_TYPE;
  }

  g_SdkLogger.WriteFormat(" Exit %s m_uiCardNum=%d bIsOpened=%d  bResult =%d", kName, num, static_cast<int>(*opened),
                          static_cast<int>(result));
  return result;
}

uint32_t CIoAPI::Io_CloseCard() {
  static const char kName[] = "CIoAPI::Io_CloseCard";
  const int num = static_cast<int>(m_uiCardNum);
  g_SdkLogger.WriteFormat(" Entry %s m_uiCardNum=%d ", kName, num);
  uint32_t result = IOAPI_OK;

  if (IsAioCardType(m_uiCardType)) {
    BaseCard* card = GetCardObject();
    if (card == nullptr)
      result = IOAPI_ERROR_CARD_TYPE;
    else if (card->Close() == 0)
      result = IOAPI_ERROR_FAILED;
  } else if (IsOlderCardType(m_uiCardType)) {
    BaseCard* card = GetCardObject();
    const CardClass* cls = CardClassOf();
    if (card != nullptr) {
      const uint32_t closed = (cls && cls->CloseEx) ? cls->CloseEx(card, 1) : card->Close();
      if (closed == 0) result = IOAPI_ERROR_FAILED;
    }
  } else if (m_uiCardType == kVirtualCardType) {
    if (CVirtualCard* card = GetVirtualCardObject())
      if (card->Close(0) == 0) result = IOAPI_ERROR_FAILED;
  } else {
    result = IOAPI_ERROR_CARD_TYPE;
  }

  g_SdkLogger.WriteFormat(" Exit %s m_uiCardNum=%d bResult =%d", kName, num, static_cast<int>(result));
  return result;
}

uint32_t CIoAPI::Io_RestoreDefault() {
  static const char kName[] = "CIoAPI::Io_RestoreDefault";
  const int num = static_cast<int>(m_uiCardNum);
  g_SdkLogger.WriteFormat(" Entry %s m_uiCardNum=%d", kName, num);
  uint32_t result = IOAPI_OK;

  CBoardSupport* board = GetBoardSupportObject();
  if (board != nullptr && board->ResetChannelSettings() == 0) return IOAPI_ERROR_FAILED;

  if (IsAioCardType(m_uiCardType)) {
    if (board == nullptr)
      result = IOAPI_ERROR_CARD_TYPE;
    else if (board->RestoreDefault() == 0)
      result = IOAPI_ERROR_FAILED;
  } else if (IsOlderCardType(m_uiCardType)) {
    CCardCommands* commands = OlderCardCommands(GetCardObject());
    if (commands == nullptr)
      result = IOAPI_ERROR_NO_CARD;
    else if (commands->RestoreDefault() == 0)
      result = IOAPI_ERROR_FAILED;
  } else if (m_uiCardType == kVirtualCardType) {
    CVirtualCard* card = GetVirtualCardObject();
    if (card == nullptr)
      result = IOAPI_ERROR_NO_CARD;
    else
      card->RestoreDefault();
  } else {
    result = IOAPI_ERROR_CARD_TYPE;
  }

  g_SdkLogger.WriteFormat(" Exit %s m_uiCardNum=%d bResult =%d", kName, num, static_cast<int>(result));
  return result;
}

// ---------------------------------------------------------------- field events and timing

namespace {

// Older types that create and close field events through their command facade.
constexpr uint32_t kFieldEventTypes[] = {0x2000, 0x5000, 0x5050, 0x5100, 0x5500, 0x6000, 0x6050,
                                         0x6100, 0x6110, 0x6200, 0x6400, 0x6500, 0x6650};

bool IsFieldEventType(uint32_t type) {
  for (uint32_t t : kFieldEventTypes)
    if (t == type) return true;
  return false;
}

}  // namespace

uint32_t CIoAPI::Io_GetFieldInterruptEvent(HANDLE* hEvent, LPCWSTR strEventName) {
  static const char kName[] = "CIoAPI::Io_GetFieldInterruptEvent";
  const int num = static_cast<int>(m_uiCardNum);
  const NarrowName eventName(strEventName);
  g_SdkLogger.WriteFormat(" Entry %s m_uiCardNum=%d strEventName=%s  CardType = 0x%x", kName, num, eventName.text,
                          m_uiCardType);
  uint32_t result = IOAPI_OK;
  CBoardSupport* board = GetBoardSupportObject();

  switch (m_uiCardType) {
    case 0x6000:
    case 0x6100:
    case 0x6110:
    case 0x6200:
    case 0x6400:
    case 0x6500:
    case 0x6050:
    case 0x6650:
    case 0x5050: {
      // The Xilinx I/O and CG command facades have their own field-event operation.
      BaseCard* card = GetCardObject();
      const CardClass* cls = CardClassOf();
      if (OlderCardCommands(card) == nullptr || cls->GetFieldInterruptEvent == nullptr)
        result = IOAPI_ERROR_NO_CARD;
      else if (cls->GetFieldInterruptEvent(card, hEvent, strEventName) == 0)
        result = IOAPI_ERROR_FAILED;
      break;
    }
    case 0x2000:
      result = IOAPI_ERROR_NO_CARD;
      break;
    case 0x5000:
    case 0x5100:
    case 0x5500:
    case 0x5510:
    case 0x5610:
      break;
    default:
      if (!IsAioCardType(m_uiCardType))
        result = IOAPI_ERROR_CARD_TYPE;
      else if (board == nullptr)
        result = IOAPI_ERROR_CARD_TYPE;
      else if (board->GetFieldInterruptEvent(hEvent, strEventName) == 0)
        result = IOAPI_ERROR_FAILED;
      break;
  }

  g_SdkLogger.WriteFormat(" Exit %s m_uiCardNum=%d strEventName=%s hEvent=%d bResult=%d", kName, num,
                          eventName.text, HandleValue(hEvent ? *hEvent : nullptr), static_cast<int>(result));
  return result;
}

uint32_t CIoAPI::Io_InitialFieldEvent(LPCWSTR szEvent, HANDLE* hEvent) {
  static const char kName[] = "CIoAPI::Io_InitialFieldEvent";
  const int num = static_cast<int>(m_uiCardNum);
  const NarrowName eventName(szEvent);
  g_SdkLogger.WriteFormat(" Entry %s szEvent=%s m_uiCardNum=%d", kName, eventName.text, num);
  uint32_t result = IOAPI_OK;

  if (IsFieldEventType(m_uiCardType)) {
    CCardCommands* commands = OlderCardCommands(GetCardObject());
    if (commands == nullptr)
      result = IOAPI_ERROR_NO_CARD;
    else if (commands->InitialFieldEvent(szEvent, hEvent) == 0)
      result = IOAPI_ERROR_FAILED;
  } else if (m_uiCardType == 0x5510 || m_uiCardType == 0x5610) {
    result = IOAPI_ERROR_NOT_SUPPORTED;
  } else if (m_uiCardType == 0x7170) {
    AioCardDescription* aio = CurrentAioDescription();
    if (aio == nullptr) {
      result = IOAPI_ERROR_CARD_TYPE;
    } else {
      if (m_uiCardNum >= aio->channelCount) result = IOAPI_ERROR_PARAM;
      CCardCommands* commands = GetCardCommandsObject();
      if (commands == nullptr)
        result = IOAPI_ERROR_CARD_TYPE;
      else if (commands->InitialFieldEvent(szEvent, hEvent) == 0)
        result = IOAPI_ERROR_FAILED;
    }
  } else {
    result = IOAPI_ERROR_CARD_TYPE;
  }

  g_SdkLogger.WriteFormat(" Exit %s m_uiCardNum=%d hEvent=%d bResult =%d", kName, num,
                          HandleValue(hEvent ? *hEvent : nullptr), static_cast<int>(result));
  return result;
}

uint32_t CIoAPI::Io_CloseFieldEvent(HANDLE hEvent) {
  static const char kName[] = "CIoAPI::Io_CloseFieldEvent";
  const int num = static_cast<int>(m_uiCardNum);
  g_SdkLogger.WriteFormat(" Entry %s m_uiCardNum=%d hEvent=%d", kName, num, HandleValue(hEvent));
  uint32_t result = IOAPI_OK;

  if (IsFieldEventType(m_uiCardType)) {
    CCardCommands* commands = OlderCardCommands(GetCardObject());
    if (commands == nullptr)
      result = IOAPI_ERROR_NO_CARD;
    else if (commands->CloseFieldEvent(hEvent) == 0)
      result = IOAPI_ERROR_FAILED;
  } else if (m_uiCardType == 0x5510 || m_uiCardType == 0x5610) {
    result = IOAPI_ERROR_NOT_SUPPORTED;
  } else if (m_uiCardType == 0x7170) {
    AioCardDescription* aio = CurrentAioDescription();
    if (aio == nullptr) {
      result = IOAPI_ERROR_CARD_TYPE;
    } else {
      if (m_uiCardNum >= aio->channelCount) result = IOAPI_ERROR_PARAM;
      CCardCommands* commands = GetCardCommandsObject();
      if (commands == nullptr)
        result = IOAPI_ERROR_CARD_TYPE;
      else if (commands->CloseFieldEvent(hEvent) == 0)
        result = IOAPI_ERROR_FAILED;
    }
  } else {
    result = IOAPI_ERROR_CARD_TYPE;
  }

  g_SdkLogger.WriteFormat(" Exit %s m_uiCardNum=%d bResult =%d", kName, num, static_cast<int>(result));
  return result;
}

uint32_t CIoAPI::Io_WaitField(uint32_t* value) {
  uint32_t result = IOAPI_OK;
  uint32_t v = 0;

  if (IsAioCardType(m_uiCardType)) {
    CBoardSupport* board = GetBoardSupportObject();
    if (board == nullptr)
      result = IOAPI_ERROR_CARD_TYPE;
    else if (board->GetFpgaStatusWord(&v) == 0)
      result = IOAPI_ERROR_FAILED;
  } else if (IsFieldEventType(m_uiCardType)) {
    CCardCommands* commands = OlderCardCommands(GetCardObject());
    if (commands == nullptr)
      result = IOAPI_ERROR_NO_CARD;
    else if (commands->WaitField(&v) == 0)
      result = IOAPI_ERROR_FAILED;
  } else if (m_uiCardType == 0x5510 || m_uiCardType == 0x5610) {
    result = IOAPI_ERROR_NOT_SUPPORTED;
  } else {
    result = IOAPI_ERROR_CARD_TYPE;
  }

  if (value) *value = v;
  return result;
}

uint32_t CIoAPI::Io_GetVideoPlaybackFrameBeginTimeStamp(uint64_t* timeStamp) {
  uint32_t result = IOAPI_OK;
  switch (m_uiCardType) {
    case 0x6200:
    case 0x6400:
    case 0x6500:
      if (m_uiCardNum >= kCardSlots) return IOAPI_ERROR_NO_CARD;
      [[fallthrough]];
    case 0x2000:
    case 0x5000:
    case 0x5100:
    case 0x5500:
    case 0x6000:
    case 0x6100:
    case 0x6110:
    case 0x6300:
    case 0x6600: {
      CCardCommands* commands = OlderCardCommands(GetCardObject());
      if (commands == nullptr)
        result = IOAPI_ERROR_NO_CARD;
      else if (commands->GetVideoPlaybackFrameBeginTimeStamp(0, timeStamp) == 0)
        result = IOAPI_ERROR_FAILED;
      break;
    }
    case 0x5510:
    case 0x5610:
      result = IOAPI_ERROR_NOT_SUPPORTED;
      break;
    case kVirtualCardType: {
      CVirtualCard* card = GetVirtualCardObject();
      if (card == nullptr)
        result = IOAPI_ERROR_NO_CARD;
      else if (card->GetTime(0, timeStamp) == 0)
        result = IOAPI_ERROR_FAILED;
      break;
    }
    default:
      if (!IsAioCardType(m_uiCardType)) {
        result = IOAPI_ERROR_CARD_TYPE;
      } else {
        CCardCommands* commands = GetCardCommandsObject();
        if (commands == nullptr)
          result = IOAPI_ERROR_CARD_TYPE;
        else if (commands->GetVideoPlaybackFrameBeginTimeStamp(0, timeStamp) == 0)
          result = IOAPI_ERROR_FAILED;
      }
      break;
  }
  return result;
}

uint32_t CIoAPI::Io_GetVideoModeEx(uint32_t* mode, uint32_t uiChannel, uint32_t* second) {
  CBoardSupport* board = GetBoardSupportObject();
  if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;

  ChannelInfo record;
  if (IsAioCardType(m_uiCardType)) {
    if (!GetChannelTable().Get(uiChannel, &record)) return IOAPI_ERROR_PARAM;
    const uint32_t side = (record.kind == kChannelKindOutput) ? 0 : record.direction;
    uint32_t ok = 1;
    if (m_uiCardType == 0x7170) {
      ok = board->GetVideoMode(mode, side);
    } else if (side == 0) {
      ok = board->GetCapVideoMode(mode, record.hardwareChannel, second);
    } else if (side == 1) {
      if (second) *second = 0;
      ok = board->GetPlayVideoMode(mode, record.hardwareChannel);
    }
    return ok == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
  }
  if (IsXilinxCardType(m_uiCardType)) {
    if (!GetChannelTable().Get(uiChannel, &record)) return IOAPI_ERROR_PARAM;
    const uint32_t side = (record.kind == kChannelKindOutput) ? 0 : record.direction;
    return board->GetVideoModeEx(mode, side, second) == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
  }
  return IOAPI_ERROR_CARD_TYPE;
}

}  // namespace iosdk
