/*
 * Registers the card class for type 0x7110 during static initialisation.
 */
#include "IOApi/Families/A7/Models/DedazurUV/CDedazurUVCard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7110, &CDedazurUVCard::Class());

}  // namespace

}  // namespace iosdk
