// Root of the card command facades: one virtual operation per card command, forwarded to the card's
// board support or streaming engine, whose answer is returned unchanged unless a comment says
// otherwise. The facade owns neither object; both must outlive it.
#pragma once

#include <cstdint>

#include "IOApi/BoardSupport/CBoardSupport.h"
#include "IOApi/Engines/CardMainFunc.h"
#include "IOApi/Foundation/KernelShims.h"

namespace iosdk {

// Version of the card SDK (6.9.2).
constexpr uint32_t kSdkVersion = 0x060902;

class CCardCommands : public PoolObject {
 public:
  CCardCommands(CardMainFunc* mainFunc, CBoardSupport* boardSupport)
      : m_pMainFunc(mainFunc), m_pBoardSupport(boardSupport) {}
  virtual ~CCardCommands() {}

  CCardCommands(const CCardCommands&) = delete;
  CCardCommands& operator=(const CCardCommands&) = delete;

  virtual uint32_t RestoreDefault() { return m_pBoardSupport->RestoreDefault(); }
  virtual uint32_t InitialFieldEvent(LPCWSTR name, HANDLE* event) {
    return m_pMainFunc->InitialFieldEvent(name, event);
  }
  virtual uint32_t CloseFieldEvent(HANDLE event) { return m_pMainFunc->CloseFieldEvent(event); }
  // Reports success whatever the board support answered.
  virtual uint32_t GetCardType(uint32_t* type) {
    m_pBoardSupport->GetCardType(type);
    return 1;
  }
  virtual uint32_t WaitField(uint32_t* state) { return m_pMainFunc->WaitField(state); }
  virtual uint32_t VerifyUserData(uint32_t offset, uint32_t length, uint8_t* bytes) {
    return m_pBoardSupport->VerifyUserData(offset, length, bytes);
  }
  virtual uint32_t SetUserData(uint32_t offset, uint8_t value) { return m_pBoardSupport->SetUserData(offset, value); }
  virtual uint32_t GetVideoMode(uint32_t* mode, uint32_t channel) {
    return m_pBoardSupport->GetVideoMode(mode, channel);
  }
  virtual uint32_t GetVideoStandard(uint32_t* standard) { return m_pBoardSupport->GetVideoStandard(standard); }
  virtual uint32_t SetVideoMode(uint32_t mode, uint32_t channel) {
    return m_pBoardSupport->SetVideoMode(mode, channel);
  }
  virtual uint32_t SetVideoStandard(uint32_t standard) { return m_pBoardSupport->SetVideoStandard(standard); }
  virtual uint32_t GetSyncSource(uint32_t* source) { return m_pBoardSupport->GetSyncMode(source); }
  virtual uint32_t SetSyncSource(uint32_t source) { return m_pBoardSupport->SetSyncMode(source); }
  virtual uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) {
    return m_pBoardSupport->GetVideoInputStatus(source, status);
  }
  virtual uint32_t GetVideoSource(uint32_t channel, uint32_t* source) {
    return m_pBoardSupport->GetVideoSource(channel, source);
  }
  virtual uint32_t SetVideoSource(uint32_t channel, uint32_t source) {
    return m_pBoardSupport->SetVideoSource(channel, source);
  }
  virtual uint32_t GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* output) {
    return m_pBoardSupport->GetVideoOutput(channel, index, output);
  }
  virtual uint32_t SetVideoOutput(uint32_t channel, uint32_t output) {
    return m_pBoardSupport->SetVideoOutput(channel, output);
  }
  virtual uint32_t GetAudioSource(uint32_t channel, uint32_t* source) {
    return m_pBoardSupport->GetAudioSource(channel, source);
  }
  virtual uint32_t SetAudioSource(uint32_t channel, uint32_t source) {
    return m_pBoardSupport->SetAudioSource(channel, source);
  }
  virtual uint32_t GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* output) {
    return m_pBoardSupport->GetAudioOutput(channel, index, output);
  }
  virtual uint32_t SetAudioOutput(uint32_t channel, uint32_t output) {
    return m_pBoardSupport->SetAudioOutput(channel, output);
  }
  virtual uint32_t GetVideoRelayMode(uint32_t relay, uint32_t* mode) { return m_pBoardSupport->GetVideoRelay(relay, mode); }
  virtual uint32_t SetVideoRelayMode(uint32_t relay, uint32_t mode) { return m_pBoardSupport->SetRelay(relay, mode); }
  virtual uint32_t GetAudioRelayMode(uint32_t relay, uint32_t* mode) { return m_pBoardSupport->GetAudioRelay(relay, mode); }
  virtual uint32_t SetAudioRelayMode(uint32_t relay, uint32_t mode) {
    return m_pBoardSupport->SetAudioRelay(relay, mode);
  }
  virtual uint32_t GetSerialNumber(uint32_t* serial) { return m_pBoardSupport->GetSerialNumber(serial); }
  virtual uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
    return m_pBoardSupport->ChipRegisterAccess(request, count);
  }
  virtual uint32_t GetBoardVersion(uint32_t* version) { return m_pBoardSupport->GetBoardVersion(version); }
  virtual uint32_t GetFpgaVersion(uint32_t* version) { return m_pBoardSupport->GetFpgaVersion(version); }
  virtual uint32_t GetDriverVersion(uint32_t* version) { return m_pBoardSupport->GetDriverVersion(version); }
  virtual uint32_t GetSdkVersion(uint32_t* version) {
    *version = kSdkVersion;
    return 1;
  }
  // Needs the engine family's streaming operations: the root writes a zero time stamp and fails.
  virtual uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t /*channel*/, uint64_t* time) {
    if (time) *time = 0;
    return 0;
  }

  // ---- Capture-stream operations the facade routes (root bodies: nothing done, 0).
  virtual uint32_t VideoCaptureStart(uint32_t /*channel*/) { return 0; }
  virtual uint32_t VideoCaptureStop(uint32_t /*channel*/) { return 0; }
  virtual uint32_t AudioCaptureStart(uint32_t /*channel*/) { return 0; }
  virtual uint32_t AudioCaptureStop(uint32_t /*channel*/) { return 0; }
  virtual uint32_t SetVideoCaptureFrameType(uint32_t /*channel*/, uint32_t /*type*/) { return 0; }
  // Status 1 empty, 2 full, 0 otherwise; the root writes nothing.
  virtual uint32_t GetAudioCaptureBufferStatus(uint32_t /*channel*/, uint32_t* /*status*/) { return 0; }
  virtual uint32_t GetVideoCaptureBufferStatus(uint32_t /*channel*/, uint32_t* /*status*/) { return 0; }
  virtual uint32_t ReadOneVideoFrame(uint32_t /*channel*/, uint64_t* /*timeStamp*/, uint8_t* /*buffer*/) { return 0; }
  virtual uint32_t ReadOneAudioFrame(uint32_t /*channel*/, uint64_t* /*timeStamp*/, uint8_t* /*buffer*/) { return 0; }
  // ---- end of the capture-stream operations.

  // ---- Picture controls: to the board support with hardware channel 0 (HDMI flag 0).
  virtual uint32_t GetVideoInputContrast(uint32_t decoder, uint32_t* value) {
    return m_pBoardSupport->GetVideoInputContrast(decoder, value, 0);
  }
  virtual uint32_t GetVideoInputBrightness(uint32_t decoder, uint32_t* value) {
    return m_pBoardSupport->GetVideoInputBrightness(decoder, value, 0);
  }
  virtual uint32_t GetVideoInputHue(uint32_t decoder, uint32_t* value) {
    return m_pBoardSupport->GetVideoInputHue(decoder, value, 0);
  }
  virtual uint32_t GetVideoInputSaturation(uint32_t decoder, uint32_t* value) {
    return m_pBoardSupport->GetVideoInputSaturation(decoder, value);
  }
  virtual uint32_t GetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t* value) {
    return m_pBoardSupport->GetVideoInputSaturationEx(source, subId, value, 0);
  }
  virtual uint32_t SetVideoInputContrast(uint32_t decoder, uint32_t value) {
    return m_pBoardSupport->SetVideoInputContrast(decoder, value, 0, 0);
  }
  virtual uint32_t SetVideoInputBrightness(uint32_t decoder, uint32_t value) {
    return m_pBoardSupport->SetVideoInputBrightness(decoder, value, 0, 0);
  }
  virtual uint32_t SetVideoInputHue(uint32_t decoder, uint32_t value) {
    return m_pBoardSupport->SetVideoInputHue(decoder, value, 0, 0);
  }
  virtual uint32_t SetVideoInputSaturation(uint32_t decoder, uint32_t value) {
    return m_pBoardSupport->SetVideoInputSaturation(decoder, value, 0);
  }
  virtual uint32_t SetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t value) {
    return m_pBoardSupport->SetVideoInputSaturationEx(source, subId, value, 0, 0);
  }
  // Every facade keeps these: success, nothing done, no value written.
  virtual uint32_t SetVideoBlackLevel(uint32_t /*encoder*/, uint32_t /*level*/) { return 1; }
  virtual uint32_t GetVideoBlackLevel(uint32_t /*encoder*/, uint32_t* /*level*/) { return 1; }

  // ---- Graphics overlay (CG engines): the root has no CG engine and fails.
  virtual uint32_t PulseCgControl() { return 0; }
  virtual uint32_t GetCgControlState(uint32_t* /*state*/) { return 0; }
  // Copies the frame held in card memory into `buffer`.
  virtual uint32_t ReadCardFrame(uint8_t* /*buffer*/) { return 0; }
  // Runs a card-parameter record as a command of its own; root: nothing, 0.
  virtual uint32_t ExecuteCardParam(uint32_t* /*record*/) { return 0; }

  CardMainFunc* m_pMainFunc;
  CBoardSupport* m_pBoardSupport;
  // Taken by the branches around their commands; the root takes it nowhere.
  CCriticalSection m_csCommandLock;
};

}  // namespace iosdk
