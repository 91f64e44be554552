// The Px2000io (0x2000): its components over the family's bases and its card class. The card
// builds, in this order, lock set, device, FPGA map, I2C bus, settings EEPROM, EPCS and JTAG
// programmers, the shadow audio device, the SAA7114 (and the SAA7113 when the components are
// opened on their own), the SAA7128, DMA request queue, board support, MainFunc, command facade.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Chips/CSaa7113.h"
#include "IOApi/Chips/CSaa7114.h"
#include "IOApi/Chips/CSaa7128.h"
#include "IOApi/Families/Plx/CPlxBoardEeprom.h"
#include "IOApi/Families/Plx/CPlxCardCommands.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"
#include "IOApi/Families/Plx/CPlxEpcsProgrammer.h"
#include "IOApi/Families/Plx/CPlxFpga.h"
#include "IOApi/Families/Plx/CPlxJbcProgrammer.h"
#include "IOApi/Families/Plx/CPlxModelCard.h"
#include "IOApi/Families/Plx/CPlxShadowAudioDevice.h"
#include "IOApi/Families/Plx/Models/Px2000io/CPx2000ioBoardSupport.h"
#include "IOApi/Families/Plx/Models/Px2000io/CPx2000ioIic.h"
#include "IOApi/Families/Plx/Models/Px2000io/CPx2000ioMainFunc.h"

namespace iosdk {

class CPx2000ioLockSet : public CCardLockSet {
 public:
  explicit CPx2000ioLockSet(uint32_t cardNumber) : CCardLockSet(cardNumber) {}
};

// Found as the card maker's function 0x2200 or 0x2000.
class CPx2000ioDevice : public CPlx9054CardDevice {
 public:
  CPx2000ioDevice() {
    m_uiIdentityCount = 2;
    m_auiIdentityType[0] = 0;
    m_auiIdentityVendor[0] = 0x5456;
    m_auiIdentityThird[0] = 0x2200;
    m_auiIdentityType[1] = 0;
    m_auiIdentityVendor[1] = 0x5456;
    m_auiIdentityThird[1] = 0x2000;
  }
};

class CPx2000ioFpga : public CPlxFpga {
 public:
  CPx2000ioFpga(CCardDeviceBase* device, CCardLockSet* lockSet) : CPlxFpga(device, lockSet) {}
};

class CPx2000ioCardCommands : public CPlxCardCommands {
 public:
  CPx2000ioCardCommands(CPlxMainFunc* mainFunc, CPlxBoardSupport* boardSupport)
      : CPlxCardCommands(mainFunc, boardSupport) {}
};

// The shadow audio device and the three video chips.
struct CPx2000ioExtras {
  template <class Card>
  void Build(Card& card, bool openComponents) {
    m_pShadowAudio = new CPlxShadowAudioDevice(card.m_pFpga);
    m_pSaa7114 = new CSaa7114(card.m_pIic);
    if (openComponents) m_pSaa7113 = new CSaa7113(card.m_pIic);
    m_pSaa7128 = new CSaa7128(card.m_pIic);
  }
  void Destroy() {
    delete m_pShadowAudio;
    m_pShadowAudio = nullptr;
    delete m_pSaa7114;
    m_pSaa7114 = nullptr;
    delete m_pSaa7113;
    m_pSaa7113 = nullptr;
    delete m_pSaa7128;
    m_pSaa7128 = nullptr;
  }
  bool Complete() const { return m_pShadowAudio && m_pSaa7114 && m_pSaa7128; }

  CPlxShadowAudioDevice* m_pShadowAudio = nullptr;
  CSaa7114* m_pSaa7114 = nullptr;
  CSaa7113* m_pSaa7113 = nullptr;
  CSaa7128* m_pSaa7128 = nullptr;
};

struct CPx2000ioParts {
  using Base = CIoCardBase;
  static constexpr uint32_t kType = 0x2000;
  using LockSet = CPx2000ioLockSet;
  using Device = CPx2000ioDevice;
  using Fpga = CPx2000ioFpga;
  using Iic = CPx2000ioIic;
  using Eeprom = CPlxBoardEeprom;
  using Epcs = CPlxEpcsProgrammer;
  using Jtag = CPlxJbcProgrammer;
  using BoardSupport = CPx2000ioBoardSupport;
  using MainFunc = CPx2000ioMainFunc;
  using Commands = CPx2000ioCardCommands;
  using Extras = CPx2000ioExtras;
  static CPlxBoardEeprom* NewEeprom(CPx2000ioIic* iic) { return new CPlxBoardEeprom(iic); }
  template <class Card>
  static CPx2000ioBoardSupport* NewBoardSupport(uint32_t cardNumber, Card& card) {
    const CPx2000ioExtras& x = card.m_extras;
    return new CPx2000ioBoardSupport(cardNumber, card.m_pDevice, card.m_pFpga, card.m_pLockSet, card.m_pEeprom,
                                     card.m_pEpcs, card.m_pJtag, x.m_pSaa7114, x.m_pSaa7113, x.m_pSaa7128,
                                     x.m_pShadowAudio, card.m_pDmaQueue);
  }
};

using CPx2000ioCard = CPlxModelCard<CPx2000ioParts>;

}  // namespace iosdk
