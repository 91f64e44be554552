#include "IOApi/Families/A7/CAioCardCommands.h"

#include "IOApi/Card/SectionGuard.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

constexpr uint32_t kFlashProgram = 1;
constexpr uint32_t kFlashVerify = 2;
constexpr size_t kMessageChars = 256;

uint32_t PeriodStart(uint32_t tick) { return tick - tick % CAioCardCommands::kPacingPeriodMs; }

}  // namespace

CAioCardCommands::CAioCardCommands(PxRaRevevoZOMainFunc* mainFunc, CA7AioBoardSupport* boardSupport)
    : CCardCommands(mainFunc, boardSupport), m_pA7MainFunc(mainFunc), m_pA7BoardSupport(boardSupport) {}

// ---------------------------------------------------------------- command lock

#define PV_COMMAND(expression)            \
  do {                                    \
    CSectionGuard guard(m_csCommandLock);  \
    return (expression);                  \
  } while (0)

uint32_t CAioCardCommands::RestoreDefault() { PV_COMMAND(m_pA7BoardSupport->RestoreDefault()); }
uint32_t CAioCardCommands::GetCardType(uint32_t* type) {
  CSectionGuard guard(m_csCommandLock);
  m_pA7BoardSupport->GetCardType(type);
  return 1;
}
uint32_t CAioCardCommands::VerifyUserData(uint32_t offset, uint32_t length, uint8_t* bytes) {
  PV_COMMAND(m_pA7BoardSupport->VerifyUserData(offset, length, bytes));
}
uint32_t CAioCardCommands::SetUserData(uint32_t offset, uint8_t value) {
  PV_COMMAND(m_pA7BoardSupport->SetUserData(offset, value));
}
uint32_t CAioCardCommands::GetVideoMode(uint32_t* mode, uint32_t channel) {
  PV_COMMAND(m_pA7BoardSupport->GetVideoMode(mode, channel));
}
uint32_t CAioCardCommands::SetVideoMode(uint32_t mode, uint32_t channel) {
  PV_COMMAND(m_pA7BoardSupport->SetVideoMode(mode, channel));
}
uint32_t CAioCardCommands::GetSyncSource(uint32_t* source) { PV_COMMAND(m_pA7BoardSupport->GetSyncMode(source)); }
uint32_t CAioCardCommands::SetSyncSource(uint32_t source) { PV_COMMAND(m_pA7BoardSupport->SetSyncMode(source)); }
uint32_t CAioCardCommands::GetVideoSource(uint32_t channel, uint32_t* source) {
  PV_COMMAND(m_pA7BoardSupport->GetVideoSource(channel, source));
}
uint32_t CAioCardCommands::SetVideoSource(uint32_t channel, uint32_t source) {
  PV_COMMAND(m_pA7BoardSupport->SetVideoSource(channel, source));
}
uint32_t CAioCardCommands::GetAudioSource(uint32_t channel, uint32_t* source) {
  PV_COMMAND(m_pA7BoardSupport->GetAudioSource(channel, source));
}
uint32_t CAioCardCommands::SetAudioSource(uint32_t channel, uint32_t source) {
  PV_COMMAND(m_pA7BoardSupport->SetAudioSource(channel, source));
}
uint32_t CAioCardCommands::GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* output) {
  PV_COMMAND(m_pA7BoardSupport->GetAudioOutput(channel, index, output));
}
uint32_t CAioCardCommands::SetAudioOutput(uint32_t channel, uint32_t output) {
  PV_COMMAND(m_pA7BoardSupport->SetAudioOutput(channel, output));
}
uint32_t CAioCardCommands::GetVideoInputContrast(uint32_t decoder, uint32_t* value) {
  PV_COMMAND(m_pA7BoardSupport->GetVideoInputContrast(decoder, value, 0));
}
uint32_t CAioCardCommands::SetVideoInputContrast(uint32_t decoder, uint32_t value) {
  PV_COMMAND(m_pA7BoardSupport->SetVideoInputContrast(decoder, value, 0, 0));
}
uint32_t CAioCardCommands::GetVideoInputBrightness(uint32_t decoder, uint32_t* value) {
  PV_COMMAND(m_pA7BoardSupport->GetVideoInputBrightness(decoder, value, 0));
}
uint32_t CAioCardCommands::SetVideoInputBrightness(uint32_t decoder, uint32_t value) {
  PV_COMMAND(m_pA7BoardSupport->SetVideoInputBrightness(decoder, value, 0, 0));
}
uint32_t CAioCardCommands::GetVideoInputHue(uint32_t decoder, uint32_t* value) {
  PV_COMMAND(m_pA7BoardSupport->GetVideoInputHue(decoder, value, 0));
}
uint32_t CAioCardCommands::SetVideoInputHue(uint32_t decoder, uint32_t value) {
  PV_COMMAND(m_pA7BoardSupport->SetVideoInputHue(decoder, value, 0, 0));
}
uint32_t CAioCardCommands::GetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t* value) {
  PV_COMMAND(m_pA7BoardSupport->GetVideoInputSaturationEx(source, subId, value, 0));
}
uint32_t CAioCardCommands::GetVideoInputSaturation(uint32_t decoder, uint32_t* value) {
  PV_COMMAND(m_pA7BoardSupport->GetVideoInputSaturation(decoder, value));
}
uint32_t CAioCardCommands::SetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t value) {
  PV_COMMAND(m_pA7BoardSupport->SetVideoInputSaturationEx(source, subId, value, 0, 0));
}
uint32_t CAioCardCommands::SetVideoInputSaturation(uint32_t decoder, uint32_t value) {
  PV_COMMAND(m_pA7BoardSupport->SetVideoInputSaturation(decoder, value, 0));
}
uint32_t CAioCardCommands::GetVideoRelayMode(uint32_t relay, uint32_t* mode) {
  PV_COMMAND(m_pA7BoardSupport->GetVideoRelay(relay, mode));
}
uint32_t CAioCardCommands::SetVideoRelayMode(uint32_t relay, uint32_t mode) {
  CSectionGuard guard(m_csCommandLock);
  WCHAR text[kMessageChars] = {0};
  swprintf(text, kMessageChars, u" setvideorelaymode %d -- %d  \n", relay, mode);
  OutputDebugStringW(text);
  return m_pA7BoardSupport->SetRelay(relay, mode);
}
uint32_t CAioCardCommands::GetAudioRelayMode(uint32_t relay, uint32_t* mode) {
  PV_COMMAND(m_pA7BoardSupport->GetAudioRelay(relay, mode));
}
uint32_t CAioCardCommands::SetAudioRelayMode(uint32_t relay, uint32_t mode) {
  PV_COMMAND(m_pA7BoardSupport->SetAudioRelay(relay, mode));
}
uint32_t CAioCardCommands::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  PV_COMMAND(m_pA7BoardSupport->ChipRegisterAccess(request, count));
}
uint32_t CAioCardCommands::GetBoardVersion(uint32_t* version) { PV_COMMAND(m_pA7BoardSupport->GetBoardVersion(version)); }
uint32_t CAioCardCommands::SetBoardVersion(uint32_t version) { PV_COMMAND(m_pA7BoardSupport->SetBoardVersion(version)); }
uint32_t CAioCardCommands::GetFpgaVersion(uint32_t* version) { PV_COMMAND(m_pA7BoardSupport->GetFpgaVersion(version)); }
uint32_t CAioCardCommands::GetDriverVersion(uint32_t* version) {
  PV_COMMAND(m_pA7BoardSupport->GetDriverVersion(version));
}
uint32_t CAioCardCommands::SetBoardIdentity(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  PV_COMMAND(m_pA7BoardSupport->SetBoardIdentity(a, b, c, d, e));
}
uint32_t CAioCardCommands::GetBoardIdentity(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) {
  PV_COMMAND(m_pA7BoardSupport->GetBoardIdentity(a, b, c, d, e));
}
uint32_t CAioCardCommands::GetFpgaStatusFlag() { PV_COMMAND(m_pA7BoardSupport->ForwardFpga33()); }
uint32_t CAioCardCommands::SetVideoPlaybackFrameType(uint32_t type, uint32_t channel) {
  PV_COMMAND(m_pA7MainFunc->SetVideoPlaybackFrameType(channel, type));
}

