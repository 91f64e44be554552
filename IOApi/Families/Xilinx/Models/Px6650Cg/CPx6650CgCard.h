// The Px6650Cg card object: the CG card template over this model's parts.
#pragma once

#include "IOApi/Families/Xilinx/Models/Px6650Cg/CPx6650CgBoardSupport.h"
#include "IOApi/Families/Xilinx/Models/XilinxCgCard.h"

namespace iosdk {

using Px6650CgParts = XilinxCgModelParts<0x6650, CPx6650CgBoardSupport, CPx6650CgCardCommands>;
using CPx6650CgCard = CXilinxModelCard<Px6650CgParts>;

}  // namespace iosdk
