// Base of the Xilinx family of streaming engines over the shared mode-sized CG base: the CG overlay
// of the high-definition CG cards, the geometry of the SDK's frame sizes and the family's CG
// rectangle write under its lock. Derived classes map the CG buffer and set the view size.
#pragma once

#include <cstdint>

#include "IOApi/Card/ModeCgMainFunc.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class XilinxCardMainFunc : public ModeCgMainFunc {
 public:
  XilinxCardMainFunc(uint32_t cardNumber, CBoardSupport* boardSupport)
      : ModeCgMainFunc(cardNumber, boardSupport), m_pBoardSupport(boardSupport) {}
  ~XilinxCardMainFunc() override {}

  uint32_t PulseCgControl() override;
  uint32_t GetCgControlState(uint32_t* state) override;
  uint32_t ReadCardFrame(uint32_t* frame) override;

  uint32_t SetModeCgRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t* pixels) override {
    // Progressive modes hold the rectangle lock while copying.
    if (m_uiInterlaced) return Layers().SetRectFromStart(x, y, w, h, pixels);
    m_csRect.Lock();
    const uint32_t result = Layers().SetRectFromStart(x, y, w, h, pixels);
    m_csRect.Unlock();
    return result;
  }

  // ---- Channel operations beyond the shared defaults; the base has no channels: 0.
  virtual uint32_t ReservedFrameOperation(uint32_t /*channel*/, void* /*first*/, void* /*second*/) { return 0; }

  // Sets the CG geometry for a video mode from the SDK's frame-size helper; returns 1.
  uint32_t SetCgVideoMode(uint32_t mode);

  uint32_t m_uiInterlaced = 0;
  CCriticalSection m_csSpare;
  CCriticalSection m_csRect;
  CBoardSupport* m_pBoardSupport;
};

}  // namespace iosdk
