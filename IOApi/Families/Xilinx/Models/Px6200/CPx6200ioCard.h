// The Px6200 card object: the family's card template over the Px6200 board support.
#pragma once

#include "IOApi/Families/Xilinx/CXilinxModelCard.h"
#include "IOApi/Families/Xilinx/Models/Px6200/CPx6200ioBoardSupport.h"

namespace iosdk {

struct CPx6200ioCardParts : XilinxIoParts<0x6200, CPx6200ioBoardSupport> {};
using CPx6200ioCard = CXilinxModelCard<CPx6200ioCardParts>;

}  // namespace iosdk
