// 1983 genlock and video clock chip model at 0xCE: byte registers that read back what was written,
// except the status register 0x02, whose bits 0 and 4 are set while a reference signal is connected
// (a control; a test may set either alone).
#pragma once

#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"

namespace cardsim {

class Genlock1983 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0xCE;
  static constexpr uint8_t kStatus = 0x02;
  static constexpr uint8_t kReferenceBits = 0x11;

  Genlock1983() : I2cRegisterFile(kAddress) {}

  void ConnectReference(bool connected) { status_ = connected ? kReferenceBits : 0; }
  void SetStatus(uint8_t status) { status_ = status; }

 protected:
  uint8_t RegisterRead(int map, uint8_t reg) override { return reg == kStatus ? status_ : Peek(map, reg); }

 private:
  uint8_t status_ = 0;
};

}  // namespace cardsim
