// The audio-input route of the ASI boards: a card component whose source selection hands the input
// kind to the FPGA's route option 55. One class serves the three ASI models.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CFpgaBase.h"
#include "IOApi/Chips/CCardComponent.h"

namespace iosdk {

class CPx5000asiioVideoRoute : public CCardComponent {
 public:
  explicit CPx5000asiioVideoRoute(CFpgaBase* owner) : m_pOwner(owner) {}
  ~CPx5000asiioVideoRoute() override = default;

  // The route option's result for the kind.
  uint32_t SetSource(uint32_t kind) override { return m_pOwner->RouteOption55(kind); }

  CFpgaBase* m_pOwner;
};

using CPx5500asiioVideoRoute = CPx5000asiioVideoRoute;
using CPx5600asiioVideoRoute = CPx5000asiioVideoRoute;

}  // namespace iosdk
