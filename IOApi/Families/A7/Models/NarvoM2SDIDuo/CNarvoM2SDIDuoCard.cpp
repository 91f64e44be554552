/*
 * Registers the NarvoM2SDIDuo card class under type 0x7220 during static initialization.
 */
#include "IOApi/Families/A7/Models/NarvoM2SDIDuo/CNarvoM2SDIDuoCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7220, &CNarvoM2SDIDuoCard::Class());

}  // namespace

}  // namespace iosdk
