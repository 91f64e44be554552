// The Px2000io's I2C bus object: before every transfer it reads the FPGA version (a failed read
// counts as 0) and uses the bit-banged master while bits 8-15 are below 4, else the FPGA's byte
// engine.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CDualIicBus.h"
#include "IOApi/Families/Plx/CPlxFpga.h"

namespace iosdk {

class CPx2000ioIic : public CDualIicBus {
 public:
  // Builds from this minor version on carry the byte engine.
  static constexpr uint32_t kByteEngineMinor = 4;

  CPx2000ioIic(CPlxFpga* fpga, CCardLockSet* lockSet) : CDualIicBus(fpga, lockSet) {}
  ~CPx2000ioIic() override {}

  uint32_t WriteRegisters(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count) override;
  uint32_t ReadRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count) override;
  uint32_t UpdateRegisterField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value, uint8_t shift,
                               uint8_t width) override;
  uint32_t WriteRegistersShadowed(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count,
                                  uint8_t* shadow) override;
  uint32_t ReadShadowRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count,
                               const uint8_t* shadow) override;
  uint32_t UpdateShadowedField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value, uint8_t shift,
                               uint8_t width, uint8_t* shadow) override;

 private:
  void ChooseMaster();
};

}  // namespace iosdk
