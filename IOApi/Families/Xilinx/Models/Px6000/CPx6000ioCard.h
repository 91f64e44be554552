// The Px6000 card object: the family's card template over the Px6000 board support (the CS4265's table after open).
#pragma once

#include "IOApi/Families/Xilinx/CXilinxModelCard.h"
#include "IOApi/Families/Xilinx/Models/Px6000/CPx6000ioBoardSupport.h"

namespace iosdk {

struct CPx6000ioCardParts : XilinxIoParts<0x6000, CPx6000ioBoardSupport> {
  static CCs4265* Codec(CPx6000ioBoardSupport* board) { return board->Codec(); }
};
using CPx6000ioCard = CXilinxModelCard<CPx6000ioCardParts>;

}  // namespace iosdk
