#include "IOApi/Families/Xilinx/Engine/CXilinxIoCardCommands.h"

namespace iosdk {

namespace {

constexpr size_t kMessageChars = 256;

}  // namespace

CXilinxIoCardCommands::CXilinxIoCardCommands(XilinxIoCardMainFunc* mainFunc, XilinxIoCardBoardSupport* boardSupport)
    : CCardCommands(mainFunc, boardSupport), m_pIoMainFunc(mainFunc), m_pIoBoardSupport(boardSupport) {}

// ---------------------------------------------------------------- command lock

#define PV_COMMAND(expression)            \
  do {                                    \
    CSectionGuard guard(m_csCommandLock); \
    return (expression);                  \
  } while (0)

uint32_t CXilinxIoCardCommands::RestoreDefault() { PV_COMMAND(m_pIoBoardSupport->RestoreDefault()); }
uint32_t CXilinxIoCardCommands::GetCardType(uint32_t* type) {
  CSectionGuard guard(m_csCommandLock);
  m_pIoBoardSupport->GetCardType(type);
  return 1;
}
uint32_t CXilinxIoCardCommands::VerifyUserData(uint32_t offset, uint32_t length, uint8_t* bytes) {
  PV_COMMAND(m_pIoBoardSupport->VerifyUserData(offset, length, bytes));
}
uint32_t CXilinxIoCardCommands::SetUserData(uint32_t offset, uint8_t value) {
  PV_COMMAND(m_pIoBoardSupport->SetUserData(offset, value));
}
uint32_t CXilinxIoCardCommands::GetVideoMode(uint32_t* mode, uint32_t channel) {
  PV_COMMAND(m_pIoBoardSupport->GetVideoMode(mode, channel));
}
uint32_t CXilinxIoCardCommands::SetVideoMode(uint32_t mode, uint32_t channel) {
  CSectionGuard guard(m_csCommandLock);
  m_pIoBoardSupport->SetOutputChannelEnable(0, 0);
  const uint32_t result = m_pIoBoardSupport->SetVideoMode(mode, channel);
  m_pIoBoardSupport->SetOutputChannelEnable(0, 1);
  return result;
}
uint32_t CXilinxIoCardCommands::GetSyncSource(uint32_t* source) { PV_COMMAND(m_pIoBoardSupport->GetSyncMode(source)); }
uint32_t CXilinxIoCardCommands::SetSyncSource(uint32_t source) { PV_COMMAND(m_pIoBoardSupport->SetSyncMode(source)); }
uint32_t CXilinxIoCardCommands::GetVideoSource(uint32_t channel, uint32_t* source) {
  PV_COMMAND(m_pIoBoardSupport->GetVideoSource(channel, source));
}
uint32_t CXilinxIoCardCommands::SetVideoSource(uint32_t channel, uint32_t source) {
  PV_COMMAND(m_pIoBoardSupport->SetVideoSource(channel, source));
}
uint32_t CXilinxIoCardCommands::GetAudioSource(uint32_t channel, uint32_t* source) {
  PV_COMMAND(m_pIoBoardSupport->GetAudioSource(channel, source));
}
uint32_t CXilinxIoCardCommands::SetAudioSource(uint32_t channel, uint32_t source) {
  PV_COMMAND(m_pIoBoardSupport->SetAudioSource(channel, source));
}
uint32_t CXilinxIoCardCommands::GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* output) {
  PV_COMMAND(m_pIoBoardSupport->GetAudioOutput(channel, index, output));
}
uint32_t CXilinxIoCardCommands::SetAudioOutput(uint32_t channel, uint32_t output) {
  PV_COMMAND(m_pIoBoardSupport->SetAudioOutput(channel, output));
}
uint32_t CXilinxIoCardCommands::GetVideoInputContrast(uint32_t source, uint32_t* value) {
  PV_COMMAND(m_pIoBoardSupport->GetVideoInputContrast(source, value, 0));
}
uint32_t CXilinxIoCardCommands::SetVideoInputContrast(uint32_t source, uint32_t value) {
  PV_COMMAND(m_pIoBoardSupport->SetChannelContrast(source, static_cast<uint8_t>(value), 0));
}
uint32_t CXilinxIoCardCommands::GetVideoInputBrightness(uint32_t source, uint32_t* value) {
  PV_COMMAND(m_pIoBoardSupport->GetVideoInputBrightness(source, value, 0));
}
uint32_t CXilinxIoCardCommands::SetVideoInputBrightness(uint32_t source, uint32_t value) {
  PV_COMMAND(m_pIoBoardSupport->SetChannelBrightness(source, static_cast<uint8_t>(value), 0));
}
uint32_t CXilinxIoCardCommands::GetVideoInputHue(uint32_t source, uint32_t* value) {
  PV_COMMAND(m_pIoBoardSupport->GetVideoInputHue(source, value, 0));
}
uint32_t CXilinxIoCardCommands::SetVideoInputHue(uint32_t source, uint32_t value) {
  PV_COMMAND(m_pIoBoardSupport->SetChannelHue(source, static_cast<uint8_t>(value), 0));
}
uint32_t CXilinxIoCardCommands::GetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t* value) {
  PV_COMMAND(m_pIoBoardSupport->GetVideoInputSaturationEx(source, subId, value, 0));
}
uint32_t CXilinxIoCardCommands::GetVideoInputSaturation(uint32_t source, uint32_t* value) {
  PV_COMMAND(m_pIoBoardSupport->GetVideoInputSaturation(source, value));
}
uint32_t CXilinxIoCardCommands::SetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t value) {
  PV_COMMAND(m_pIoBoardSupport->SetChannelSaturationEx(source, subId, static_cast<uint8_t>(value), 0));
}
uint32_t CXilinxIoCardCommands::SetVideoInputSaturation(uint32_t source, uint32_t value) {
  PV_COMMAND(m_pIoBoardSupport->SetChannelSaturation(source, static_cast<uint8_t>(value)));
}
uint32_t CXilinxIoCardCommands::GetVideoRelayMode(uint32_t relay, uint32_t* mode) {
  PV_COMMAND(m_pIoBoardSupport->GetVideoRelay(relay, mode));
}
uint32_t CXilinxIoCardCommands::SetVideoRelayMode(uint32_t relay, uint32_t mode) {
  CSectionGuard guard(m_csCommandLock);
  WCHAR text[kMessageChars] = {0};
  swprintf(text, kMessageChars, u" setvideorelaymode %d -- %d  \n", relay, mode);
  OutputDebugStringW(text);
  return m_pIoBoardSupport->SetRelay(relay, mode);
}
uint32_t CXilinxIoCardCommands::GetAudioRelayMode(uint32_t relay, uint32_t* mode) {
  PV_COMMAND(m_pIoBoardSupport->GetAudioRelay(relay, mode));
}
uint32_t CXilinxIoCardCommands::SetAudioRelayMode(uint32_t relay, uint32_t mode) {
  PV_COMMAND(m_pIoBoardSupport->SetAudioRelay(relay, mode));
}
uint32_t CXilinxIoCardCommands::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  PV_COMMAND(m_pIoBoardSupport->ChipRegisterAccess(request, count));
}
uint32_t CXilinxIoCardCommands::GetBoardVersion(uint32_t* version) {
  PV_COMMAND(m_pIoBoardSupport->GetBoardVersion(version));
}
uint32_t CXilinxIoCardCommands::SetBoardVersion(uint32_t version) {
  PV_COMMAND(m_pIoBoardSupport->SetBoardVersion(version));
}
uint32_t CXilinxIoCardCommands::GetFpgaVersion(uint32_t* version) {
  PV_COMMAND(m_pIoBoardSupport->GetFpgaVersion(version));
}
uint32_t CXilinxIoCardCommands::GetDriverVersion(uint32_t* version) {
  PV_COMMAND(m_pIoBoardSupport->GetDriverVersion(version));
}
uint32_t CXilinxIoCardCommands::SetBoardIdentity(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  PV_COMMAND(m_pIoBoardSupport->SetBoardIdentity(a, b, c, d, e));
}
uint32_t CXilinxIoCardCommands::GetBoardIdentity(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) {
  PV_COMMAND(m_pIoBoardSupport->GetBoardIdentity(a, b, c, d, e));
}
uint32_t CXilinxIoCardCommands::GetFpgaStatusFlag() { PV_COMMAND(m_pIoBoardSupport->ForwardFpga33()); }
uint32_t CXilinxIoCardCommands::SetVideoPlaybackFrameType(uint32_t type, uint32_t channel) {
  PV_COMMAND(m_pIoMainFunc->SetVideoPlaybackFrameType(channel, type));
}
uint32_t CXilinxIoCardCommands::GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  PV_COMMAND(m_pIoMainFunc->GetAudioPlaybackBufferStatus(channel, status));
}
uint32_t CXilinxIoCardCommands::GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  PV_COMMAND(m_pIoMainFunc->GetVideoPlaybackBufferStatus(channel, status));
}
uint32_t CXilinxIoCardCommands::WriteOneAudioFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) {
  PV_COMMAND(m_pIoMainFunc->WriteOneAudioFrame(channel, timeStamp, buffer));
}
uint32_t CXilinxIoCardCommands::WriteOneVideoFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) {
  PV_COMMAND(m_pIoMainFunc->WriteOneVideoFrame(channel, timeStamp, buffer));
}
uint32_t CXilinxIoCardCommands::FlushVideoPlaybackBuffer(uint32_t channel) {
  PV_COMMAND(m_pIoMainFunc->FlushVideoPlaybackBuffer(channel));
}
uint32_t CXilinxIoCardCommands::FlushAudioPlaybackBuffer(uint32_t channel) {
  PV_COMMAND(m_pIoMainFunc->FlushAudioPlaybackBuffer(channel));
}

