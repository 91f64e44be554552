// Base of the A7 family's streaming engine over the shared mode-sized CG base: the CG geometry of
// the A7 table's video modes, the card's interrupt event and the family's CG rectangle write. The
// derived engine maps the CG buffer and sets the view size.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"
#include "IOApi/Card/ModeCgMainFunc.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CPxRaRevevoZOMainFuncBase : public ModeCgMainFunc {
 public:
  CPxRaRevevoZOMainFuncBase(uint32_t cardNumber, CA7AioBoardSupport* boardSupport)
      : ModeCgMainFunc(cardNumber, boardSupport), m_pBoardSupport(boardSupport) {}
  ~CPxRaRevevoZOMainFuncBase() override {}

  uint32_t PulseCgControl() override { return m_pBoardSupport->PulseCgControl(); }
  uint32_t GetCgControlState(uint32_t* state) override { return m_pBoardSupport->GetCgControlState(state); }
  uint32_t ReadCardFrame(uint32_t* frame) override;
  uint32_t CloseFieldEvent(HANDLE /*event*/) override { return 1; }
  uint32_t GetFieldInterruptEvent(LPCWSTR /*name*/, HANDLE* /*event*/) override { return 0; }

  uint32_t SetModeCgRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t* pixels) override {
    return Layers().SetRectA7(x, y, w, h, pixels);
  }

  // Sets the CG geometry for a video mode from the A7 table; returns 1.
  uint32_t SetCgVideoMode(uint32_t mode);

  // The card's interrupt event, obtained from the board support.
  HANDLE m_hInterruptEvent = nullptr;
  CA7AioBoardSupport* m_pBoardSupport;
};

}  // namespace iosdk
