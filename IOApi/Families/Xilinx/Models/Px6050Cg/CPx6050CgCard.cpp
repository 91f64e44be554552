#include "IOApi/Families/Xilinx/Models/Px6050Cg/CPx6050CgCard.h"

namespace iosdk {

namespace {

const CardClassRegistration kRegistration(0x6050, &XilinxCgCardHooks<CPx6050CgCard>::Class());

}  // namespace

}  // namespace iosdk
