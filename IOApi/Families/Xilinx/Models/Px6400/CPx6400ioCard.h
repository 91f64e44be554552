// The Px6400 card object: the family's card template over the Px6400 board support (no after-open step).
#pragma once

#include "IOApi/Families/Xilinx/CXilinxModelCard.h"
#include "IOApi/Families/Xilinx/Models/Px6400/CPx6400ioBoardSupport.h"

namespace iosdk {

struct CPx6400ioCardParts : XilinxIoParts<0x6400, CPx6400ioBoardSupport> {
};
using CPx6400ioCard = CXilinxModelCard<CPx6400ioCardParts>;

}  // namespace iosdk
