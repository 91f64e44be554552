// A component that routes a channel's source selection to the card's FPGA.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CCardComponent.h"

namespace iosdk {

class CFpgaBase;

class CSourceRouter : public CCardComponent {
 public:
  explicit CSourceRouter(CFpgaBase* owner) : m_pOwner(owner) {}
  ~CSourceRouter() override = default;

  // The owner's routing answer for channel x 16 + source; the channel is the one SetChannel stored.
  uint32_t SetSource(uint32_t source) override;

  CFpgaBase* m_pOwner;
};

}  // namespace iosdk
