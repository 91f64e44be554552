/*
 * Registers the GrabixSDI card class under type 0x7070 during static initialization.
 */
#include "IOApi/Families/A7/Models/GrabixSDI/CGrabixSDICard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7070, &CGrabixSDICard::Class());

}  // namespace

}  // namespace iosdk
