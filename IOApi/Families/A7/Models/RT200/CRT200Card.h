// The RT200 card (0x7020): its card object, device I/O and FPGA register map.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/Models/RT200/CRT200BoardSupport.h"

namespace iosdk {

using CRT200Card = CA7ModelCard<0x7020, CRT200BoardSupport, CRT200CardDevice, CRT200Fpga>;

}  // namespace iosdk
