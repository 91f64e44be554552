// Board support of the A7-FPGA cards' streaming side: the card's interrupt event, the FPGA's
// per-channel ring operations (full, empty, read and write numbers, time stamps, advance, flush),
// the output enable with its status word, the card time and two stored settings.
#pragma once

#include <cstdint>

#include "IOApi/BoardSupport/A7/CA7BoardSupport.h"

namespace iosdk {

class CA7AioBoardSupport : public CA7BoardSupport {
 public:
  CA7AioBoardSupport(uint32_t cardIndex = 0, CA7CardDevice* cardDevice = nullptr, CA7Fpga* fpga = nullptr,
                     CCardLockSet* lockSet = nullptr, CBoardEeprom* eeprom = nullptr, CFlashProgrammer* flash = nullptr,
                     uint32_t captureChannels = 0, uint32_t playbackChannels = 0, CA7Iic* iic = nullptr);
  ~CA7AioBoardSupport() override;

  uint32_t SetOutputChannelEnable(uint32_t channel, uint32_t on) override;
  uint32_t CardDeviceUninitial() override;
  // The stored settings are replayed by the model board supports; nothing here.
  uint32_t RestoreBackedValue() override { return 1; }
  // Card clock in 100-ns units. Simulated cards: the millisecond tick × 100; the hardware has no
  // clock read here, so 0 and nothing written.
  uint32_t GetCardTime(uint64_t* time) override;
  uint32_t GetFieldInterruptEvent(HANDLE* event, LPCWSTR name) override;
  uint32_t GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) override;
  uint32_t GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) override;

  virtual uint32_t FlushAudioPlaybackBuffer(uint32_t channel);
  virtual uint32_t FlushVideoPlaybackBuffer(uint32_t channel);
  virtual uint32_t IsAudioCaptureBufferFull(uint32_t channel);
  virtual uint32_t IsAudioCaptureBufferEmpty(uint32_t channel);
  virtual uint32_t IsAudioPlaybackBufferFull(uint32_t channel);
  virtual uint32_t IsAudioPlaybackBufferEmpty(uint32_t channel);
  virtual uint32_t IsVideoCaptureBufferFull(uint32_t channel);
  virtual uint32_t IsVideoCaptureBufferEmpty(uint32_t channel);
  virtual uint32_t IsVideoPlaybackBufferFull(uint32_t channel);
  virtual uint32_t IsVideoPlaybackBufferEmpty(uint32_t channel);
  virtual uint32_t GetVideoCaptureBufferReadNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetVideoCaptureBufferWriteNo(uint32_t* number, uint32_t channel);
  // Time stamp (100-ns units) of capture buffer 0 to 7.
  virtual uint32_t GetVideoCaptureFrameTimeStamp(uint32_t buffer, uint64_t* stamp, uint32_t channel);
  virtual uint32_t AdvanceVideoCaptureBuffer(uint32_t channel);
  virtual uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint64_t* stamp, uint32_t channel);
  virtual uint32_t GetVideoPlaybackBufferWriteNo(uint32_t* number, uint32_t channel);
  virtual uint32_t SetVideoPlaybackFrameTime(uint64_t time, uint32_t channel);
  virtual uint32_t AdvanceVideoPlaybackBuffer(uint32_t channel);
  virtual uint32_t GetAudioCaptureBufferReadNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetAudioCaptureFrameTimeStamp(uint32_t block, uint64_t* stamp, uint32_t channel);
  virtual uint32_t AdvanceAudioCaptureBuffer(uint32_t channel);
  virtual uint32_t GetAudioPlaybackBufferWriteNo(uint32_t* number, uint32_t channel);
  virtual uint32_t SetAudioPlaybackFrameTime(uint64_t time, uint32_t channel);
  virtual uint32_t AdvanceAudioPlaybackBuffer(uint32_t channel);
  virtual uint32_t SetSetting94(uint32_t value);
  virtual uint32_t GetSetting94(uint32_t* value);
  virtual uint32_t SetSetting95(uint32_t value);
  virtual uint32_t GetSetting95(uint32_t* value);

  // The card's interrupt event, created on the first request and kept (not registered).
  virtual uint32_t CreateInterruptEvent(HANDLE* event);

  // Guards the status word and the output enable time.
  CCriticalSection m_csOutput;
  HANDLE m_hInterruptEvent = nullptr;
  // Milliseconds (timeGetTime) of the last output-channel enable.
  uint32_t m_uiOutputEnableTime = 0;
  uint64_t m_ullMemoryTests = 0;

 private:
  uint32_t create_event(HANDLE* event, bool registerWithDevice);
};

}  // namespace iosdk
