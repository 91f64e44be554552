/*
 * Runs the model cards' restore, reset and flash commands under the inherited command lock.
 * Restore touches both the engine and the board support, while the others are plain forwards to
 * the board support.
 */
#include "IOApi/Families/Xilinx/Engine/CXilinxModelCardCommands.h"

namespace iosdk {

CXilinxModelCardCommands::CXilinxModelCardCommands(CXilinxModelMainFunc* mainFunc,
                                                   XilinxIoCardBoardSupport* boardSupport)
    : CXilinxIoCardCommands(mainFunc, boardSupport), m_pModelMainFunc(mainFunc), m_pModelBoardSupport(boardSupport) {}

uint32_t CXilinxModelCardCommands::RestoreDefault() {
  // One hold of the lock covers both steps, so no other command taking it sees the level reset but
  // the board not yet restored.
  CSectionGuard guard(m_csCommandLock);
  // The engine may be absent, in which case only the board is restored; the board support is
  // required.
  if (m_pModelMainFunc) m_pModelMainFunc->SetStoredLevel(kDefaultLevel);
  return m_pModelBoardSupport->RestoreDefault();
}

uint32_t CXilinxModelCardCommands::ResetDevice() {
  CSectionGuard guard(m_csCommandLock);
  return m_pModelBoardSupport->ResetDevice();
}

uint32_t CXilinxModelCardCommands::SPIRead(uint32_t* address, uint32_t* buffer) {
  CSectionGuard guard(m_csCommandLock);
  return m_pModelBoardSupport->SPIRead(address, buffer);
}

uint32_t CXilinxModelCardCommands::SPIWrite(uint32_t* address, uint32_t value) {
  CSectionGuard guard(m_csCommandLock);
  return m_pModelBoardSupport->SPIWrite(address, value);
}

uint32_t CXilinxModelCardCommands::SPIFlush(uint32_t* address) {
  CSectionGuard guard(m_csCommandLock);
  return m_pModelBoardSupport->SPIFlush(address);
}

}  // namespace iosdk
