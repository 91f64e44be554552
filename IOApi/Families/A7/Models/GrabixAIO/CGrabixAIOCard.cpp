/*
 * Registers the 0x7000 card class when this file's statics are initialised.
 */
#include "IOApi/Families/A7/Models/GrabixAIO/CGrabixAIOCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7000, &CGrabixAIOCard::Class());

}  // namespace

}  // namespace iosdk