// ---------------------------------------------------------------- capture lock

#define PV_CAPTURE(expression)        \
  do {                                \
    CSectionGuard guard(m_csCapture); \
    return (expression);              \
  } while (0)

uint32_t CXilinxIoCardCommands::VideoCaptureStart(uint32_t channel) {
  PV_CAPTURE(m_pIoMainFunc->VideoCaptureStart(channel));
}
uint32_t CXilinxIoCardCommands::VideoCaptureStop(uint32_t channel) { PV_CAPTURE(m_pIoMainFunc->VideoCaptureStop(channel)); }
uint32_t CXilinxIoCardCommands::AudioCaptureStart(uint32_t channel) {
  PV_CAPTURE(m_pIoMainFunc->AudioCaptureStart(channel));
}
uint32_t CXilinxIoCardCommands::AudioCaptureStop(uint32_t channel) { PV_CAPTURE(m_pIoMainFunc->AudioCaptureStop(channel)); }
uint32_t CXilinxIoCardCommands::SetVideoCaptureFrameType(uint32_t type, uint32_t channel) {
  PV_CAPTURE(m_pIoMainFunc->SetVideoCaptureFrameType(channel, type));
}
uint32_t CXilinxIoCardCommands::GetAudioCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  PV_CAPTURE(m_pIoMainFunc->GetAudioCaptureBufferStatus(channel, status));
}
uint32_t CXilinxIoCardCommands::GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  PV_CAPTURE(m_pIoMainFunc->GetVideoCaptureBufferStatus(channel, status));
}
uint32_t CXilinxIoCardCommands::ReadOneAudioFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* buffer) {
  PV_CAPTURE(m_pIoMainFunc->ReadOneAudioFrame(channel, timeStamp, buffer));
}
uint32_t CXilinxIoCardCommands::ReadOneVideoFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* buffer) {
  PV_CAPTURE(m_pIoMainFunc->ReadOneVideoFrame(channel, timeStamp, buffer));
}

