/*
 * Registers the NarvoM2HDMISDI card class under type 0x7230 during static initialization.
 */
#include "IOApi/Families/A7/Models/NarvoM2HDMISDI/CNarvoM2HDMISDICard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7230, &CNarvoM2HDMISDICard::Class());

}  // namespace

}  // namespace iosdk
