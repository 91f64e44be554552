// The GrabixAIO card (0x7000): its card object, device I/O and FPGA register map.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/Models/GrabixAIO/CGrabixAIOBoardSupport.h"

namespace iosdk {

using CGrabixAIOCard = CA7ModelCard<0x7000, CGrabixAIOBoardSupport, CGrabixAIOCardDevice, CGrabixAIOFpga>;

}  // namespace iosdk
