// The Px5000io (0x5000, and 0x5010-0x5040 through the facade): its components over the family's
// bases and its card class. The board support builds the variant's chips at initialisation.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Families/Plx/CPlxBoardEeprom.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"
#include "IOApi/Families/Plx/CPlxEpcsProgrammer.h"
#include "IOApi/Families/Plx/CPlxJbcProgrammer.h"
#include "IOApi/Families/Plx/CPlxModelCard.h"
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

// Found as the card maker's function 0x5000.
class CPx5000ioDevice : public CPlx8311CardDevice {
 public:
  CPx5000ioDevice() {
    m_uiIdentityCount = 1;
    m_auiIdentityType[0] = 0x5000;
    m_auiIdentityVendor[0] = 0x5456;
    m_auiIdentityThird[0] = 0x5000;
  }
};

struct CPx5000ioParts {
  using Base = CIoCardBase;
  static constexpr uint32_t kType = 0x5000;
  using LockSet = CPx5000ioLockSet;
  using Device = CPx5000ioDevice;
  using Fpga = CPx5000ioFpga;
  using Iic = CPx5000ioIic;
  using Eeprom = CPlxBoardEeprom;
  using Epcs = CPlxEpcsProgrammer;
  using Jtag = CPlxJbcProgrammer;
  using BoardSupport = CPx5000ioBoardSupport;
  using MainFunc = CPx5000ioMainFunc;
  using Commands = CPx5000ioCardCommands;
  using Extras = PlxNoExtras;
  static CPlxBoardEeprom* NewEeprom(CPx5000ioIic* iic) { return new CPlxBoardEeprom(iic); }
  template <class Card>
  static CPx5000ioBoardSupport* NewBoardSupport(uint32_t cardNumber, Card& card) {
    return new CPx5000ioBoardSupport(cardNumber, card.m_pDevice, card.m_pFpga, card.m_pIic, card.m_pLockSet,
                                     card.m_pEeprom, card.m_pEpcs, card.m_pJtag, card.m_pDmaQueue);
  }
};

using CPx5000ioCard = CPlxModelCard<CPx5000ioParts>;
// The card class registered for 0x5000.
const CardClass* Px5000ioCardClass();

}  // namespace iosdk
