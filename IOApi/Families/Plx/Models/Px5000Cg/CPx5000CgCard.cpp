#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgCard.h"

namespace iosdk {

namespace {

const CardClass kClass = MakePlxCardClass<CPx5000CgCard>();
const CardClassRegistration g_registration(0x5050, &kClass);

}  // namespace

}  // namespace iosdk
