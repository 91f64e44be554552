// Board support of the Xilinx I/O cards (card types 0x6000 to 0x6650), over the Xilinx generation's:
// - a software field clock: a 5 ms periodic timer counts fields from the card's playback
//   frame-begin time, re-seeded at every playback-mode change (the card gives no field interrupt);
// - the card time as the command facade reports it;
// - one register-level operation per FPGA buffer-control operation, through which the channel
//   objects drive the card's capture and playback rings;
// - its own initialisation chain, settings restore and factory defaults;
// - card-memory DMA, the memory tests and the black fill of the playback frame buffers
//   (XilinxIoCardBoardSupportMemory.cpp).
// The per-model board supports derive from it. No component is owned.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CDmaRequestQueue.h"
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxBoardSupport.h"

namespace iosdk {

class XilinxIoCardBoardSupport : public CXilinxBoardSupport {
 public:
  // Card memory as the memory operations address it (byte addresses).
  static constexpr uint32_t kFrameBytes = 1920 * 1080 * 2;
  static constexpr uint32_t kFrameStride = 5184000;
  static constexpr uint32_t kFrameBuffers = 8;
  static constexpr uint32_t kCaptureFramesBase = 0;
  static constexpr uint32_t kPlaybackFramesBase = 41472000;
  static constexpr uint32_t kTestBlockBytes = 0x100000;
  static constexpr uint32_t kTestBlocks = 128;
  static constexpr uint32_t kBlack422 = 0x80108010;
  // The field clock.
  static constexpr uint32_t kFieldTimerMs = 5;
  static constexpr uint32_t kInitialFramePeriod = 400000;

  XilinxIoCardBoardSupport(uint32_t cardNumber, CXilinxCardDevice* device, CXilinxFpga* fpga, CCardLockSet* lockSet,
                           CBoardEeprom* store, CXilinxSpiFlashProgrammer* flash, void* auxComponent,
                           CVideoDecoderChip* decoder0 = nullptr, CVideoDecoderChip* decoder1 = nullptr,
                           CVideoDecoderChip* decoder2 = nullptr, CVideoDecoderChip* decoder3 = nullptr,
                           CVideoEncoderChip* encoder0 = nullptr, CVideoEncoderChip* encoder1 = nullptr,
                           CVideoEncoderChip* encoder2 = nullptr, CVideoEncoderChip* encoder3 = nullptr,
                           CCardComponent* audioIn0 = nullptr, CCardComponent* audioIn1 = nullptr,
                           CCardComponent* audioIn2 = nullptr, CCardComponent* audioIn3 = nullptr,
                           CChipTestInterface* audioOut0 = nullptr, CChipTestInterface* audioOut1 = nullptr,
                           CChipTestInterface* audioOut2 = nullptr, CChipTestInterface* audioOut3 = nullptr,
                           CDmaRequestQueue* dmaQueue = nullptr);
  // Forgets the field event without closing it.
  ~XilinxIoCardBoardSupport() override;

