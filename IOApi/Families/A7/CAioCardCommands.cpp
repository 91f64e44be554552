/*
 * Passes card commands on to the main function object or the board support and stands in for the
 * playback hardware during loop-back. The status, write and flush calls test m_uiLoopback: when it
 * is set they answer from here, otherwise they go to m_pA7MainFunc. Flash, SPI and card time calls
 * go to m_pA7BoardSupport. These calls hold m_csCommandLock until the result is known, which also
 * protects the stored pacing periods.
 */
#include "IOApi/Families/A7/CAioCardCommands.h"

#include "IOApi/Card/SectionGuard.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

constexpr uint32_t kFlashProgram = 1;
constexpr uint32_t kFlashVerify = 2;

// Rounds a tick down to a multiple of 40 ms: 12345 becomes 12320.
uint32_t PeriodStart(uint32_t tick) { return tick - tick % CAioCardCommands::kPacingPeriodMs; }

}  // namespace

CAioCardCommands::CAioCardCommands(PxRaRevevoZOMainFunc* mainFunc, CA7AioBoardSupport* boardSupport)
    : CChannelCardCommands(mainFunc, boardSupport), m_pA7MainFunc(mainFunc), m_pA7BoardSupport(boardSupport) {}

// ---------------------------------------------------------------- command lock

#define PV_COMMAND(expression)            \
  do {                                    \
    CSectionGuard guard(m_csCommandLock);  \
    return (expression);                  \
  } while (0)

uint32_t CAioCardCommands::ExecuteCardParam(uint32_t* block) {
  CSectionGuard guard(m_csCommandLock);
  // The block must have at least six words. Words 2 and 3 are skipped and the record's third field
  // stays 0.
  FlashCommandRecord record = {block[0], block[1], 0, block[4], block[5]};
  if (record.uiCommand == kFlashProgram || record.uiCommand == kFlashVerify) return 0;
  const uint32_t result = m_pA7BoardSupport->ExecuteFlashCommand(&record);
  // The flash command works on the local record, so its offset is copied back for the caller, also
  // when the command failed.
  block[1] = record.uiOffset;
  return result;
}

// ---------------------------------------------------------------- board-support operations of the A7 class

uint32_t CAioCardCommands::ProbeNamedEvent(LPCWSTR name) {
  // The event is opened only to see whether it exists. The handle is closed at once and never
  // reaches the caller, and the answer is that of the close.
  HANDLE event = m_pA7BoardSupport->OpenNamedEvent(name);
  if (event == nullptr) return 0;
  return m_pA7BoardSupport->CloseNamedEvent(event);
}

uint32_t CAioCardCommands::CloseNamedEvent(HANDLE event) { return m_pA7BoardSupport->CloseNamedEvent(event); }

// ---------------------------------------------------------------- playback side

uint32_t CAioCardCommands::PacedStatus(uint32_t* period) {
  // The first call normally stores the current period and so reports 2; room first appears in the
  // next period. With 12320 stored, tick 12345 gives 2, while tick 12361 gives 0 and stores 12360.
  // After a long pause room is reported once, not once for each missed period.
  if (*period == 0) *period = PeriodStart(GetTickCount());
  const uint32_t now = PeriodStart(GetTickCount());
  // Compared by difference, so the emulation keeps pacing across the 32-bit tick wrap.
  const uint32_t elapsed = now - *period;
  // A difference above 0x7FFFFFFF means that now lies behind the stored period. Across the tick
  // wrap, from 4294967280 to 0, the difference is 16, which counts as a new period.
  if (elapsed == 0 || elapsed > 0x7FFFFFFFu) return 2;
  *period = now;
  return 0;
}

uint32_t CAioCardCommands::GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* time) {
  // Milliseconds are scaled to 100-ns steps, so period 12320 gives 123200000. The widening must
  // precede the multiplication, as 32 bits would overflow after about seven minutes of uptime.
  if (m_uiLoopback) {
    *time = static_cast<uint64_t>(PeriodStart(GetTickCount())) * 10000u;
    return 1;
  }
  return m_pA7MainFunc->GetVideoPlaybackFrameBeginTimeStamp(channel, time);
}

uint32_t CAioCardCommands::GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  CSectionGuard guard(m_csCommandLock);
  if (!m_uiLoopback) return m_pA7MainFunc->GetAudioPlaybackBufferStatus(channel, status);
  *status = PacedStatus(&m_uiAudioPeriod);
  return 1;
}

uint32_t CAioCardCommands::GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  CSectionGuard guard(m_csCommandLock);
  // Video and audio keep separate stored periods, so a room report for one does not use up that of
  // the other.
  if (!m_uiLoopback) return m_pA7MainFunc->GetVideoPlaybackBufferStatus(channel, status);
  *status = PacedStatus(&m_uiVideoPeriod);
  return 1;
}

uint32_t CAioCardCommands::WriteOneAudioFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) {
  CSectionGuard guard(m_csCommandLock);
  // In loop-back the buffer is not read, and the answer 1 lets the caller go on as after a real
  // write.
  return m_uiLoopback ? 1 : m_pA7MainFunc->WriteOneAudioFrame(channel, timeStamp, buffer);
}

uint32_t CAioCardCommands::WriteOneVideoFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) {
  CSectionGuard guard(m_csCommandLock);
  return m_uiLoopback ? 1 : m_pA7MainFunc->WriteOneVideoFrame(channel, timeStamp, buffer);
}

uint32_t CAioCardCommands::FlushVideoPlaybackBuffer(uint32_t channel) {
  CSectionGuard guard(m_csCommandLock);
  return m_uiLoopback ? 1 : m_pA7MainFunc->FlushVideoPlaybackBuffer(channel);
}

uint32_t CAioCardCommands::FlushAudioPlaybackBuffer(uint32_t channel) {
  CSectionGuard guard(m_csCommandLock);
  return m_uiLoopback ? 1 : m_pA7MainFunc->FlushAudioPlaybackBuffer(channel);
}

// ---------------------------------------------------------------- appended operations

uint32_t CAioCardCommands::WriteOneVideoFrameByNumber(uint32_t channel, uint32_t number, uint8_t* buffer) {
  CSectionGuard guard(m_csCommandLock);
  // The frame number is passed in the position where WriteOneVideoFrame passes its time stamp.
  return m_uiLoopback ? 1 : m_pA7MainFunc->WriteOneVideoFrame(channel, number, buffer);
}

uint32_t CAioCardCommands::WriteOneAudioFrameByNumber(uint32_t channel, uint32_t number, uint8_t* buffer) {
  CSectionGuard guard(m_csCommandLock);
  return m_uiLoopback ? 1 : m_pA7MainFunc->WriteOneAudioFrame(channel, number, buffer);
}

// The macro evaluates the call before its guard is destroyed, so the board support runs entirely
// under the lock.
uint32_t CAioCardCommands::GetCardTimeLow(uint64_t* time) { PV_COMMAND(m_pA7BoardSupport->BoardFunction248(time)); }
uint32_t CAioCardCommands::SPIRead(uint32_t* address, uint32_t* buffer) {
  PV_COMMAND(m_pA7BoardSupport->SPIRead(address, buffer));
}
uint32_t CAioCardCommands::SPIWrite(uint32_t* address, uint32_t value) {
  PV_COMMAND(m_pA7BoardSupport->SPIWrite(address, value));
}
uint32_t CAioCardCommands::SPIFlush(uint32_t* address) { PV_COMMAND(m_pA7BoardSupport->SPIFlush(address)); }

#undef PV_COMMAND

}  // namespace iosdk
