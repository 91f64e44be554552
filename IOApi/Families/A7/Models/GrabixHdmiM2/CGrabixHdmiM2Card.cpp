/*
 * Registers the 0x7030 card class when this file's statics are initialised.
 */
#include "IOApi/Families/A7/Models/GrabixHdmiM2/CGrabixHdmiM2Card.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7030, &CGrabixHdmiM2Card::Class());

}  // namespace

}  // namespace iosdk
