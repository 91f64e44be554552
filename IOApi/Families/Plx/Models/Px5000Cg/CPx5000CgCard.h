// The Px5000Cg (0x5050; the 0x5060 opens as it): its components over the family's bases and its
// card class, with the CG playback engine and command facade.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Families/Plx/CCgCardCommands.h"
#include "IOApi/Families/Plx/CCgPlaybackMainFunc.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"
#include "IOApi/Families/Plx/CPlxEpcsProgrammer.h"
#include "IOApi/Families/Plx/CPlxModelCard.h"
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgBoardSupport.h"
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgEeprom.h"
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgFpga.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioIic.h"

namespace iosdk {

// Every transfer through the FPGA's byte engine, as on the Px5000io.
using CPx5000CgIic = CPx5000ioIic;

// Found as the card maker's function 0x5050.
class CPx5000CgDevice : public CPlx8311CardDevice {
 public:
  CPx5000CgDevice() {
    m_uiIdentityCount = 1;
    m_auiIdentityType[0] = 0x5050;
    m_auiIdentityVendor[0] = 0x5456;
    m_auiIdentityThird[0] = 0x5050;
  }
};

struct CPx5000CgParts {
  using Base = BaseCard;
  static constexpr uint32_t kType = 0x5050;
  using LockSet = CCardLockSet;
  using Device = CPx5000CgDevice;
  using Fpga = CPx5000CgFpga;
  using Iic = CPx5000CgIic;
  using Eeprom = CPx5000CgEeprom;
  using Epcs = CPlxEpcsProgrammer;
  using Jtag = void;
  using BoardSupport = CPx5000CgBoardSupport;
  using MainFunc = CCgPlaybackMainFunc;
  using Commands = CCgCardCommands;
  using Extras = PlxNoExtras;
  static CPx5000CgEeprom* NewEeprom(CPx5000CgIic* iic) { return new CPx5000CgEeprom(iic); }
  template <class Card>
  static CPx5000CgBoardSupport* NewBoardSupport(uint32_t cardNumber, Card& card) {
    return new CPx5000CgBoardSupport(cardNumber, card.m_pDevice, card.m_pFpga, card.m_pIic, card.m_pLockSet,
                                     card.m_pEeprom, card.m_pEpcs, card.m_pDmaQueue);
  }
};

using CPx5000CgCard = CPlxModelCard<CPx5000CgParts>;

}  // namespace iosdk
