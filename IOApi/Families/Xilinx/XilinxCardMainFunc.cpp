#include "IOApi/Families/Xilinx/XilinxCardMainFunc.h"

#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Core/VideoModeInfo.h"

namespace iosdk {

uint32_t XilinxCardMainFunc::PulseCgControl() { return m_pBoardSupport->PulseCgControl(); }

uint32_t XilinxCardMainFunc::GetCgControlState(uint32_t* state) { return m_pBoardSupport->GetCgControlState(state); }

// The frame plane lies in the board support's card-memory window, which these cards do not map: nothing
// is read.
uint32_t XilinxCardMainFunc::ReadCardFrame(uint32_t* /*frame*/) { return 0; }

uint32_t XilinxCardMainFunc::SetCgVideoMode(uint32_t mode) {
  if (mode == m_uiCgVideoMode) return 1;
  m_csMode.Lock();
  GetModeFrameSize(mode, &m_uiCgWidth, &m_uiCgHeight);
  m_uiInterlaced = IsInterlacedMode(mode);
  m_uiCgVideoMode = mode;
  m_csMode.Unlock();
  return 1;
}

}  // namespace iosdk
