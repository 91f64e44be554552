/*
 * Passes card commands on to one of two targets: settings go to m_pBoardSupport, while playback
 * frames and capture go to m_pChannelMainFunc. Nearly every method is a single forwarded call
 * whose result goes straight back to the caller. Two locks split the work, so a capture read never
 * waits for a settings command on the same object, but operations sharing a lock run one at a time
 * across all channels. Loop-back switching is the one operation with steps and state of its own,
 * kept in m_uiLoopback.
 */
#include "IOApi/Card/CChannelCardCommands.h"

#include "IOApi/Card/SectionGuard.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

// Counted in characters, not bytes, and used for both the array and the swprintf limit so the two
// agree. The relay line needs at most 48 characters plus the terminator: 26 of fixed text and two
// numbers of up to 11.
constexpr size_t kMessageChars = 256;

}  // namespace

// ---------------------------------------------------------------- command lock

#define PV_COMMAND(expression)            \
  do {                                    \
    CSectionGuard guard(m_csCommandLock); \
    return (expression);                  \
  } while (0)

// PV_COMMAND evaluates the call inside the return statement while the guard is still in scope, so
// the lock is released only after the result has been obtained.
uint32_t CChannelCardCommands::RestoreDefault() { PV_COMMAND(m_pBoardSupport->RestoreDefault()); }
uint32_t CChannelCardCommands::GetCardType(uint32_t* type) {
  // The guard is written out here because PV_COMMAND would return the board support's own result,
  // which this method drops.
  CSectionGuard guard(m_csCommandLock);
  m_pBoardSupport->GetCardType(type);
  return 1;
}
// Shares the lock with SetUserData, so no byte set through this object can change halfway through
// a verify.
uint32_t CChannelCardCommands::VerifyUserData(uint32_t offset, uint32_t length, uint8_t* bytes) {
  PV_COMMAND(m_pBoardSupport->VerifyUserData(offset, length, bytes));
}
// Stores one byte per call. A longer block takes several calls, and other commands may run between
// them.
uint32_t CChannelCardCommands::SetUserData(uint32_t offset, uint8_t value) {
  PV_COMMAND(m_pBoardSupport->SetUserData(offset, value));
}
uint32_t CChannelCardCommands::GetVideoMode(uint32_t* mode, uint32_t channel) {
  PV_COMMAND(m_pBoardSupport->GetVideoMode(mode, channel));
}
// The mode comes before the channel here, while the source setters below take the channel first.
// Both are uint32_t, so swapped arguments still compile.
uint32_t CChannelCardCommands::SetVideoMode(uint32_t mode, uint32_t channel) {
  PV_COMMAND(m_pBoardSupport->SetVideoMode(mode, channel));
}
uint32_t CChannelCardCommands::GetSyncSource(uint32_t* source) { PV_COMMAND(m_pBoardSupport->GetSyncMode(source)); }
uint32_t CChannelCardCommands::SetSyncSource(uint32_t source) { PV_COMMAND(m_pBoardSupport->SetSyncMode(source)); }
uint32_t CChannelCardCommands::GetVideoSource(uint32_t channel, uint32_t* source) {
  PV_COMMAND(m_pBoardSupport->GetVideoSource(channel, source));
}
uint32_t CChannelCardCommands::SetVideoSource(uint32_t channel, uint32_t source) {
  PV_COMMAND(m_pBoardSupport->SetVideoSource(channel, source));
}
uint32_t CChannelCardCommands::GetAudioSource(uint32_t channel, uint32_t* source) {
  PV_COMMAND(m_pBoardSupport->GetAudioSource(channel, source));
}
uint32_t CChannelCardCommands::SetAudioSource(uint32_t channel, uint32_t source) {
  PV_COMMAND(m_pBoardSupport->SetAudioSource(channel, source));
}
// Reading takes an index as well as a channel, while SetAudioOutput takes only the channel and the
// value.
uint32_t CChannelCardCommands::GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* output) {
  PV_COMMAND(m_pBoardSupport->GetAudioOutput(channel, index, output));
}
uint32_t CChannelCardCommands::SetAudioOutput(uint32_t channel, uint32_t output) {
  PV_COMMAND(m_pBoardSupport->SetAudioOutput(channel, output));
}
// The contrast, brightness and hue getters pass one fixed trailing 0 to the board support and
// their setters pass two, so callers of this interface cannot vary those arguments.
uint32_t CChannelCardCommands::GetVideoInputContrast(uint32_t decoder, uint32_t* value) {
  PV_COMMAND(m_pBoardSupport->GetVideoInputContrast(decoder, value, 0));
}
uint32_t CChannelCardCommands::SetVideoInputContrast(uint32_t decoder, uint32_t value) {
  PV_COMMAND(m_pBoardSupport->SetVideoInputContrast(decoder, value, 0, 0));
}
uint32_t CChannelCardCommands::GetVideoInputBrightness(uint32_t decoder, uint32_t* value) {
  PV_COMMAND(m_pBoardSupport->GetVideoInputBrightness(decoder, value, 0));
}
uint32_t CChannelCardCommands::SetVideoInputBrightness(uint32_t decoder, uint32_t value) {
  PV_COMMAND(m_pBoardSupport->SetVideoInputBrightness(decoder, value, 0, 0));
}
uint32_t CChannelCardCommands::GetVideoInputHue(uint32_t decoder, uint32_t* value) {
  PV_COMMAND(m_pBoardSupport->GetVideoInputHue(decoder, value, 0));
}
uint32_t CChannelCardCommands::SetVideoInputHue(uint32_t decoder, uint32_t value) {
  PV_COMMAND(m_pBoardSupport->SetVideoInputHue(decoder, value, 0, 0));
}
uint32_t CChannelCardCommands::GetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t* value) {
  PV_COMMAND(m_pBoardSupport->GetVideoInputSaturationEx(source, subId, value, 0));
}
// Unlike the Ex form, which names its input by source and subId and adds a trailing 0, this call
// takes a decoder and no extra argument.
uint32_t CChannelCardCommands::GetVideoInputSaturation(uint32_t decoder, uint32_t* value) {
  PV_COMMAND(m_pBoardSupport->GetVideoInputSaturation(decoder, value));
}
uint32_t CChannelCardCommands::SetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t value) {
  PV_COMMAND(m_pBoardSupport->SetVideoInputSaturationEx(source, subId, value, 0, 0));
}
uint32_t CChannelCardCommands::SetVideoInputSaturation(uint32_t decoder, uint32_t value) {
  PV_COMMAND(m_pBoardSupport->SetVideoInputSaturation(decoder, value, 0));
}
uint32_t CChannelCardCommands::GetVideoRelayMode(uint32_t relay, uint32_t* mode) {
  PV_COMMAND(m_pBoardSupport->GetVideoRelay(relay, mode));
}
uint32_t CChannelCardCommands::SetVideoRelayMode(uint32_t relay, uint32_t mode) {
  // Taken before the debug line is written, so the lines appear in the same order as the relay
  // switches made through this object.
  CSectionGuard guard(m_csCommandLock);
  WCHAR text[kMessageChars] = {0};
  swprintf(text, kMessageChars, u" setvideorelaymode %d -- %d  \n", relay, mode);
  OutputDebugStringW(text);
  return m_pBoardSupport->SetRelay(relay, mode);
}
uint32_t CChannelCardCommands::GetAudioRelayMode(uint32_t relay, uint32_t* mode) {
  PV_COMMAND(m_pBoardSupport->GetAudioRelay(relay, mode));
}
uint32_t CChannelCardCommands::SetAudioRelayMode(uint32_t relay, uint32_t mode) {
  PV_COMMAND(m_pBoardSupport->SetAudioRelay(relay, mode));
}
// The lock covers the whole call, so no other command under it can come between the register
// accesses of one request.
uint32_t CChannelCardCommands::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  PV_COMMAND(m_pBoardSupport->ChipRegisterAccess(request, count));
}
uint32_t CChannelCardCommands::GetBoardVersion(uint32_t* version) { PV_COMMAND(m_pBoardSupport->GetBoardVersion(version)); }
uint32_t CChannelCardCommands::SetBoardVersion(uint32_t version) { PV_COMMAND(m_pBoardSupport->SetBoardVersion(version)); }
uint32_t CChannelCardCommands::GetFpgaVersion(uint32_t* version) { PV_COMMAND(m_pBoardSupport->GetFpgaVersion(version)); }
uint32_t CChannelCardCommands::GetDriverVersion(uint32_t* version) {
  PV_COMMAND(m_pBoardSupport->GetDriverVersion(version));
}
// All five values travel in one locked call, so GetBoardIdentity on this object cannot run in the
// middle of a change and return a mix of old and new values.
uint32_t CChannelCardCommands::SetBoardIdentity(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  PV_COMMAND(m_pBoardSupport->SetBoardIdentity(a, b, c, d, e));
}
uint32_t CChannelCardCommands::GetBoardIdentity(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) {
  PV_COMMAND(m_pBoardSupport->GetBoardIdentity(a, b, c, d, e));
}
// There is no output pointer: the value ForwardFpga33 returns is all the caller gets.
uint32_t CChannelCardCommands::GetFpgaStatusFlag() { PV_COMMAND(m_pBoardSupport->ForwardFpga33()); }
// From here on the commands go to the channel engine, which takes the channel first. The arguments
// are therefore swapped: type 2 on channel 0 arrives as (0, 2).
uint32_t CChannelCardCommands::SetVideoPlaybackFrameType(uint32_t type, uint32_t channel) {
  PV_COMMAND(m_pChannelMainFunc->SetVideoPlaybackFrameType(channel, type));
}
uint32_t CChannelCardCommands::GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  PV_COMMAND(m_pChannelMainFunc->GetAudioPlaybackBufferStatus(channel, status));
}
uint32_t CChannelCardCommands::GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  PV_COMMAND(m_pChannelMainFunc->GetVideoPlaybackBufferStatus(channel, status));
}
// Holds the command lock until the engine returns, so a slow write delays settings commands and
// writes on other channels, but not capture.
uint32_t CChannelCardCommands::WriteOneAudioFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) {
  PV_COMMAND(m_pChannelMainFunc->WriteOneAudioFrame(channel, timeStamp, buffer));
}
uint32_t CChannelCardCommands::WriteOneVideoFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) {
  PV_COMMAND(m_pChannelMainFunc->WriteOneVideoFrame(channel, timeStamp, buffer));
}
// Uses the same lock as the frame writes, so a flush waits for a write in progress on this object
// instead of cutting into it.
uint32_t CChannelCardCommands::FlushVideoPlaybackBuffer(uint32_t channel) {
  PV_COMMAND(m_pChannelMainFunc->FlushVideoPlaybackBuffer(channel));
}
uint32_t CChannelCardCommands::FlushAudioPlaybackBuffer(uint32_t channel) {
  PV_COMMAND(m_pChannelMainFunc->FlushAudioPlaybackBuffer(channel));
}

