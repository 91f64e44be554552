// The Px5000Cg (0x5050; the 0x5060 opens as it): its components over the family's bases and its
// card class, with the CG playback engine and command facade.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CCgCardCommands.h"
#include "IOApi/Families/Plx/CCgPlaybackMainFunc.h"
#include "IOApi/Families/Plx/CPlxModelParts.h"
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgBoardSupport.h"
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgEeprom.h"
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgFpga.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioIic.h"

namespace iosdk {

// Every transfer through the FPGA's byte engine, as on the Px5000io.
using CPx5000CgIic = CPx5000ioIic;

using CPx5000CgDevice = CPlxModelDevice<0x5050>;

struct CPx5000CgParts : CPlxPartsBase {
  using Base = BaseCard;
  static constexpr uint32_t kType = 0x5050;
  using Device = CPx5000CgDevice;
  using Fpga = CPx5000CgFpga;
  using Iic = CPx5000CgIic;
  using Eeprom = CPx5000CgEeprom;
  using Jtag = void;
  using BoardSupport = CPx5000CgBoardSupport;
  using MainFunc = CCgPlaybackMainFunc;
  using Commands = CCgCardCommands;
  static CPx5000CgEeprom* NewEeprom(CPx5000CgIic* iic) { return new CPx5000CgEeprom(iic); }
};

using CPx5000CgCard = CPlxModelCard<CPx5000CgParts>;

}  // namespace iosdk
