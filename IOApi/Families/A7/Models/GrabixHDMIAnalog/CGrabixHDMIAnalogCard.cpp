/*
 * Registers the 0x70A0 card class when this file's statics are initialised.
 */
#include "IOApi/Families/A7/Models/GrabixHDMIAnalog/CGrabixHDMIAnalogCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x70A0, &CGrabixHDMIAnalogCard::Class());

}  // namespace

}  // namespace iosdk
