/*
 * Registers the card class under code 0x7130 during static initialisation.
 */
#include "IOApi/Families/A7/Models/PlivexSDIII/CPlivexSDIIICard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7130, &CPlivexSDIIICard::Class());

}  // namespace

}  // namespace iosdk
