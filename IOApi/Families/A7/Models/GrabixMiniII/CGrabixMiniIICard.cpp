/*
 * Registers the GrabixMiniII card class under type 0x70B0 during static initialization.
 */
#include "IOApi/Families/A7/Models/GrabixMiniII/CGrabixMiniIICard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x70B0, &CGrabixMiniIICard::Class());

}  // namespace

}  // namespace iosdk
