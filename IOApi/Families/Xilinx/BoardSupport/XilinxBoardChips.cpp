/*
 * Builds and deletes the chips of a model board from lists the caller supplies. Both directions go
 * through with_member, which turns a list entry into a reference to the owning pointer, so
 * allocation and deletion cannot pick different members for one entry.
 */
#include "IOApi/Families/Xilinx/BoardSupport/XilinxBoardChips.h"

#include <type_traits>

namespace iosdk {

// Hands over the pointer by reference, so the visitor can replace it; a value without a case
// visits nothing.
template <typename Visit>
void XilinxBoardChips::with_member(Chip chip, Visit visit) {
  // clang-format off
  switch (chip) {
    case kAdv7181: return visit(m_pAdv7181);
    case kAdv7341: return visit(m_pAdv7341);
    case kAdv7393: return visit(m_pAdv7393);
    case kAdv7513: return visit(m_pAdv7513);
    case kAdv7611: return visit(m_pAdv7611);
    case kSdi1983: return visit(m_pSdi1983);
    case kCs4265: return visit(m_pCs4265);
    case kPlaceholderCodec: return visit(m_pPlaceholderCodec);
    case kPlaceholderComponent: return visit(m_pPlaceholderComponent);
    case kPlaceholderTest: return visit(m_pPlaceholderTest);
    case kPlaceholderDecoder: return visit(m_pPlaceholderDecoder);
    case kPlaceholderEncoder: return visit(m_pPlaceholderEncoder);
  }
  // clang-format on
}

void XilinxBoardChips::BuildChips(IIC_Oper* iic, ChipOrder order, uint32_t adv7181Routing) {
  for (Chip chip : order) {
    with_member(chip, [&](auto*& member) {
      using T = std::remove_reference_t<decltype(*member)>;
      // The constructor is chosen at compile time: routing, bus only, or no argument.
      if constexpr (std::is_same_v<T, CAdv7181>)
        member = new T(iic, adv7181Routing);
      else if constexpr (std::is_constructible_v<T, IIC_Oper*>)
        member = new T(iic);
      else
        member = new T();
    });
  }
}

void XilinxBoardChips::DropChips(ChipOrder order) {
  for (Chip chip : order) {
    with_member(chip, [](auto*& member) {
      // Deleting null does nothing, so unbuilt chips may be listed.
      delete member;
      member = nullptr;
    });
  }
}

}  // namespace iosdk
