// The Px6300 card object: the family's card template over the Px6300 board support.
#pragma once

#include "IOApi/Families/Xilinx/CXilinxModelCard.h"
#include "IOApi/Families/Xilinx/Models/Px6300/CPx6300ioBoardSupport.h"

namespace iosdk {

struct CPx6300ioCardParts : XilinxIoParts<0x6300, CPx6300ioBoardSupport> {};
using CPx6300ioCard = CXilinxModelCard<CPx6300ioCardParts>;

}  // namespace iosdk
