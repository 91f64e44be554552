// Card objects of the A7 models: the root of one card's SDK objects. The constructor builds every
// component (lock set, device I/O, FPGA register map, I2C master, EEPROM store, flash programmer,
// board support, MainFunc, command facade) and the description; the destructor deletes them. One
// class per model, `C<Model>Card`, from the template below.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"
#include "IOApi/Families/A7/CAioCardCommands.h"
#include "IOApi/Families/A7/PxRaRevevoZOMainFunc.h"
#include "IOApi/Card/CardFactory.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Card/CIoCardBase.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Families/A7/CSpiFlashProgrammer.h"
#include "IOApi/Families/A7/A7ModelTable.h"

namespace iosdk {

// What the 18 card classes share: members, destruction, open and close, description copy.
class CA7CardObject : public CIoCardBase {
 public:
  CA7CardObject(uint32_t cardNumber, const A7ModelRow& row);
  ~CA7CardObject() override;

  // Opens through BaseCard::Open with the model's card type; 0 without a complete set of
  // components.
  uint32_t OpenCard(uint32_t index) override;
  // BaseCard::Close first when `closeBase` is non-zero (0 when it fails), then the lock set.
  virtual uint32_t CloseCard(uint32_t closeBase);
  uint32_t OpenComponents() override;
  uint32_t CloseComponents() override;
  using CIoCardBase::GetCardDescription;
  // Takes words 0, 4 and 3 of `record`, copies the whole description out, then word 1 := type.
  uint32_t GetCardDescription(uint32_t cardType, AioCardDescription* record);

  // Every component present.
  bool Complete() const;
  const A7ModelRow& Row() const { return m_row; }

  AioCardDescription* m_pDescription = nullptr;
  CCardLockSet* m_pLockSet = nullptr;
  CA7AioBoardSupport* m_pA7BoardSupport = nullptr;
  CA7CardDevice* m_pCardDevice = nullptr;
  CA7Fpga* m_pFpga = nullptr;
  CA7Iic* m_pIic = nullptr;
  CBoardEeprom* m_pEeprom = nullptr;
  CSpiFlashProgrammer* m_pFlashProgrammer = nullptr;
  PxRaRevevoZOMainFunc* m_pA7MainFunc = nullptr;
  CAioCardCommands* m_pCardCommands = nullptr;

 protected:
  // The model's after-open step of the board-support kind; 0 fails the open.
  virtual uint32_t AfterCardOpen() { return 1; }
  // Builds the components after device I/O, FPGA and board support; fills the description.
  void BuildCommon();

 private:
  const A7ModelRow& m_row;
};

// The factory entry of an A7 card class: components only from a complete card object.
CardClass MakeA7CardClass(BaseCard* (*create)(uint32_t, uint32_t));

template <uint32_t Type, class BoardSupportT, class DeviceT, class FpgaT>
class CA7ModelCard : public CA7CardObject {
 public:
  explicit CA7ModelCard(uint32_t cardNumber) : CA7CardObject(cardNumber, *FindA7Model(Type)) {
    const A7ModelRow& row = Row();
    m_strCardName = CString(row.cardName);
    m_pLockSet = new CCardLockSet(cardNumber);
    m_pCardDevice = new DeviceT();
    FpgaT* fpga = new FpgaT(m_pCardDevice, m_pLockSet);
    m_pFpga = fpga;
    m_pIic = new CA7Iic(m_pFpga);
    m_pEeprom = new CBoardEeprom(m_pIic, 0xA0, 0xA1);
    m_pFlashProgrammer = new CSpiFlashProgrammer(cardNumber, m_pCardDevice, m_pFpga);
    m_pBoard = new BoardSupportT(cardNumber, m_pCardDevice, fpga, m_pIic, m_pLockSet, m_pEeprom, m_pFlashProgrammer,
                                 row.captureChannels, row.playbackChannels);
    m_pA7BoardSupport = m_pBoard;
    BuildCommon();
  }
  ~CA7ModelCard() override = default;

  BoardSupportT* Board() const { return m_pBoard; }

  // The factory's view of the class.
  static BaseCard* Create(uint32_t cardNumber, uint32_t /*cardType*/) { return new CA7ModelCard(cardNumber); }
  static const CardClass& Class() {
    static const CardClass kClass = MakeA7CardClass(&Create);
    return kClass;
  }

 protected:
  uint32_t AfterCardOpen() override {
    if constexpr (requires(BoardSupportT* b) { b->AfterCardOpen(); }) {
      if (m_pBoard) return m_pBoard->AfterCardOpen();
    }
    return 1;
  }

 private:
  BoardSupportT* m_pBoard = nullptr;
};

}  // namespace iosdk
