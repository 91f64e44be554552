// The Px6050Cg card object: the CG card template over this model's parts.
#pragma once

#include "IOApi/Families/Xilinx/Models/Px6050Cg/CPx6050CgBoardSupport.h"
#include "IOApi/Families/Xilinx/Models/XilinxCgCard.h"

namespace iosdk {

// The after-open step initialises the board's CS4265.
struct Px6050CgParts : XilinxCgModelParts<0x6050, CPx6050CgBoardSupport, CPx6050CgCardCommands> {
  static CCs4265* Codec(CPx6050CgBoardSupport* board) { return board->m_pCs4265; }
};
using CPx6050CgCard = CXilinxModelCard<Px6050CgParts>;

}  // namespace iosdk
