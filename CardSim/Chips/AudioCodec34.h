// WM8731 audio codec model at 0x34: write-only (its read address is not acknowledged); every
// write is logged with its virtual time as register (7 bits) and 9-bit value.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "CardSim/Bus/I2cBus.h"

namespace cardsim {

class AudioCodec34 : public I2cTarget {
 public:
  static constexpr uint8_t kAddress = 0x34;
  using Clock = std::function<int64_t()>;
  struct Write {
    int64_t time;
    uint8_t reg;
    uint16_t value;
  };

  explicit AudioCodec34(Clock clock = {}) : clock_(std::move(clock)) {}

  bool OnAddress(uint8_t address) override;
  bool OnWrite(uint8_t byte) override;
  uint8_t OnRead(bool /*ack*/) override { return 0xFF; }
  void OnStop() override { count_ = 0; }

  const std::vector<Write>& Writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }

 private:
  Clock clock_;
  std::vector<Write> writes_;
  uint8_t first_ = 0;
  int count_ = 0;
};

}  // namespace cardsim
