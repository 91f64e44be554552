// One chip-register request of the board support's pass-through, as the driver's property handler
// builds it.
#pragma once

#include <cstdint>

namespace iosdk {

// {selector, register, value, result, device}. The device word is read by the A7 branch only.
struct ChipRegisterRequest {
  uint32_t uiSelector;
  uint32_t uiRegister;
  uint32_t uiValue;
  uint32_t uiResult;
  uint32_t uiDevice;
};
static_assert(sizeof(ChipRegisterRequest) == 20);

}  // namespace iosdk
