// Command facade of the Px5500io: the bridge facade with the FPGA's information block under the
// command lock.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxCardCommands.h"
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioBoardSupport.h"
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioMainFunc.h"

namespace iosdk {

class CPx5500ioCardCommands : public CPlxCardCommands {
 public:
  CPx5500ioCardCommands(CPx5500ioMainFunc* mainFunc, CPx5500ioBoardSupport* boardSupport)
      : CPlxCardCommands(mainFunc, boardSupport), m_pPx5500BoardSupport(boardSupport) {}
  ~CPx5500ioCardCommands() override {}

  virtual uint32_t GetFpgaInfoBlock(FpgaInfoBlock** out);
  uint32_t SelectFlash(uint32_t select) { return m_pPx5500BoardSupport ? m_pPx5500BoardSupport->SelectFlash(select) : 0; }

  CPx5500ioBoardSupport* m_pPx5500BoardSupport;
};

}  // namespace iosdk
