/*
 * Registers the card class built for CPx5600asiioCard under type 0x5610 at static initialisation.
 */
#include "IOApi/Families/Plx/Models/Asi/CAsiCard.h"

namespace iosdk {

namespace {

const CardClass kClass = MakeAsiCardClass<CPx5600asiioCard>();
const CardClassRegistration g_registration(0x5610, &kClass);

}  // namespace

}  // namespace iosdk
