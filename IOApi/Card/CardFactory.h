// The card factory: the driver-wide table of card objects per (card type, card number) and the
// registration point of the card classes.
//
// Every card model registers, for each card-type code it serves, a CardClass: how to build its card
// object and where the object keeps the components the facade reaches (board support, command
// facade, FPGA register map, description). The facade builds a card object only for a code that
// has a registered class; a code whose class is not registered behaves as a card object that could
// not be allocated. The virtual card (0x0010) is built by the facade itself and has its own table.
#pragma once

#include <cstdint>

#include "IOApi/Core/CardTypeTraits.h"
#include "IOApi/Core/IoApiTypes.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class BaseCard;
class CBoardSupport;
class CCardCommands;
class CA7Fpga;
class CVirtualCard;
struct AioCardDescription;
struct CardDescription;
struct TsCommandHooks;
struct CgCommandHooks;
struct ChannelDescriptor;

struct CardClass {
  // Builds the card object with the SDK's allocation; null when it cannot be allocated.
  BaseCard* (*Create)(uint32_t cardNumber, uint32_t cardType);
  // The object's components; null when it has none (the PLX classes build theirs at open).
  CBoardSupport* (*GetBoardSupport)(BaseCard* card);
  CCardCommands* (*GetCardCommands)(BaseCard* card);
  // A7 family: the FPGA register map and the card object's own description.
  CA7Fpga* (*GetFpga)(BaseCard* card);
  AioCardDescription* (*GetAioCardDescription)(BaseCard* card);
  // Optional. The class's own open with the card type (0x6100, 0x6110); when null the facade
  // calls BaseCard::OpenCard.
  uint32_t (*OpenEx)(BaseCard* card, uint32_t openMode, uint32_t cardType);
  // Optional. The class's own close taking a flag (CloseEx); when null the facade calls
  // BaseCard::Close.
  uint32_t (*CloseEx)(BaseCard* card, uint32_t flag);
  // Optional. The class's own description fill with the board's FPGA version (0x6100, 0x6110,
  // 0x6300, 0x6600); when null the facade calls BaseCard::GetCardDescription.
  uint32_t (*FillCardDescription)(BaseCard* card, uint32_t cardType, uint32_t fpgaVersion,
                                  CardDescription* description);
  // Optional (CIoCardBase classes). Channel descriptor `index` and the description copy; nonzero on
  // success.
  uint32_t (*GetChannelDescriptor)(BaseCard* card, uint32_t index, ChannelDescriptor* out);
  uint32_t (*GetCardDescription)(BaseCard* card, uint32_t cardType, AioCardDescription* out);
  // Optional (Xilinx I/O and CG command facades). The command facade's own field-event operation;
  // nonzero on success.
  uint32_t (*GetFieldInterruptEvent)(BaseCard* card, HANDLE* event, LPCWSTR name);
  // Optional (type 0x6500). Board serial number and pair position read at open; nonzero when known.
  uint32_t (*GetPairIdentity)(BaseCard* card, uint32_t* serialNumber, uint32_t* pairPosition);
  // Optional (CG command facades of 0x6050 and 0x6650). Hands a video mode to the CG streaming
  // engine; nonzero on success.
  uint32_t (*SetCgVideoMode)(BaseCard* card, uint32_t mode);
  // Optional (PLX and Xilinx I/O command facades). Video loopback of a hardware channel and the
  // card's time counter; nonzero on success.
  uint32_t (*EnableVideoLoopback)(BaseCard* card, uint32_t hardwareChannel);
  uint32_t (*DisableVideoLoopback)(BaseCard* card, uint32_t hardwareChannel);
  uint32_t (*GetCardTime)(BaseCard* card, uint64_t* time);
  // Optional (0x5510, 0x5610). The command facade's watchdog operations; nonzero on success.
  uint32_t (*SetCardWatchDogDuration)(BaseCard* card, uint32_t time);
  uint32_t (*GetCardWatchDogDuration)(BaseCard* card, uint32_t* time);
  uint32_t (*CardWatchDogEnable)(BaseCard* card, uint32_t data);
  // Optional (0x5100, 0x5510, 0x5610). The command facade's transport-stream operations
  // (IOApi/Card/TsCommandHooks.h).
  const TsCommandHooks* TsCommands;
  // Optional (0x5050, 0x6050, 0x6650). The CG mode forwarders and the CG frame operations
  // (IOApi/Card/CgCommandHooks.h).
  const CgCommandHooks* CgCommands;
};

// Registers the class of one card-type code (one of the 35 codes with a card class, normalised).
// Returns false, registering nothing, for any other code. `previous` receives the class registered
// before (null when none). Registration happens at load or in tests, never while facades exist.
bool RegisterCardClass(uint32_t cardType, const CardClass* cardClass, const CardClass** previous = nullptr);
// The registered class of a code, or null.
const CardClass* FindCardClass(uint32_t cardType);

// Registers a class from a static object of the model's translation unit.
struct CardClassRegistration {
  CardClassRegistration(uint32_t cardType, const CardClass* cardClass) { RegisterCardClass(cardType, cardClass); }
};

// The factory table. Slots exist for the 35 codes of HasRegisteredCardClass and card numbers 0 to 7;
// every other (type, number) has none.
namespace CardObjectTable {
// The slot of (type, number), or null when there is none.
BaseCard** Slot(uint32_t cardType, uint32_t cardNumber);
// The card object in that slot, or null.
BaseCard* Get(uint32_t cardType, uint32_t cardNumber);
// The virtual card's slot of a card number (null for 8 and above) and its object.
CVirtualCard** VirtualSlot(uint32_t cardNumber);
CVirtualCard* GetVirtual(uint32_t cardNumber);
}  // namespace CardObjectTable

}  // namespace iosdk
