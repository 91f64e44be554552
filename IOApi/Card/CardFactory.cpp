#include "IOApi/Card/CardFactory.h"

namespace iosdk {

namespace {

// Row of each code with a card class: its place among the card-type rows that have one.
constexpr uint32_t CountClassRows() {
  uint32_t rows = 0;
  for (const CardTypeTraits& t : kCardTypeTraits) rows += HasRegisteredCardClass(t.m_type) ? 1 : 0;
  return rows;
}
constexpr uint32_t kTableRows = CountClassRows();
static_assert(kTableRows == 35);

constexpr int RowOf(uint32_t cardType) {
  if (!HasRegisteredCardClass(cardType)) return -1;
  int row = 0;
  for (const CardTypeTraits& t : kCardTypeTraits) {
    if (t.m_type == cardType) return row;
    if (HasRegisteredCardClass(t.m_type)) ++row;
  }
  return -1;
}
static_assert(RowOf(0x7230) == 17 && RowOf(0x6650) == 27 && RowOf(0x5050) == 34 && RowOf(kVirtualCardType) == -1);

// Zero-initialised at load; no constructor runs, so registrations from static objects of other
// translation units are safe in any order.
const CardClass* g_CardClasses[kTableRows];
BaseCard* g_CardObjects[kTableRows][kCardSlots];
CVirtualCard* g_VirtualCards[kCardSlots];

}  // namespace

bool RegisterCardClass(uint32_t cardType, const CardClass* cardClass, const CardClass** previous) {
  const int row = RowOf(cardType);
  if (previous) *previous = (row < 0) ? nullptr : g_CardClasses[row];
  if (row < 0) return false;
  g_CardClasses[row] = cardClass;
  return true;
}

const CardClass* FindCardClass(uint32_t cardType) {
  const int row = RowOf(cardType);
  return row < 0 ? nullptr : g_CardClasses[row];
}

namespace CardObjectTable {

BaseCard** Slot(uint32_t cardType, uint32_t cardNumber) {
  const int row = RowOf(cardType);
  if (row < 0 || cardNumber >= kCardSlots) return nullptr;
  return &g_CardObjects[row][cardNumber];
}

BaseCard* Get(uint32_t cardType, uint32_t cardNumber) {
  BaseCard** slot = Slot(cardType, cardNumber);
  return slot ? *slot : nullptr;
}

CVirtualCard** VirtualSlot(uint32_t cardNumber) {
  return cardNumber < kCardSlots ? &g_VirtualCards[cardNumber] : nullptr;
}

CVirtualCard* GetVirtual(uint32_t cardNumber) {
  CVirtualCard** slot = VirtualSlot(cardNumber);
  return slot ? *slot : nullptr;
}

}  // namespace CardObjectTable

}  // namespace iosdk
