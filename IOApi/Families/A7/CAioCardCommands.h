// Command facade of every A7-FPGA card model. Settings and playback commands run under the command
// lock, capture commands under the capture lock (never both). With video loop-back on, the playback
// side is emulated: frames are accepted and dropped, playback buffers report room once per 40-ms
// period of the millisecond tick, and the frame-begin time stamp follows that tick. A loop-back
// switch waits 100 ms between the flag's change and the board support's switch.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"
#include "IOApi/Card/CChannelCardCommands.h"
#include "IOApi/Families/A7/PxRaRevevoZOMainFunc.h"

namespace iosdk {

class CAioCardCommands : public CChannelCardCommands {
 public:
  static constexpr uint32_t kPacingPeriodMs = 40;
  static constexpr uint32_t kLoopbackSwitchMs = 100;

  CAioCardCommands(PxRaRevevoZOMainFunc* mainFunc, CA7AioBoardSupport* boardSupport);
  ~CAioCardCommands() override {}

  // ---- Under the command lock.
  // The block's command, offset and lengths go to the flash; its buffer pointer is never taken
  // from the block, so the commands that need one (program, verify) are refused.
  uint32_t ExecuteCardParam(uint32_t* block) override;

  // ---- Board-support operations the root interface does not declare yet, served from the A7 one.
  uint32_t ProbeNamedEvent(LPCWSTR name) override;
  uint32_t CloseNamedEvent(HANDLE event) override;

  // ---- Playback side, emulated while loop-back is on.
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* time) override;
  uint32_t GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t WriteOneAudioFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) override;
  uint32_t WriteOneVideoFrame(uint32_t channel, uint64_t timeStamp, uint8_t* buffer) override;
  uint32_t FlushVideoPlaybackBuffer(uint32_t channel) override;
  uint32_t FlushAudioPlaybackBuffer(uint32_t channel) override;

  // ---- Appended operations.
  virtual uint32_t WriteOneVideoFrameByNumber(uint32_t channel, uint32_t number, uint8_t* buffer);
  virtual uint32_t WriteOneAudioFrameByNumber(uint32_t channel, uint32_t number, uint8_t* buffer);
  virtual uint32_t GetCardTimeLow(uint64_t* time);
  virtual uint32_t SPIRead(uint32_t* address, uint32_t* buffer);
  virtual uint32_t SPIWrite(uint32_t* address, uint32_t value);
  virtual uint32_t SPIFlush(uint32_t* address);

  PxRaRevevoZOMainFunc* m_pA7MainFunc;
  CA7AioBoardSupport* m_pA7BoardSupport;
  // Start (ms) of the last pacing period that reported room; 0 = not yet set.
  uint32_t m_uiAudioPeriod = 0;
  uint32_t m_uiVideoPeriod = 0;

 protected:
  void LoopbackSwitchPause() override { Sleep(kLoopbackSwitchMs); }

 private:
  // Status of an emulated playback buffer: 2 (full) within the stored period, 0 (room) once a new
  // period has begun, which then becomes the stored one.
  uint32_t PacedStatus(uint32_t* period);
};

}  // namespace iosdk
