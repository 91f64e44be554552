#include "IOApi/Models/A7/GrabixSDI/CGrabixSDICard.h"

namespace iosdk {

namespace {

const CardClassRegistration g_registration(0x7070, &CGrabixSDICard::Class());

}  // namespace

}  // namespace iosdk
