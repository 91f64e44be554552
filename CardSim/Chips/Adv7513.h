// ADV7513 HDMI transmitter model at 0x72: byte registers that read back what was written, power-on
// values after a display re-connects, register 0x42 bit 6 set while a display is connected, and a
// stuck-bit fault per register (StickBits).
#pragma once

#include <array>
#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"

namespace cardsim {

class Adv7513 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x72;

  Adv7513();
  // Connects or removes the display; a connection after a removal restores the power-on values.
  void SetDisplay(bool connected);

  uint32_t Reads(uint8_t reg) const { return reads_[reg]; }
  uint32_t Writes() const { return writes_; }

 protected:
  uint8_t RegisterRead(int map, uint8_t reg) override;
  void RegisterWritten(int map, uint8_t reg, uint8_t value) override;

 private:
  void PowerOn();
  std::array<uint32_t, 256> reads_{};
  uint32_t writes_ = 0;
  bool display_ = false;
};

}  // namespace cardsim
