// The PlivexRARevevoZO card (0x7170): its card object, device I/O and FPGA register map.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/Models/PlivexRARevevoZO/CPlivexRARevevoZOFpga.h"
#include "IOApi/Families/A7/Models/PlivexRARevevoZO/CPlivexRARevevoZOBoardSupport.h"

namespace iosdk {

using CPlivexRARevevoZOCard = CA7ModelCard<0x7170, CPlivexRARevevoZOBoardSupport, CPlivexRARevevoZOCardDevice, CPlivexRARevevoZOFpga>;

}  // namespace iosdk
