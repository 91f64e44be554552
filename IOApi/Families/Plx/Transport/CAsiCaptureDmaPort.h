// The capture side's DMA port of an ASI channel: the card's capture ring (its bounds in card-memory
// words, its read pointer kept by the ASI board support) and DMA of whole 256-byte elements from it
// into a host ring through the board support's bridge device.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxBoardSupport.h"

namespace iosdk {

// One element of a card ring: 64 words of card memory.
constexpr uint32_t kTsElementBytes = 256;
constexpr uint32_t kTsElementWords = 64;
// Elements of each card ring.
constexpr uint32_t kTsCardRingElements = 25920;
// The card-ring regions (first word, end word) of the ASI models.
constexpr uint32_t kTsCaptureRing0First = 0x065400;
constexpr uint32_t kTsCaptureRing0End = 0x1FA400;
constexpr uint32_t kTsCaptureRing1First = 0x465400;
constexpr uint32_t kTsCaptureRing1End = 0x5FA400;
constexpr uint32_t kTsPlaybackRing0First = 0x1FA400;
constexpr uint32_t kTsPlaybackRing0End = 0x38F400;
constexpr uint32_t kTsPlaybackRing1First = 0x5FA400;
constexpr uint32_t kTsPlaybackRing1End = 0x78F400;
// Direction words of the device's DMA transfer.
constexpr uint32_t kTsHostToCard = 0;
constexpr uint32_t kTsCardToHost = 1;

// Whether a card pointer lies on an element of the ring [first, end) and n elements fit in it.
inline bool PointerInRing(uint32_t ptr, uint32_t n, uint32_t first, uint32_t end) {
  return first < end && ptr >= first && ptr < end && (ptr - first) % kTsElementWords == 0 &&
         n <= (end - first) / kTsElementWords;
}

class CAsiCaptureDmaPort : public PoolObject {
 public:
  explicit CAsiCaptureDmaPort(CPlxBoardSupport* boardSupport);
  ~CAsiCaptureDmaPort() {}
  CAsiCaptureDmaPort(const CAsiCaptureDmaPort&) = delete;
  CAsiCaptureDmaPort& operator=(const CAsiCaptureDmaPort&) = delete;

  // Stores the bounds and points the card's read pointer at the first word; that call's result.
  uint32_t Setup(uint32_t firstWord, uint32_t endWord, uint32_t channel);
  void SetDmaChannel(uint32_t channel) { m_uiDmaChannel = channel; }
  uint32_t StartCapture(uint32_t channel);
  uint32_t StopCapture(uint32_t channel);
  uint32_t GetWaitingCount(uint32_t* count, uint32_t channel);
  uint32_t IsCardEmpty(uint32_t channel);
  uint32_t IsOverflow(uint32_t channel);
  // 2 overflow, 0 at least 3240 waiting, else 1.
  uint32_t GetStatus(uint32_t* status, uint32_t channel);
  // n elements from the card ring's read pointer into `destination`, split at the ring's end,
  // committing the pointer after each piece. `moved` (optional) receives the elements that arrived;
  // 0 when a transfer or wait failed or the card's pointer lies outside the ring.
  uint32_t Transfer(uint8_t* destination, uint32_t n, uint32_t channel, uint32_t* moved = nullptr);

  CPlxBoardSupport* m_pBoardSupport;
  CCardDeviceBase* m_pDevice;
  uint32_t m_uiFirstWord = kTsCaptureRing1First;
  uint32_t m_uiDmaChannel = 0;
  uint32_t m_uiEndWord = kTsCaptureRing1End;

  static constexpr uint32_t kStatusThreshold = 3240;
};

}  // namespace iosdk
