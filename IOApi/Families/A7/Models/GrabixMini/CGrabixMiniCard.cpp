/*
 * Registers the GrabixMini card class under type 0x7060 during static initialization.
 */
#include "IOApi/Families/A7/Models/GrabixMini/CGrabixMiniCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7060, &CGrabixMiniCard::Class());

}  // namespace

}  // namespace iosdk
