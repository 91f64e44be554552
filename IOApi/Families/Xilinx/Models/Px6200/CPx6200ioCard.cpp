#include "IOApi/Families/Xilinx/Models/Px6200/CPx6200ioCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x6200, &CPx6200ioCard::Class());

}  // namespace

}  // namespace iosdk
