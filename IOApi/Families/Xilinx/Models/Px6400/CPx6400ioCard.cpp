#include "IOApi/Families/Xilinx/Models/Px6400/CPx6400ioCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x6400, &CPx6400ioCard::Class());

}  // namespace

}  // namespace iosdk
