// A register-file I2C device: 256 byte registers behind one device address. A write transaction
// sets the register pointer with its first data byte and writes the following bytes from there; a
// read transaction reads from the pointer. The pointer advances by one per byte and wraps at 256.
// Registers read back what was written unless a derived chip model answers otherwise. Chip models
// derive from it and act in RegisterWritten / RegisterRead.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "CardSim/Bus/I2cBus.h"

namespace cardsim {

class I2cRegisterFile : public I2cTarget {
 public:
  static constexpr uint32_t kRegisters = 256;
  static constexpr uint32_t kForever = std::numeric_limits<uint32_t>::max();

  struct Access {
    bool write;
    uint8_t reg;
    uint8_t value;
    bool operator==(const Access&) const = default;
  };

  // `address`: the 8-bit write address (bit 0 clear); the device also answers address | 1.
  explicit I2cRegisterFile(uint8_t address);

  bool OnAddress(uint8_t address) override;
  bool OnWrite(uint8_t byte) override;
  uint8_t OnRead(bool ack) override;
  void OnStop() override;

  uint8_t Address() const { return address_; }
  // Register contents without bus traffic.
  uint8_t Peek(uint8_t reg) const { return regs_[reg]; }
  void Poke(uint8_t reg, uint8_t value) { regs_[reg] = value; }

  // ---- faults
  // Acknowledges its address for `transactions` more address bytes, then for none (kForever:
  // always, the default). 0: the device acknowledges nothing.
  void NakAddressAfter(uint32_t transactions) { NakAddresses(transactions, kForever); }
  // Acknowledges `skip` more address bytes, refuses the `count` after them, then acknowledges again.
  void NakAddresses(uint32_t skip, uint32_t count) {
    address_acks_left_ = skip;
    address_naks_left_ = count;
  }
  // Acknowledges `bytes` more data bytes written, then none (kForever: always).
  void NakDataAfter(uint32_t bytes) { data_acks_left_ = bytes; }

  // Register accesses made over the bus, in order.
  const std::vector<Access>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  uint32_t Stops() const { return stops_; }

 protected:
  // A register written over the bus (already stored).
  virtual void RegisterWritten(uint8_t /*reg*/, uint8_t /*value*/) {}
  // The value a bus read of `reg` returns; the stored value by default.
  virtual uint8_t RegisterRead(uint8_t reg) { return regs_[reg]; }

  std::array<uint8_t, kRegisters> regs_{};

 private:
  uint8_t address_;
  uint8_t pointer_ = 0;
  bool pointer_set_ = false;  // the first data byte of a write transaction sets the pointer
  uint32_t address_acks_left_ = kForever;
  uint32_t address_naks_left_ = 0;
  uint32_t data_acks_left_ = kForever;
  std::vector<Access> log_;
  uint32_t stops_ = 0;
};

}  // namespace cardsim
