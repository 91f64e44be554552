/*
 * Registers the card class of CPx5000asiioCard for type 0x5100 during static initialisation.
 */
#include "IOApi/Families/Plx/Models/Asi/CAsiCard.h"

namespace iosdk {

namespace {

const CardClass kClass = MakeAsiCardClass<CPx5000asiioCard>();
const CardClassRegistration g_registration(0x5100, &kClass);

}  // namespace

}  // namespace iosdk
