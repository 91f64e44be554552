#include "IOApi/Families/Xilinx/Models/Px6500/CPx6500ioCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x6500, &CPx6500ioCard::Class());

}  // namespace

}  // namespace iosdk
