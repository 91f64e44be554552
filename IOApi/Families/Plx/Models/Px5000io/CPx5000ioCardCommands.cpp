/*
 * Runs each command under m_csCommandLock and passes it on to the board support, with the playback
 * engine involved only where the line shift changes. The lock keeps a command that touches both
 * objects from interleaving with another one. Without a board support the commands return 0,
 * except GetModelConstant.
 */
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioCardCommands.h"

#include "IOApi/Card/SectionGuard.h"

namespace iosdk {

uint32_t CPx5000ioCardCommands::RestoreDefault() {
  CSectionGuard guard(m_csCommandLock);
  if (m_pPx5000MainFunc) m_pPx5000MainFunc->SetCgLineShift(CPx5000ioMainFunc::kNoShift);
  return m_pPx5000BoardSupport ? m_pPx5000BoardSupport->RestoreDefault() : 0;
}

// A value the engine refuses never reaches the board support. An accepted one is already in use by
// the engine when the board support is called, whatever that call returns.
uint32_t CPx5000ioCardCommands::SetCgOption85(uint32_t value) {
  CSectionGuard guard(m_csCommandLock);
  if (!m_pPx5000MainFunc || !m_pPx5000MainFunc->SetCgLineShift(value)) return 0;
  return m_pPx5000BoardSupport ? m_pPx5000BoardSupport->SetCgOption85(value) : 0;
}

uint32_t CPx5000ioCardCommands::EnableVideoDualChannelOutput() {
  CSectionGuard guard(m_csCommandLock);
  return m_pPx5000BoardSupport ? m_pPx5000BoardSupport->EnableVideoDualChannelOutput() : 0;
}

uint32_t CPx5000ioCardCommands::DisableVideoDualChannelOutput() {
  CSectionGuard guard(m_csCommandLock);
  return m_pPx5000BoardSupport ? m_pPx5000BoardSupport->DisableVideoDualChannelOutput() : 0;
}

uint32_t CPx5000ioCardCommands::IfSupportVideoDualChannelOutput() {
  CSectionGuard guard(m_csCommandLock);
  return m_pPx5000BoardSupport ? m_pPx5000BoardSupport->IfSupportVideoDualChannelOutput() : 0;
}

uint32_t CPx5000ioCardCommands::GetModelConstant(uint32_t* value) {
  CSectionGuard guard(m_csCommandLock);
  // Without a board support *value stays untouched, and the result is still 1.
  if (m_pPx5000BoardSupport) m_pPx5000BoardSupport->GetModelConstant(value);
  return 1;
}

uint32_t CPx5000ioCardCommands::GetCardInfoRecord(CardInfoRecord** out) {
  CSectionGuard guard(m_csCommandLock);
  return m_pPx5000BoardSupport ? m_pPx5000BoardSupport->ReadCardInfoRecord(out) : 0;
}

}  // namespace iosdk
