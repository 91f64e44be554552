/*
 * Registers the card class built for CPx5500ioCard under type 0x5500 at static initialisation.
 */
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioCard.h"

namespace iosdk {

namespace {

const CardClass kClass = MakePlxCardClass<CPx5500ioCard>();
const CardClassRegistration g_registration(0x5500, &kClass);

}  // namespace

}  // namespace iosdk
