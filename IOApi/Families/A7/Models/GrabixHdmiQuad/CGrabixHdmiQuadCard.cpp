/*
 * Registers the 0x7050 card class when this file's statics are initialised.
 */
#include "IOApi/Families/A7/Models/GrabixHdmiQuad/CGrabixHdmiQuadCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7050, &CGrabixHdmiQuadCard::Class());

}  // namespace

}  // namespace iosdk
