// ADV7343 video output encoder of the bridge-chip cards, over the bit-banged I2C bus object at
// 0x54/0x55 (0x56/0x57 on later boards): PAL and NTSC tables, sync and subcarrier lock, colour
// bars.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CAdv7343 : public CVideoEncoderChip, private RegisterSink {
 public:
  explicit CAdv7343(CGpioIicMaster* bus);
  CAdv7343(CGpioIicMaster* bus, uint8_t writeAddress, uint8_t readAddress);
  ~CAdv7343() override = default;

  uint32_t Initial() override { return 1; }
  uint32_t Uninitial() override;
  uint32_t SetModePal() override;
  uint32_t SetModeNtsc() override;
  uint32_t SetInternalSync() override;
  uint32_t SetExternalSync(uint32_t mode) override;
  uint32_t SetSubcarrierLockMode(uint32_t mode) override;
  uint32_t DisableSubcarrierLock() override;
  uint32_t EnableColorBars() override;
  uint32_t DisableColorBars() override;
  uint32_t RegTest() override;

  // Outside the encoder interface; each does nothing and answers 1.
  uint32_t ReservedOp1() { return 1; }
  uint32_t ReservedOp2() { return 1; }
  uint32_t ReservedOp3() { return 1; }
  uint32_t ReservedOp4() { return 1; }
  uint32_t ReservedOp5() { return 1; }

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  void write(uint8_t reg, uint8_t value) { WriteRow(m_WriteAddress, reg, value); }
  void field(uint8_t reg, uint8_t value, uint8_t shift, uint8_t width);
};

}  // namespace iosdk
