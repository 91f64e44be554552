// The Px6000 card (0x6000): its card object over the model parts and its board support; the
// after-open step initialises the board's CS4265.
#pragma once

#include "IOApi/Families/Xilinx/CXilinxModelCard.h"
#include "IOApi/Families/Xilinx/Models/Px6000/CPx6000ioBoardSupport.h"

namespace iosdk {

struct CPx6000ioParts : XilinxIoParts<0x6000, CPx6000ioBoardSupport> {
  static CCs4265* Codec(CPx6000ioBoardSupport* board) { return board ? board->Codec() : nullptr; }
};
using CPx6000ioCard = CXilinxModelCard<CPx6000ioParts>;

}  // namespace iosdk
