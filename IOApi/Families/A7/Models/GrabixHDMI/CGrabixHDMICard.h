// The GrabixHDMI card (0x7080): its card object, device I/O and FPGA register map.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/Models/GrabixHDMI/CGrabixHDMIBoardSupport.h"

namespace iosdk {

using CGrabixHDMICard = CA7ModelCard<0x7080, CGrabixHDMIBoardSupport, CGrabixHDMICardDevice, CGrabixHDMIFpga>;

}  // namespace iosdk
