/*
 * Registers the 0x7080 card class when this file's statics are initialised.
 */
#include "IOApi/Families/A7/Models/GrabixHDMI/CGrabixHDMICard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7080, &CGrabixHDMICard::Class());

}  // namespace

}  // namespace iosdk
