/*
 * Registers the card class under code 0x7010 during static initialisation.
 */
#include "IOApi/Families/A7/Models/RT100/CRT100Card.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7010, &CRT100Card::Class());

}  // namespace

}  // namespace iosdk
