// Playback channel objects of the bridge cards' streaming engine: one standard-definition video
// channel and one audio channel, each writing into the card's ring of eight buffers synchronously
// over the bridge DMA. A write not newer than the last good one is skipped with 1; a full ring
// refuses with 0; a write locks the object's DMA channel, reads the ring's write number, sets the
// buffer's time (or number), transfers and waits, and advances the ring only after a good
// transfer, unlocking on every path.
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"
#include "IOApi/Families/Plx/CPlxBoardSupport.h"

namespace iosdk {

class CPlxVideoPlaybackChannel : public PoolObject {
 public:
  static constexpr uint32_t kMessageChars = 256;
  // Steps between frame times outside this range are noted in the message text.
  static constexpr int64_t kShortestStep = 333600;
  static constexpr int64_t kLongestStep = 400000;

  explicit CPlxVideoPlaybackChannel(CPlxBoardSupport* boardSupport);
  virtual ~CPlxVideoPlaybackChannel();
  CPlxVideoPlaybackChannel(const CPlxVideoPlaybackChannel&) = delete;
  CPlxVideoPlaybackChannel& operator=(const CPlxVideoPlaybackChannel&) = delete;

  uint32_t Flush();
  uint32_t SetFrameType(uint32_t type);
  uint32_t GetFrameType(uint32_t* type);
  uint32_t IsFull();
  uint32_t IsEmpty();
  uint32_t GetStatus(uint32_t* status);
  uint32_t GetFrameBeginTimeStamp(uint64_t* timeStamp);
  uint32_t WriteOneVideoFrame(int64_t rtFrameTimeStamp, const void* frame);
  uint32_t WriteOneVideoFrameByNumber(uint32_t number, const void* frame);

  uint32_t m_uiFrameType = 1;
  uint8_t* m_pConvertBuffer1 = nullptr;
  uint8_t* m_pConvertBuffer2 = nullptr;
  uint32_t m_uiLastFrameNumber = 0;
  int64_t m_rtLastFrameTimeStamp = 0;
  CPlxBoardSupport* m_pBoardSupport;
  CPlxCardDevice* m_pDevice;
  // The last diagnostic text a write formatted; nothing reads it.
  WCHAR m_szMessage[kMessageChars] = {};
  uint32_t m_uiDmaChannel = 0;
  uint32_t m_uiChannel = 0;
  uint32_t m_uiBase = 2073600;
  uint32_t m_uiBufferSize = 207360;

 private:
  // Steps 5 and 6 of a write: the converted or caller's frame into buffer w; 1 after a good
  // transfer and wait.
  uint32_t transfer_frame(uint32_t w, const void* frame, bool noteFailure);
};

class CPlxAudioPlaybackChannel : public PoolObject {
 public:
  static constexpr uint32_t kTransferBytes = 32768;
  static constexpr uint32_t kBlockFrames = 1920;
  // One field ahead: 50 Hz and 59.94 Hz, 100-ns units.
  static constexpr int64_t kPalFieldOffset = 200000;
  static constexpr int64_t kNtscFieldOffset = 166833;

  explicit CPlxAudioPlaybackChannel(CPlxBoardSupport* boardSupport);
  virtual ~CPlxAudioPlaybackChannel();
  CPlxAudioPlaybackChannel(const CPlxAudioPlaybackChannel&) = delete;
  CPlxAudioPlaybackChannel& operator=(const CPlxAudioPlaybackChannel&) = delete;

  uint32_t Flush();
  uint32_t IsFull();
  uint32_t IsEmpty();
  uint32_t GetStatus(uint32_t* status);
  // Card time of the block: the time stamp plus one field of the board support's standard.
  uint32_t WriteOneAudioFrame(int64_t timeStamp, const void* block, uint32_t resample);
  uint32_t WriteOneAudioFrameByNumber(uint32_t number, const void* block, uint32_t resample);

  uint32_t m_uiRate = 1;
  uint32_t m_uiLastBlockNumber = 0;
  int64_t m_llLastTimeStamp = 0;
  CPlxBoardSupport* m_pBoardSupport;
  CPlxCardDevice* m_pDevice;
  uint32_t m_uiDmaChannel = 0;
  uint32_t m_uiChannel = 0;
  uint32_t m_uiWide = 0;
  uint32_t m_uiBase = 3765248;
  uint32_t m_uiBufferSize = 4096;
  uint32_t m_uiBlockSize = 1920;
  uint32_t* m_pTransfer = nullptr;
  float m_fPosition = 0.0f;
  int32_t m_iPreviousLeft = 0;
  int32_t m_iPreviousRight = 0;

 private:
  // Fills the transfer buffer from the block; `k` is the block's phase (resampling only).
  void fill(const void* block, uint32_t resample, uint32_t k, bool wide);
  // Transfer, wait and advance into buffer w; 1 after all three.
  uint32_t transfer_block(uint32_t w);
};

}  // namespace iosdk