// ---------------------------------------------------------------- capture lock

#define PV_CAPTURE(expression)        \
  do {                                \
    CSectionGuard guard(m_csCapture); \
    return (expression);              \
  } while (0)

// Start, stop and frame reads share m_csCapture. A stop therefore waits for a read in progress,
// and a long read on one channel also delays the others.
uint32_t CChannelCardCommands::VideoCaptureStart(uint32_t channel) {
  PV_CAPTURE(m_pChannelMainFunc->VideoCaptureStart(channel));
}
uint32_t CChannelCardCommands::VideoCaptureStop(uint32_t channel) {
  PV_CAPTURE(m_pChannelMainFunc->VideoCaptureStop(channel));
}
uint32_t CChannelCardCommands::AudioCaptureStart(uint32_t channel) {
  PV_CAPTURE(m_pChannelMainFunc->AudioCaptureStart(channel));
}
uint32_t CChannelCardCommands::AudioCaptureStop(uint32_t channel) {
  PV_CAPTURE(m_pChannelMainFunc->AudioCaptureStop(channel));
}
// Swaps the arguments for the engine, as SetVideoPlaybackFrameType does.
uint32_t CChannelCardCommands::SetVideoCaptureFrameType(uint32_t type, uint32_t channel) {
  PV_CAPTURE(m_pChannelMainFunc->SetVideoCaptureFrameType(channel, type));
}
uint32_t CChannelCardCommands::GetAudioCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  PV_CAPTURE(m_pChannelMainFunc->GetAudioCaptureBufferStatus(channel, status));
}
uint32_t CChannelCardCommands::GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  PV_CAPTURE(m_pChannelMainFunc->GetVideoCaptureBufferStatus(channel, status));
}
uint32_t CChannelCardCommands::ReadOneAudioFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* buffer) {
  PV_CAPTURE(m_pChannelMainFunc->ReadOneAudioFrame(channel, timeStamp, buffer));
}
// The time stamp and buffer pointers go to the engine as given; the buffer's size is not passed,
// so the caller must provide room for a whole frame.
uint32_t CChannelCardCommands::ReadOneVideoFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* buffer) {
  PV_CAPTURE(m_pChannelMainFunc->ReadOneVideoFrame(channel, timeStamp, buffer));
}

