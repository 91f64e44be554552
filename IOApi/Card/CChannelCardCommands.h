// Shared body of the command facades over a channel engine. Settings and playback commands run
// under the command lock, capture commands under the capture lock (never both); the frame-begin
// time stamp and the playback buffer counts take no lock. Each operation goes to the board support
// or the engine as the root's does, unless the family overrides it.
#pragma once

#include <cstdint>

#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Card/ChannelMainFunc.h"

namespace iosdk {

class CChannelCardCommands : public CCardCommands {
 public:
  CChannelCardCommands(ChannelMainFunc* mainFunc, CBoardSupport* boardSupport)
      : CCardCommands(mainFunc, boardSupport), m_pChannelMainFunc(mainFunc) {}
  ~CChannelCardCommands() override {}

  // ---- Under the command lock.
  uint32_t RestoreDefault() override;
  // Success whatever the board support answered.
  uint32_t GetCardType(uint32_t* type) override;
  uint32_t VerifyUserData(uint32_t offset, uint32_t length, uint8_t* bytes) override;
  uint32_t SetUserData(uint32_t offset, uint8_t value) override;
  uint32_t GetVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t SetVideoMode(uint32_t mode, uint32_t channel) override;
  uint32_t GetSyncSource(uint32_t* source) override;
  uint32_t SetSyncSource(uint32_t source) override;
  uint32_t GetVideoSource(uint32_t channel, uint32_t* source) override;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  uint32_t GetAudioSource(uint32_t channel, uint32_t* source) override;
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override;
  uint32_t GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* output) override;
  uint32_t SetAudioOutput(uint32_t channel, uint32_t output) override;
  uint32_t GetVideoInputContrast(uint32_t decoder, uint32_t* value) override;
  uint32_t SetVideoInputContrast(uint32_t decoder, uint32_t value) override;
  uint32_t GetVideoInputBrightness(uint32_t decoder, uint32_t* value) override;
  uint32_t SetVideoInputBrightness(uint32_t decoder, uint32_t value) override;
  uint32_t GetVideoInputHue(uint32_t decoder, uint32_t* value) override;
  uint32_t SetVideoInputHue(uint32_t decoder, uint32_t value) override;
  uint32_t GetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t* value) override;
  uint32_t GetVideoInputSaturation(uint32_t decoder, uint32_t* value) override;
  uint32_t SetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t value) override;
  uint32_t SetVideoInputSaturation(uint32_t decoder, uint32_t value) override;
  uint32_t GetVideoRelayMode(uint32_t relay, uint32_t* mode) override;
  // Writes a debug line with the relay and the mode first.
  uint32_t SetVideoRelayMode(uint32_t relay, uint32_t mode) override;
  uint32_t GetAudioRelayMode(uint32_t relay, uint32_t* mode) override;
  uint32_t SetAudioRelayMode(uint32_t relay, uint32_t mode) override;
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  uint32_t GetBoardVersion(uint32_t* version) override;
  uint32_t SetBoardVersion(uint32_t version) override;
  uint32_t GetFpgaVersion(uint32_t* version) override;
  uint32_t GetDriverVersion(uint32_t* version) override;
  uint32_t SetBoardIdentity(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) override;
  uint32_t GetBoardIdentity(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) override;
  uint32_t GetFpgaStatusFlag() override;
  uint32_t SetVideoPlaybackFrameType(uint32_t type, uint32_t channel) override;
  uint32_t GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t WriteOneAudioFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) override;
  uint32_t WriteOneVideoFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) override;
  uint32_t FlushVideoPlaybackBuffer(uint32_t channel) override;
  uint32_t FlushAudioPlaybackBuffer(uint32_t channel) override;

  // ---- Under the capture lock.
  uint32_t VideoCaptureStart(uint32_t channel) override;
  uint32_t VideoCaptureStop(uint32_t channel) override;
  uint32_t AudioCaptureStart(uint32_t channel) override;
  uint32_t AudioCaptureStop(uint32_t channel) override;
  uint32_t SetVideoCaptureFrameType(uint32_t type, uint32_t channel) override;
  uint32_t GetAudioCaptureBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t ReadOneAudioFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* buffer) override;
  uint32_t ReadOneVideoFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* buffer) override;

  // ---- Without a lock.
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* time) override;

  // ---- Appended operations.
  // Under the command lock the loop-back flag changes first, then LoopbackSwitchPause runs, then
  // the board support switches.
  virtual uint32_t EnableVideoLoopback(uint32_t channel);
  virtual uint32_t DisableVideoLoopback(uint32_t channel);
  virtual uint32_t GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t channel);
  virtual uint32_t GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t channel);
  virtual uint32_t GetCardTime(uint64_t* time);

  // Not part of the command interface: the board support's field interrupt event.
  uint32_t GetFieldInterruptEvent(HANDLE* event, LPCWSTR name);

  ChannelMainFunc* m_pChannelMainFunc;
  CCriticalSection m_csReservedA;
  CCriticalSection m_csCapture;
  CCriticalSection m_csReservedB;
  uint32_t m_uiLoopback = 0;

 protected:
  // The family's pause between the loop-back flag's change and the board support's switch; none here.
  virtual void LoopbackSwitchPause() {}

 private:
  uint32_t SwitchLoopback(uint32_t flag, uint32_t channel);
};

}  // namespace iosdk
