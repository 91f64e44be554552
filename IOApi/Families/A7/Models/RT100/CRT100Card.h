// The RT100 card (0x7010): its card object, device I/O and FPGA register map.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/Models/RT100/CRT100BoardSupport.h"

namespace iosdk {

using CRT100Card = CA7ModelCard<0x7010, CRT100BoardSupport, CRT100CardDevice, CAioFpga>;

}  // namespace iosdk
