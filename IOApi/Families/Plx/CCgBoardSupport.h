// What the CG playback card's engine and command facade need of its board support beyond the root:
// the CG control register, the CG frame-buffer number and the CG default restore. The engine's DMA
// goes through the root's card device.
#pragma once

#include <cstdint>

#include "IOApi/Card/CBoardSupport.h"

namespace iosdk {

class CCgBoardSupport : public CBoardSupport {
 public:
  using CBoardSupport::CBoardSupport;
  ~CCgBoardSupport() override {}

  // The CG control word (FPGA register 0x20).
  virtual uint32_t GetCgRegister20(uint32_t* value) = 0;
  virtual uint32_t SetCgRegister20(uint32_t value) = 0;
  // Tells the card which of its two CG frame buffers (0 or 1) the engine writes (register 0x4C).
  virtual uint32_t LoadCgRegister4C(uint32_t buffer) = 0;
  // The board support's own RestoreDefault: 1 when it succeeded, else 0.
  virtual uint32_t RestoreCgDefault() { return RestoreDefault() ? 1 : 0; }
};

}  // namespace iosdk
