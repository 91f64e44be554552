#include "IOApi/Families/Xilinx/Models/Px6000/CPx6000ioCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x6000, &CPx6000ioCard::Class());

}  // namespace

}  // namespace iosdk
