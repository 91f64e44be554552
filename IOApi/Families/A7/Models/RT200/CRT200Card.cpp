/*
 * Registers the card class under type 0x7020 during static initialisation.
 */
#include "IOApi/Families/A7/Models/RT200/CRT200Card.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7020, &CRT200Card::Class());

}  // namespace

}  // namespace iosdk
