// What the bridge cards' parts (see CPlxModelCard.h) share: the device found as the card maker's
// function of the card type, and the parts most models take (an I/O card's base, the settings
// EEPROM, EPCS and JTAG programmers, no further parts, the board support over the card's components).
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Card/CIoCardBase.h"
#include "IOApi/Families/Plx/CPlxBoardEeprom.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"
#include "IOApi/Families/Plx/CPlxEpcsProgrammer.h"
#include "IOApi/Families/Plx/CPlxJbcProgrammer.h"
#include "IOApi/Families/Plx/CPlxModelCard.h"

namespace iosdk {

// Found as the card maker's function `Type`.
template <uint32_t Type>
class CPlxModelDevice : public CPlx8311CardDevice {
 public:
  CPlxModelDevice() {
    m_uiIdentityCount = 1;
    m_auiIdentityType[0] = Type;
    m_auiIdentityVendor[0] = 0x5456;
    m_auiIdentityThird[0] = Type;
  }
};

// A model's parts derive from this one and give `kType`, `Device`, `Fpga`, `Iic`, `BoardSupport`,
// `MainFunc` and `Commands`, and whatever else differs.
struct CPlxPartsBase {
  using Base = CIoCardBase;
  using LockSet = CCardLockSet;
  using Eeprom = CPlxBoardEeprom;
  using Epcs = CPlxEpcsProgrammer;
  using Jtag = CPlxJbcProgrammer;
  using Extras = PlxNoExtras;
  template <class Iic>
  static CPlxBoardEeprom* NewEeprom(Iic* iic) {
    return new CPlxBoardEeprom(iic);
  }
  // The board support over the card's components; the JTAG programmer where the card has one.
  template <class Card>
  static typename Card::BoardSupport* NewBoardSupport(uint32_t cardNumber, Card& card) {
    using BoardSupport = typename Card::BoardSupport;
    if constexpr (Card::kHasJtag)
      return new BoardSupport(cardNumber, card.m_pDevice, card.m_pFpga, card.m_pIic, card.m_pLockSet, card.m_pEeprom,
                              card.m_pEpcs, card.m_pJtag, card.m_pDmaQueue);
    else
      return new BoardSupport(cardNumber, card.m_pDevice, card.m_pFpga, card.m_pIic, card.m_pLockSet, card.m_pEeprom,
                              card.m_pEpcs, card.m_pDmaQueue);
  }
};

}  // namespace iosdk
