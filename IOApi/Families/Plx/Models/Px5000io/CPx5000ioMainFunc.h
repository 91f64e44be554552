// Streaming engine of the Px5000io: the bridge engine with two video-playback channels, the first
// objects on the DMA channel of the card number's parity, and the overlay's line shift (0-255, 128
// no shift) read from the board's settings at open.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxMainFunc.h"

namespace iosdk {

class CPx5000ioBoardSupport;

class CPx5000ioMainFunc : public CPlxMainFunc {
 public:
  static constexpr uint32_t kNoShift = 128;
  static constexpr uint32_t kMaxShift = 255;

  CPx5000ioMainFunc(uint32_t cardNumber, CPlxBoardSupport* boardSupport, CDmaRequestQueue* queue)
      : CPlxMainFunc(cardNumber, boardSupport, queue), m_uiPx5000CardNumber(cardNumber) {}
  ~CPx5000ioMainFunc() override {}

  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;
  // Values above 255 are refused and the shift stays.
  virtual uint32_t SetCgLineShift(uint32_t value);

  uint32_t m_uiLineShift = kNoShift;
  uint32_t m_uiPx5000CardNumber;
  uint32_t m_uiLastInputStatus = 0;
};

}  // namespace iosdk
