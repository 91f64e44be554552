// Command facades of the two CG cards of the Xilinx I/O generation (CPx6050CgCardCommands,
// CPx6650CgCardCommands): the Xilinx I/O facade with four appended operations under the command
// lock (device reset and one-word configuration-flash access), and the CG operations the SDK facade
// calls directly, none of them locked: the overlay modes, the control word, the CG default
// restore, the CG video mode, the card-memory test and the CG threads' disabled flag.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/BoardSupport/CXilinxCgBoardSupport.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxIoCardCommands.h"
#include "IOApi/Families/Xilinx/Engine/XilinxCgMainFunc.h"

namespace iosdk {

class CXilinxCgCardCommands : public CXilinxIoCardCommands {
 public:
  CXilinxCgCardCommands(XilinxCgMainFunc* mainFunc, CXilinxCgBoardSupport* boardSupport)
      : CXilinxIoCardCommands(mainFunc, boardSupport), m_pCgMainFunc(mainFunc), m_pCgBoardSupport(boardSupport) {}
  ~CXilinxCgCardCommands() override {}

  // ---- Appended, under the command lock.
  virtual uint32_t ResetDevice();
  virtual uint32_t SPIRead(uint32_t* address, uint32_t* buffer);
  virtual uint32_t SPIWrite(uint32_t* address, uint32_t value);
  virtual uint32_t SPIFlush(uint32_t* address);

  // ---- CG operations, unlocked.
  uint32_t GetCgControlWord(uint32_t* value) { return m_pCgBoardSupport->GetCgControlWord(value); }
  uint32_t SetCgControlWord(uint32_t value) { return m_pCgBoardSupport->SetCgControlWord(value); }
  // Mode A 0 to 3, mode B 0 to 5; the board support decides what they select.
  uint32_t SetCgModeA(uint32_t mode) { return m_pCgBoardSupport->CgFunction176(mode); }
  uint32_t GetCgModeA(uint32_t* mode) { return m_pCgBoardSupport->CgFunction177(mode); }
  uint32_t GetCgModeB(uint32_t* mode) { return m_pCgBoardSupport->CgFunction178(mode); }
  uint32_t SetCgModeB(uint32_t mode) { return m_pCgBoardSupport->CgFunction179(mode); }
  uint32_t RestoreCgDefault() { return m_pCgBoardSupport->RestoreCgDefault(); }
  // The CG layer geometry of the mode.
  uint32_t SetCgVideoMode(uint32_t mode) { return m_pCgMainFunc->SetCgVideoMode(mode); }
  // The engine's card-memory test (not the clear).
  uint32_t TestCardMemory() { return m_pCgMainFunc->TestSdram(0); }
  // Any nonzero value disables the CG threads; 1.
  uint32_t SetCgWriterDisabled(uint32_t disabled) {
    m_pCgMainFunc->m_uiThreadsDisabled = disabled ? 1 : 0;
    return 1;
  }

  XilinxCgMainFunc* m_pCgMainFunc;
  CXilinxCgBoardSupport* m_pCgBoardSupport;
};

class CPx6050CgCardCommands final : public CXilinxCgCardCommands {
 public:
  using CXilinxCgCardCommands::CXilinxCgCardCommands;
};

class CPx6650CgCardCommands final : public CXilinxCgCardCommands {
 public:
  using CXilinxCgCardCommands::CXilinxCgCardCommands;
};

}  // namespace iosdk
