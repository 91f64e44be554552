// CS4265 audio codec model at 0x9C: byte registers that read back what was written, starting with
// register 0x02 bit 0 (power down) set; the analog audio it carries is silence while that bit is
// set. Writes are logged with their time on the given clock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "CardSim/Bus/I2cRegisterFile.h"

namespace cardsim {

class Cs4265 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x9C;
  static constexpr uint8_t kPower = 0x02;
  using Clock = std::function<int64_t()>;
  struct Write {
    int64_t time;
    uint8_t reg, value;
  };

  explicit Cs4265(Clock clock = {}) : I2cRegisterFile(kAddress), clock_(std::move(clock)) { Poke(kPower, 0x01); }

  bool Silent() const { return (Peek(kPower) & 0x01) != 0; }
  const std::vector<Write>& Writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }

 protected:
  void RegisterWritten(int /*map*/, uint8_t reg, uint8_t value) override {
    writes_.push_back({clock_ ? clock_() : 0, reg, value});
  }

 private:
  Clock clock_;
  std::vector<Write> writes_;
};

}  // namespace cardsim
