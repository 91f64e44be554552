// The PlivexDevadeRO card (0x7120): its card object, device I/O and FPGA register map.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/Models/PlivexDevadeRO/CPlivexDevadeROBoardSupport.h"

namespace iosdk {

using CPlivexDevadeROCard = CA7ModelCard<0x7120, CPlivexDevadeROBoardSupport, CPlivexDevadeROCardDevice, CPlivexDevadeROFpga>;

}  // namespace iosdk
