// The ASI cards' card objects: the bridge-card template over each model's parts, and their card
// classes with the transport-stream and watchdog operations the SDK facade reaches.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Card/TsCommandHooks.h"
#include "IOApi/Families/Plx/CPlxModelParts.h"
#include "IOApi/Families/Plx/Models/Asi/CAsiCardCommands.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioIic.h"

namespace iosdk {

// Every transfer of these cards goes through the FPGA's byte engine, as on the Px5000io.
using CPx5000asiioIic = CPx5000ioIic;
using CPx5500asiioIic = CPx5000ioIic;
using CPx5600asiioIic = CPx5000ioIic;

// Carries the card number to CCardLockSet and adds no state or behaviour, so the ASI cards' lock
// set differs from the base only by type.
class CAsiLockSet : public CCardLockSet {
 public:
  explicit CAsiLockSet(uint32_t cardNumber) : CCardLockSet(cardNumber) {}
};

template <uint32_t Type>
using CAsiDevice = CPlxModelDevice<Type>;
using CPx5000asiioDevice = CAsiDevice<0x5100>;
using CPx5500asiioDevice = CAsiDevice<0x5510>;
using CPx5600asiioDevice = CAsiDevice<0x5610>;

// Both the one-channel and the two-channel parts inherit these two names; a parts struct can
// replace either by declaring it again.
struct CAsiPartsBase : CPlxPartsBase {
  using LockSet = CAsiLockSet;
  using Iic = CPx5000ioIic;
};

struct CPx5000asiioParts : CAsiPartsBase {
  static constexpr uint32_t kType = 0x5100;
  using Device = CPx5000asiioDevice;
  using Fpga = CPx5000asiioFpga;
  using BoardSupport = CPx5000asiioBoardSupport;
  using MainFunc = CPx5000asiioMainFunc;
  using Commands = CPx5000asiioCardCommands;
};

// The twins share their board support and command classes and differ in card type, FPGA, MainFunc
// and board table. Board is a reference template argument, so it must name an object with static
// storage.
template <uint32_t Type, class TwinFpga, class TwinMainFunc, const AsiTwinBoard& Board>
struct CAsiTwinParts : CAsiPartsBase {
  static constexpr uint32_t kType = Type;
  using Device = CAsiDevice<Type>;
  using Fpga = TwinFpga;
  using BoardSupport = CAsiTwinBoardSupport;
  using MainFunc = TwinMainFunc;
  using Commands = CAsiTwinCardCommands;
  template <class Card>
  static BoardSupport* NewBoardSupport(uint32_t cardNumber, Card& card) {
    // The part pointers are read from the card at this moment, so they must be set before the
    // call. The new object is returned raw and not stored here.
    return new BoardSupport(Board, cardNumber, card.m_pDevice, card.m_pFpga, card.m_pIic, card.m_pLockSet,
                            card.m_pEeprom, card.m_pEpcs, card.m_pJtag, card.m_pDmaQueue);
  }
};
using CPx5500asiioParts = CAsiTwinParts<0x5510, CPx5500asiioFpga, CPx5500asiioMainFunc, kPx5500asiioBoard>;
using CPx5600asiioParts = CAsiTwinParts<0x5610, CPx5600asiioFpga, CPx5600asiioMainFunc, kPx5600asiioBoard>;

using CPx5000asiioCard = CPlxModelCard<CPx5000asiioParts>;
using CPx5500asiioCard = CPlxModelCard<CPx5500asiioParts>;
using CPx5600asiioCard = CPlxModelCard<CPx5600asiioParts>;

// The bridge-card class with the facade's transport-stream operations, and on the two-channel
// cards its watchdog.
template <class Card>
CardClass MakeAsiCardClass() {
  CardClass c = MakePlxCardClass<Card>();
  // The table is a static member of the Commands class, so the pointer stays valid for as long as
  // the card class is used.
  c.TsCommands = &Card::Commands::kTsHooks;
  // CardWatchDogEnable alone decides for all three watchdog hooks. A Commands class without it
  // keeps whatever MakePlxCardClass put there.
  if constexpr (requires(typename Card::Commands* m) { m->CardWatchDogEnable(0u); }) {
    c.SetCardWatchDogDuration = [](BaseCard* card, uint32_t time) -> uint32_t {
      // The downcast is unchecked: this hook may only be called with a card built as Card. A card
      // without a commands object answers 0.
      auto* commands = static_cast<Card*>(card)->m_pCommands;
      return commands ? commands->SetCardWatchDogDuration(time) : 0;
    };
    c.GetCardWatchDogDuration = [](BaseCard* card, uint32_t* time) -> uint32_t {
      // With no commands object the answer is 0 and *time is left unwritten.
      auto* commands = static_cast<Card*>(card)->m_pCommands;
      return commands ? commands->GetCardWatchDogDuration(time) : 0;
    };
    c.CardWatchDogEnable = [](BaseCard* card, uint32_t on) -> uint32_t {
      auto* commands = static_cast<Card*>(card)->m_pCommands;
      return commands ? commands->CardWatchDogEnable(on) : 0;
    };
  }
  return c;
}

}  // namespace iosdk
