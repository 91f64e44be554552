/*
 * Opens and closes one card and decides from two counts how much work each open or close has to
 * do. Open creates the named mutex, lets CommonInit find out whether the shared block already
 * exists, lets ProcessInit map it and bring the device up, initialises the card if this is the
 * first open overall, and then starts the engine. Close goes the other way, engine first and
 * device last. The first and last flags kept in the object tell these steps, and the engine, what
 * is due.
 */
#include "IOApi/Card/BaseCard.h"

#include <cstring>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CardMainFunc.h"
#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

namespace {

void Log(LPCWSTR text) { g_SdkLogger.Write(text); }

// Sync code applied when the board support reports none: internal sync.
constexpr uint32_t kInternalSync = 128;

}  // namespace

BaseCard::BaseCard(uint32_t cardNumber)
    : m_uiCardNum(cardNumber),
      m_uiOpenIndex(0),
      m_pMainFunc(nullptr),
      m_pBoardSupport(nullptr),
      m_uiOpen(0),
      m_uiCardVersion(0),
      m_uiCardVersion2(0),
      m_uiFpgaVersion(0),
      m_uiDriverVersion(0),
      m_uiDeviceCardCode(0),
      m_uiChipSetType(0),
      m_uiCardType(0x1000),
      m_uiSimulation(0),
      m_uiRelay(0),
      m_uiState(kCardStateLocked),
      m_uiFirstOverall(1),
      m_uiFirstInProcess(1),
      m_uiLastOverall(1),
      m_uiLastInProcess(1),
      m_hMapping(nullptr),
      m_pView(nullptr),
      m_pCardMutex(nullptr),
      m_uiOpenCountInProcess(0) {}

BaseCard::~BaseCard() {
  // A failed open or close leaves its mutex behind.
  DeleteMutexObject(m_pCardMutex, 1);
  m_pCardMutex = nullptr;
}

// Defaults for derived classes. ProcessUninit and BeforeProcessInitialEnd must answer 1 here,
// because Close and ProcessInit treat 0 from them as a failure; OpenCard, GetCardDescription and
// the component calls answer 0 until a class overrides them.
uint32_t BaseCard::CreateObjects() { return 1; }
uint32_t BaseCard::DestroyObjects() { return 1; }
uint32_t BaseCard::OpenCard(uint32_t) { return 0; }
uint32_t BaseCard::ProcessUninit() { return 1; }
uint32_t BaseCard::BeforeProcessInitialEnd() { return 1; }
uint32_t BaseCard::GetCardDescription(uint32_t, CardDescription*) { return 0; }
uint32_t BaseCard::OpenComponents() { return 0; }
uint32_t BaseCard::CloseComponents() { return 0; }

// Reports m_uiOpen, which Open and Close of this class do not change, so it can differ from
// m_uiState. A null pointer is accepted and still gives 1.
uint32_t BaseCard::IsOpen(uint32_t* isOpen) {
  if (isOpen) *isOpen = m_uiOpen;
  return 1;
}

// The mutex pointer is null after a successful Close, hence the test.
void BaseCard::ReleaseCardMutex() {
  if (m_pCardMutex) m_pCardMutex->Unlock();
}

