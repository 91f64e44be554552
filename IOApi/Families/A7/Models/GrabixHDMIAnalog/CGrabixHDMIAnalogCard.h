// The GrabixHDMIAnalog card (0x70A0): its card object, device I/O and FPGA register map.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/Models/GrabixHDMIAnalog/CGrabixHDMIAnalogBoardSupport.h"

namespace iosdk {

using CGrabixHDMIAnalogCard = CA7ModelCard<0x70A0, CGrabixHDMIAnalogBoardSupport, CGrabixHDMIAnalogCardDevice, CGrabixHDMIAnalogFpga>;

}  // namespace iosdk
