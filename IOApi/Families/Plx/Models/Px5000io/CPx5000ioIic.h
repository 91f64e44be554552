// The Px5000io's I2C bus object: every transfer goes through the FPGA's byte engine.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CDualIicBus.h"

namespace iosdk {

// Sets m_uiEngineSelector to 1 ahead of each register operation it overrides, then calls the
// CDualIicBus version with the same arguments and returns its result. The selector is a member and
// not an argument, so it is set again on every call and keeps the value 1 afterwards.
class CPx5000ioIic : public CDualIicBus {
 public:
  CPx5000ioIic(CFpgaBase* fpga, CCardLockSet* lockSet) : CDualIicBus(fpga, lockSet), m_pPx5000LockSet(lockSet) {}
  ~CPx5000ioIic() override {}

  uint32_t WriteRegisters(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count) override {
    // This has to come before the base call, which is given no selector of its own; a value left
    // by other code is overwritten here.
    m_uiEngineSelector = 1;
    return CDualIicBus::WriteRegisters(device, sub, data, count);
  }
  uint32_t ReadRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count) override {
    m_uiEngineSelector = 1;
    return CDualIicBus::ReadRegisters(device, sub, data, count);
  }
  uint32_t UpdateRegisterField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value, uint8_t shift,
                               uint8_t width) override {
    m_uiEngineSelector = 1;
    return CDualIicBus::UpdateRegisterField(writeAddress, readAddress, sub, value, shift, width);
  }
  uint32_t WriteRegistersShadowed(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count,
                                  uint8_t* shadow) override {
    m_uiEngineSelector = 1;
    return CDualIicBus::WriteRegistersShadowed(device, sub, data, count, shadow);
  }
  uint32_t ReadShadowRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count,
                               const uint8_t* shadow) override {
    m_uiEngineSelector = 1;
    return CDualIicBus::ReadShadowRegisters(device, sub, data, count, shadow);
  }
  // The shadowed operations differ from the plain ones only in the shadow pointer, which is handed
  // on as it came.
  uint32_t UpdateShadowedField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value, uint8_t shift,
                               uint8_t width, uint8_t* shadow) override {
    m_uiEngineSelector = 1;
    return CDualIicBus::UpdateShadowedField(writeAddress, readAddress, sub, value, shift, width, shadow);
  }

  // The same pointer the base receives; it is not deleted here.
  CCardLockSet* m_pPx5000LockSet;
};

}  // namespace iosdk