// Returns 1 when the card is ready and 0 at the first step that fails. Both pointers are kept for
// the later calls, so the two objects must outlive the open card.
uint32_t BaseCard::Open(uint32_t cardType, uint32_t openMode, CardMainFunc* mainFunc, CBoardSupport* boardSupport) {
  if (mainFunc == nullptr || boardSupport == nullptr) return 0;
  m_pMainFunc = mainFunc;
  m_pBoardSupport = boardSupport;

  // The mode packs flags above a low-byte index: 0x8002 means simulation with open index 2, and
  // 0xC001 means simulation and relays with index 1.
  if (openMode & kOpenModeSimulation) {
    m_uiSimulation = 1;
    m_pBoardSupport->EnableSimulation();
    m_pMainFunc->EnableSimulation();
  }
  if (openMode & kOpenModeRelaysOn) {
    m_uiRelay = 1;
    m_pBoardSupport->m_uiRelayEnabled = 1;
  }
  const uint32_t openIndex = openMode & 0xFFu;
  Log(u"BaseCard Open In");

  m_uiOpenIndex = openIndex;
  m_pBoardSupport->m_uiCardIndex = openIndex;
  m_pMainFunc->m_uiCardIndex = openIndex;
  m_pMainFunc->m_uiCardType = cardType;
  m_uiCardType = cardType;
  m_pBoardSupport->OpenDevice(m_strCardName);
  m_pBoardSupport->m_uiCardType = cardType;

  m_strMutexName.Format(u"%sCardBoardInfMutex%x", static_cast<LPCWSTR>(m_strCardName), m_uiCardNum);
  // Every open makes its own mutex; one left by an earlier open is deleted rather than lost.
  DeleteMutexObject(m_pCardMutex, 1);
  m_pCardMutex = new CMutex(FALSE, m_strMutexName);
  if (m_pCardMutex == nullptr) return 0;
  // The state stays locked until the shared part of the open is done, so a failure before that
  // point leaves it at kCardStateLocked.
  m_uiState = kCardStateLocked;
  m_pCardMutex->Lock();

  // Without a mapped view no open of this process holds the card (an earlier first open failed
  // before mapping): start again as the first open in the process.
  if (m_pView == nullptr) m_uiOpenCountInProcess = 0;
  // Must be worked out before the count goes up: a count of 0 makes this open the first in the
  // process and sends it through CommonInit and ProcessInit.
  m_uiFirstInProcess = (m_uiOpenCountInProcess == 0) ? 1 : 0;
  ++m_uiOpenCountInProcess;

  if (m_uiFirstInProcess) {
    if (!CommonInit()) {
      ReleaseCardMutex();
      Log(u"BaseCard Open Failed: CommonInit");
      return 0;
    }
    if (!ProcessInit()) {
      ReleaseCardMutex();
      Log(u"BaseCard Open Failed: ProcessInit");
      return 0;
    }
  }

  // The view is mapped here in either case: ProcessInit has just succeeded, or an earlier open of
  // this object left it in place. The first open overall starts the count at 1 instead of adding
  // to the block's content.
  const uint32_t sharedCount = (m_uiFirstOverall && m_uiFirstInProcess) ? 1 : m_pView[0] + 1;
  m_pView[0] = sharedCount;

  // Runs with the card mutex held, and the DMA offset is set up before the card is initialised.
  // Later opens skip all of this and find the card as the first one left it.
  if (m_uiFirstOverall && m_uiFirstInProcess) {
    Log(u"BaseCard Open CardDeviceInitial start");
    OutputDebugStringW(u"call in InitDmaOffset");
    m_pBoardSupport->InitDmaOffset();
    OutputDebugStringW(u"call out InitDmaOffset");
    if (!m_pBoardSupport->CardDeviceInitial()) {
      Log(u"BaseCard Open CardDeviceInitial failed");
      // The card was not initialised: this open holds no share that a close could find last.
      m_pView[0] = sharedCount - 1;
      ReleaseCardMutex();
      return 0;
    }
    Log(u"BaseCard Open CardDeviceInitial Out");
    update_EDID();
    RestoreBackedValue();
  }

  // From here on the mutex is free and the open is counted. A failure below returns 0 with the
  // state already open, so Close is what gives the share back.
  ReleaseCardMutex();
  m_uiState = kCardStateOpen;

  // The engine gets both codes before its own Open. They were read by ProcessInit during the first
  // open in the process; later opens reuse the values kept in the object.
  m_pMainFunc->m_uiDeviceCardCode = m_uiDeviceCardCode;
  m_pMainFunc->m_uiChipSetType = m_uiChipSetType;
  Log(u"BaseCard Open CardMainFunc In");
  if (!m_pMainFunc->Open(m_uiFirstOverall, m_uiFirstInProcess)) {
    Log(u"BaseCard Open Failed: CardManiFunc Open");
    return 0;
  }
  Log(u"BaseCard Open CardMainFunc Out");

  Log(u"BaseCard Open SetRelay Start");
  // Switches on the video relays of channels 0 to 3, then the audio relays. One refusal fails the
  // open.
  if (m_uiRelay) {
    for (uint32_t channel = 0; channel < 4; ++channel)
      if (!m_pBoardSupport->SetRelay(channel, 1)) return 0;
    for (uint32_t channel = 0; channel < 4; ++channel)
      if (!m_pBoardSupport->SetAudioRelay(channel, 1)) return 0;
  }
  Log(u"BaseCard Open SetRelay out");

  // Applies the reported sync source to the hardware again. The preset matters because GetSyncMode
  // returns 1 without touching the value when there is no EEPROM object.
  if (m_pMainFunc->m_uiCardType < 0x6000) {
    uint32_t sync = kInternalSync;
    m_pBoardSupport->GetSyncMode(&sync);
    m_pBoardSupport->SetSyncMode(sync);
  }

  Log(u"BaseCard Open Out");
  return 1;
}

