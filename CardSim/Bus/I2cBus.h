// Simulated I2C bus: the byte-level transaction a master drives (start, address, data bytes,
// acknowledge, stop) and the targets that answer on it. Every chip model of the card sits on a bus
// as an I2cTarget; the masters of the card (FPGA engines, bit-banged lines) drive an I2cBus.
#pragma once

#include <cstdint>
#include <vector>

namespace cardsim {

// One device on the bus. Addresses are the 8-bit form: the 7-bit address shifted left, bit 0 set
// for a read.
class I2cTarget {
 public:
  virtual ~I2cTarget() = default;
  // Address byte after a start or repeated start; true acknowledges (the target is then selected).
  virtual bool OnAddress(uint8_t address) = 0;
  // A byte the master writes to the selected target; true acknowledges.
  virtual bool OnWrite(uint8_t byte) = 0;
  // A byte the master reads; `ack` is the master's answer (false on the last byte of a read).
  virtual uint8_t OnRead(bool ack) = 0;
  // Stop condition while this target is selected.
  virtual void OnStop() = 0;
};

class I2cBus {
 public:
  void Attach(I2cTarget* target);
  void Detach(I2cTarget* target);

  // Start or repeated start; the next written byte is an address.
  void Start();
  // Writes one byte; returns true when acknowledged. After a start the byte is offered as address
  // to every target in attach order; the first that acknowledges is selected.
  bool WriteByte(uint8_t byte);
  // Reads one byte from the selected target; with none selected the bus reads 0xFF (pulled high).
  uint8_t ReadByte(bool ack);
  // A line-level master clocks a read byte out before it answers it: the byte is fetched first
  // (the target is told it will be acknowledged) and the master's answer given after it. A
  // no-acknowledge ends the target's read until the next start.
  uint8_t FetchReadByte();
  void AnswerRead(bool ack);
  void Stop();

  // No target acknowledges `address` (8-bit write form; its read form too); 0: every address answers.
  void RefuseAddress(uint8_t address) { refused_ = static_cast<uint8_t>(address & 0xFE); }

  // Transactions whose address byte no target acknowledged.
  uint32_t AddressNacks() const { return address_nacks_; }

 private:
  std::vector<I2cTarget*> targets_;
  I2cTarget* selected_ = nullptr;
  bool expect_address_ = false;
  bool reading_ = false;
  uint32_t address_nacks_ = 0;
  uint8_t refused_ = 0;
};

}  // namespace cardsim
