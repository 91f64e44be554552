// Command facade of the Xilinx I/O cards (card types 0x6000 to 0x6650). Settings, playback and
// loop-back commands run under the command lock, capture commands under the capture lock (never
// both). Capture and playback go to the Xilinx I/O engine, the picture setters to the board
// support's per-channel setters; a video-mode change is bracketed by output channel 0 off and on.
#pragma once

#include <cstdint>

#include "IOApi/Card/CChannelCardCommands.h"
#include "IOApi/Card/SectionGuard.h"
#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"
#include "IOApi/Families/Xilinx/Engine/XilinxIoCardMainFunc.h"

namespace iosdk {

class CXilinxIoCardCommands : public CChannelCardCommands {
 public:
  CXilinxIoCardCommands(XilinxIoCardMainFunc* mainFunc, XilinxIoCardBoardSupport* boardSupport);
  ~CXilinxIoCardCommands() override {}

  // ---- Under the command lock.
  // Output channel 0 off, the mode (whose result is returned), output channel 0 on again.
  uint32_t SetVideoMode(uint32_t mode, uint32_t channel) override;
  // The picture setters go to the board support's per-channel setters, the value cut to 8 bits.
  uint32_t SetVideoInputContrast(uint32_t source, uint32_t value) override;
  uint32_t SetVideoInputBrightness(uint32_t source, uint32_t value) override;
  uint32_t SetVideoInputHue(uint32_t source, uint32_t value) override;
  uint32_t SetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t value) override;
  uint32_t SetVideoInputSaturation(uint32_t source, uint32_t value) override;

  // ---- Appended operations.
  virtual uint32_t GetCardTimeLow(uint64_t* time);

  XilinxIoCardMainFunc* m_pIoMainFunc;
  XilinxIoCardBoardSupport* m_pIoBoardSupport;
};

}  // namespace iosdk
