#include "CardSim/Chips/I2cRegisterChip.h"

namespace cardsim {

bool I2cRegisterChip::OnAddress(uint8_t address) {
  const int map = MapAt(address & 0xFE);
  if (map < 0) return false;
  map_ = map;
  expect_register_ = (address & 1) == 0;
  return true;
}

bool I2cRegisterChip::OnWrite(uint8_t byte) {
  if (expect_register_) {
    reg_ = byte;
    expect_register_ = false;
    return true;
  }
  WriteRegister(map_, reg_++, byte);
  return true;
}

uint8_t I2cRegisterChip::OnRead(bool /*ack*/) { return ReadRegister(map_, reg_++); }

}  // namespace cardsim
