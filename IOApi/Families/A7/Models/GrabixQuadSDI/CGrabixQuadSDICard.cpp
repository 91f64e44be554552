/*
 * Registers the GrabixQuadSDI card class under type 0x7040 during static initialization.
 */
#include "IOApi/Families/A7/Models/GrabixQuadSDI/CGrabixQuadSDICard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7040, &CGrabixQuadSDICard::Class());

}  // namespace

}  // namespace iosdk
