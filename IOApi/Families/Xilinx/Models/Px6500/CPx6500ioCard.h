// The Px6500 card object: the family's card template over the Px6500 board support (its serial number and pair position after open).
#pragma once

#include "IOApi/Families/Xilinx/CXilinxModelCard.h"
#include "IOApi/Families/Xilinx/Models/Px6500/CPx6500ioBoardSupport.h"

namespace iosdk {

struct CPx6500ioCardParts : XilinxIoParts<0x6500, CPx6500ioBoardSupport> {
};
using CPx6500ioCard = CXilinxModelCard<CPx6500ioCardParts>;

}  // namespace iosdk
