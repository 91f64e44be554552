// An I2C chip of byte registers behind one or more device addresses: the first written byte sets
// the register, later bytes write from it on, reads continue from it. A chip model says which
// address it answers (and which of its maps that is) and how each register reads and writes.
#pragma once

#include <cstdint>

#include "CardSim/Bus/I2cBus.h"

namespace cardsim {

class I2cRegisterChip : public I2cTarget {
 public:
  bool OnAddress(uint8_t address) override;
  bool OnWrite(uint8_t byte) override;
  uint8_t OnRead(bool ack) override;
  void OnStop() override {}

 protected:
  // The map a write address (bit 0 clear) selects, or -1 when the chip does not answer it.
  virtual int MapAt(uint8_t address) const = 0;
  virtual uint8_t ReadRegister(int map, uint8_t reg) = 0;
  virtual void WriteRegister(int map, uint8_t reg, uint8_t value) = 0;

 private:
  int map_ = -1;
  uint8_t reg_ = 0;
  bool expect_register_ = false;
};

}  // namespace cardsim
