/*
 * Registers the Px2000io's card class under type 0x2000 during static initialisation.
 */
#include "IOApi/Families/Plx/Models/Px2000io/CPx2000ioCard.h"

namespace iosdk {

namespace {

const CardClass kClass = MakePlxCardClass<CPx2000ioCard>();
const CardClassRegistration g_registration(0x2000, &kClass);

}  // namespace

}  // namespace iosdk