uint32_t CAioCardCommands::ExecuteCardParam(uint32_t* block) {
  CSectionGuard guard(m_csCommandLock);
  FlashCommandRecord record = {block[0], block[1], 0, block[4], block[5]};
  if (record.uiCommand == kFlashProgram || record.uiCommand == kFlashVerify) return 0;
  const uint32_t result = m_pA7BoardSupport->ExecuteFlashCommand(&record);
  block[1] = record.uiOffset;
  return result;
}

// ---------------------------------------------------------------- board-support operations of the A7 class

uint32_t CAioCardCommands::ProbeNamedEvent(LPCWSTR name) {
  HANDLE event = m_pA7BoardSupport->OpenNamedEvent(name);
  if (event == nullptr) return 0;
  return m_pA7BoardSupport->CloseNamedEvent(event);
}

uint32_t CAioCardCommands::CloseNamedEvent(HANDLE event) { return m_pA7BoardSupport->CloseNamedEvent(event); }

// ---------------------------------------------------------------- capture lock

#define PV_CAPTURE(expression)         \
  do {                                 \
    CSectionGuard guard(m_csCapture);   \
    return (expression);               \
  } while (0)

uint32_t CAioCardCommands::VideoCaptureStart(uint32_t channel) { PV_CAPTURE(m_pA7MainFunc->VideoCaptureStart(channel)); }
uint32_t CAioCardCommands::VideoCaptureStop(uint32_t channel) { PV_CAPTURE(m_pA7MainFunc->VideoCaptureStop(channel)); }
uint32_t CAioCardCommands::AudioCaptureStart(uint32_t channel) { PV_CAPTURE(m_pA7MainFunc->AudioCaptureStart(channel)); }
uint32_t CAioCardCommands::AudioCaptureStop(uint32_t channel) { PV_CAPTURE(m_pA7MainFunc->AudioCaptureStop(channel)); }
uint32_t CAioCardCommands::SetVideoCaptureFrameType(uint32_t type, uint32_t channel) {
  PV_CAPTURE(m_pA7MainFunc->SetVideoCaptureFrameType(channel, type));
}
uint32_t CAioCardCommands::GetAudioCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  PV_CAPTURE(m_pA7MainFunc->GetAudioCaptureBufferStatus(channel, status));
}
uint32_t CAioCardCommands::GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  PV_CAPTURE(m_pA7MainFunc->GetVideoCaptureBufferStatus(channel, status));
}
uint32_t CAioCardCommands::ReadOneAudioFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* buffer) {
  PV_CAPTURE(m_pA7MainFunc->ReadOneAudioFrame(channel, timeStamp, buffer));
}
uint32_t CAioCardCommands::ReadOneVideoFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* buffer) {
  PV_CAPTURE(m_pA7MainFunc->ReadOneVideoFrame(channel, timeStamp, buffer));
}

