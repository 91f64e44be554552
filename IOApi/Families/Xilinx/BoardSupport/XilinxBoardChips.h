// The chips a Xilinx model board may carry, each owned by the model board support that builds it.
// A model names the chips it carries in the order it builds them and in the order it deletes them;
// a chip it does not name stays null.
#pragma once

#include <cstdint>
#include <span>

#include "IOApi/Bus/IIC_Oper.h"
#include "IOApi/Chips/CAdv7181.h"
#include "IOApi/Chips/CAdv7341.h"
#include "IOApi/Chips/CAdv7393.h"
#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CAudioCodecChip.h"
#include "IOApi/Chips/CCardComponent.h"
#include "IOApi/Chips/CChipTestInterface.h"
#include "IOApi/Chips/CCs4265.h"
#include "IOApi/Chips/CGenlock1983.h"

namespace iosdk {

class XilinxBoardChips {
 public:
  enum Chip : uint8_t {
    kAdv7181,
    kAdv7341,
    kAdv7393,
    kAdv7513,
    kAdv7611,
    kSdi1983,
    kCs4265,
    kPlaceholderCodec,
    kPlaceholderComponent,
    kPlaceholderTest,
    kPlaceholderDecoder,
    kPlaceholderEncoder,
  };
  using ChipOrder = std::span<const Chip>;

  // Builds the chips of `order` one after the other on `iic`, the ADV7181 with routing
  // `adv7181Routing`; a chip that could not be allocated stays null.
  void BuildChips(IIC_Oper* iic, ChipOrder order, uint32_t adv7181Routing = 0);
  // Deletes the chips of `order` one after the other and clears their members.
  void DropChips(ChipOrder order);

  CAdv7181* m_pAdv7181 = nullptr;
  CAdv7341* m_pAdv7341 = nullptr;
  CAdv7393* m_pAdv7393 = nullptr;
  CAdv7513* m_pAdv7513 = nullptr;
  CAdv7611* m_pAdv7611 = nullptr;
  CGenlock1983* m_pSdi1983 = nullptr;
  CCs4265* m_pCs4265 = nullptr;
  CAudioCodecChip* m_pPlaceholderCodec = nullptr;
  CCardComponent* m_pPlaceholderComponent = nullptr;
  CChipTestInterface* m_pPlaceholderTest = nullptr;
  CVideoDecoderChip* m_pPlaceholderDecoder = nullptr;
  CVideoEncoderChip* m_pPlaceholderEncoder = nullptr;

 private:
  // `visit(member)` with the member that holds `chip`.
  template <typename Visit>
  void with_member(Chip chip, Visit visit);
};

}  // namespace iosdk
