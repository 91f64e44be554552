/*
 * Builds the card class for CPx5000ioCard once and registers it as type 0x5000 during static
 * initialisation.
 */
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioCard.h"

namespace iosdk {

namespace {

const CardClass kClass = MakePlxCardClass<CPx5000ioCard>();
const CardClassRegistration g_registration(0x5000, &kClass);

}  // namespace

const CardClass* Px5000ioCardClass() { return &kClass; }

}  // namespace iosdk
