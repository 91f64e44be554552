// TVP5147 analog video decoder model at 0xB8: byte registers that read back what was written,
// except status register 0x3A, whose bits 1 and 2 (horizontal and vertical lock) are set only
// while the input select (register 0x00) names the pins the board input is wired to and its
// source is locked. The board wires its composite jack to the pins of code 0x0C. Writes are logged
// with their time on the given clock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "CardSim/Signal/SignalSource.h"

namespace cardsim {

class Tvp5147 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0xB8;
  static constexpr uint8_t kStatus = 0x3A;
  static constexpr uint8_t kInputSelect = 0x00;
  static constexpr uint8_t kComposite = 0x0C;
  using Clock = std::function<int64_t()>;
  struct Write {
    int64_t time;
    uint8_t reg, value;
  };

  explicit Tvp5147(Clock clock = {}) : I2cRegisterFile(kAddress), clock_(std::move(clock)) {}
  // The board input's source and the input select code of its pins.
  void SetSource(const SignalSource* source, uint8_t select = kComposite) {
    source_ = source;
    wired_select_ = select;
  }
  const SignalSource* Source() const { return source_; }
  // The source the decoder measures now: the wired one while its pins are selected, else none.
  const SignalSource* Measured() const { return Peek(0, kInputSelect) == wired_select_ ? source_ : nullptr; }
  bool Locked() const {
    const SignalSource* s = Measured();
    return s && s->Locked();
  }
  const std::vector<Write>& Writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }

 protected:
  uint8_t RegisterRead(int map, uint8_t reg) override {
    if (reg != kStatus) return Peek(map, reg);
    return static_cast<uint8_t>((Peek(map, reg) & ~0x06) | (Locked() ? 0x06 : 0));
  }
  void RegisterWritten(int /*map*/, uint8_t reg, uint8_t value) override {
    writes_.push_back({clock_ ? clock_() : 0, reg, value});
  }

 private:
  Clock clock_;
  const SignalSource* source_ = nullptr;
  uint8_t wired_select_ = kComposite;
  std::vector<Write> writes_;
};

}  // namespace cardsim
