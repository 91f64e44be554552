// The GrabixSDI card (0x7070): its card object, device I/O and FPGA register map.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/Models/GrabixSDI/CGrabixSDIBoardSupport.h"

namespace iosdk {

using CGrabixSDICard = CA7ModelCard<0x7070, CGrabixSDIBoardSupport, CGrabixSDICardDevice, CGrabixSDIFpga>;

}  // namespace iosdk
