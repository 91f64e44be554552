/*
 * Registers the 0x7090 card class when this file's statics are initialised.
 */
#include "IOApi/Families/A7/Models/GrabixHDMIVGA/CGrabixHDMIVGACard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7090, &CGrabixHDMIVGACard::Class());

}  // namespace

}  // namespace iosdk
