// Root of every per-card object of the SDK: open counting and the open and close protocol.
//
// Opens are counted per object (this process) and in the first word of the shared mapping block
// (all processes). The first open in the process maps the block and brings the card's device up; the
// first open overall also initialises the card. The last close undoes both. Inside the driver the
// block is the one shared block of the kernel substitutes and the card mutex excludes nothing: the
// driver serialises card opens and closes itself.
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CBoardSupport;
class CardMainFunc;
struct CardDescription;

// Flags of the open mode; its low byte is the open index.
constexpr uint32_t kOpenModeSimulation = 0x8000;
constexpr uint32_t kOpenModeRelaysOn = 0x4000;
// Size of the shared block a card asks for.
constexpr uint32_t kCardMappingSize = 4096;
// Card type of the CG card whose engine has its own open and close step.
constexpr uint32_t kCgCardType = 0x7170;

// Values of BaseCard::m_uiState.
constexpr uint32_t kCardStateLocked = 0;
constexpr uint32_t kCardStateOpen = 50;
constexpr uint32_t kCardStateClosing = 150;
constexpr uint32_t kCardStateClosed = 200;

class BaseCard : public PoolObject {
 public:
  explicit BaseCard(uint32_t cardNumber);
  virtual ~BaseCard();
  BaseCard(const BaseCard&) = delete;
  BaseCard& operator=(const BaseCard&) = delete;

  virtual uint32_t CreateObjects();
  virtual uint32_t DestroyObjects();
  virtual uint32_t Open(uint32_t cardType, uint32_t openMode, CardMainFunc* mainFunc, CBoardSupport* boardSupport);
  // The model's open: every model class supplies its own.
  virtual uint32_t OpenCard(uint32_t openMode);
  virtual uint32_t OpenCG(uint32_t cardType);
  virtual uint32_t Close();
  virtual uint32_t CommonInit();
  virtual uint32_t ProcessInit();
  virtual uint32_t ProcessUninit();
  virtual uint32_t BeforeProcessInitialEnd();
  virtual void correct_pci();
  virtual void update_EDID();
  virtual void RestoreBackedValue();
  virtual uint32_t CleanSdram();
  virtual uint32_t IsOpen(uint32_t* isOpen);
  virtual uint32_t GetCardDescription(uint32_t cardType, CardDescription* description);
  virtual uint32_t OpenComponents();
  virtual uint32_t CloseComponents();

  uint32_t m_uiCardNum;
  CString m_strCardName;
  uint32_t m_uiOpenIndex;
  CardMainFunc* m_pMainFunc;
  CBoardSupport* m_pBoardSupport;
  // Set by the model classes after a successful open, cleared on close.
  uint32_t m_uiOpen;
  uint32_t m_uiCardVersion;
  uint32_t m_uiCardVersion2;
  uint32_t m_uiFpgaVersion;
  uint32_t m_uiDriverVersion;
  uint32_t m_uiDeviceCardCode;
  uint32_t m_uiChipSetType;
  CString m_strMappingName;
  uint32_t m_uiCardType;
  uint32_t m_uiSimulation;
  uint32_t m_uiRelay;
  uint32_t m_uiState;
  uint32_t m_uiFirstOverall;
  uint32_t m_uiFirstInProcess;
  uint32_t m_uiLastOverall;
  uint32_t m_uiLastInProcess;
  HANDLE m_hMapping;
  // Start of the shared block; its first word is the open count across processes.
  uint32_t* m_pView;
  CString m_strMutexName;
  CMutex* m_pCardMutex;
  uint32_t m_uiOpenCountInProcess;

 private:
  void ReleaseCardMutex();
};

}  // namespace iosdk