// Finds out whether this is the first open overall by trying to create the named block. Sets
// m_uiFirstOverall, which ProcessInit relies on, so it has to run first.
uint32_t BaseCard::CommonInit() {
  Log(u"CommonInit in");
  m_strMappingName.Format(u"%sCardFileMappingObject%d", static_cast<LPCWSTR>(m_strCardName), m_uiCardNum);
  HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kCardMappingSize, m_strMappingName);
  if (mapping == nullptr) {
    Log(u"CommonInit Failed: CreateFileMap");
    return 0;
  }
  // CreateFileMappingW also returns a handle when the name exists, and only the last error tells
  // the two cases apart, so it is read before any other call can change it. The handle is closed
  // here because ProcessInit opens its own by name.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    const BOOL closed = CloseHandle(mapping);
    m_uiFirstOverall = 0;
    return closed ? 1 : 0;
  }
  m_hMapping = mapping;
  m_uiFirstOverall = 1;
  Log(u"CommonInit out");
  return 1;
}

// Maps the block, opens the device and reads the versions. On a failure after mapping it undoes
// the mapping and the process count itself, and Open then just releases the mutex.
uint32_t BaseCard::ProcessInit() {
  Log(u"ProcessInit in");
  if (!m_uiFirstOverall) {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, m_strMappingName);
    if (mapping == nullptr) {
      Log(u"ProcessInit failed:OpenFileMapping");
      return 0;
    }
    m_hMapping = mapping;
  }
  void* view = MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  // A block too small to hold the shared count counts as a failed mapping.
  if (view != nullptr && SharedMappingBlockSize() < sizeof(uint32_t)) {
    UnmapViewOfFile(view);
    view = nullptr;
  }
  if (view == nullptr) {
    Log(u"ProcessInit failed:MapViewOfFile");
    return 0;
  }
  m_pView = static_cast<uint32_t*>(view);
  if (m_uiFirstOverall) {
    // The block is as large as the request that created it.
    uint32_t size = SharedMappingBlockSize();
    // Clears no more than the card's own request, and less when the block is smaller, so the write
    // stays inside it. Later openers must not clear it, since it already holds a live count.
    if (size > kCardMappingSize) size = kCardMappingSize;
    std::memset(m_pView, 0, size);
  }

  // The hook sees a mapped block but no open device, which is why its failure path has no device
  // to close.
  if (!BeforeProcessInitialEnd()) {
    if (m_uiOpenCountInProcess > 0) --m_uiOpenCountInProcess;
    UnmapViewOfFile(m_pView);
    m_pView = nullptr;
    CloseHandle(m_hMapping);
    m_hMapping = nullptr;
    Log(u"ProcessInit failed:BeforeProcessInitialEnd");
    return 0;
  }

  // A later step that fails gives back what this one took, so the open is not counted and the
  // next open starts again as the first one in the process.
  auto give_back = [this](bool deviceOpen, LPCWSTR line) {
    if (line) Log(line);
    if (deviceOpen) m_pBoardSupport->CloseCardDevice(0);
    if (m_uiOpenCountInProcess > 0) --m_uiOpenCountInProcess;
    UnmapViewOfFile(m_pView);
    m_pView = nullptr;
    CloseHandle(m_hMapping);
    m_hMapping = nullptr;
    return 0u;
  };

  // The device is not open when this call fails, so give_back gets false; each later failure
  // passes true to have it closed as well.
  if (!m_pBoardSupport->OpenCardDevice(m_uiFirstOverall)) return give_back(false, nullptr);
  m_uiDeviceCardCode = m_pBoardSupport->m_uiDeviceCardCode;

  if (!m_pBoardSupport->MapPciBar()) return give_back(true, u"ProcessInit failed:MapPciBar");

  uint32_t value = 0;
  if (!m_pBoardSupport->GetMainBoardChipSetType(&value))
    return give_back(true, u"ProcessInit failed:GetMainBoardChipSetType");
  m_uiChipSetType = value;

  // Types whose top digit is below 6 report a card version: 0x5110 masks to 0x5000 and is asked,
  // while 0x7170 masks to 0x7000 and keeps the versions it had.
  if ((m_uiCardType & 0xF000u) < 0x6000u) {
    value = 0;
    if (!m_pBoardSupport->GetCardVersion(&value)) return give_back(true, u"ProcessInit failed:GetCardVersion");
    m_uiCardVersion = value;
    m_uiCardVersion2 = value;
  }

  value = 0;
  if (!m_pBoardSupport->GetFpgaVersion(&value)) return give_back(true, u"ProcessInit failed:GetFpgaVersion");
  m_uiFpgaVersion = value;

  value = 0;
  if (!m_pBoardSupport->GetDriverVersion(&value)) return give_back(true, u"ProcessInit failed:GetDriverVersion");
  m_uiDriverVersion = value;

  Log(u"ProcessInit Out");
  return 1;
}

