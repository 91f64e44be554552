// The GrabixHDMIVGA card (0x7090): its card object, device I/O and FPGA register map.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/Models/GrabixHDMIVGA/CGrabixHDMIVGABoardSupport.h"

namespace iosdk {

using CGrabixHDMIVGACard = CA7ModelCard<0x7090, CGrabixHDMIVGABoardSupport, CGrabixHDMIVGACardDevice, CGrabixHDMIVGAFpga>;

}  // namespace iosdk
