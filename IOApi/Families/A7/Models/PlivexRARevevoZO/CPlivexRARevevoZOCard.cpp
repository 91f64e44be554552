/*
 * Registers the card class under code 0x7170 during static initialisation.
 */
#include "IOApi/Families/A7/Models/PlivexRARevevoZO/CPlivexRARevevoZOCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7170, &CPlivexRARevevoZOCard::Class());

}  // namespace

}  // namespace iosdk
