/*
 * Passes video-mode, picture and card-time commands to the I/O board support while holding the
 * inherited command lock. The one-call commands share a macro that takes the lock and returns the
 * board's answer; the mode change spells out its own sequence, because three board calls have to
 * run under a single hold of the lock.
 */
#include "IOApi/Families/Xilinx/Engine/CXilinxIoCardCommands.h"

namespace iosdk {

CXilinxIoCardCommands::CXilinxIoCardCommands(XilinxIoCardMainFunc* mainFunc, XilinxIoCardBoardSupport* boardSupport)
    : CChannelCardCommands(mainFunc, boardSupport), m_pIoMainFunc(mainFunc), m_pIoBoardSupport(boardSupport) {}

// The guard lives in the macro's block, so the expression is evaluated before the lock is
// released.
#define PV_COMMAND(expression)            \
  do {                                    \
    CSectionGuard guard(m_csCommandLock); \
    return (expression);                  \
  } while (0)

uint32_t CXilinxIoCardCommands::SetVideoMode(uint32_t mode, uint32_t channel) {
  // Output goes back on even when the mode was refused, and the answers of both enable calls are
  // dropped.
  CSectionGuard guard(m_csCommandLock);
  m_pIoBoardSupport->SetOutputChannelEnable(0, 0);
  const uint32_t result = m_pIoBoardSupport->SetVideoMode(mode, channel);
  m_pIoBoardSupport->SetOutputChannelEnable(0, 1);
  return result;
}
uint32_t CXilinxIoCardCommands::SetVideoInputContrast(uint32_t source, uint32_t value) {
  // The cast keeps the low 8 bits and does not clamp: 255 stays 255, but 300 arrives as 44. The
  // other picture setters cut their values the same way.
  PV_COMMAND(m_pIoBoardSupport->SetChannelContrast(source, static_cast<uint8_t>(value), 0));
}
uint32_t CXilinxIoCardCommands::SetVideoInputBrightness(uint32_t source, uint32_t value) {
  PV_COMMAND(m_pIoBoardSupport->SetChannelBrightness(source, static_cast<uint8_t>(value), 0));
}
uint32_t CXilinxIoCardCommands::SetVideoInputHue(uint32_t source, uint32_t value) {
  PV_COMMAND(m_pIoBoardSupport->SetChannelHue(source, static_cast<uint8_t>(value), 0));
}
uint32_t CXilinxIoCardCommands::SetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t value) {
  PV_COMMAND(m_pIoBoardSupport->SetChannelSaturationEx(source, subId, static_cast<uint8_t>(value), 0));
}
uint32_t CXilinxIoCardCommands::SetVideoInputSaturation(uint32_t source, uint32_t value) {
  PV_COMMAND(m_pIoBoardSupport->SetChannelSaturation(source, static_cast<uint8_t>(value)));
}

uint32_t CXilinxIoCardCommands::GetCardTimeLow(uint64_t* time) {
  PV_COMMAND(m_pIoBoardSupport->BoardFunction236(time));
}

#undef PV_COMMAND

}  // namespace iosdk
