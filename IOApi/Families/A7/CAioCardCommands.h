// Command facade of every A7-FPGA card model. Settings and playback commands run under the command
// lock, capture commands under the capture lock (never both). With video loop-back on, the playback
// side is emulated: frames are accepted and dropped, playback buffers report room once per 40-ms
// period of the millisecond tick, and the frame-begin time stamp follows that tick.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Families/A7/PxRaRevevoZOMainFunc.h"

namespace iosdk {

class CAioCardCommands : public CCardCommands {
 public:
  static constexpr uint32_t kPacingPeriodMs = 40;
  static constexpr uint32_t kLoopbackSwitchMs = 100;

  CAioCardCommands(PxRaRevevoZOMainFunc* mainFunc, CA7AioBoardSupport* boardSupport);
  ~CAioCardCommands() override {}

  // ---- Under the command lock.
  uint32_t RestoreDefault() override;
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
  // The block's command, offset and lengths go to the flash; its buffer pointer is never taken
  // from the block, so the commands that need one (program, verify) are refused.
  uint32_t ExecuteCardParam(uint32_t* block) override;

  // ---- Board-support operations the root interface does not declare yet, served from the A7 one.
  uint32_t ProbeNamedEvent(LPCWSTR name) override;
  uint32_t CloseNamedEvent(HANDLE event) override;
  // Stops every playback and capture channel around the card-memory test and restarts them all.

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

  // ---- Playback side, emulated while loop-back is on.
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* time) override;
  uint32_t GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t WriteOneAudioFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) override;
  uint32_t WriteOneVideoFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) override;
  uint32_t FlushVideoPlaybackBuffer(uint32_t channel) override;
  uint32_t FlushAudioPlaybackBuffer(uint32_t channel) override;

  // ---- Appended operations.
  virtual uint32_t EnableVideoLoopback(uint32_t channel);
  virtual uint32_t DisableVideoLoopback(uint32_t channel);
  virtual uint32_t GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t channel);
  virtual uint32_t GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t channel);
  virtual uint32_t WriteOneVideoFrameByNumber(uint32_t channel, uint32_t number, uint8_t* buffer);
  virtual uint32_t WriteOneAudioFrameByNumber(uint32_t channel, uint32_t number, uint8_t* buffer);
  virtual uint32_t GetCardTime(uint64_t* time);
  virtual uint32_t GetCardTimeLow(uint64_t* time);
  virtual uint32_t SPIRead(uint32_t* address, uint32_t* buffer);
  virtual uint32_t SPIWrite(uint32_t* address, uint32_t value);
  virtual uint32_t SPIFlush(uint32_t* address);

  // Not part of the command interface: the board support's field interrupt event.
  uint32_t GetFieldInterruptEvent(HANDLE* event, LPCWSTR name);

  PxRaRevevoZOMainFunc* m_pA7MainFunc;
  CA7AioBoardSupport* m_pA7BoardSupport;
  CCriticalSection m_csReservedA;
  CCriticalSection m_csCapture;
  CCriticalSection m_csReservedB;
  uint32_t m_uiLoopback = 0;
  // Start (ms) of the last pacing period that reported room; 0 = not yet set.
  uint32_t m_uiAudioPeriod = 0;
  uint32_t m_uiVideoPeriod = 0;

 private:
  // Status of an emulated playback buffer: 2 (full) within the stored period, 0 (room) once a new
  // period has begun, which then becomes the stored one.
  uint32_t PacedStatus(uint32_t* period);
  uint32_t LoopbackSwitch(uint32_t flag, uint32_t channel, bool enable);
};

}  // namespace iosdk
