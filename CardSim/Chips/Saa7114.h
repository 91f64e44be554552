// SAA7114 analog video decoder model at 0x42: byte registers that read back what was written,
// except the status register 0x1F, whose bit 6 (horizontal lock lost) reads 0 while the board
// input's source is locked.
#pragma once

#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "CardSim/Signal/SignalSource.h"

namespace cardsim {

class Saa7114 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x42;
  static constexpr uint8_t kStatus = 0x1F;

  explicit Saa7114(uint8_t address = kAddress) : I2cRegisterFile(address) {}
  void SetSource(const SignalSource* source) { source_ = source; }
  const SignalSource* Source() const { return source_; }

 protected:
  uint8_t RegisterRead(int map, uint8_t reg) override {
    if (reg != kStatus) return Peek(map, reg);
    const bool locked = source_ && source_->Locked();
    return static_cast<uint8_t>((Peek(map, reg) & ~0x40) | (locked ? 0 : 0x40));
  }

 private:
  const SignalSource* source_ = nullptr;
};

}  // namespace cardsim
