// The card objects of the Xilinx I/O card models (card types 0x6000 to 0x6650): the root of one
// card's SDK objects. The constructor builds every component in a fixed order (lock set, device
// I/O, FPGA map, I2C adapter, EEPROM, flash programmer, DMA request queue, board support, engine,
// command facade), the destructor deletes them; the open hands the board support and the engine to
// the base card's open and then runs the model's after-open step. A card with a component that
// could not be allocated never opens and gives the factory no board support or command facade.
//
// One template over `Parts`, which gives `Base` (CIoCardBase for the I/O cards, BaseCard for the
// two CG cards), `kType`, and the component types `Device`, `Fpga`, `Iic`, `Flash`, `BoardSupport`,
// `MainFunc` and `Commands`. Optional: `static BoardSupport* NewBoardSupport(...)` with the
// arguments listed at `new_board_support` (else BoardSupport's constructor of those arguments),
// `static Commands* NewCommands(MainFunc*, BoardSupport*)`, and `static CCs4265* Codec(BoardSupport*)`,
// the codec the after-open step initialises (none: the step does nothing).
#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Bus/CDmaRequestQueue.h"
#include "IOApi/Card/CIoCardBase.h"
#include "IOApi/Card/CardFactory.h"
#include "IOApi/Chips/CCs4265.h"
#include "IOApi/Families/Xilinx/CXilinxModelCardDevice.h"
#include "IOApi/Families/Xilinx/CXilinxModelFpga.h"
#include "IOApi/Families/Xilinx/CXilinxModelIic.h"
#include "IOApi/Families/Xilinx/CXilinxSpiFlashProgrammer.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxModelCardCommands.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxModelMainFunc.h"
#include "IOApi/Families/Xilinx/Engine/XilinxCgMainFunc.h"
#include "IOApi/Families/Xilinx/XilinxCardDescriptions.h"
#include "IOApi/Families/Xilinx/XilinxModelTable.h"

namespace iosdk {

class CJbcProgrammer;

// What a model does after a successful open.
enum class XilinxAfterOpen : uint8_t {
  kNone,
  kCodec,         // the board's CS4265 writes its initialisation table
  kPairIdentity,  // the facade's serial number and channel index into the card's members
};

constexpr XilinxAfterOpen XilinxAfterOpenOf(uint32_t type) {
  switch (type) {
    case 0x6000:
    case 0x6050:
    case 0x6100:
    case 0x6110:
      return XilinxAfterOpen::kCodec;
    case 0x6500:
      return XilinxAfterOpen::kPairIdentity;
    default:
      return XilinxAfterOpen::kNone;
  }
}

// Models whose description depends on the FPGA version (FillCardDescription, not GetCardDescription).
constexpr bool XilinxFillsWithFpgaVersion(uint32_t type) {
  return type == 0x6100 || type == 0x6110 || type == 0x6300 || type == 0x6600;
}

inline constexpr uint32_t kXilinxUnknown = 0xFFFFFFFFu;

template <class Parts>
class CXilinxModelCard : public Parts::Base {
  using Base = typename Parts::Base;

 public:
  using Device = typename Parts::Device;
  using Fpga = typename Parts::Fpga;
  using Iic = typename Parts::Iic;
  using Flash = typename Parts::Flash;
  using BoardSupport = typename Parts::BoardSupport;
  using MainFunc = typename Parts::MainFunc;
  using Commands = typename Parts::Commands;

  static constexpr uint32_t kType = Parts::kType;
  static constexpr bool kCg = !std::is_base_of_v<CIoCardBase, Base>;
  // One class serves 0x6100 and 0x6110: it opens by type and keeps the base's OpenCard.
  static constexpr bool kByType = kType == 0x6100;
  static constexpr bool kExtendedModes = kType == 0x6100 || kType == 0x6600;
  static constexpr XilinxAfterOpen kAfterOpen = XilinxAfterOpenOf(kType);