// ---------------------------------------------------------------- playback side

uint32_t CAioCardCommands::PacedStatus(uint32_t* period) {
  if (*period == 0) *period = PeriodStart(GetTickCount());
  const uint32_t now = PeriodStart(GetTickCount());
  // Compared by difference, so the emulation keeps pacing across the 32-bit tick wrap.
  const uint32_t elapsed = now - *period;
  if (elapsed == 0 || elapsed > 0x7FFFFFFFu) return 2;
  *period = now;
  return 0;
}

uint32_t CAioCardCommands::GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* time) {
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
  if (!m_uiLoopback) return m_pA7MainFunc->GetVideoPlaybackBufferStatus(channel, status);
  *status = PacedStatus(&m_uiVideoPeriod);
  return 1;
}

uint32_t CAioCardCommands::WriteOneAudioFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) {
  CSectionGuard guard(m_csCommandLock);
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

uint32_t CAioCardCommands::LoopbackSwitch(uint32_t flag, uint32_t channel, bool enable) {
  CSectionGuard guard(m_csCommandLock);
  m_uiLoopback = flag;
  Sleep(kLoopbackSwitchMs);
  return enable ? m_pA7BoardSupport->EnableVideoLoopback(channel) : m_pA7BoardSupport->DisableVideoLoopback(channel);
}

uint32_t CAioCardCommands::EnableVideoLoopback(uint32_t channel) { return LoopbackSwitch(1, channel, true); }
uint32_t CAioCardCommands::DisableVideoLoopback(uint32_t channel) { return LoopbackSwitch(0, channel, false); }

uint32_t CAioCardCommands::GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) {
  return m_pA7BoardSupport->GetVideoPlaybackBufferfullNumber(count, channel);
}

uint32_t CAioCardCommands::GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) {
  return m_pA7BoardSupport->GetAudioPlaybackBufferfullNumber(count, channel);
}

uint32_t CAioCardCommands::WriteOneVideoFrameByNumber(uint32_t channel, uint32_t number, uint8_t* buffer) {
  CSectionGuard guard(m_csCommandLock);
  return m_uiLoopback ? 1 : m_pA7MainFunc->WriteOneVideoFrame(channel, number, buffer);
}

uint32_t CAioCardCommands::WriteOneAudioFrameByNumber(uint32_t channel, uint32_t number, uint8_t* buffer) {
  CSectionGuard guard(m_csCommandLock);
  return m_uiLoopback ? 1 : m_pA7MainFunc->WriteOneAudioFrame(channel, number, buffer);
}

uint32_t CAioCardCommands::GetCardTime(uint64_t* time) { PV_COMMAND(m_pA7BoardSupport->GetCardTime(time)); }
uint32_t CAioCardCommands::GetCardTimeLow(uint64_t* time) { PV_COMMAND(m_pA7BoardSupport->BoardFunction248(time)); }
uint32_t CAioCardCommands::SPIRead(uint32_t* address, uint32_t* buffer) {
  PV_COMMAND(m_pA7BoardSupport->SPIRead(address, buffer));
}
uint32_t CAioCardCommands::SPIWrite(uint32_t* address, uint32_t value) {
  PV_COMMAND(m_pA7BoardSupport->SPIWrite(address, value));
}
uint32_t CAioCardCommands::SPIFlush(uint32_t* address) { PV_COMMAND(m_pA7BoardSupport->SPIFlush(address)); }

uint32_t CAioCardCommands::GetFieldInterruptEvent(HANDLE* event, LPCWSTR name) {
  PV_COMMAND(m_pA7BoardSupport->GetFieldInterruptEvent(event, name));
}

#undef PV_COMMAND
#undef PV_CAPTURE

}  // namespace iosdk
