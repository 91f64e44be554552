#include "IOApi/Families/Xilinx/Models/Px6600/CPx6600ioCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x6600, &CPx6600ioCard::Class());

}  // namespace

}  // namespace iosdk