  // `cardType` names the card (the Px6100 class: 0x6100 or 0x6110).
  explicit CXilinxModelCard(uint32_t cardNumber, uint32_t cardType = kType) : Base(cardNumber) {
    std::snprintf(m_szCardName, sizeof m_szCardName, kCg ? "TolvanePx%xCg" : "TolvanePx%xio", cardType);
    this->m_strCardName = CString(m_szCardName);
    m_pLockSet = new CCardLockSet(cardNumber);
    m_pDevice = new Device();
    m_pFpga = new Fpga(m_pDevice, m_pLockSet);
    m_pIic = new Iic(m_pFpga, m_pLockSet);
    m_pEeprom = new CXilinxBoardEeprom(m_pIic, *FindXilinxModel(kType));
    if constexpr (std::is_constructible_v<Flash, uint32_t, uint32_t, CXilinxCardDevice*>)
      m_pFlash = new Flash(cardNumber, cardType, m_pDevice);
    else
      m_pFlash = new Flash(cardNumber, m_pDevice);
    m_pDmaQueue = new CDmaRequestQueue(m_pDevice);
    m_pBoardSupport = new_board_support(cardNumber);
    m_pMainFunc = new MainFunc(cardNumber, m_pBoardSupport, m_pDmaQueue);
    if (m_pMainFunc && !kCg && kType != 0x6200) {
      m_pMainFunc->m_uiVideoPlaybackChannels = 1;
      m_pMainFunc->m_uiAudioOption = 0;
    }
    if constexpr (requires(MainFunc* m, BoardSupport* b) { Parts::NewCommands(m, b); })
      m_pCommands = Parts::NewCommands(m_pMainFunc, m_pBoardSupport);
    else
      m_pCommands = new Commands(m_pMainFunc, m_pBoardSupport);
  }

  ~CXilinxModelCard() override {
    Drop(m_pLockSet);
    Drop(m_pDevice);
    Drop(m_pFpga);
    Drop(m_pIic);
    Drop(m_pEeprom);
    Drop(m_pFlash);
    Drop(m_pJbc);
    Drop(m_pDmaQueue);
    Drop(m_pBoardSupport);
    Drop(m_pMainFunc);
    Drop(m_pCommands);
  }

  // Every component could be allocated.
  bool Complete() const {
    return m_pLockSet && m_pDevice && m_pFpga && m_pIic && m_pEeprom && m_pFlash && m_pDmaQueue && m_pBoardSupport &&
           m_pMainFunc && m_pCommands;
  }
  const char* CardName() const { return m_szCardName; }

  // Opens with the model's card type. The Px6100 class keeps the base's, which opens nothing.
  uint32_t OpenCard(uint32_t index) override {
    if constexpr (kByType) return Base::OpenCard(index);
    return OpenAs(index, kType);
  }
  // The Px6100 class's open with the card type (0x6100 or 0x6110).
  uint32_t OpenCardByType(uint32_t index, uint32_t cardType)
    requires kByType
  {
    return OpenAs(index, cardType);
  }
  // Stores the type in the board support and opens the lock set; 1 (0 without a board support).
  uint32_t SetCardType(uint32_t cardType)
    requires kByType
  {
    if (m_pBoardSupport == nullptr) return 0;
    m_pBoardSupport->m_uiCardType = cardType;
    if (m_pLockSet) m_pLockSet->Open(this->m_uiOpenIndex);
    return 1;
  }

  // BaseCard::Close first when `closeBase` is non-zero (0 when it fails: nothing else changes),
  // then the lock set; the card is closed.
  uint32_t CloseCard(uint32_t closeBase) {
    if (closeBase && !Base::Close()) return 0;
    if (m_pLockSet) m_pLockSet->Close();
    this->m_uiOpen = 0;
    return 1;
  }

  uint32_t GetCardDescription(uint32_t cardType, CardDescription* record) override {
    if constexpr (XilinxFillsWithFpgaVersion(kType)) return Base::GetCardDescription(cardType, record);
    return FillXilinxCardDescription(kType, cardType, 0, record);
  }
  // The fill of the models whose description follows the FPGA version; the Px6100 and Px6600
  // first keep the extended-modes flag of the version.
  uint32_t FillCardDescription(uint32_t cardType, uint32_t fpgaVersion, CardDescription* record)
    requires(XilinxFillsWithFpgaVersion(kType))
  {
    if constexpr (kExtendedModes) m_uiExtendedModes = XilinxExtendedModes(fpgaVersion);
    return FillXilinxCardDescription(kType, cardType, m_uiExtendedModes, record);
  }

  uint32_t OpenComponents() override {
    if (m_pLockSet) m_pLockSet->Open(this->m_uiOpenIndex);
    return 1;
  }
  // The Px6050Cg keeps its open flag.
  uint32_t CloseComponents() override {
    if (m_pLockSet) m_pLockSet->Close();
    if (kType != 0x6050) this->m_uiOpen = 0;
    return 1;
  }

