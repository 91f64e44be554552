// The DedazurUV card (0x7110): its card object, device I/O and FPGA register map.
#pragma once

#include "IOApi/Families/A7/CA7ModelCard.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "IOApi/Families/A7/CA7ModelFpga.h"
#include "IOApi/Families/A7/Models/DedazurUV/CDedazurUVBoardSupport.h"

namespace iosdk {

using CDedazurUVCard = CA7ModelCard<0x7110, CDedazurUVBoardSupport, CDedazurUVCardDevice, CDedazurUVFpga>;

}  // namespace iosdk
