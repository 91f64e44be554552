// Command facade of the Px5000io: the defaults restored with the overlay's line shift back at 128,
// the stored line shift checked by the engine first, and five added operations.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxCardCommands.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioBoardSupport.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioMainFunc.h"

namespace iosdk {

class CPx5000ioCardCommands : public CPlxCardCommands {
 public:
  CPx5000ioCardCommands(CPx5000ioMainFunc* mainFunc, CPx5000ioBoardSupport* boardSupport)
      : CPlxCardCommands(mainFunc, boardSupport), m_pPx5000MainFunc(mainFunc), m_pPx5000BoardSupport(boardSupport) {}
  ~CPx5000ioCardCommands() override {}

  uint32_t RestoreDefault() override;
  uint32_t SetCgOption85(uint32_t value) override;
  virtual uint32_t EnableVideoDualChannelOutput();
  virtual uint32_t DisableVideoDualChannelOutput();
  virtual uint32_t IfSupportVideoDualChannelOutput();
  virtual uint32_t GetModelConstant(uint32_t* value);
  virtual uint32_t GetCardInfoRecord(CardInfoRecord** out);

  CPx5000ioMainFunc* m_pPx5000MainFunc;
  CPx5000ioBoardSupport* m_pPx5000BoardSupport;
};

}  // namespace iosdk