  // The factory's view of the class.
  static BaseCard* Create(uint32_t cardNumber, uint32_t cardType) {
    return kByType ? new CXilinxModelCard(cardNumber, cardType) : new CXilinxModelCard(cardNumber);
  }
  static const CardClass& Class() {
    static const CardClass kClass = MakeClass();
    return kClass;
  }

  CCardLockSet* m_pLockSet = nullptr;
  BoardSupport* m_pBoardSupport = nullptr;
  Device* m_pDevice = nullptr;
  Fpga* m_pFpga = nullptr;
  Iic* m_pIic = nullptr;
  CBoardEeprom* m_pEeprom = nullptr;
  Flash* m_pFlash = nullptr;
  // Never built on these models.
  CJbcProgrammer* m_pJbc = nullptr;
  CDmaRequestQueue* m_pDmaQueue = nullptr;
  MainFunc* m_pMainFunc = nullptr;
  Commands* m_pCommands = nullptr;
  // Px6100 and Px6600: set by the description fill.
  uint32_t m_uiExtendedModes = 0;
  // Px6500: the card's position in its pair and the board's serial number, from the last open that
  // obtained them.
  uint32_t m_uiChannelIndex = kXilinxUnknown;
  uint32_t m_uiSerialNumber = kXilinxUnknown;

 private:
  template <class T>
  static void Drop(T*& p) {
    delete p;
    p = nullptr;
  }

  BoardSupport* new_board_support(uint32_t n) {
    if constexpr (requires { Parts::NewBoardSupport(n, m_pDevice, m_pFpga, m_pIic, m_pLockSet, m_pEeprom, m_pFlash,
                                                    m_pJbc, m_pDmaQueue); })
      return Parts::NewBoardSupport(n, m_pDevice, m_pFpga, m_pIic, m_pLockSet, m_pEeprom, m_pFlash, m_pJbc,
                                    m_pDmaQueue);
    else
      return new BoardSupport(n, m_pDevice, m_pFpga, m_pIic, m_pLockSet, m_pEeprom, m_pFlash, m_pJbc, m_pDmaQueue);
  }

  uint32_t OpenAs(uint32_t index, uint32_t cardType) {
    if (!Complete()) return 0;
    m_pLockSet->Open(index);
    if (!BaseCard::Open(cardType, index, m_pMainFunc, m_pBoardSupport)) return 0;
    this->m_uiOpen = 1;
    if constexpr (kAfterOpen == XilinxAfterOpen::kCodec) {
      if constexpr (requires(BoardSupport* b) { Parts::Codec(b); }) {
        if (CCs4265* codec = Parts::Codec(m_pBoardSupport)) codec->Initial();
      }
    } else if constexpr (kAfterOpen == XilinxAfterOpen::kPairIdentity) {
      m_pCommands->GetSerialNumber(&m_uiSerialNumber);
      m_pCommands->GetChannelIndex(&m_uiChannelIndex);
    }
    return 1;
  }

  static CXilinxModelCard* Of(BaseCard* card) { return static_cast<CXilinxModelCard*>(card); }
  static bool Ready(BaseCard* card) { return card != nullptr && Of(card)->Complete(); }

