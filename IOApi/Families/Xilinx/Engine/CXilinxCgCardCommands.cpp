/*
 * Forwards device reset and flash word access to the CG board support. Each call holds the command
 * lock until the board call has returned, so none can overlap another command taking that lock;
 * results pass through unchanged.
 */
#include "IOApi/Families/Xilinx/Engine/CXilinxCgCardCommands.h"

#include "IOApi/Card/SectionGuard.h"

namespace iosdk {

uint32_t CXilinxCgCardCommands::ResetDevice() {
  CSectionGuard guard(m_csCommandLock);
  return m_pCgBoardSupport->ResetDevice();
}

uint32_t CXilinxCgCardCommands::SPIRead(uint32_t* address, uint32_t* buffer) {
  CSectionGuard guard(m_csCommandLock);
  return m_pCgBoardSupport->SPIRead(address, buffer);
}

uint32_t CXilinxCgCardCommands::SPIWrite(uint32_t* address, uint32_t value) {
  CSectionGuard guard(m_csCommandLock);
  return m_pCgBoardSupport->SPIWrite(address, value);
}

uint32_t CXilinxCgCardCommands::SPIFlush(uint32_t* address) {
  CSectionGuard guard(m_csCommandLock);
  return m_pCgBoardSupport->SPIFlush(address);
}

}  // namespace iosdk
