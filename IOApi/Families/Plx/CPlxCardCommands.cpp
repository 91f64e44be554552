/*
 * Forwards streaming, loopback, card-time and genlock calls to the bridge engine or the board
 * support object and hands the callee's result back unchanged. Control takes one of two paths:
 * commands pass through a macro that holds a critical section for the length of the call, while
 * frame transfers go straight to the engine. Because a transfer takes no lock here, it can overlap
 * a start, stop or flush on the same channel, and the engine has to cope with that. The card-time
 * reads use a second critical section, separate from the command lock.
 */
#include "IOApi/Families/Plx/CPlxCardCommands.h"

namespace iosdk {

// The base receives the same two objects; the members here keep them under their bridge types, so
// that operations the base types may lack can be called. Both pointers are used without a null
// test, and the destructor does not delete them, so they must outlive the facade.
CPlxCardCommands::CPlxCardCommands(CPlxMainFunc* mainFunc, CPlxBoardSupport* boardSupport)
    : CCardCommands(mainFunc, boardSupport), m_pPlxMainFunc(mainFunc), m_pPlxBoardSupport(boardSupport) {}

// The expression under one of the facade's locks.
#define PLX_LOCKED(section, expression) \
  CSingleLock lock(&(section));         \
  lock.Lock();                          \
  return (expression);
// Expands to several statements ending in a return, so it has to be the whole body of a function.
// The lock is a local object, so it is released after the expression has been evaluated, on the
// way out.
#define PLX_COMMAND(expression) PLX_LOCKED(m_csCommandLock, expression)

uint32_t CPlxCardCommands::GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* time) {
  PLX_COMMAND(m_pPlxMainFunc->GetVideoPlaybackFrameBeginTimeStamp(channel, time))
}
uint32_t CPlxCardCommands::VideoCaptureStart(uint32_t channel) {
  PLX_COMMAND(m_pPlxMainFunc->VideoCaptureStart(channel))
}
uint32_t CPlxCardCommands::VideoCaptureStop(uint32_t channel) { PLX_COMMAND(m_pPlxMainFunc->VideoCaptureStop(channel)) }
uint32_t CPlxCardCommands::AudioCaptureStart(uint32_t channel) {
  PLX_COMMAND(m_pPlxMainFunc->AudioCaptureStart(channel))
}
uint32_t CPlxCardCommands::AudioCaptureStop(uint32_t channel) { PLX_COMMAND(m_pPlxMainFunc->AudioCaptureStop(channel)) }
// The facade takes type before channel, the engine channel before type. Both are uint32_t, so the
// compiler would not notice if the swap were lost.
uint32_t CPlxCardCommands::SetVideoCaptureFrameType(uint32_t type, uint32_t channel) {
  PLX_COMMAND(m_pPlxMainFunc->SetVideoCaptureFrameType(channel, type))
}
// Swaps its arguments for the engine, as SetVideoCaptureFrameType does.
uint32_t CPlxCardCommands::SetVideoPlaybackFrameType(uint32_t type, uint32_t channel) {
  PLX_COMMAND(m_pPlxMainFunc->SetVideoPlaybackFrameType(channel, type))
}
uint32_t CPlxCardCommands::GetAudioCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  PLX_COMMAND(m_pPlxMainFunc->GetAudioCaptureBufferStatus(channel, status))
}
uint32_t CPlxCardCommands::GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  PLX_COMMAND(m_pPlxMainFunc->GetAudioPlaybackBufferStatus(channel, status))
}
uint32_t CPlxCardCommands::GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  PLX_COMMAND(m_pPlxMainFunc->GetVideoCaptureBufferStatus(channel, status))
}
uint32_t CPlxCardCommands::GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  PLX_COMMAND(m_pPlxMainFunc->GetVideoPlaybackBufferStatus(channel, status))
}
uint32_t CPlxCardCommands::FlushVideoPlaybackBuffer(uint32_t channel) {
  PLX_COMMAND(m_pPlxMainFunc->FlushVideoPlaybackBuffer(channel))
}
uint32_t CPlxCardCommands::FlushAudioPlaybackBuffer(uint32_t channel) {
  PLX_COMMAND(m_pPlxMainFunc->FlushAudioPlaybackBuffer(channel))
}

// ---- frame reads and writes: no lock

uint32_t CPlxCardCommands::ReadOneAudioFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* buffer) {
  return m_pPlxMainFunc->ReadOneAudioFrame(channel, timeStamp, buffer);
}
uint32_t CPlxCardCommands::WriteOneAudioFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) {
  return m_pPlxMainFunc->WriteOneAudioFrame(channel, timeStamp, buffer);
}
uint32_t CPlxCardCommands::ReadOneVideoFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* buffer) {
  return m_pPlxMainFunc->ReadOneVideoFrame(channel, timeStamp, buffer);
}
uint32_t CPlxCardCommands::WriteOneVideoFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) {
  return m_pPlxMainFunc->WriteOneVideoFrame(channel, timeStamp, buffer);
}
uint32_t CPlxCardCommands::ReadOneVideoFrameByNumber(uint32_t channel, uint32_t* number, uint8_t* buffer) {
  return m_pPlxMainFunc->ReadOneVideoFrameByNumber(channel, number, buffer);
}
uint32_t CPlxCardCommands::WriteOneVideoFrameByNumber(uint32_t channel, uint32_t number, uint8_t* buffer) {
  return m_pPlxMainFunc->WriteOneVideoFrameByNumber(channel, number, buffer);
}
uint32_t CPlxCardCommands::ReadOneAudioFrameByNumber(uint32_t channel, uint32_t* number, uint8_t* buffer) {
  return m_pPlxMainFunc->ReadOneAudioFrameByNumber(channel, number, buffer);
}
uint32_t CPlxCardCommands::WriteOneAudioFrameByNumber(uint32_t channel, uint32_t number, uint8_t* buffer) {
  return m_pPlxMainFunc->WriteOneAudioFrameByNumber(channel, number, buffer);
}

// ---- appended operations

uint32_t CPlxCardCommands::EnableVideoLoopback(uint32_t channel) {
  // Loopback goes to the board support object instead of the engine, but under the same command
  // lock, so it cannot interleave with a channel start or stop issued through this facade.
  PLX_COMMAND(m_pPlxBoardSupport->EnableVideoLoopback(channel))
}
uint32_t CPlxCardCommands::DisableVideoLoopback(uint32_t channel) {
  PLX_COMMAND(m_pPlxBoardSupport->DisableVideoLoopback(channel))
}
// Shares its lock with GetCardTimeLow, so the two time reads exclude each other.
uint32_t CPlxCardCommands::GetCardTime(uint64_t* time) {
  PLX_LOCKED(m_csCardTimeLock, m_pPlxBoardSupport->GetCardTime(time))
}
uint32_t CPlxCardCommands::GetCardTimeLow(uint32_t* time) {
  PLX_LOCKED(m_csCardTimeLock, m_pPlxBoardSupport->GetCardTimeLow(time))
}
uint32_t CPlxCardCommands::GenlockPhaseAdjust() { PLX_COMMAND(m_pPlxBoardSupport->GenlockPhaseAdjust()) }

#undef PLX_COMMAND
#undef PLX_LOCKED

}  // namespace iosdk
