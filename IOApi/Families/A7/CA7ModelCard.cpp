/*
 * Manages the lifetime, opening and closing of an A7 card's components and supplies the function
 * table through which the factory reaches them. The model template creates the components and then
 * calls BuildCommon; Complete afterwards decides whether the card may be opened and whether the
 * factory hands out its parts. Opening goes from the lock set to the base card and then to the
 * model's own step, and m_uiOpen is set only after that.
 */
#include "IOApi/Families/A7/CA7ModelCard.h"

#include <cstring>

#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

template <typename T>
void delete_member(T*& member) {
  delete member;
  member = nullptr;
}

// The cast is unchecked, so this table may serve only cards derived from CA7CardObject.
CA7CardObject* a7(BaseCard* card) { return static_cast<CA7CardObject*>(card); }

}  // namespace

CA7CardObject::CA7CardObject(uint32_t cardNumber, const A7ModelRow& row) : CIoCardBase(cardNumber), m_row(row) {}

// The template's m_pBoard points to the same object as m_pA7BoardSupport, so the board support is
// deleted here and must not be deleted there too.
CA7CardObject::~CA7CardObject() {
  delete_member(m_pLockSet);
  delete_member(m_pCardDevice);
  delete_member(m_pFpga);
  delete_member(m_pIic);
  delete_member(m_pEeprom);
  delete_member(m_pFlashProgrammer);
  delete_member(m_pA7BoardSupport);
  delete_member(m_pA7MainFunc);
  delete_member(m_pCardCommands);
  // Released through pool_free, so it cannot join the delete_member calls.
  if (m_pDescription) pool_free(m_pDescription);
  m_pDescription = nullptr;
}

// Needs m_pA7BoardSupport set beforehand; the command facade in turn takes the MainFunc made
// first.
void CA7CardObject::BuildCommon() {
  m_pA7MainFunc = new PxRaRevevoZOMainFunc(m_uiCardNum, m_pA7BoardSupport);
  if (m_pA7MainFunc) {
    m_pA7MainFunc->m_uiAudioCaptureChannels = m_row.captureChannels;
    m_pA7MainFunc->m_uiVideoCaptureChannels = m_row.captureChannels;
    m_pA7MainFunc->m_uiAudioPlaybackChannels = m_row.playbackChannels;
    m_pA7MainFunc->m_uiVideoPlaybackChannels = m_row.playbackChannels;
    m_pA7MainFunc->m_uiAudioBlockFlag = 0;
  }
  m_pCardCommands = new CAioCardCommands(m_pA7MainFunc, m_pA7BoardSupport);
  m_pDescription = NewA7Description(m_row, this);
}

bool CA7CardObject::Complete() const {
  return m_pDescription && m_pLockSet && m_pA7BoardSupport && m_pCardDevice && m_pFpga && m_pIic && m_pEeprom &&
         m_pFlashProgrammer && m_pA7MainFunc && m_pCardCommands;
}

uint32_t CA7CardObject::OpenCard(uint32_t index) {
  if (!Complete()) return 0;
  m_pLockSet->Open(index);
  if (!Open(m_row.type, index, m_pA7MainFunc, m_pA7BoardSupport)) return 0;
  // A new A7AfterOpen value needs its own case: without one the call returns 1 while m_uiOpen
  // keeps its old value.
  switch (m_row.afterOpen) {
    case A7AfterOpen::kNone:
      m_uiOpen = 1;
      break;
    case A7AfterOpen::kBoardSupport:
      // A chip whose initialisation failed as a whole fails the open: the card is given back.
      if (!AfterCardOpen()) {
        Close();
        m_pLockSet->Close();
        return 0;
      }
      m_uiOpen = 1;
      break;
    case A7AfterOpen::kCgOpen:
      OpenCG(m_row.type);
      m_uiOpen = 1;
      break;
  }
  return 1;
}

// When the base close fails, the lock set stays open and m_uiOpen is unchanged. A zero closeBase
// skips the base close.
uint32_t CA7CardObject::CloseCard(uint32_t closeBase) {
  if (closeBase && !Close()) return 0;
  if (m_pLockSet) m_pLockSet->Close();
  m_uiOpen = 0;
  return 1;
}

// Opens just the lock set and the flash device, without the base card's Open, and leaves m_uiOpen
// alone.
uint32_t CA7CardObject::OpenComponents() {
  if (!m_pLockSet || !m_pFlashProgrammer) return 0;
  m_pLockSet->Open(m_uiOpenIndex);
  return m_pFlashProgrammer->OpenDevice();
}

uint32_t CA7CardObject::CloseComponents() {
  if (m_pFlashProgrammer) m_pFlashProgrammer->CloseDevice();
  if (m_pLockSet) m_pLockSet->Close();
  m_uiOpen = 0;
  return 1;
}

uint32_t CA7CardObject::GetCardDescription(uint32_t cardType, AioCardDescription* record) {
  if (record == nullptr) return 0;
  // These fields are taken from the caller first because the copy below would overwrite them; they
  // also stay in m_Description after the call.
  m_Description.cardType = record->cardType;
  m_Description.cardNumber = record->cardNumber;
  m_Description.reserved = record->reserved;
  std::memcpy(record, &m_Description, sizeof *record);
  record->reportedCardType = cardType;
  m_Description.reportedCardType = cardType;
  return 1;
}

// Entries not assigned here stay zero from the initialiser. The component getters return null for
// an incomplete card, while the description and channel entries make no such check.
CardClass MakeA7CardClass(BaseCard* (*create)(uint32_t, uint32_t)) {
  CardClass c = {};
  c.Create = create;
  c.GetBoardSupport = [](BaseCard* card) -> CBoardSupport* {
    return a7(card)->Complete() ? a7(card)->m_pA7BoardSupport : nullptr;
  };
  c.GetCardCommands = [](BaseCard* card) -> CCardCommands* {
    return a7(card)->Complete() ? a7(card)->m_pCardCommands : nullptr;
  };
  c.GetFpga = [](BaseCard* card) -> CA7Fpga* { return a7(card)->Complete() ? a7(card)->m_pFpga : nullptr; };
  c.GetAioCardDescription = [](BaseCard* card) { return a7(card)->m_pDescription; };
  c.GetChannelDescriptor = [](BaseCard* card, uint32_t index, ChannelDescriptor* out) {
    return a7(card)->GetChannelDescriptor(index, out);
  };
  c.GetCardDescription = [](BaseCard* card, uint32_t cardType, AioCardDescription* out) {
    return a7(card)->GetCardDescription(cardType, out);
  };
  return c;
}

}  // namespace iosdk