  static CardClass MakeClass() {
    CardClass c = {};
    c.Create = &Create;
    c.GetBoardSupport = [](BaseCard* card) -> CBoardSupport* {
      return Ready(card) ? Of(card)->m_pBoardSupport : nullptr;
    };
    c.GetCardCommands = [](BaseCard* card) -> CCardCommands* {
      return Ready(card) ? Of(card)->m_pCommands : nullptr;
    };
    if constexpr (kByType)
      c.OpenEx = [](BaseCard* card, uint32_t index, uint32_t cardType) { return Of(card)->OpenCardByType(index, cardType); };
    c.CloseEx = [](BaseCard* card, uint32_t flag) { return Of(card)->CloseCard(flag); };
    if constexpr (XilinxFillsWithFpgaVersion(kType))
      c.FillCardDescription = [](BaseCard* card, uint32_t cardType, uint32_t version, CardDescription* record) {
        return Of(card)->FillCardDescription(cardType, version, record);
      };
    if constexpr (requires(Commands* f, HANDLE* e, LPCWSTR n) { f->GetFieldInterruptEvent(e, n); })
      c.GetFieldInterruptEvent = [](BaseCard* card, HANDLE* event, LPCWSTR name) -> uint32_t {
        return Ready(card) ? Of(card)->m_pCommands->GetFieldInterruptEvent(event, name) : 0;
      };
    if constexpr (kAfterOpen == XilinxAfterOpen::kPairIdentity)
      c.GetPairIdentity = [](BaseCard* card, uint32_t* serial, uint32_t* position) -> uint32_t {
        CXilinxModelCard* self = Of(card);
        if (self->m_uiSerialNumber == kXilinxUnknown || self->m_uiChannelIndex == kXilinxUnknown) return 0;
        *serial = self->m_uiSerialNumber;
        *position = self->m_uiChannelIndex;
        return 1;
      };
    if constexpr (requires(Commands* f, uint32_t m) { f->SetCgVideoMode(m); })
      c.SetCgVideoMode = [](BaseCard* card, uint32_t mode) -> uint32_t {
        return Ready(card) ? Of(card)->m_pCommands->SetCgVideoMode(mode) : 0;
      };
    if constexpr (requires(Commands* f, uint32_t ch, uint64_t* t) {
                    f->EnableVideoLoopback(ch);
                    f->DisableVideoLoopback(ch);
                    f->GetCardTime(t);
                  }) {
      c.EnableVideoLoopback = [](BaseCard* card, uint32_t channel) -> uint32_t {
        return Ready(card) ? Of(card)->m_pCommands->EnableVideoLoopback(channel) : 0;
      };
      c.DisableVideoLoopback = [](BaseCard* card, uint32_t channel) -> uint32_t {
        return Ready(card) ? Of(card)->m_pCommands->DisableVideoLoopback(channel) : 0;
      };
      c.GetCardTime = [](BaseCard* card, uint64_t* time) -> uint32_t {
        return Ready(card) ? Of(card)->m_pCommands->GetCardTime(time) : 0;
      };
    }
    return c;
  }

  char m_szCardName[24] = {};
};

// The parts of a model's card that follow from its card type; a model folder adds its board support
// (and, for the CG cards, its command facade).
template <uint32_t Type> struct XilinxFlashOf;
template <> struct XilinxFlashOf<0x6000> { using type = CPx6000SpiFlashProgrammer; };
template <> struct XilinxFlashOf<0x6050> { using type = CPx6050SpiFlashProgrammer; };
template <> struct XilinxFlashOf<0x6100> { using type = CPx6100SpiFlashProgrammer; };
template <> struct XilinxFlashOf<0x6200> { using type = CPx6200SpiFlashProgrammer; };
template <> struct XilinxFlashOf<0x6300> { using type = CPx6300SpiFlashProgrammer; };
template <> struct XilinxFlashOf<0x6400> { using type = CPx6400SpiFlashProgrammer; };
template <> struct XilinxFlashOf<0x6500> { using type = CPx6500SpiFlashProgrammer; };
template <> struct XilinxFlashOf<0x6600> { using type = CPx6600SpiFlashProgrammer; };
template <> struct XilinxFlashOf<0x6650> { using type = CPx6650SpiFlashProgrammer; };

template <uint32_t Type>
struct XilinxModelParts {
  static constexpr uint32_t kType = Type;
  using Device = std::conditional_t<Type == 0x6100, CPx6100ioDevice, CXilinxModelCardDeviceOf<Type>>;
  using Fpga = CXilinxModelFpgaOf<Type>;
  using Iic = CXilinxModelIic<Type>;
  using Flash = typename XilinxFlashOf<Type>::type;
};

// An I/O card: its engine and command facade by type (the Px6500's facade over its board support).
template <uint32_t Type, class BoardSupportT>
struct XilinxIoParts : XilinxModelParts<Type> {
  using Base = CIoCardBase;
  using BoardSupport = BoardSupportT;
  using MainFunc = CXilinxModelMainFuncOf<Type>;
  using Commands = std::conditional_t<Type == 0x6500, CPx6500ioCardCommandsOver<BoardSupportT>,
                                      CXilinxModelCardCommandsOf<Type>>;
};

// A CG card: its engine by type, its board support and command facade from its folder.
template <uint32_t Type, class BoardSupportT, class CommandsT>
struct XilinxCgParts : XilinxModelParts<Type> {
  using Base = BaseCard;
  using BoardSupport = BoardSupportT;
  using MainFunc = std::conditional_t<Type == 0x6050, Px6050CgMainFunc, Px6650CgMainFunc>;
  using Commands = CommandsT;
};

}  // namespace iosdk