// For any other card type this does nothing and reports success, so callers need not test the
// type. It uses the first flags left by Open and therefore has to follow it.
uint32_t BaseCard::OpenCG(uint32_t cardType) {
  if (cardType != kCgCardType) return 1;
  if (m_pMainFunc == nullptr) return 0;
  Log(u"BaseCard Open CGCardMainFunc In");
  if (!m_pMainFunc->OpenCG(m_uiFirstOverall, m_uiFirstInProcess)) {
    Log(u"BaseCard Open Failed: CardManiFunc Open");
    return 0;
  }
  Log(u"BaseCard Open CGCardMainFunc Out");
  return 1;
}

uint32_t BaseCard::Close() {
  if (m_pMainFunc == nullptr || m_pBoardSupport == nullptr) return 0;
  m_uiState = kCardStateClosing;
  // An earlier Close on this object may already have deleted the mutex, so it can be null here.
  if (m_pCardMutex) m_pCardMutex->Lock();

  // Only the last close in this process takes the process's share off the shared count; the
  // card is uninitialised when that share was the last. A count already at 0 stays there and is
  // not a last close overall. A close that finds no open of this process holding a view is not
  // the last close of anything and leaves the shared block alone.
  const bool holdsView = m_uiOpenCountInProcess > 0 && m_pView != nullptr;
  if (m_uiOpenCountInProcess > 0) --m_uiOpenCountInProcess;
  if (holdsView && m_uiOpenCountInProcess == 0) {
    m_uiLastInProcess = 1;
    // With a shared count of 2 this leaves 1 and the card stays initialised; with 1 it leaves 0
    // and marks the last close overall.
    const uint32_t shared = m_pView[0];
    m_pView[0] = (shared > 0) ? shared - 1 : 0;
    m_uiLastOverall = (shared == 1) ? 1 : 0;
  } else {
    m_uiLastInProcess = 0;
    m_uiLastOverall = 0;
  }

  // The CG part closes before the engine itself, and both while the view is still mapped and the
  // device open.
  if (m_pMainFunc->m_uiCardType == kCgCardType) {
    Log(u"BaseCard CloseCG In");
    if (!m_pMainFunc->CloseCG(m_uiLastOverall, m_uiLastInProcess)) {
      Log(u"BaseCard CloseCG Failed");
      ReleaseCardMutex();
      return 0;
    }
    Log(u"BaseCard CloseCG Out");
  }

  if (!m_pMainFunc->Close(m_uiLastOverall, m_uiLastInProcess)) {
    ReleaseCardMutex();
    return 0;
  }

  if (m_uiLastInProcess) {
    if (!ProcessUninit()) {
      ReleaseCardMutex();
      return 0;
    }
    // The pointer is cleared before the result is checked, so a failed unmap cannot leave a stale
    // view behind, and the next Open starts as the first in the process.
    const BOOL unmapped = UnmapViewOfFile(m_pView);
    m_pView = nullptr;
    if (!unmapped) {
      ReleaseCardMutex();
      return 0;
    }
    const BOOL closed = CloseHandle(m_hMapping);
    m_hMapping = nullptr;
    if (!closed) {
      GetLastError();
      ReleaseCardMutex();
      return 0;
    }
    if (m_uiLastOverall) {
      m_uiFirstOverall = 1;
      if (!m_pBoardSupport->CardDeviceUninitial()) {
        ReleaseCardMutex();
        return 0;
      }
    }
    // Cached settings are flushed while the device is still open; closing it comes last.
    m_pBoardSupport->FlushSettingsCache();
    if (!m_pBoardSupport->CloseCardDevice(m_uiLastOverall)) {
      ReleaseCardMutex();
      return 0;
    }
    m_uiFirstInProcess = 1;
    m_uiOpenCountInProcess = 0;
    m_uiState = kCardStateLocked;
  }

  ReleaseCardMutex();
  DeleteMutexObject(m_pCardMutex, 1);
  m_pCardMutex = nullptr;
  m_uiState = kCardStateClosed;
  return 1;
}

