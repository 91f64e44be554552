// SAA7114 analog video decoder model at 0x42: byte registers that read back what was written,
// except the status register 0x1F, whose bit 6 (horizontal lock lost) reads 0 only while the
// input mode (0x02 bits 0-3) selects the pins the board input is wired to and its source is
// locked. The board wires its composite jack to AI11 (mode 0).
#pragma once

#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "CardSim/Signal/SignalSource.h"

namespace cardsim {

class Saa7114 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x42;
  static constexpr uint8_t kStatus = 0x1F;
  static constexpr uint8_t kInputControl = 0x02;
  static constexpr uint8_t kModeMask = 0x0F;
  static constexpr uint8_t kCompositeAi11 = 0;

  explicit Saa7114(uint8_t address = kAddress) : I2cRegisterFile(address) {}
  // The board input's source and the input mode that selects its pins.
  void SetSource(const SignalSource* source, uint8_t mode = kCompositeAi11) {
    source_ = source;
    wired_mode_ = mode;
  }
  const SignalSource* Source() const { return source_; }
  // The source the decoder measures now: the wired one while its pins are selected, else none.
  const SignalSource* Measured() const {
    return (Peek(0, kInputControl) & kModeMask) == wired_mode_ ? source_ : nullptr;
  }
  bool Locked() const {
    const SignalSource* s = Measured();
    return s && s->Locked();
  }

 protected:
  uint8_t RegisterRead(int map, uint8_t reg) override {
    if (reg != kStatus) return Peek(map, reg);
    return static_cast<uint8_t>((Peek(map, reg) & ~0x40) | (Locked() ? 0 : 0x40));
  }

 private:
  const SignalSource* source_ = nullptr;
  uint8_t wired_mode_ = kCompositeAi11;
};

}  // namespace cardsim
