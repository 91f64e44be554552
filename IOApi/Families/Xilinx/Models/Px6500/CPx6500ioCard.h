// The Px6500 card (0x6500): its card object over the model parts and its board support.
#pragma once

#include "IOApi/Families/Xilinx/CXilinxModelCard.h"
#include "IOApi/Families/Xilinx/Models/Px6500/CPx6500ioBoardSupport.h"

namespace iosdk {

using CPx6500ioCard = CXilinxModelCard<XilinxIoParts<0x6500, CPx6500ioBoardSupport>>;

}  // namespace iosdk
