/*
 * Registers the card class built for CPx5500asiioCard under type 0x5510 at static initialisation.
 */
#include "IOApi/Families/Plx/Models/Asi/CAsiCard.h"

namespace iosdk {

namespace {

const CardClass kClass = MakeAsiCardClass<CPx5500asiioCard>();
const CardClassRegistration g_registration(0x5510, &kClass);

}  // namespace

}  // namespace iosdk