void BaseCard::correct_pci() {
  OutputDebugStringW(u"call in correct_pci");
  if (m_pBoardSupport) m_pBoardSupport->CorrectPci();
  OutputDebugStringW(u"call out correct_pci");
}

// What runs here is a read of the board serial number through the board support.
void BaseCard::update_EDID() {
  OutputDebugStringW(u"call in update_EDID");
  if (m_pBoardSupport) m_pBoardSupport->GetBoardSerialNumber();
  OutputDebugStringW(u"call out update_EDID");
}

// Switches the store flag off while the saved settings are replayed and puts the former value back
// afterwards. A failed restore is logged and does not stop the open.
void BaseCard::RestoreBackedValue() {
  if (m_pBoardSupport == nullptr) return;
  const uint32_t savedStoreFlag = m_pBoardSupport->m_uiStoreToEeprom;
  m_pBoardSupport->m_uiStoreToEeprom = 0;
  Log(u"BaseCard Open RestoreBackedValue start");
  OutputDebugStringW(u"call in RestoreBackedValue");
  const uint32_t restored = m_pBoardSupport->RestoreBackedValue();
  OutputDebugStringW(u"call out RestoreBackedValue");
  Log(u"BaseCard Open RestoreBackedValue Out");
  m_pBoardSupport->m_uiStoreToEeprom = savedStoreFlag;
  if (!restored) Log(u"BaseCard Open Failed: RestoreBackedValue");
}

// Asks both the board support and the engine, skipping whichever is not set, and returns 1
// whatever they answer.
uint32_t BaseCard::CleanSdram() {
  OutputDebugStringW(u"call in CleanSdram");
  Log(u"call in CleanSdram");
  if (m_pBoardSupport) m_pBoardSupport->CleanSdram();
  if (m_pMainFunc) m_pMainFunc->CleanSdram();
  OutputDebugStringW(u"call out CleanSdram");
  Log(u"call out CleanSdram");
  return 1;
}

}  // namespace iosdk
