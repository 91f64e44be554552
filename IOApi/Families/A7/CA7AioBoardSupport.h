// Board support of the A7-FPGA cards' streaming side: the card's interrupt event, the FPGA's
// per-channel ring operations (full, empty, read and write numbers, time stamps, advance, flush),
// the output enable with its status word, the card time and two stored settings.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7BoardSupport.h"
#include "IOApi/Core/CFifo.h"

namespace iosdk {

class CA7AioBoardSupport : public CA7BoardSupport {
 public:
  CA7AioBoardSupport(uint32_t cardIndex = 0, CA7CardDevice* cardDevice = nullptr, CA7Fpga* fpga = nullptr,
                     CCardLockSet* lockSet = nullptr, CBoardEeprom* eeprom = nullptr, CSpiFlashProgrammer* flash = nullptr,
                     uint32_t captureChannels = 0, uint32_t playbackChannels = 0, CA7Iic* iic = nullptr);
  ~CA7AioBoardSupport() override;

  uint32_t SetOutputChannelEnable(uint32_t channel, uint32_t on) override;
  uint32_t CardDeviceInitial() override { return CA7BoardSupport::CardDeviceInitial(); }
  uint32_t OpenCardDevice(uint32_t reset) override { return CA7BoardSupport::OpenCardDevice(reset); }
  uint32_t CloseCardDevice(uint32_t last) override { return CA7BoardSupport::CloseCardDevice(last); }
  // The base defaults, then the card's sync, modes, sources, outputs and the neutral picture of
  // every capture channel; 1.
  uint32_t RestoreDefault() override;
  uint32_t SetVideoMode(uint32_t mode, uint32_t channel) override { return CBoardSupport::SetVideoMode(mode, channel); }
  // Card-memory pattern test in 1-MB blocks over 128 MB (256 MB on the large-memory types); the
  // running capture channels are stopped around it and restarted on every exit. 1 only when every
  // transfer was done and every word read back matched.
  uint32_t TestSdram() override;
  // write != 0: 0x88 into the eight playback frame buffers, four times; write == 0: the eight
  // capture frame buffers read four times, at most three transfers in flight. 1 or 0.
  uint32_t TestSdramBuffers(uint32_t write) override;
  // Black into the eight playback frame buffers; 0 at the first refused transfer.
  uint32_t CleanSdram() override;
  uint32_t CardDeviceUninitial() override;
  // The stored settings are replayed by the model board supports; nothing here.
  uint32_t RestoreBackedValue() override { return 1; }
  // Card clock in 100-ns units. Simulated cards: the millisecond tick × 100; the hardware has no
  // clock read here, so 0 and nothing written.
  uint32_t GetCardTime(uint64_t* time) override;
  uint32_t GetFieldInterruptEvent(HANDLE* event, LPCWSTR name) override;
  uint32_t GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) override;
  uint32_t GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) override;

  // Returns 1 and writes nothing.
  virtual uint32_t ReservedFpgaQuery(uint32_t* value);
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
  // Asks for the frame at the read position (request bit) and reads its flag (status bit 29).
  virtual uint32_t EnableVideoCaptureRing(uint32_t channel);
  virtual uint32_t TestVideoCaptureStatusBit29(uint32_t channel);
  virtual uint32_t GetVideoCaptureBufferReadNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetVideoCaptureBufferWriteNo(uint32_t* number, uint32_t channel);
  // Time stamp (100-ns units) of capture buffer 0 to 7.
  virtual uint32_t GetVideoCaptureFrameTimeStamp(uint32_t buffer, uint64_t* stamp, uint32_t channel);
  virtual uint32_t AdvanceVideoCaptureBuffer(uint32_t channel);
  // Returns 1 and writes nothing.
  virtual uint32_t GetVideoCaptureReserved(uint32_t* value, uint32_t channel);
  virtual uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint64_t* stamp, uint32_t channel);
  virtual uint32_t GetVideoPlaybackStatusWord(uint32_t* word, uint32_t channel);
  virtual uint32_t GetVideoPlaybackBufferWriteNo(uint32_t* number, uint32_t channel);
  virtual uint32_t SetVideoPlaybackFrameTime(uint64_t time, uint32_t channel);
  virtual uint32_t AdvanceVideoPlaybackBuffer(uint32_t channel);
  virtual uint32_t EnableAudioCaptureRing(uint32_t channel);
  virtual uint32_t TestAudioCaptureStatusBit29(uint32_t channel);
  virtual uint32_t GetAudioCaptureBufferReadNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetAudioCaptureFrameTimeStamp(uint32_t block, uint64_t* stamp, uint32_t channel);
  virtual uint32_t AdvanceAudioCaptureBuffer(uint32_t channel);
  virtual uint32_t GetAudioPlaybackStatusWord(uint32_t* word, uint32_t channel);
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
  // Capture-buffer transfers of TestSdramBuffers(0): one record per DMA token.
  struct MemoryTestTransfer {
    uint32_t uiFrame;
    uint32_t uiLength;
    uint32_t uiDma;
  };
  static constexpr uint32_t kDmaTokens = 3;
  MemoryTestTransfer m_aTransfers[kDmaTokens] = {};
  // Tokens of the DMA engines free for a transfer, and those with a transfer started.
  CFifo<uint32_t> m_FreeDmaTokens{kFifoTimeoutMs};
  CFifo<uint32_t> m_PendingDmaTokens{kFifoTimeoutMs};
  bool m_bTokensReady = false;

 private:
  static constexpr uint32_t kFifoTimeoutMs = 10000;
  uint32_t sdram_passes(uint32_t blocks);
  uint32_t read_capture_buffers();
  uint32_t create_event(HANDLE* event, bool registerWithDevice);
};

}  // namespace iosdk
