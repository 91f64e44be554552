// The Px6600 card object: the family's card template over the Px6600 board support.
#pragma once

#include "IOApi/Families/Xilinx/CXilinxModelCard.h"
#include "IOApi/Families/Xilinx/Models/Px6600/CPx6600ioBoardSupport.h"

namespace iosdk {

struct CPx6600ioCardParts : XilinxIoParts<0x6600, CPx6600ioBoardSupport> {};
using CPx6600ioCard = CXilinxModelCard<CPx6600ioCardParts>;

}  // namespace iosdk