  // ---- Overrides, in slot order.
  // The field counter (atomic read); 1.
  uint32_t GetFpgaStatusWord(uint32_t* word) override;
  // The generation's initialisation, then the field clock when none runs.
  uint32_t CardDeviceInitial() override;
  // Kills the timer, forgets the field event, then the root's uninitialisation.
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t OpenCardDevice(uint32_t reset) override;
  uint32_t CloseCardDevice(uint32_t last) override;
  // Nothing to map on these cards; 1.
  uint32_t MapPciBar() override { return 1; }
  uint32_t UnmapPciBar(uint32_t /*last*/) override { return 1; }
  uint32_t RestoreDefault() override;
  // Channel 1 re-seeds the field clock first, whatever the programming then gives.
  uint32_t SetVideoMode(uint32_t mode, uint32_t channel) override;
  // Host buffer to card memory, and back.
  uint32_t DmaToCard(void* buffer, uint32_t bytes, uint32_t cardAddress) override;
  uint32_t DmaFromCard(void* buffer, uint32_t bytes, uint32_t cardAddress) override;
  // Pattern test of the first 128 MB; 1 when every block reads back.
  uint32_t TestSdram() override;
  // 32 transfers over the eight frame buffers: any non-zero direction writes the playback ones,
  // 0 reads the capture ones.
  uint32_t TestSdramBuffers(uint32_t direction) override;
  // Black into the eight playback frame buffers.
  uint32_t CleanSdram() override;
  // The field event, created on first use (no clock started).
  uint32_t GetFieldInterruptEvent(HANDLE* event, LPCWSTR name) override;
  // Without hardware the tick times 100 in 32 bits; else the FPGA gives none: 0.
  uint32_t GetCardTime(uint64_t* time) override;
  uint32_t GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) override;
  uint32_t GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) override;

  // ---- Added operations, in slot order.
  // The low card time: the FPGA gives none, 0.
  virtual uint32_t BoardFunction236(uint64_t* time);
  // Stores 0; 1.
  virtual uint32_t BoardFunction237(uint32_t* value);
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
  // No effect defined on this FPGA; 1.
  virtual uint32_t ChannelCommand96(uint32_t channel, uint32_t value);
  virtual uint32_t RequestVideoCaptureBuffer(uint32_t channel);
  virtual uint32_t GetVideoCaptureBufferFlag(uint32_t channel);
  virtual uint32_t GetVideoCaptureBufferReadNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetVideoCaptureBufferWriteNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetVideoCaptureBufferState(uint32_t* state, uint32_t channel);
  // Card time of capture buffer 0-7 (100 ns); 0 for another buffer.
  virtual uint32_t GetVideoCaptureBufferTimeStamp(uint32_t buffer, uint64_t* stamp, uint32_t channel);
  virtual uint32_t AdvanceVideoCaptureBuffer(uint32_t channel);
  virtual uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint64_t* stamp, uint32_t channel);
  virtual uint32_t GetVideoPlaybackBufferReadNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetVideoPlaybackBufferWriteNo(uint32_t* number, uint32_t channel);
  virtual uint32_t SetVideoPlaybackFrameTime(uint64_t time, uint32_t channel);
  virtual uint32_t AdvanceVideoPlaybackBuffer(uint32_t channel);
  virtual uint32_t RequestAudioCaptureBuffer(uint32_t channel);
  virtual uint32_t GetAudioCaptureBufferFlag(uint32_t channel);
  virtual uint32_t GetAudioCaptureBufferReadNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetAudioCaptureBufferTimeStamp(uint32_t buffer, uint64_t* stamp, uint32_t channel);
  virtual uint32_t AdvanceAudioCaptureBuffer(uint32_t channel);
  virtual uint32_t GetAudioPlaybackBufferReadNo(uint32_t* number, uint32_t channel);
  virtual uint32_t GetAudioPlaybackBufferWriteNo(uint32_t* number, uint32_t channel);
  virtual uint32_t SetAudioPlaybackFrameTime(uint64_t time, uint32_t channel);
  virtual uint32_t AdvanceAudioPlaybackBuffer(uint32_t channel);
  virtual uint32_t SetStoredByte94(uint32_t value);
  virtual uint32_t GetStoredByte94(uint32_t* value);
  virtual uint32_t SetStoredByte95(uint32_t value);
  virtual uint32_t GetStoredByte95(uint32_t* value);

  // ---- Non-virtual.
  // As GetFieldInterruptEvent; the first creation starts the field clock when none runs.
  uint32_t GetFieldEventObject(HANDLE* event);
  // The timer's callback (user value: the board support).
  static void FieldTimerProc(UINT id, UINT message, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);

  // ---- State after the generation's.
  CXilinxCardDevice* m_pIoDevice;
  CXilinxFpga* m_pIoFpga;
  CBoardEeprom* m_pSettingsStore;
  // Kept only.
  CDmaRequestQueue* m_pDmaRequestQueue;
  uint32_t m_uiTimerId = 0;
  HANDLE m_hFieldEvent = nullptr;
  CString m_strFieldEventName;
  // Card time (100 ns) of the playback frame begin when the clock was last started or re-seeded.
  uint64_t m_ullStartTime = 0;
  uint64_t m_ullFieldCount = 0;
  // Fields counted; the only value shared with the timer thread.
  volatile LONG m_lFieldCounter = 0;
  // Playback frame period (100 ns), doubled for a progressive mode.
  uint32_t m_uiFramePeriod = kInitialFramePeriod;

 protected:
  // Start time from the playback frame begin, then the periodic timer.
  void start_field_clock();
  void on_field_tick(UINT id);
  uint64_t playback_frame_begin();
};

}  // namespace iosdk
