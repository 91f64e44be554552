/*
 * Registers the card class under code 0x7120 during static initialisation.
 */
#include "IOApi/Families/A7/Models/PlivexDevadeRO/CPlivexDevadeROCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7120, &CPlivexDevadeROCard::Class());

}  // namespace

}  // namespace iosdk
