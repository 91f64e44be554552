// The Px6100 card object (0x6100 and its QMD5 variant 0x6110): the family's card template over the
// Px6100 board support (the CS4265's table after open).
#pragma once

#include "IOApi/Families/Xilinx/CXilinxModelCard.h"
#include "IOApi/Families/Xilinx/Models/Px6100/CPx6100ioBoardSupport.h"

namespace iosdk {

struct CPx6100ioCardParts : XilinxIoParts<0x6100, CPx6100ioBoardSupport> {
  static CCs4265* Codec(CPx6100ioBoardSupport* board) { return board->Codec(); }
};
using CPx6100ioCard = CXilinxModelCard<CPx6100ioCardParts>;

}  // namespace iosdk
