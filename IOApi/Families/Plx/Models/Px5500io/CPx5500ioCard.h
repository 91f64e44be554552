// The Px5500io (0x5500): its components over the family's bases and its card class.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Families/Plx/CPlxBoardEeprom.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"
#include "IOApi/Families/Plx/CPlxEpcsProgrammer.h"
#include "IOApi/Families/Plx/CPlxJbcProgrammer.h"
#include "IOApi/Families/Plx/CPlxModelCard.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioIic.h"
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioBoardSupport.h"
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioCardCommands.h"
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioFpga.h"
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioMainFunc.h"

namespace iosdk {

// Every transfer through the FPGA's byte engine, as on the Px5000io.
using CPx5500ioIic = CPx5000ioIic;

// Found as the card maker's function 0x5500.
class CPx5500ioDevice : public CPlx8311CardDevice {
 public:
  CPx5500ioDevice() {
    m_uiIdentityCount = 1;
    m_auiIdentityType[0] = 0x5500;
    m_auiIdentityVendor[0] = 0x5456;
    m_auiIdentityThird[0] = 0x5500;
  }
};

struct CPx5500ioParts {
  using Base = CIoCardBase;
  static constexpr uint32_t kType = 0x5500;
  using LockSet = CCardLockSet;
  using Device = CPx5500ioDevice;
  using Fpga = CPx5500ioFpga;
  using Iic = CPx5500ioIic;
  using Eeprom = CPlxBoardEeprom;
  using Epcs = CPx5500EpcsProgrammer;
  using Jtag = CPlxJbcProgrammer;
  using BoardSupport = CPx5500ioBoardSupport;
  using MainFunc = CPx5500ioMainFunc;
  using Commands = CPx5500ioCardCommands;
  using Extras = PlxNoExtras;
  static CPlxBoardEeprom* NewEeprom(CPx5500ioIic* iic) { return new CPlxBoardEeprom(iic); }
  template <class Card>
  static CPx5500ioBoardSupport* NewBoardSupport(uint32_t cardNumber, Card& card) {
    return new CPx5500ioBoardSupport(cardNumber, card.m_pDevice, card.m_pFpga, card.m_pIic, card.m_pLockSet,
                                     card.m_pEeprom, card.m_pEpcs, card.m_pJtag, card.m_pDmaQueue);
  }
};

using CPx5500ioCard = CPlxModelCard<CPx5500ioParts>;

}  // namespace iosdk
