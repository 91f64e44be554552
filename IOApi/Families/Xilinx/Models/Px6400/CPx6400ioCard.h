// The Px6400 card (0x6400): its card object over the model parts and its board support.
#pragma once

#include "IOApi/Families/Xilinx/CXilinxModelCard.h"
#include "IOApi/Families/Xilinx/Models/Px6400/CPx6400ioBoardSupport.h"

namespace iosdk {

using CPx6400ioCard = CXilinxModelCard<XilinxIoParts<0x6400, CPx6400ioBoardSupport>>;

}  // namespace iosdk
