// Streaming engine of the Px2000io: the bridge engine's open with the first-in-process flag for
// both of its flags; the first playback objects then run on hardware channel 0 on an even card
// number and 1 on an odd one, the first capture objects on 0.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxMainFunc.h"

namespace iosdk {

class CPx2000ioMainFunc : public CPlxMainFunc {
 public:
  CPx2000ioMainFunc(uint32_t cardNumber, CPlxBoardSupport* boardSupport, CDmaRequestQueue* queue)
      : CPlxMainFunc(cardNumber, boardSupport, queue), m_uiPx2000CardNumber(cardNumber) {}
  ~CPx2000ioMainFunc() override {}

  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;

  uint32_t m_uiPx2000CardNumber;
  uint32_t m_uiPx2000FpgaVersion = 0;
};

}  // namespace iosdk
