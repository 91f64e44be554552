// The PlivexSDIII card (0x7130): its card object, device I/O and FPGA register map.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/Models/PlivexSDIII/CPlivexSDIIIBoardSupport.h"

namespace iosdk {

using CPlivexSDIIICard = CA7ModelCard<0x7130, CPlivexSDIIIBoardSupport, CPlivexSDIIICardDevice, CPlivexSDIIIFpga>;

}  // namespace iosdk