// ---------------------------------------------------------------- no lock

uint32_t CChannelCardCommands::GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* time) {
  // Can run while a frame write or a capture read is in progress, so the answer is not ordered
  // against those calls.
  return m_pChannelMainFunc->GetVideoPlaybackFrameBeginTimeStamp(channel, time);
}

// ---------------------------------------------------------------- appended operations

uint32_t CChannelCardCommands::SwitchLoopback(uint32_t flag, uint32_t channel) {
  // Held through the pause as well, so any delay a family adds in LoopbackSwitchPause also holds
  // up every other operation under the command lock.
  CSectionGuard guard(m_csCommandLock);
  // Set before the pause so that an override of LoopbackSwitchPause already sees the new state.
  // There is one flag for the whole object, holding the latest request for whichever channel, and
  // it keeps that value whatever the board support returns.
  m_uiLoopback = flag;
  LoopbackSwitchPause();
  return flag ? m_pBoardSupport->EnableVideoLoopback(channel) : m_pBoardSupport->DisableVideoLoopback(channel);
}
// Takes no lock itself, since SwitchLoopback does. Going through that helper gives enable and
// disable the same order of steps.
uint32_t CChannelCardCommands::EnableVideoLoopback(uint32_t channel) { return SwitchLoopback(1, channel); }
uint32_t CChannelCardCommands::DisableVideoLoopback(uint32_t channel) { return SwitchLoopback(0, channel); }
// The two buffer counts come from the board support rather than the engine, and can be polled
// while a frame write holds the command lock.
uint32_t CChannelCardCommands::GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) {
  return m_pBoardSupport->GetVideoPlaybackBufferfullNumber(count, channel);
}
uint32_t CChannelCardCommands::GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) {
  return m_pBoardSupport->GetAudioPlaybackBufferfullNumber(count, channel);
}
uint32_t CChannelCardCommands::GetCardTime(uint64_t* time) { PV_COMMAND(m_pBoardSupport->GetCardTime(time)); }

// Not virtual, so a derived family cannot replace it through this class. It still takes the
// command lock, like the settings.
uint32_t CChannelCardCommands::GetFieldInterruptEvent(HANDLE* event, LPCWSTR name) {
  PV_COMMAND(m_pBoardSupport->GetFieldInterruptEvent(event, name));
}

#undef PV_COMMAND
#undef PV_CAPTURE

}  // namespace iosdk
