#include "IOApi/Families/A7/CPxRaRevevoZOMainFuncBase.h"

namespace iosdk {

// The frame plane lies in the board support's card-memory window, which the A7 cards do not map:
// nothing is read.
uint32_t CPxRaRevevoZOMainFuncBase::ReadCardFrame(uint32_t* /*frame*/) { return 0; }

uint32_t CPxRaRevevoZOMainFuncBase::SetCgVideoMode(uint32_t mode) {
  if (mode == m_uiCgVideoMode) return 1;
  m_csMode.Lock();
  if (mode == 0) {
    m_uiCgWidth = 720;
    m_uiCgHeight = 488;
  } else if (mode == 1) {
    m_uiCgWidth = 720;
    m_uiCgHeight = 576;
  } else if (mode >= 10 && mode <= 15) {
    m_uiCgWidth = 1280;
    m_uiCgHeight = 720;
  } else if (mode >= 30 && mode <= 36) {
    m_uiCgWidth = 1920;
    m_uiCgHeight = 1080;
  }
  m_uiCgVideoMode = mode;
  m_csMode.Unlock();
  return 1;
}

}  // namespace iosdk
