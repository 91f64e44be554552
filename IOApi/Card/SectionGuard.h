// Holds one of a command facade's SDK critical sections for one command.
#pragma once

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CSectionGuard {
 public:
  explicit CSectionGuard(CCriticalSection& section) : m_section(section), m_pOuter(t_pHeld) {
    m_section.Lock();
    t_pHeld = &section;
  }
  ~CSectionGuard() {
    t_pHeld = m_pOuter;
    m_section.Unlock();
  }
  CSectionGuard(const CSectionGuard&) = delete;
  CSectionGuard& operator=(const CSectionGuard&) = delete;

  // The section the innermost guard of the calling thread holds, or null. The SDK's sections
  // exclude nothing inside the driver; this tells which command holds which.
  static const CCriticalSection* Held() { return t_pHeld; }

 private:
  CCriticalSection& m_section;
  const CCriticalSection* m_pOuter;
  // One definition, in the library: a program holding the library reads the same one.
  static thread_local const CCriticalSection* t_pHeld;
};

}  // namespace iosdk
