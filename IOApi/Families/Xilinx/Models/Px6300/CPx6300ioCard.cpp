#include "IOApi/Families/Xilinx/Models/Px6300/CPx6300ioCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x6300, &CPx6300ioCard::Class());

}  // namespace

}  // namespace iosdk
