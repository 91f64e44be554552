/*
 * Passes the information-block request to the board support, holding the command lock until the
 * call has returned.
 */
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioCardCommands.h"

#include "IOApi/Card/SectionGuard.h"

namespace iosdk {

uint32_t CPx5500ioCardCommands::GetFpgaInfoBlock(FpgaInfoBlock** out) {
  CSectionGuard guard(m_csCommandLock);
  return m_pPx5500BoardSupport ? m_pPx5500BoardSupport->GetFpgaInfoBlock(out) : 0;
}

}  // namespace iosdk
