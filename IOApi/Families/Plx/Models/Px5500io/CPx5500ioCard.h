// The Px5500io (0x5500): its components over the family's bases and its card class.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxModelParts.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioIic.h"
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioBoardSupport.h"
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioCardCommands.h"
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioFpga.h"
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioMainFunc.h"

namespace iosdk {

// Every transfer through the FPGA's byte engine, as on the Px5000io.
using CPx5500ioIic = CPx5000ioIic;

using CPx5500ioDevice = CPlxModelDevice<0x5500>;

struct CPx5500ioParts : CPlxPartsBase {
  static constexpr uint32_t kType = 0x5500;
  using Device = CPx5500ioDevice;
  using Fpga = CPx5500ioFpga;
  using Iic = CPx5500ioIic;
  using Epcs = CPx5500EpcsProgrammer;
  using BoardSupport = CPx5500ioBoardSupport;
  using MainFunc = CPx5500ioMainFunc;
  using Commands = CPx5500ioCardCommands;
};

using CPx5500ioCard = CPlxModelCard<CPx5500ioParts>;

}  // namespace iosdk
