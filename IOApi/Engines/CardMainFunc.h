// Root of the card streaming engines (MainFunc classes).
//
// The base card's open and close protocol and the command facades call these operations; every one
// has a default body that the engine families override. Results are 1 for success and 0 for failure.
#pragma once

#include <cstdint>

#include "IOApi/Foundation/KernelShims.h"

namespace iosdk {

class CBoardSupport;

class CardMainFunc : public PoolObject {
 public:
  // Keeps neither the card number nor the board support (the families keep their own).
  CardMainFunc(uint32_t /*cardNumber*/, CBoardSupport* /*boardSupport*/) {}
  virtual ~CardMainFunc() {}

  CardMainFunc(const CardMainFunc&) = delete;
  CardMainFunc& operator=(const CardMainFunc&) = delete;

  // Opens and closes the streaming side; the flags say whether this is the first open (last close)
  // overall and within the process.
  virtual uint32_t Open(uint32_t /*firstOverall*/, uint32_t /*firstInProcess*/) { return 1; }
  virtual uint32_t Close(uint32_t /*lastOverall*/, uint32_t /*lastInProcess*/) { return 1; }
  // The CG card's open and close.
  virtual uint32_t OpenCG(uint32_t /*firstOverall*/, uint32_t /*firstInProcess*/) { return 1; }
  virtual uint32_t CloseCG(uint32_t /*lastOverall*/, uint32_t /*lastInProcess*/) { return 1; }
  // Clears the card's frame memory.
  virtual void CleanSdram() {}
  virtual uint32_t EnableSimulation() { return 1; }
  virtual uint32_t InitialFieldEvent(LPCWSTR /*name*/, HANDLE* /*event*/) { return 1; }
  virtual uint32_t CloseFieldEvent(HANDLE /*event*/) { return 0; }
  virtual uint32_t GetFieldInterruptEvent(LPCWSTR /*name*/, HANDLE* /*event*/) { return 1; }
  virtual uint32_t WaitField(uint32_t* /*state*/) { return 1; }

  CString m_strName;
  // Written by the base card's open before the engine is opened.
  uint32_t m_uiCardIndex = 0;
  uint32_t m_uiCardType = 0;
  // Copied from the base card after its first-open steps.
  uint32_t m_uiDeviceCardCode = 0;
  uint32_t m_uiChipSetType = 0;
};

}  // namespace iosdk
