// Command facade of the CG playback card: the root's interface unchanged (its streaming commands
// fail, the card streams through its engine's writer) and the CG operations the SDK facade calls
// directly, none of them locked.
#pragma once

#include <cstdint>

#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Families/Plx/CCgBoardSupport.h"
#include "IOApi/Families/Plx/CCgPlaybackMainFunc.h"

namespace iosdk {

class CCgCardCommands : public CCardCommands {
 public:
  CCgCardCommands(CCgPlaybackMainFunc* mainFunc, CCgBoardSupport* boardSupport)
      : CCardCommands(mainFunc, boardSupport), m_pCgMainFunc(mainFunc), m_pCgBoardSupport(boardSupport) {}
  ~CCgCardCommands() override {}

  uint32_t GetCgControlWord(uint32_t* value) { return m_pCgBoardSupport->GetCgRegister20(value); }
  uint32_t SetCgControlWord(uint32_t value) { return m_pCgBoardSupport->SetCgRegister20(value); }
  // Mode A 0 to 3, mode B 0 to 5; the board support decides what they select.
  uint32_t SetCgModeA(uint32_t mode) { return m_pCgBoardSupport->CgFunction176(mode); }
  uint32_t GetCgModeA(uint32_t* mode) { return m_pCgBoardSupport->CgFunction177(mode); }
  uint32_t GetCgModeB(uint32_t* mode) { return m_pCgBoardSupport->CgFunction178(mode); }
  uint32_t SetCgModeB(uint32_t mode) { return m_pCgBoardSupport->CgFunction179(mode); }
  uint32_t RestoreCgDefault() { return m_pCgBoardSupport->RestoreCgDefault(); }
  // The field event the engine's open registered; the name is not used.
  uint32_t GetFieldInterruptEvent(HANDLE* event, LPCWSTR /*name*/) {
    return m_pCgMainFunc->GetFieldInterruptEvent(event, 0);
  }
  // Any nonzero value disables the engine's writer; 1.
  uint32_t SetCgWriterDisabled(uint32_t disabled) {
    m_pCgMainFunc->m_uiWriterDisabled = disabled ? 1 : 0;
    return 1;
  }

  CCgPlaybackMainFunc* m_pCgMainFunc;
  CCgBoardSupport* m_pCgBoardSupport;
};

}  // namespace iosdk
