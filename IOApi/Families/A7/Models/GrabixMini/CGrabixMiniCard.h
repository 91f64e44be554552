// The GrabixMini card (0x7060): its card object, device I/O and FPGA register map.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/Models/GrabixMini/CGrabixMiniBoardSupport.h"

namespace iosdk {

using CGrabixMiniCard = CA7ModelCard<0x7060, CGrabixMiniBoardSupport, CGrabixMiniCardDevice, CGrabixMiniFpga>;

}  // namespace iosdk
