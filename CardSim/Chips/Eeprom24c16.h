// 24C16 serial EEPROM model: 2048 bytes in eight 256-byte blocks. It answers the 8-bit addresses
// 0xA0-0xAF; bits 1-3 of the address select the block, the word-address byte the byte in it.
// Writes go to a 16-byte page buffer (the address wraps inside the page) and reach the array when
// the master sends a stop; the device then runs its write cycle, during which it acknowledges
// nothing. Reads continue from the address counter across the whole array. Erased bytes are 0xFF.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "CardSim/Bus/I2cBus.h"

namespace cardsim {

class Eeprom24c16 : public I2cTarget {
 public:
  static constexpr uint32_t kSize = 2048;
  static constexpr uint32_t kPageSize = 16;
  // Current time in 100-ns units; without a time source a write cycle ends at once.
  using TimeSource = std::function<int64_t()>;

  explicit Eeprom24c16(TimeSource now = {}, int64_t write_cycle_100ns = 50000);

  bool OnAddress(uint8_t address) override;
  bool OnWrite(uint8_t byte) override;
  uint8_t OnRead(bool ack) override;
  void OnStop() override;

  // Direct access to the array for tests (no bus traffic, no write cycle).
  uint8_t Peek(uint32_t address) const { return memory_[address % kSize]; }
  void Poke(uint32_t address, uint8_t value) { memory_[address % kSize] = value; }
  const std::array<uint8_t, kSize>& Memory() const { return memory_; }
  void Erase() { memory_.fill(0xFF); }

  bool Busy() const;
  // Write cycles started (one per stop after at least one data byte).
  uint32_t WriteCycles() const { return write_cycles_; }
  // Address bytes refused because a write cycle was still running.
  uint32_t BusyNacks() const { return busy_nacks_; }

 private:
  enum class State { Idle, WordAddress, Writing, Reading };

  TimeSource now_;
  int64_t write_cycle_;
  int64_t busy_until_ = 0;
  std::array<uint8_t, kSize> memory_;
  State state_ = State::Idle;
  uint32_t block_ = 0;
  uint32_t counter_ = 0;  // 11-bit address counter
  std::array<uint8_t, kPageSize> page_{};
  std::array<bool, kPageSize> page_dirty_{};
  uint32_t page_base_ = 0;
  bool pending_ = false;
  uint32_t write_cycles_ = 0;
  uint32_t busy_nacks_ = 0;
};

}  // namespace cardsim
