// TVP5147 analog video decoder model at 0xB8: byte registers that read back what was written,
// except status register 0x3A, whose bits 1 and 2 (horizontal and vertical lock) are set while the
// board input's source is locked. Writes are logged with their time on the given clock.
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
  using Clock = std::function<int64_t()>;
  struct Write {
    int64_t time;
    uint8_t reg, value;
  };

  explicit Tvp5147(Clock clock = {}) : I2cRegisterFile(kAddress), clock_(std::move(clock)) {}
  void SetSource(const SignalSource* source) { source_ = source; }
  const SignalSource* Source() const { return source_; }
  const std::vector<Write>& Writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }

 protected:
  uint8_t RegisterRead(int map, uint8_t reg) override {
    if (reg != kStatus) return Peek(map, reg);
    const bool locked = source_ && source_->Locked();
    return static_cast<uint8_t>((Peek(map, reg) & ~0x06) | (locked ? 0x06 : 0));
  }
  void RegisterWritten(int /*map*/, uint8_t reg, uint8_t value) override {
    writes_.push_back({clock_ ? clock_() : 0, reg, value});
  }

 private:
  Clock clock_;
  const SignalSource* source_ = nullptr;
  std::vector<Write> writes_;
};

}  // namespace cardsim
