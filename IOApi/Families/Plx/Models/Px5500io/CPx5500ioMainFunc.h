// Streaming engine of the Px5500io: the bridge engine with two channels of each kind, whose first
// channel objects run on the DMA channel of the card number's parity.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxMainFunc.h"

namespace iosdk {

class CPx5500ioMainFunc : public CPlxMainFunc {
 public:
  CPx5500ioMainFunc(uint32_t cardNumber, CPlxBoardSupport* boardSupport, CDmaRequestQueue* queue)
      : CPlxMainFunc(cardNumber, boardSupport, queue), m_uiPx5500CardNumber(cardNumber) {}
  ~CPx5500ioMainFunc() override {}

  // The bridge engine's open with the first-in-process flag as both flags; when it built the channel
  // objects, the first of each kind goes to DMA channel 1 on an odd card number, 0 on an even one.
  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;
  uint32_t Close(uint32_t lastOverall, uint32_t lastInProcess) override {
    return CPlxMainFunc::Close(lastOverall, lastInProcess);
  }

  uint32_t m_uiPx5500CardNumber;
};

}  // namespace iosdk
