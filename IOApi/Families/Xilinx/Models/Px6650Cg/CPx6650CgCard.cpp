#include "IOApi/Families/Xilinx/Models/Px6650Cg/CPx6650CgCard.h"

namespace iosdk {

namespace {

const CardClassRegistration kRegistration(0x6650, &XilinxCgCardHooks<CPx6650CgCard>::Class());

}  // namespace

}  // namespace iosdk
