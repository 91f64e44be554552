// A register-file I2C device: 256 byte registers behind one device address, or several such maps
// behind addresses a chip model places (MapAt). A write transaction sets the register pointer with
// its first data byte and writes the following bytes from there; a read transaction reads from the
// pointer. The pointer advances by one per byte and wraps at 256. Registers read back what was
// written unless a derived chip model answers otherwise. Chip models derive from it and act in
// RegisterWritten / RegisterRead.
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
    int map = 0;
    bool operator==(const Access&) const = default;
  };

  // `address`: the 8-bit write address (bit 0 clear); the device also answers address | 1.
  // `maps`: register maps the device holds; which address selects which is MapAt's.
  explicit I2cRegisterFile(uint8_t address, int maps = 1);

  bool OnAddress(uint8_t address) override;
  bool OnWrite(uint8_t byte) override;
  uint8_t OnRead(bool ack) override;
  void OnStop() override;

  uint8_t Address() const { return address_; }
  // Register contents without bus traffic.
  uint8_t Peek(uint8_t reg) const { return maps_[0][reg]; }
  void Poke(uint8_t reg, uint8_t value) { maps_[0][reg] = value; }
  uint8_t Peek(int map, uint8_t reg) const { return maps_[map][reg]; }
  void Poke(int map, uint8_t reg, uint8_t value) { maps_[map][reg] = value; }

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
  // Bus reads of `reg` in map 0 return the bits of `mask` at `level` whatever is stored (mask 0:
  // none).
  void StickBits(uint8_t reg, uint8_t mask, uint8_t level) {
    stuck_mask_[reg] = mask;
    stuck_level_[reg] = static_cast<uint8_t>(level & mask);
  }

  // Register accesses made over the bus, in order.
  const std::vector<Access>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  uint32_t Stops() const { return stops_; }

 protected:
  using Registers = std::array<uint8_t, kRegisters>;
  // The map a write address (bit 0 clear) selects, or -1 when the device does not answer it; by
  // default map 0 at the device address.
  virtual int MapAt(uint8_t address) const { return address == address_ ? 0 : -1; }
  // A register written over the bus (already stored).
  virtual void RegisterWritten(int /*map*/, uint8_t /*reg*/, uint8_t /*value*/) {}
  // The value a bus read of `reg` returns; the stored value by default.
  virtual uint8_t RegisterRead(int map, uint8_t reg) { return maps_[map][reg]; }
  Registers& Stored(int map) { return maps_[map]; }
  const Registers& Stored(int map) const { return maps_[map]; }
  int MapCount() const { return static_cast<int>(maps_.size()); }

 private:
  uint8_t address_;
  std::vector<Registers> maps_;
  int map_ = 0;
  uint8_t pointer_ = 0;
  bool pointer_set_ = false;  // the first data byte of a write transaction sets the pointer
  uint32_t address_acks_left_ = kForever;
  uint32_t address_naks_left_ = 0;
  uint32_t data_acks_left_ = kForever;
  std::vector<Access> log_;
  uint32_t stops_ = 0;
  Registers stuck_mask_{};
  Registers stuck_level_{};
};

}  // namespace cardsim
