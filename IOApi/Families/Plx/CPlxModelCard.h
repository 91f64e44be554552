// The bridge-card classes: one template over a row of `PlxCardTable` and the model's component
// classes. The card builds its components when it opens (never a second set while one is built),
// runs the base card's open with its MainFunc and board support, and deletes them when it closes,
// null references skipped. A card whose set could not be built completely answers 0 before the
// base open.
//
// Parts gives: `Base` (CIoCardBase or BaseCard), `kType`, the component types `LockSet`, `Device`,
// `Fpga`, `Iic`, `Eeprom`, `Epcs`, `Jtag` (void: none), `BoardSupport`, `MainFunc`, `Commands`,
// `Extras` (the Px2000io's further parts, else `PlxNoExtras`), and
// `static Eeprom* NewEeprom(Iic*)` and `static BoardSupport* NewBoardSupport(uint32_t, Card&)`.
#pragma once

#include <cstdint>
#include <type_traits>

#include "IOApi/Bus/CDmaRequestQueue.h"
#include "IOApi/Card/CIoCardBase.h"
#include "IOApi/Card/CardFactory.h"
#include "IOApi/Families/Plx/PlxCardTable.h"
#include "Runtime/runtime.h"

namespace iosdk {

// No further parts.
struct PlxNoExtras {
  template <class Card>
  void Build(Card&, bool /*openComponents*/) {}
  void Destroy() {}
  bool Complete() const { return true; }
};

template <class Parts>
class CPlxModelCard : public Parts::Base {
  using Base = typename Parts::Base;

 public:
  using LockSet = typename Parts::LockSet;
  using Device = typename Parts::Device;
  using Fpga = typename Parts::Fpga;
  using Iic = typename Parts::Iic;
  using Eeprom = typename Parts::Eeprom;
  using Epcs = typename Parts::Epcs;
  using Jtag = typename Parts::Jtag;
  using BoardSupport = typename Parts::BoardSupport;
  using MainFunc = typename Parts::MainFunc;
  using Commands = typename Parts::Commands;
  static constexpr bool kHasJtag = !std::is_void_v<Jtag>;
  using JtagPtr = std::conditional_t<kHasJtag, Jtag*, void*>;

  explicit CPlxModelCard(uint32_t cardNumber) : Base(cardNumber) { this->m_uiOpen = 0; }
  // A set still built (an open that failed, a card never closed) goes with the card.
  ~CPlxModelCard() override {
    if (m_built) Destroy();
  }

  static const PlxCardRow& Row() { return *FindPlxCardRow(Parts::kType); }

  uint32_t CreateObjects() override {
    if (Row().build != PlxBuild::Cg) return Base::CreateObjects();
    Build(false);
    return 1;
  }
  uint32_t DestroyObjects() override {
    if (Row().build != PlxBuild::Cg) return Base::DestroyObjects();
    Destroy();
    return 1;
  }

  uint32_t OpenCard(uint32_t openMode) override {
    const PlxCardRow& row = Row();
    if (row.build == PlxBuild::Cg) CreateObjects();
    else Build(false);
    switch (row.whenOpen) {
      case PlxWhenOpen::OpenAgain:
        break;
      case PlxWhenOpen::AnswerOne:
        if (this->m_uiOpen) return 1;
        break;
      case PlxWhenOpen::AnswerZero:
        if (this->m_uiOpen) return 0;
        break;
      case PlxWhenOpen::OwnFlag:
        if (m_uiOwnOpen) return 1;
        break;
    }
    if (!Complete()) return 0;
    if (row.whenOpen == PlxWhenOpen::OwnFlag) m_uiOwnOpen = 1;
    if (row.beforeOpen == PlxBeforeOpen::PauseReconfigurePause) Sleep(kPauseBeforeMs);
    if (row.beforeOpen != PlxBeforeOpen::Nothing) m_pBoardSupport->ReconfigureFpga();
    if (row.beforeOpen == PlxBeforeOpen::PauseReconfigurePause) Sleep(kPauseAfterMs);
    const uint32_t opened = BaseCard::Open(row.type, openMode, m_pMainFunc, m_pBoardSupport);
    // These rows' closes skip the base close of a card that is not open: what the failed base open
    // took (the shared view, the bridge device) is given back here, so the next open starts anew.
    if (!opened && (row.close == PlxClose::WhenOpen || row.close == PlxClose::OwnFlag)) BaseCard::Close();
    if (row.whenOpen == PlxWhenOpen::OwnFlag) {
      // A failed open leaves the card closed, so a later open tries again.
      if (!opened) m_uiOwnOpen = 0;
      return opened;
    }
    if (!opened) return 0;
    this->m_uiOpen = 1;
    return 1;
  }