// ---------------------------------------------------------------- no lock

uint32_t CXilinxIoCardCommands::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  return m_pIoBoardSupport->GetVideoInputStatus(source, status);
}
uint32_t CXilinxIoCardCommands::GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* time) {
  return m_pIoMainFunc->GetVideoPlaybackFrameBeginTimeStamp(channel, time);
}

// ---------------------------------------------------------------- appended operations

uint32_t CXilinxIoCardCommands::EnableVideoLoopback(uint32_t channel) {
  CSectionGuard guard(m_csCommandLock);
  m_uiLoopback = 1;
  return m_pIoBoardSupport->EnableVideoLoopback(channel);
}
uint32_t CXilinxIoCardCommands::DisableVideoLoopback(uint32_t channel) {
  CSectionGuard guard(m_csCommandLock);
  m_uiLoopback = 0;
  return m_pIoBoardSupport->DisableVideoLoopback(channel);
}
uint32_t CXilinxIoCardCommands::GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) {
  return m_pIoBoardSupport->GetVideoPlaybackBufferfullNumber(count, channel);
}
uint32_t CXilinxIoCardCommands::GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) {
  return m_pIoBoardSupport->GetAudioPlaybackBufferfullNumber(count, channel);
}
uint32_t CXilinxIoCardCommands::GetCardTime(uint64_t* time) { PV_COMMAND(m_pIoBoardSupport->GetCardTime(time)); }
uint32_t CXilinxIoCardCommands::GetCardTimeLow(uint64_t* time) {
  PV_COMMAND(m_pIoBoardSupport->BoardFunction236(time));
}

uint32_t CXilinxIoCardCommands::GetFieldInterruptEvent(HANDLE* event, LPCWSTR name) {
  PV_COMMAND(m_pIoBoardSupport->GetFieldInterruptEvent(event, name));
}

}  // namespace iosdk
