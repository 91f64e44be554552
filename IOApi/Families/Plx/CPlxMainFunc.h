// Streaming engine of the bridge I/O cards (types 0x2000 and 0x5000 to 0x5610): a fixed card-memory
// layout for two channels of each kind, one channel object per capture and playback channel of
// video and audio, the family's channel operations that the command facade calls, and a black fill
// of the standard-definition frame buffers. The per-model engines derive from it.
//
// A channel argument past the kind's count, or naming an entry without an object, gives 0.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CDmaRequestQueue.h"
#include "IOApi/Families/Plx/CPlxBoardSupport.h"
#include "IOApi/Families/Plx/CPlxCaptureChannel.h"
#include "IOApi/Families/Plx/CPlxMainFuncBase.h"
#include "IOApi/Families/Plx/CPlxPlaybackChannel.h"

namespace iosdk {

// One channel's place in card memory (all in 32-bit words).
struct ChannelLayoutRecord {
  uint32_t uiChannel;
  uint32_t uiWide;
  uint32_t uiBase;
  uint32_t uiBufferSize;
  uint32_t uiBlockSize;
};

class CPlxMainFunc : public CPlxMainFuncBase {
 public:
  static constexpr uint32_t kTableEntries = 8;
  // Kinds, in table order.
  enum Kind : uint32_t { kAudioCapture, kVideoCapture, kAudioPlayback, kVideoPlayback, kKinds };
  // The black fill: DMA channel 1, eight playback frames then eight capture frames of channel 0.
  static constexpr uint32_t kClearDmaChannel = 1;
  static constexpr uint32_t kClearFrames = 8;
  static constexpr uint32_t kPlaybackFrameBytes = 8294400;
  static constexpr uint32_t kCaptureFrameBytes = 1658880;
  static constexpr uint32_t kBlack = 0x80108010;
  // The next field begins this long after the frame begin (100-ns units).
  static constexpr uint64_t kPalField = 200000;
  static constexpr uint64_t kNtscField = 166833;

  CPlxMainFunc(uint32_t cardNumber, CPlxBoardSupport* boardSupport, CDmaRequestQueue* queue);
  ~CPlxMainFunc() override;

  // The base's open; then, when both flags are set, the layout and the channel objects (capture
  // channels started).
  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;
  // When both flags are set the capture channels stop and every object goes; then the base's close.
  uint32_t Close(uint32_t lastOverall, uint32_t lastInProcess) override;
  // Black into channel 0's playback and capture frames over DMA channel 1.
  uint32_t ClearCurrentScreen() override;
  // The board support's FPGA status word.
  uint32_t WaitField(uint32_t* value) override;

  // ---- the family's channel operations
  virtual uint32_t AudioCaptureStart(uint32_t channel);
  virtual uint32_t AudioCaptureStop(uint32_t channel);
  virtual uint32_t VideoCaptureStop(uint32_t channel);
  virtual uint32_t VideoCaptureStart(uint32_t channel);
  virtual uint32_t FlushAudioPlaybackBuffer(uint32_t channel);
  virtual uint32_t FlushVideoPlaybackBuffer(uint32_t channel);
  virtual uint32_t SetVideoCaptureFrameType(uint32_t channel, uint32_t type);
  virtual uint32_t SetVideoPlaybackFrameType(uint32_t channel, uint32_t type);
  virtual uint32_t GetAudioCaptureBufferStatus(uint32_t channel, uint32_t* status);
  // Without hardware: 5 ms, then status 0.
  virtual uint32_t GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status);
  virtual uint32_t GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status);
  // Without hardware: 30 ms, then status 0.
  virtual uint32_t GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status);
  virtual uint32_t ReadOneVideoFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* frame);
  virtual uint32_t ReadOneVideoFrameByNumber(uint32_t channel, uint32_t* number, uint8_t* frame);
  virtual uint32_t WriteOneVideoFrame(uint32_t channel, uint64_t timeStamp, uint8_t* frame);
  virtual uint32_t WriteOneVideoFrameByNumber(uint32_t channel, uint32_t number, uint8_t* frame);
  virtual uint32_t ReservedFrameOperation(uint32_t /*channel*/, void* /*a*/, void* /*b*/) { return 0; }
  virtual uint32_t ReadOneAudioFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* block);
  virtual uint32_t ReadOneAudioFrameByNumber(uint32_t channel, uint32_t* number, uint8_t* block);
  virtual uint32_t WriteOneAudioFrame(uint32_t channel, uint64_t timeStamp, uint8_t* block);
  virtual uint32_t WriteOneAudioFrameByNumber(uint32_t channel, uint32_t number, uint8_t* block);
  // The next field's begin: the playback channel's frame begin plus one field of the standard.
  virtual uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* timeStamp);
  virtual uint32_t PlxReservedA() { return 1; }
  virtual uint32_t PlxReservedB() { return 1; }
  virtual uint32_t PlxReservedC(void* /*pointer*/) { return 1; }
  virtual uint32_t PlxReservedD(void* /*pointer*/) { return 1; }
  virtual uint32_t PlxReservedE(void* /*pointer*/, uint32_t /*value*/) { return 1; }
  virtual uint32_t PlxReservedF(void* /*pointer*/, uint32_t /*value*/) { return 1; }

  // The channel object of a kind, or null past the count or for an empty entry.
  CPlxAudioCaptureChannel* AudioCapture(uint32_t channel) const;
  CPlxVideoCaptureChannel* VideoCapture(uint32_t channel) const;
  CPlxAudioPlaybackChannel* AudioPlayback(uint32_t channel) const;
  CPlxVideoPlaybackChannel* VideoPlayback(uint32_t channel) const;

  uint32_t m_uiAudioResample = 1;
  uint32_t m_uiWide = 0;
  uint32_t m_auiChannelCount[kKinds] = {1, 1, 1, 1};
  ChannelLayoutRecord m_aLayout[kKinds][kTableEntries] = {};
  CPlxBoardSupport* m_pPlxBoardSupport;
  CDmaRequestQueue* m_pDmaQueue;
  CPlxAudioCaptureChannel* m_apAudioCapture[kTableEntries] = {};
  CPlxVideoCaptureChannel* m_apVideoCapture[kTableEntries] = {};
  CPlxAudioPlaybackChannel* m_apAudioPlayback[kTableEntries] = {};
  CPlxVideoPlaybackChannel* m_apVideoPlayback[kTableEntries] = {};

  // Deletes every channel object (capture channels stopped first) and clears the tables. The card
  // calls it before it deletes the board support the channels work through.
  void DeleteChannels();

 private:
  void WriteLayout();
  bool InCount(Kind kind, uint32_t channel) const {
    return channel < m_auiChannelCount[kind] && channel < kTableEntries;
  }
  bool NoHardware() const;
};

}  // namespace iosdk