  uint32_t Close() override {
    const PlxClose close = Row().close;
    if (close != PlxClose::Always && close != PlxClose::WhenOpen) return BaseCard::Close();
    if (close == PlxClose::Always || this->m_uiOpen) {
      if (!BaseCard::Close()) return 0;
    }
    Destroy();
    this->m_uiOpen = 0;
    return 1;
  }

  // The classes that keep the base card's Close add this one.
  uint32_t CloseCard(uint32_t closeBase) {
    switch (Row().close) {
      case PlxClose::WhenAsked:
        if (closeBase && !BaseCard::Close()) return 0;
        break;
      case PlxClose::OwnFlag:
        if (m_uiOwnOpen) {
          m_uiOwnOpen = 0;
          if (!BaseCard::Close()) return 0;
        }
        break;
      case PlxClose::AskedUnchecked:
        if (closeBase) {
          BaseCard::Close();
          this->m_uiOpen = 0;
        }
        return DestroyObjects();
      default:
        return Close();
    }
    Destroy();
    this->m_uiOpen = 0;
    return 1;
  }

  uint32_t IsOpen(uint32_t* isOpen) override {
    if (isOpen) *isOpen = Row().whenOpen == PlxWhenOpen::OwnFlag ? m_uiOwnOpen : this->m_uiOpen;
    return 1;
  }

  uint32_t GetCardDescription(uint32_t /*cardType*/, CardDescription* description) override {
    if (description) FillPlxCardDescription(Row(), description);
    return 1;
  }

  uint32_t OpenComponents() override {
    if (Row().build == PlxBuild::Cg) return CreateObjects();
    Build(true);
    return 1;
  }

  uint32_t CloseComponents() override {
    if (Row().build == PlxBuild::Cg) return DestroyObjects();
    Destroy();
    if (Row().closeComponentsClearsFlag) this->m_uiOpen = 0;
    return 1;
  }

  // A component set is built; every component of it could be allocated.
  bool Built() const { return m_built; }
  bool Complete() const {
    return m_built && m_pLockSet && m_pDevice && m_pFpga && m_pIic && m_pEeprom && m_pEpcs &&
           (!kHasJtag || m_pJtag) && m_pDmaQueue && m_pBoardSupport && m_pMainFunc && m_pCommands &&
           m_extras.Complete();
  }

  static constexpr uint32_t kPauseBeforeMs = 100;
  static constexpr uint32_t kPauseAfterMs = 300;

  LockSet* m_pLockSet = nullptr;
  BoardSupport* m_pBoardSupport = nullptr;
  Device* m_pDevice = nullptr;
  Fpga* m_pFpga = nullptr;
  Iic* m_pIic = nullptr;
  Eeprom* m_pEeprom = nullptr;
  Epcs* m_pEpcs = nullptr;
  JtagPtr m_pJtag = nullptr;
  typename Parts::Extras m_extras;
  CDmaRequestQueue* m_pDmaQueue = nullptr;
  MainFunc* m_pMainFunc = nullptr;
  Commands* m_pCommands = nullptr;
  // The 0x5610's own open flag.
  uint32_t m_uiOwnOpen = 0;

 private:
  // Builds the set unless one is built; each step hands on what the steps before it built.
  void Build(bool openComponents) {
    if (m_built) return;
    m_built = true;
    const uint32_t n = this->m_uiCardNum;
    this->m_strCardName = CString(Row().name);
    m_pLockSet = new LockSet(n);
    if (m_pLockSet) m_pLockSet->Open(n);
    m_pDevice = new Device();
    m_pFpga = new Fpga(m_pDevice, m_pLockSet);
    m_pIic = new Iic(m_pFpga, m_pLockSet);
    m_pEeprom = Parts::NewEeprom(m_pIic);
    m_pEpcs = new Epcs(n, m_pDevice);
    if constexpr (kHasJtag) m_pJtag = new Jtag(n, m_pDevice);
    m_extras.Build(*this, openComponents);
    m_pDmaQueue = new CDmaRequestQueue(m_pDevice);
    m_pBoardSupport = Parts::NewBoardSupport(n, *this);
    m_pMainFunc = new MainFunc(n, m_pBoardSupport, m_pDmaQueue);
    const PlxCardRow& row = Row();
    // The engine's channel counts and resampling switch; the CG engine has neither.
    if (m_pMainFunc) {
      if constexpr (requires(MainFunc* m) { m->m_auiChannelCount; }) {
        uint32_t* counts = m_pMainFunc->m_auiChannelCount;
        if (row.videoPlaybackCount) counts[MainFunc::kVideoPlayback] = row.videoPlaybackCount;
        if (row.allCounts)
          for (uint32_t k = 0; k < MainFunc::kKinds; k++) counts[k] = row.allCounts;
      } else if constexpr (requires(MainFunc* m) { m->m_uiVideoPlaybackCount; }) {
        if (row.videoPlaybackCount) m_pMainFunc->m_uiVideoPlaybackCount = row.videoPlaybackCount;
        if (row.allCounts) {
          m_pMainFunc->m_uiAudioCaptureCount = row.allCounts;
          m_pMainFunc->m_uiVideoCaptureCount = row.allCounts;
          m_pMainFunc->m_uiAudioPlaybackCount = row.allCounts;
          m_pMainFunc->m_uiVideoPlaybackCount = row.allCounts;
        }
      }
      if constexpr (requires(MainFunc* m) { m->m_uiAudioResample; }) {
        if (row.resampleOff) m_pMainFunc->m_uiAudioResample = 0;
      }
    }
    m_pCommands = new Commands(m_pMainFunc, m_pBoardSupport);
  }

