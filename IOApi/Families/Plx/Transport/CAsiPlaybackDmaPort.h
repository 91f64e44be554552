// The playback side's DMA port of an ASI channel: the card's playback ring (bounds in card-memory
// words, its write pointer kept by the ASI board support), DMA of whole elements into it, and the
// board support's pacing and status operations. Every failure of a transfer is logged on the SDK's
// logger.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/Transport/CAsiCaptureDmaPort.h"

namespace iosdk {

class CAsiPlaybackDmaPort : public PoolObject {
 public:
  explicit CAsiPlaybackDmaPort(CPlxBoardSupport* boardSupport);
  ~CAsiPlaybackDmaPort() {}
  CAsiPlaybackDmaPort(const CAsiPlaybackDmaPort&) = delete;
  CAsiPlaybackDmaPort& operator=(const CAsiPlaybackDmaPort&) = delete;

  // Stores the bounds and points the card's write pointer at the first word; that call's result.
  uint32_t Setup(uint32_t firstWord, uint32_t endWord, uint32_t channel);
  void SetDmaChannel(uint32_t channel) { m_uiDmaChannel = channel; }
  uint32_t GetFreeCount(uint32_t* count, uint32_t channel);
  uint32_t IsFull(uint32_t channel);
  uint32_t IsCardEmpty(uint32_t channel);
  // 1 card empty, 0 more than 3241 free, else 2.
  uint32_t GetStatus(uint32_t* status, uint32_t channel);
  uint32_t SetPacingGap(uint8_t low, uint8_t high, uint32_t channel);
  uint32_t GetCardTime(uint64_t* time);
  uint32_t TsGetAsiPacketLength(uint32_t* mode, uint32_t channel);
  uint32_t SetTsPacingHighWord(uint16_t value, uint32_t channel);
  uint32_t GetTsStatusBit(uint32_t* bit, uint32_t channel);
  uint32_t ReservedTsOperation(uint32_t channel);
  // n elements from `source` into the card ring at its write pointer, split at the ring's end,
  // committing the pointer after each piece. `moved` (optional) receives the elements that reached
  // the card; the result is that of the last transfer or wait.
  uint32_t Transfer(const uint8_t* source, uint32_t n, uint32_t channel, uint32_t* moved = nullptr);

  CPlxBoardSupport* m_pBoardSupport;
  CCardDeviceBase* m_pDevice;
  uint32_t m_uiDmaChannel = 0;
  uint32_t m_uiFirstWord = kTsPlaybackRing1First;
  uint32_t m_uiEndWord = kTsPlaybackRing1End;

  static constexpr uint32_t kStatusThreshold = 3241;
};

}  // namespace iosdk
