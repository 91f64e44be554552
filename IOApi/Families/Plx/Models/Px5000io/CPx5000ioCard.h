// The Px5000io (0x5000, and 0x5010-0x5040 through the facade): its components over the family's
// bases and its card class. The board support builds the variant's chips at initialisation.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Families/Plx/CPlxModelParts.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioBoardSupport.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioCardCommands.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioFpga.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioIic.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioMainFunc.h"

namespace iosdk {

class CPx5000ioLockSet : public CCardLockSet {
 public:
  explicit CPx5000ioLockSet(uint32_t cardNumber) : CCardLockSet(cardNumber) {}
};

using CPx5000ioDevice = CPlxModelDevice<0x5000>;

struct CPx5000ioParts : CPlxPartsBase {
  static constexpr uint32_t kType = 0x5000;
  using LockSet = CPx5000ioLockSet;
  using Device = CPx5000ioDevice;
  using Fpga = CPx5000ioFpga;
  using Iic = CPx5000ioIic;
  using BoardSupport = CPx5000ioBoardSupport;
  using MainFunc = CPx5000ioMainFunc;
  using Commands = CPx5000ioCardCommands;
};

using CPx5000ioCard = CPlxModelCard<CPx5000ioParts>;
// The card class registered for 0x5000.
const CardClass* Px5000ioCardClass();

}  // namespace iosdk