  template <class T>
  static void Drop(T*& p) {
    delete p;
    p = nullptr;
  }

  // Deletes in the class's close order, the lock set closed first. Channel objects a close that
  // was not the last one left behind go first, while the board support they stop through exists.
  void Destroy() {
    if constexpr (requires(MainFunc* m) { m->DeleteChannels(); }) {
      if (m_pMainFunc) m_pMainFunc->DeleteChannels();
    }
    if (m_pLockSet) m_pLockSet->Close();
    Drop(m_pLockSet);
    Drop(m_pDevice);
    Drop(m_pFpga);
    Drop(m_pIic);
    Drop(m_pEeprom);
    Drop(m_pEpcs);
    if constexpr (kHasJtag) Drop(m_pJtag);
    if (Row().build == PlxBuild::Px2000io) {
      m_extras.Destroy();
      Drop(m_pBoardSupport);
      Drop(m_pMainFunc);
      Drop(m_pDmaQueue);
    } else {
      Drop(m_pDmaQueue);
      Drop(m_pBoardSupport);
      Drop(m_pMainFunc);
    }
    Drop(m_pCommands);
    // The base card's copies of the engine and board support go with them, so a later base close
    // finds nothing open and answers 0 instead of reaching deleted objects.
    BaseCard::m_pMainFunc = nullptr;
    BaseCard::m_pBoardSupport = nullptr;
    m_built = false;
  }

  bool m_built = false;
};

// The command facade of a card whose set is built complete; null otherwise.
template <class Card>
typename Card::Commands* PlxCommandsOf(BaseCard* card) {
  return static_cast<Card*>(card)->Complete() ? static_cast<Card*>(card)->m_pCommands : nullptr;
}

// The factory's view of a bridge-card class: its board support and command facade while a
// complete set is built, its own close with a flag for the rows that keep the base card's Close,
// and the facade's card time and loopback operations.
template <class Card>
CardClass MakePlxCardClass() {
  CardClass c = {};
  c.Create = [](uint32_t cardNumber, uint32_t) -> BaseCard* { return new Card(cardNumber); };
  c.GetBoardSupport = [](BaseCard* card) -> CBoardSupport* {
    return static_cast<Card*>(card)->Complete() ? static_cast<Card*>(card)->m_pBoardSupport : nullptr;
  };
  c.GetCardCommands = [](BaseCard* card) -> CCardCommands* { return PlxCommandsOf<Card>(card); };
  const PlxClose close = Card::Row().close;
  if (close != PlxClose::Always && close != PlxClose::WhenOpen)
    c.CloseEx = [](BaseCard* card, uint32_t flag) { return static_cast<Card*>(card)->CloseCard(flag); };
  // The bridge facades' loopback and card time; the CG facade has neither.
  using Commands = typename Card::Commands;
  if constexpr (requires(Commands* m, uint64_t* t) {
                  m->EnableVideoLoopback(0u);
                  m->GetCardTime(t);
                }) {
    c.EnableVideoLoopback = [](BaseCard* card, uint32_t channel) -> uint32_t {
      auto* commands = PlxCommandsOf<Card>(card);
      return commands ? commands->EnableVideoLoopback(channel) : 0;
    };
    c.DisableVideoLoopback = [](BaseCard* card, uint32_t channel) -> uint32_t {
      auto* commands = PlxCommandsOf<Card>(card);
      return commands ? commands->DisableVideoLoopback(channel) : 0;
    };
    c.GetCardTime = [](BaseCard* card, uint64_t* time) -> uint32_t {
      auto* commands = PlxCommandsOf<Card>(card);
      return commands ? commands->GetCardTime(time) : 0;
    };
  }
  return c;
}

}  // namespace iosdk
