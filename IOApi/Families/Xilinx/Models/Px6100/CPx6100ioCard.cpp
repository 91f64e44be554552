#include "IOApi/Families/Xilinx/Models/Px6100/CPx6100ioCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x6100, &CPx6100ioCard::Class());
const CardClassRegistration g_qmd5_registration(0x6110, &CPx6100ioCard::Class());

}  // namespace

}  // namespace iosdk
